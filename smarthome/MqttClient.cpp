/*
 * Runs one MQTT connection through libmosquitto on two threads: networkLoop connects, drives
 * mosquitto_loop and backs off after each failure, while publisherLoop hands queued and retained
 * messages to libmosquitto only while m_connected is set. Callers only take m_mutex to put
 * messages into m_queue or m_retained and wake m_wake. The static callbacks get the client back
 * from the user pointer given to mosquitto_new and update the same guarded state. start() sets
 * every member before it launches the threads, and stop() ends the publisher first, then sends the
 * goodbye and DISCONNECT, then joins the network thread before destroying the handle.
 */
#include "smarthome/MqttClient.h"

#include <mosquitto.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

Q_LOGGING_CATEGORY(lcMqtt, "portvue.smarthome.mqtt", QtWarningMsg)

namespace portvue::smarthome {

namespace {
// Upper bound for one mosquitto_loop wait; networkLoop looks at m_stopping between passes, so
// stopping never waits much longer than this for a pass to end.
constexpr int kLoopPassMs = 200;

QByteArray local8(const QString& s) {
    return s.toLocal8Bit();
}
}  // namespace

// std::call_once runs mosquitto_lib_init once per process, however many clients are built and on
// whichever threads.
void initMosquittoLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Checks run in order and the first problem is returned, so an empty host is reported before a bad
// port. Without TLS no file is looked at; with TLS a CA file is required, and a client certificate
// and key must come together or not at all, each readable when given.
QString checkBrokerSettings(const TBrokerSettings& s) {
    if (s.host.trimmed().isEmpty()) return QStringLiteral("no broker address");
    if (s.port < 1 || s.port > 65535) return QStringLiteral("port %1 is not a port").arg(s.port);
    if (!s.tls) return {};
    auto readable = [](const QString& f) { return QFileInfo(f).isFile() && QFileInfo(f).isReadable(); };
    if (s.caFile.isEmpty()) return QStringLiteral("TLS needs a CA file");
    if (!readable(s.caFile)) return QStringLiteral("the CA file cannot be read: %1").arg(s.caFile);
    if (s.certFile.isEmpty() != s.keyFile.isEmpty())
        return QStringLiteral("a client certificate needs its key file, and the key its certificate");
    if (!s.certFile.isEmpty() && !readable(s.certFile))
        return QStringLiteral("the certificate file cannot be read: %1").arg(s.certFile);
    if (!s.keyFile.isEmpty() && !readable(s.keyFile))
        return QStringLiteral("the key file cannot be read: %1").arg(s.keyFile);
    return {};
}

// Example: rc MOSQ_ERR_CONN_LOST with errno EPROTO counts as a TLS failure only when TLS is on;
// without TLS the same pair is an ordinary lost connection.
bool tlsFailure(int rc, int err, bool tls) {
    if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE) return true;
    return tls && err == EPROTO &&
           (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_PROTOCOL);
}

// 13 is the length of the "OpenSSL Error" prefix, so only error-level lines starting with it
// match; a null message never does.
bool isTlsErrorLog(int level, const char* message) {
    return (level & MOSQ_LOG_ERR) && message && std::strncmp(message, "OpenSSL Error", 13) == 0;
}

// Stops at the first setting libmosquitto refuses, writing its name and libmosquitto's text into
// `error` when given; destroying the handle is left to the caller.
bool configureMosquitto(mosquitto* mosq, const TBrokerSettings& s, QString* error) {
    auto fail = [&](const char* what, int rc) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    };
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A ring is a few small packets; Nagle's delay would only add latency.
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // Login is set only when a user is given; an empty password goes as null so that only the user
    // name is sent.
    if (!s.user.isEmpty()) {
        const QByteArray user = s.user.toUtf8();
        const QByteArray pass = s.password.toUtf8();
        if (int rc = mosquitto_username_pw_set(mosq, user.constData(),
                                               s.password.isEmpty() ? nullptr : pass.constData()))
            return fail("login", rc);
    }
    if (s.tls) {
        // Empty certificate and key paths become null pointers, so TLS then runs with the CA alone
        // and offers no client certificate.
        const QByteArray ca = local8(s.caFile), cert = local8(s.certFile), key = local8(s.keyFile);
        if (int rc =
                mosquitto_tls_set(mosq, ca.constData(), nullptr, cert.isEmpty() ? nullptr : cert.constData(),
                                  key.isEmpty() ? nullptr : key.constData(), nullptr))
            return fail("TLS files", rc);
        // The broker's certificate is checked against the CA and the host name.
        if (int rc = mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr)) return fail("TLS options", rc);
        if (int rc = mosquitto_tls_insecure_set(mosq, false)) return fail("TLS options", rc);
    }
    return true;
}

TMqttClient::TMqttClient() : TMqttClient(Options{}) {}

TMqttClient::TMqttClient(Options options) : m_options(options) {
    initMosquittoLibrary();
}

TMqttClient::~TMqttClient() {
    stop();
}

// A running client is stopped first, without a goodbye, so calling start() again restarts it.
bool TMqttClient::start(const TBrokerSettings& settings, const TMqttMessage& will, const TMqttMessage& birth,
                        const std::vector<QByteArray>& subscriptions, TMessageFilter filter, QString* error) {
    stop();
    if (const QString problem = checkBrokerSettings(settings); !problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    const QByteArray id = settings.clientId.toUtf8();
    // clean_session is true, and `this` becomes the user pointer that the static callbacks cast
    // back; an empty client id goes as null so that libmosquitto makes one up.
    mosquitto* mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!mosq) {
        if (error) *error = QStringLiteral("no MQTT client could be created");
        return false;
    }
    // The handle is destroyed here on failure because m_mosq is not set yet, so stop() would not
    // find it.
    if (!configureMosquitto(mosq, settings, error)) {
        mosquitto_destroy(mosq);
        return false;
    }
    if (!will.topic.isEmpty())
        mosquitto_will_set(mosq, will.topic.constData(), int(will.payload.size()), will.payload.constData(),
                           will.qos, will.retain);
    // The publisher thread calls into libmosquitto beside the network thread.
    mosquitto_threaded_set(mosq, true);
    mosquitto_max_inflight_messages_set(mosq, unsigned(m_options.maxInFlight));
    mosquitto_connect_callback_set(mosq, &TMqttClient::onConnect);
    mosquitto_disconnect_callback_set(mosq, &TMqttClient::onDisconnect);
    mosquitto_publish_callback_set(mosq, &TMqttClient::onPublish);
    mosquitto_message_callback_set(mosq, &TMqttClient::onMessage);
    mosquitto_log_callback_set(mosq, &TMqttClient::onLog);

    // These members are written before the threads start and only read afterwards, which is why
    // m_mutex does not guard them.
    m_settings = settings;
    m_will = will;
    m_birth = birth;
    m_subscriptions = subscriptions;
    m_filter = std::move(filter);
    {
        std::lock_guard l(m_mutex);
        m_stopping = false;
        m_connected = false;
        m_queue.clear();
        m_retained.clear();
        m_resendRetained = false;
        m_inFlight = 0;
        m_failures = 0;
        m_lastProblem.clear();
    }
    m_mosq = mosq;
    setState(TBrokerState::Connecting);
    m_network = std::thread([this] { networkLoop(); });
    m_publisher = std::thread([this] { publisherLoop(); });
    qCDebug(lcMqtt) << "connecting to" << settings.host << settings.port << "as" << settings.clientId
                    << (settings.tls ? "with TLS" : "without TLS");
    return true;
}

void TMqttClient::stop(const TMqttMessage& goodbye) {
    if (!m_mosq) return;
    bool connected = false;
    {
        std::lock_guard l(m_mutex);
        m_stopping = true;
        connected = m_connected;
    }
    m_wake.notify_all();
    // The publisher is joined before the goodbye so that no queued message can follow it on the
    // wire.
    if (m_publisher.joinable()) m_publisher.join();
    // The goodbye goes out before the DISCONNECT (both are written in order by the network thread),
    // so the broker keeps "offline" and does not send the will.
    if (connected && !goodbye.topic.isEmpty())
        mosquitto_publish(m_mosq, nullptr, goodbye.topic.constData(), int(goodbye.payload.size()),
                          goodbye.payload.constData(), goodbye.qos, goodbye.retain);
    // After this the loop ends once the socket is down, or at the latest when the stop grace
    // period runs out; the network thread must be joined before mosquitto_destroy frees the handle
    // it uses.
    mosquitto_disconnect(m_mosq);
    if (m_network.joinable()) m_network.join();
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    setState(TBrokerState::Stopped);
}

void TMqttClient::networkLoop() {
    using Clock = std::chrono::steady_clock;
    bool socketUp = false;
    bool first = true;
    // Set once, when stopping is first seen; from then on the loop ends as soon as the socket is
    // down, or stopGraceMs later, so the goodbye and DISCONNECT can still be written.
    std::optional<Clock::time_point> graceEnd;
    const QByteArray host = m_settings.host.trimmed().toUtf8();
    for (;;) {
        {
            std::lock_guard l(m_mutex);
            if (m_stopping && !graceEnd)
                graceEnd = Clock::now() + std::chrono::milliseconds(m_options.stopGraceMs);
        }
        if (graceEnd && (!socketUp || Clock::now() >= *graceEnd)) break;
        if (!socketUp) {
            // Cleared before each attempt so that a set flag means an OpenSSL error logged during
            // this attempt.
            m_tlsError = false;
            const int rc = first ? mosquitto_connect_async(m_mosq, host.constData(), m_settings.port,
                                                           m_settings.keepAliveSeconds)
                                 : mosquitto_reconnect_async(m_mosq);
            first = false;
            // Success only means the socket is set up; m_connected waits for onConnect and an
            // accepted CONNACK.
            if (rc == MOSQ_ERR_SUCCESS) {
                socketUp = true;
            } else if (m_tlsError || tlsFailure(rc, errno, m_settings.tls)) {
                failed(TBrokerState::TlsFailed, QStringLiteral("TLS handshake failed"));
            } else {
                failed(TBrokerState::Unreachable, rc == MOSQ_ERR_ERRNO
                                                      ? QString::fromLocal8Bit(strerror(errno))
                                                      : QString::fromUtf8(mosquitto_strerror(rc)));
            }
            continue;
        }
        const int rc = mosquitto_loop(m_mosq, kLoopPassMs, 1);
        // errno is saved at once, before any other call can change it.
        const int err = errno;
        if (rc == MOSQ_ERR_SUCCESS) continue;
        socketUp = false;
        {
            std::lock_guard l(m_mutex);
            m_connected = false;
            // A loss caused by stop() is no failure: no state change, no back-off, and the next
            // pass leaves the loop.
            if (m_stopping) continue;
        }
        TBrokerState s = TBrokerState::Unreachable;
        {
            std::lock_guard l(m_mutex);
            // m_refusal was set by onConnect when the CONNACK refused; it is reset so the next
            // attempt starts clean.
            if (m_refusal == TBrokerState::Refused) s = TBrokerState::Refused;
            m_refusal = TBrokerState::Connecting;
        }
        // Signs of a TLS failure override a refusal, and an explicit MOSQ_ERR_CONN_REFUSED
        // overrides both.
        if (m_tlsError || tlsFailure(rc, err, m_settings.tls)) s = TBrokerState::TlsFailed;
        if (rc == MOSQ_ERR_CONN_REFUSED) s = TBrokerState::Refused;
        failed(s, rc == MOSQ_ERR_ERRNO || err == EPROTO ? QString::fromLocal8Bit(strerror(err))
                                                        : QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

// Returns at once while stopping, without counting or waiting.
void TMqttClient::failed(TBrokerState s, const QString& problem) {
    int delay = 0;
    {
        std::unique_lock l(m_mutex);
        if (m_stopping) return;
        m_connected = false;
        m_lastProblem = problem;
        ++m_failures;
        // The delay doubles per failure in a row, the shift capped at 16 against overflow. With
        // the defaults: 500 ms, 1000, 2000 up to 16000, then 32000, cut to 30000. onConnect resets
        // m_failures, so the next failure waits 500 ms again.
        const int doublings = std::min(m_failures - 1, 16);
        delay = std::min(m_options.reconnectMaxMs, m_options.reconnectMinMs << doublings);
    }
    // A connection that was up and got lost is "connecting" again; a refusal or a failed handshake
    // stays said until a connect succeeds.
    const TBrokerState before = m_state.load();
    if (s == TBrokerState::Unreachable && before == TBrokerState::Connected) s = TBrokerState::Connecting;
    setState(s);
    qCDebug(lcMqtt) << "broker connection failed:" << problem << "- next attempt in" << delay << "ms";
    std::unique_lock l(m_mutex);
    // stop() cuts the wait short by setting m_stopping and notifying m_wake.
    m_wake.wait_for(l, std::chrono::milliseconds(delay), [this] { return m_stopping; });
}

void TMqttClient::publisherLoop() {
    for (;;) {
        std::unique_lock l(m_mutex);
        // Wakes for stop, or when connected with a resend pending or a queued message and room
        // under maxInFlight; the retained batch itself is sent whatever the in-flight count.
        m_wake.wait(l, [this] {
            return m_stopping || (m_connected && (m_resendRetained ||
                                                  (!m_queue.empty() && m_inFlight < m_options.maxInFlight)));
        });
        if (m_stopping) return;
        std::vector<TMqttMessage> batch;
        if (m_resendRetained) {
            m_resendRetained = false;
            // The birth goes first, then every retained topic in map order at QoS 1 with the
            // retain flag, empty markers included, which clear their topic.
            if (!m_birth.topic.isEmpty()) batch.push_back(m_birth);
            for (const auto& [topic, payload] : m_retained)
                batch.push_back(TMqttMessage{topic, payload, true, 1});
        } else {
            batch.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        m_inFlight += int(batch.size());
        // The publish calls run without m_mutex, so publish() and the callbacks, which all take
        // it, are not held up meanwhile.
        l.unlock();
        for (size_t i = 0; i < batch.size(); ++i) {
            const TMqttMessage& m = batch[i];
            const int rc =
                mosquitto_publish(m_mosq, nullptr, m.topic.constData(), int(m.payload.size()),
                                  m.payload.isEmpty() ? nullptr : m.payload.constData(), m.qos, m.retain);
            if (rc == MOSQ_ERR_SUCCESS) {
                ++m_published;
                continue;
            }
            std::lock_guard g(m_mutex);
            // A message libmosquitto did not take will never be acknowledged, so its in-flight
            // count is given back here.
            m_inFlight = std::max(0, m_inFlight - 1);
            if (rc == MOSQ_ERR_NO_CONN) {
                // Lost meanwhile: an event waits for the next connection (state is sent again then).
                if (!m.retain) m_queue.push_front(m);
            } else {
                ++m_droppedOutgoing;
                qCDebug(lcMqtt) << "message to" << m.topic << "not published:" << mosquitto_strerror(rc);
            }
        }
    }
}

void TMqttClient::enqueueLocked(TMqttMessage m) {
    // The caller holds m_mutex. Oldest entries go until there is room: at queueLimit 256 a full
    // queue loses one and stays at 256; the empty test ends the loop for a limit of zero or less,
    // and the new message is still kept.
    while (int(m_queue.size()) >= m_options.queueLimit && !m_queue.empty()) {
        m_queue.pop_front();
        ++m_droppedOutgoing;
    }
    m_queue.push_back(std::move(m));
}

void TMqttClient::publish(TMqttMessage message) {
    {
        std::lock_guard l(m_mutex);
        enqueueLocked(std::move(message));
    }
    m_wake.notify_all();
}

void TMqttClient::setRetained(const QByteArray& topic, const QByteArray& payload) {
    bool send = false;
    {
        std::lock_guard l(m_mutex);
        auto it = m_retained.find(topic);
        // The same payload again is ignored, so repeated state is neither stored anew nor sent
        // twice.
        if (it != m_retained.end() && it->second == payload) return;
        // An empty payload stays as a marker, so that every later connect clears the topic too (also
        // what the broker may still hold from an earlier run).
        m_retained[topic] = payload;
        send = m_connected;
        // While disconnected the value is only stored and the connect resend carries it; while
        // connected it goes through the normal queue and so counts against queueLimit.
        if (send) enqueueLocked(TMqttMessage{topic, payload, true, 1});
    }
    if (send) m_wake.notify_all();
}

int TMqttClient::queued() const {
    std::lock_guard l(m_mutex);
    return int(m_queue.size());
}

QString TMqttClient::lastProblem() const {
    std::lock_guard l(m_mutex);
    return m_lastProblem;
}

// exchange returns the old state, so the callback fires only on a real change, on whichever thread
// calls setState: the caller's in start() and stop(), the network thread otherwise.
void TMqttClient::setState(TBrokerState s) {
    if (m_state.exchange(s) != s && onStateChanged) onStateChanged(s);
}

void TMqttClient::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* c = static_cast<TMqttClient*>(self);
    // A non-zero rc is the broker's refusal; its text is kept for lastProblem, and m_refusal lets
    // networkLoop report Refused when the connection then drops.
    if (rc != 0) {
        std::lock_guard l(c->m_mutex);
        c->m_refusal = TBrokerState::Refused;
        c->m_lastProblem = QString::fromUtf8(mosquitto_connack_string(rc));
        return;
    }
    // Subscriptions are made again on every connect at QoS 1, since a clean session leaves the
    // broker holding none.
    for (const QByteArray& s : c->m_subscriptions) mosquitto_subscribe(mosq, nullptr, s.constData(), 1);
    {
        std::lock_guard l(c->m_mutex);
        c->m_connected = true;
        c->m_resendRetained = true;
        c->m_inFlight = 0;
        c->m_failures = 0;
        c->m_refusal = TBrokerState::Connecting;
    }
    ++c->m_connects;
    c->setState(TBrokerState::Connected);
    // Wakes the publisher, which then sends the birth and the retained state before any queued
    // event.
    c->m_wake.notify_all();
    qCDebug(lcMqtt) << "connected to the broker";
}

void TMqttClient::onDisconnect(mosquitto*, void* self, int) {
    auto* c = static_cast<TMqttClient*>(self);
    std::lock_guard l(c->m_mutex);
    c->m_connected = false;
}

void TMqttClient::onPublish(mosquitto*, void* self, int) {
    auto* c = static_cast<TMqttClient*>(self);
    {
        std::lock_guard l(c->m_mutex);
        // Clamped at zero so that an acknowledgement arriving after onConnect reset the count
        // cannot make it negative.
        c->m_inFlight = std::max(0, c->m_inFlight - 1);
    }
    c->m_wake.notify_all();
}

void TMqttClient::onLog(mosquitto*, void* self, int level, const char* message) {
    // Only sets the flag; networkLoop reads it after the attempt to report TlsFailed.
    if (isTlsErrorLog(level, message)) static_cast<TMqttClient*>(self)->m_tlsError = true;
}

void TMqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* c = static_cast<TMqttClient*>(self);
    if (!m || !m->topic) return;
    // Oversized payloads are counted and dropped before the filter sees them.
    if (m->payloadlen > c->m_options.maxIncomingBytes) {
        ++c->m_droppedOversized;
        return;
    }
    // The topic is copied up to its terminating zero, and a null payload becomes an empty array.
    if (c->m_filter)
        c->m_filter(QByteArray(m->topic),
                    QByteArray(static_cast<const char*>(m->payload), m->payload ? m->payloadlen : 0));
}

}  // namespace portvue::smarthome
