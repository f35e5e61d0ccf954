#pragma once
// TMIdDNSResolver: sends multicast DNS queries from every local address (limited by
// PORTVUE_NET_INTERFACES) and hands every response it hears, parsed, to a callback on the GUI thread.
// It never answers queries and keeps no cache.
//
// One socket bound to the mDNS port with address reuse (so a responder on the same host keeps its
// port) joins the group on every local address; queries leave through each address in turn with a
// multicast TTL of 255, from the mDNS port, so responders answer by multicast.
//
// Answers wait for the GUI thread in a small inbox, handed over with one queued call however many
// arrive before the GUI thread gets to them: a busy GUI thread never finds a pile of calls, a datagram
// that repeats one already waiting is dropped (the latest copy wins), and when the inbox is full the
// oldest answer gives way (every device answers again at the next query).

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/MDNSMessage.h"

namespace portvue {

class TMIdDNSResolver {
  public:
    using ResolveRead = std::function<void(TMIdDNSResolver*, const TMQueryResult*)>;
    // Where responses are parsed and the callback runs.
    enum class Delivery { GuiThread, ReceiveThread };

    // Creates the socket, joins the group and starts the receive thread. Responses are handed to
    // the thread of `guiContext` (default: the application object); without an application, or with
    // Delivery::ReceiveThread (a program without windows), they are handled on the receive thread.
    explicit TMIdDNSResolver(const QString& group = QStringLiteral("224.0.0.251"), uint16_t port = 5353,
                             QObject* guiContext = nullptr, Delivery delivery = Delivery::GuiThread);
    ~TMIdDNSResolver();
    TMIdDNSResolver(const TMIdDNSResolver&) = delete;
    TMIdDNSResolver& operator=(const TMIdDNSResolver&) = delete;

    bool isActive() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }
    int bindingCount() const { return int(m_addresses.size()); }
    // The port the resolver listens and queries on (the mDNS port unless it was taken).
    uint16_t localPort() const;

    // Builds the query for `domain` and sends it from every binding. False when nothing could be sent;
    // an empty record set gives the "Invalid Query Count 0" error text in lastError().
    bool Resolve(const QString& domain);
    QByteArray CreateQuery(const QString& domain);

    // Handles one received datagram as the receive side does (public for tests).
    void ReadMulticastAnswer(const QByteArray& datagram);
    // Datagrams taken from the socket so far (any thread).
    quint64 datagramsReceived() const { return m_received.load(); }

    static constexpr int kMaxWaitingAnswers = 64;

    void setQueryRecords(QueryRecordSet r) { FQueryRecords = r; }
    void setOnResolveRead(ResolveRead cb) { FOnResolveRead = std::move(cb); }
    QString lastError() const;
    const QByteArray& internalQuery() const { return FInternalQuery; }
    int questionLength() const { return FQuestionLength; }
    const TMDNSHeader& header() const { return FDNSHeader; }

    bool FAllowRecursiveQueries = true;

  private:
    void receiveLoop();
    void handOver(QByteArray datagram);

    QString m_group;
    uint16_t m_port;
    QObject* m_context;
    int m_fd = -1;
    int m_wakeFd = -1;
    std::vector<QString> m_addresses;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_received{0};
    // Handed-over answers check this before they run: the resolver may be gone by then.
    struct Guard {
        std::mutex mutex;
        bool alive = true;
        // Answers waiting for the GUI thread, and whether a call to fetch them is on its way.
        std::mutex inboxMutex;
        std::deque<QByteArray> inbox;
        bool callQueued = false;
    };
    std::shared_ptr<Guard> m_guard = std::make_shared<Guard>();
    QString m_error;
    mutable std::mutex m_errorMutex;
    QString m_lastError;

    TMDNSHeader FDNSHeader;
    QByteArray FInternalQuery;
    int FQuestionLength = 0;
    QueryRecordSet FQueryRecords = queryRecordBit(qtA);
    ResolveRead FOnResolveRead;
};

}  // namespace portvue
