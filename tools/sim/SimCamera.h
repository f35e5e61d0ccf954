#pragma once
// A simulated camera or video server: serves Motion-JPEG (multipart/x-mixed-replace) and single
// pictures over HTTP on its own loopback address and port, and misbehaves on command the way real
// cameras do (log-in required, busy, refused connections, stalls, drops, black or broken pictures).

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "SimPicture.h"

namespace portvue::sim {

enum class BoundaryStyle { Plain, Quoted, Dashed, Missing };
enum class AuthMode { None, Basic, Digest, DigestSha256 };

struct CameraBehaviour {
    int width = 640;
    int height = 480;
    int fps = 10;
    bool contentLength = true;
    bool chunked = false;  // Transfer-Encoding: chunked, as restreamers send it
    BoundaryStyle boundary = BoundaryStyle::Plain;
    QByteArray boundaryText = "portvueframe";
    AuthMode auth = AuthMode::None;
    QString user;
    QString password;
    QString streamPath;  // empty: every path that is not a picture URL streams
    int status = 200;    // 401, 503 or 509 answer every request with that status
    bool black = false;
    bool stall = false;        // stop in the middle of the next part until switched off
    int dropAfter = 0;         // close each stream after that many frames (0: never)
    bool garbageNext = false;  // the next part carries bytes that are no JPEG
    bool http10 = true;        // status line "HTTP/1.0 200 OK" (else HTTP/1.1)
};

// What a device that serves more than pictures does with one request instead of the camera's own
// handling (the maker's video server answers its settings commands this way).
struct HookReply {
    enum Kind {
        Answer,    // send `bytes`, then close
        CloseNow,  // close without a word
        Silent,    // never answer; close when the client gives up
        Endless,   // send `bytes` (a response head), then body bytes until the client gives up
    };
    Kind kind = Answer;
    QByteArray bytes;
};
// The value of header `name` (any case) in a request head; empty when it has none.
QByteArray headerValue(const QByteArray& request, const QByteArray& name);

// Called on the connection's thread with the request head; nothing means "the camera handles it".
using RequestHook = std::function<std::optional<HookReply>(const QByteArray& method, const QByteArray& uri,
                                                           const QByteArray& request)>;

class SimCamera {
  public:
    using Log = std::function<void(const QString&)>;

    SimCamera(QString name, QString address, uint16_t port, CameraBehaviour behaviour, Log log);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    bool start();  // binds and listens; false with a logged reason when it cannot
    void stop();

    // Changes take effect with the next request or the next frame.
    void change(const std::function<void(CameraBehaviour&)>& f);
    CameraBehaviour behaviour() const;
    // Refused connections: closes the listening socket (on) or opens it again (off).
    void setRefusing(bool on);
    // Where the next listening socket is opened (after a refusing phase, as a device coming back from
    // a reboot on another address or port). Takes effect with setRefusing(false).
    void setEndpoint(const QString& address, uint16_t port);
    // Installs the hook that sees every request before the camera does (before start()).
    void setRequestHook(RequestHook hook) { m_hook = std::move(hook); }

    QString name() const { return m_name; }
    QString address() const;
    uint16_t port() const;
    int activeClients() const { return m_clients.load(); }
    // Every connection accepted since the start (a client that reconnects counts again).
    uint64_t connectionsAccepted() const { return m_accepted.load(); }
    uint64_t framesSent() const { return m_framesSent.load(); }

  private:
    bool listenSocket();
    void acceptLoop();
    void serve(int fd, QString peer);
    bool checkAuth(const QByteArray& request, const CameraBehaviour& b, const QByteArray& method,
                   const QByteArray& uri, QByteArray& challenge);
    QByteArray frame(uint64_t n, bool black);
    void answerFromHook(int fd, const HookReply& reply);

    QString m_name;
    QString m_address;  // guarded by m_mutex (changes with setEndpoint)
    uint16_t m_port;    // guarded by m_mutex
    Log m_log;
    RequestHook m_hook;
    mutable std::mutex m_mutex;
    CameraBehaviour m_behaviour;
    std::unique_ptr<PictureGenerator> m_pictures;
    uint64_t m_cachedIndex = ~0ull;
    bool m_cachedBlack = false;
    QByteArray m_cachedFrame;

    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::mutex m_threadsMutex;
    std::list<std::thread> m_threads;
    std::atomic<int> m_clients{0};
    std::atomic<uint64_t> m_accepted{0};
    std::atomic<uint64_t> m_framesSent{0};
    QByteArray m_nonce;
};

}  // namespace portvue::sim
