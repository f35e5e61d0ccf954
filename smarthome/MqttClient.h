#pragma once
// The connection to an MQTT broker, through libmosquitto. Nothing here knows doors or cameras: it
// connects (with TLS where asked), leaves a last will, republishes the retained state on every
// (re)connect, hands messages to the broker off the caller's thread, and passes what arrives on its
// subscriptions to a filter that runs on the network thread.
//
// Threads:
//  - a network thread runs libmosquitto's loop (mosquitto_loop, at most 200 ms per pass so that
//    stopping never waits long); after a lost, refused or failed connection it waits with an
//    exponential back-off and connects again, whatever the error was;
//  - a publisher thread takes messages from a bounded queue and gives them to libmosquitto while the
//    connection is up, never more than Options::maxInFlight unacknowledged at once;
//  - the caller (the GUI thread) only takes a short lock to put a message into the queue.
// While the connection is down events wait in the queue (the oldest is dropped first when it is
// full, and counted); retained state is kept as the newest value per topic and sent again on every
// connect, so a reconnect repeats state but never an event.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace portvue::smarthome {

struct TBrokerSettings {
    QString host;
    int port = 1883;
    QString clientId;
    QString user;
    QString password;  // never logged
    bool tls = false;
    QString caFile;
    QString certFile;  // client certificate, optional
    QString keyFile;
    int keepAliveSeconds = 30;

    // The broker learns who we are: a user with a password, or a client certificate.
    bool authenticated() const {
        return (!user.isEmpty() && !password.isEmpty()) || (tls && !certFile.isEmpty() && !keyFile.isEmpty());
    }
    bool operator==(const TBrokerSettings&) const = default;
};

struct TMqttMessage {
    QByteArray topic;
    QByteArray payload;
    bool retain = false;
    int qos = 1;
};

// How the connection stands, for the configuration page, the tray and the tests.
enum class TBrokerState {
    Stopped,
    Connecting,
    Connected,
    Refused,      // the broker answered but refused the login (or the client id)
    Unreachable,  // no connection to the broker's address and port
    TlsFailed,    // the TLS handshake failed (CA, certificate, key, host name)
};

// What arrives on a subscription. Runs on the network thread and must be quick.
using TMessageFilter = std::function<void(const QByteArray& topic, const QByteArray& payload)>;

// Checks that the files the settings name can be used; empty when they can, else what is wrong.
QString checkBrokerSettings(const TBrokerSettings& s);

class TMqttClient {
  public:
    struct Options {
        int queueLimit = 256;         // messages waiting for the broker
        int maxInFlight = 32;         // handed to libmosquitto and not acknowledged yet
        int reconnectMinMs = 500;     // back-off after a lost, refused or failed connection ...
        int reconnectMaxMs = 30000;   // ... doubling up to this
        int maxIncomingBytes = 1024;  // longer incoming payloads are dropped before the filter
        int stopGraceMs = 1000;       // how long stop() lets the goodbye and DISCONNECT go out
    };

    TMqttClient();
    explicit TMqttClient(Options options);
    ~TMqttClient();
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;

    // Starts connecting (the address is looked up on the network thread, never on the caller's).
    // `will` is what the broker publishes when the connection is lost without a goodbye; `birth` is
    // published (retained) first on every connect. False, with `error` set, when the settings cannot
    // be used at all (no host, a missing certificate file); nothing runs then.
    bool start(const TBrokerSettings& settings, const TMqttMessage& will, const TMqttMessage& birth,
               const std::vector<QByteArray>& subscriptions, TMessageFilter filter, QString* error = nullptr);
    // Publishes `goodbye` when connected, disconnects and ends both threads.
    void stop(const TMqttMessage& goodbye = {});
    bool running() const { return m_mosq != nullptr; }

    // Queues an event for the broker; never blocks on the network.
    void publish(TMqttMessage message);
    // Sets retained state: published now when connected, and again on every connect. An empty
    // payload removes the topic's retained message from the broker.
    void setRetained(const QByteArray& topic, const QByteArray& payload);

    TBrokerState state() const { return m_state.load(); }
    // Counts since construction.
    quint64 published() const { return m_published.load(); }
    quint64 droppedOutgoing() const { return m_droppedOutgoing.load(); }
    quint64 droppedIncomingOversized() const { return m_droppedOversized.load(); }
    quint64 connects() const { return m_connects.load(); }
    int queued() const;
    // The last connection problem in words (libmosquitto's), for the log; never a password.
    QString lastProblem() const;

    // Called on the network thread whenever the state changes; set before start().
    std::function<void(TBrokerState)> onStateChanged;

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* m);
    static void onLog(mosquitto*, void* self, int level, const char* message);

    void setState(TBrokerState s);
    void networkLoop();
    void publisherLoop();
    void failed(TBrokerState s, const QString& problem);
    void enqueueLocked(TMqttMessage m);

    const Options m_options;
    TBrokerSettings m_settings;
    TMqttMessage m_will;
    TMqttMessage m_birth;
    std::vector<QByteArray> m_subscriptions;
    TMessageFilter m_filter;

    mosquitto* m_mosq = nullptr;

    mutable std::mutex m_mutex;  // guards everything below up to the counters
    std::condition_variable m_wake;
    std::deque<TMqttMessage> m_queue;
    std::map<QByteArray, QByteArray> m_retained;  // topic -> newest payload, sent on every connect
    bool m_connected = false;
    bool m_resendRetained = false;  // set on connect: the publisher sends birth and state first
    bool m_stopping = false;
    int m_inFlight = 0;
    int m_failures = 0;                                 // in a row, for the back-off
    TBrokerState m_refusal = TBrokerState::Connecting;  // what the last CONNACK said
    QString m_lastProblem;
    std::thread m_network;
    std::thread m_publisher;

    std::atomic<bool> m_tlsError{false};  // libmosquitto logged an OpenSSL error since the last attempt
    std::atomic<TBrokerState> m_state{TBrokerState::Stopped};
    std::atomic<quint64> m_published{0};
    std::atomic<quint64> m_droppedOutgoing{0};
    std::atomic<quint64> m_droppedOversized{0};
    std::atomic<quint64> m_connects{0};
};

// libmosquitto's process-wide set-up, done once.
void initMosquittoLibrary();

// Whether libmosquitto's `rc` (with `err`, errno right after the call) means a failed TLS handshake:
// its own TLS codes, or a connection lost with EPROTO, which it reports for OpenSSL's errors.
bool tlsFailure(int rc, int err, bool tls);
// Whether a line of libmosquitto's log reports an OpenSSL error (a handshake may fail inside the
// connect call, where no return code says so).
bool isTlsErrorLog(int level, const char* message);

// Sets up a libmosquitto client from the settings (login, TLS, options); shared with the connection
// test. False, with `error` set, when libmosquitto refuses a setting.
bool configureMosquitto(mosquitto* mosq, const TBrokerSettings& s, QString* error);

}  // namespace portvue::smarthome
