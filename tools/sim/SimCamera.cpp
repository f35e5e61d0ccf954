/*
 * Runs a simulated HTTP camera. start() opens a non-blocking listening socket and a wake pipe, and
 * an accept thread polls both and starts one serving thread per connection; those threads are kept
 * in a list and joined in stop(). Each serving thread reads the request head and lets an installed
 * hook answer first. Otherwise it applies a snapshot of CameraBehaviour in this order: forced
 * status, authentication, command URLs, single pictures, a 404 for other paths when a stream path
 * is set, and finally an endless multipart JPEG stream paced by fps. m_mutex guards the endpoint,
 * the listening descriptor, the behaviour and the shared frame cache. Bytes written to the wake
 * pipe make the accept loop re-read the descriptor or notice a stop.
 */
#include "SimCamera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include "net/TcpListener.h"

namespace portvue::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Writes everything or fails (peer gone, or the stop pipe fired).
bool sendAll(int fd, const char* data, size_t size, const std::atomic<bool>& stopping) {
    // Waits for writability in 200 ms slices, so a stop is noticed within about 200 ms even when
    // the peer never reads. A poll timeout or EINTR retries, and any other poll error gives up.
    while (size > 0) {
        if (stopping.load()) return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 200);
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE, so a vanished client shows up as a false return.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        // A partial send moves the pointer and shrinks the remaining count, and the loop ends only
        // when nothing is left.
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool sendAll(int fd, const QByteArray& b, const std::atomic<bool>& stopping) {
    return sendAll(fd, b.constData(), size_t(b.size()), stopping);
}

// Returns lowercase hex text, because Digest compares hashes as text; a client must send its
// response in lowercase hex to match.
QByteArray digestHash(const QByteArray& s, bool sha256) {
    return QCryptographicHash::hash(s, sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5).toHex();
}

// Parameters of an "Authorization: Digest a=b, c="d"" header.
QByteArray digestParam(const QByteArray& header, const QByteArray& key) {
    // Skips separators, splits at '=', and takes a quoted value up to the next quote (escapes are
    // not handled) or a bare value up to the next comma. The first key whose lowercase form equals
    // `key` wins, so `key` must be passed in lowercase. Example: `a="x", nc=01` with key "nc"
    // first reads a=x, then skips ", " and returns "01"; an absent key gives an empty array.
    int i = 0;
    while (i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ',')) ++i;
        const int eq = header.indexOf('=', i);
        // Without another '=' there are no more pairs.
        if (eq < 0) break;
        const QByteArray k = header.mid(i, eq - i).trimmed();
        i = eq + 1;
        QByteArray v;
        if (i < header.size() && header[i] == '"') {
            const int end = header.indexOf('"', i + 1);
            // An unterminated quoted value ends parsing with nothing found.
            if (end < 0) break;
            v = header.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const int end = header.indexOf(',', i);
            v = header.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? int(header.size()) : end;
        }
        if (k.toLower() == key) return v;
    }
    return {};
}

// Returns the line without its CRLF, which callers append. `http10` only affects the 200 line, and
// error statuses are always HTTP/1.1; 509 has an empty reason phrase.
QByteArray statusLine(int status, bool http10) {
    switch (status) {
        case 401:
            return "HTTP/1.1 401 Unauthorized";
        case 503:
            return "HTTP/1.1 503 Service Unavailable";
        case 509:
            return "HTTP/1.1 509 ";
        case 404:
            return "HTTP/1.1 404 Not Found";
        default:
            return http10 ? "HTTP/1.0 200 OK" : "HTTP/1.1 200 OK";
    }
}

// Substring tests on the lowercased path, query included. For example "/cgi-bin/snapshot.cgi?ch=1"
// is a picture because it contains "snapshot".
bool isPictureUrl(const QByteArray& path) {
    const QByteArray p = path.toLower();
    return p.contains(".jpg") || p.contains("snapshot") || p.contains("image.cgi") ||
           p.contains("getimage") || (p.startsWith("/isapi/streaming/channels/") && p.contains("/picture"));
}

// "/axis-cgi/mjpg/video.cgi" matches on both "mjpg" and "video"; any path containing "video"
// counts as a stream.
bool isStreamUrl(const QByteArray& path) {
    const QByteArray p = path.toLower();
    return p.contains("mjpg") || p.contains("mjpeg") || p.contains("getdata.cgi") || p.contains("video");
}

// Device commands: the maker's settings CGIs, Axis parameters, outputs and light, door-opener posts.
bool isCommandUrl(const QByteArray& method, const QByteArray& path) {
    // Every POST is a command, whatever its path. A GET is one only for a ".cgi" path that is
    // neither a stream nor a picture URL, e.g. "/axis-cgi/param.cgi?action=list".
    if (method == "POST") return true;
    const QByteArray p = path.toLower();
    return p.contains(".cgi") && !isStreamUrl(p) && !isPictureUrl(p);
}

// Two parameter queries get fixed answers, and every other command gets "OK". The resolution list
// begins with the behaviour's own size, e.g. 800x600 gives
// "Properties.Image.Resolution=800x600,1280x720,640x480,320x240".
QByteArray commandAnswer(const QByteArray& path, int width, int height) {
    if (path.contains("root.Brand.ProdNbr")) return "root.Brand.ProdNbr=M3066-V\r\n";
    if (path.contains("Properties.Image.Resolution"))
        return "Properties.Image.Resolution=" + QByteArray::number(width) + 'x' + QByteArray::number(height) +
               ",1280x720,640x480,320x240\r\n";
    return "OK\r\n";
}

// Chunked transfer framing: the size in lowercase hex, CRLF, the data, CRLF. A 4000-byte block
// starts with "fa0\r\n".
QByteArray chunk(const QByteArray& data) {
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

}  // namespace

// The request line is scanned too, but its text before a colon never equals a header name. The
// '\r' left by splitting on '\n' is removed by trimmed(), and the first matching line wins.
QByteArray headerValue(const QByteArray& request, const QByteArray& name) {
    for (const QByteArray& line : request.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

SimCamera::SimCamera(QString name, QString address, uint16_t port, CameraBehaviour behaviour, Log log)
    : m_name(std::move(name)),
      m_address(std::move(address)),
      m_port(port),
      m_log(std::move(log)),
      m_behaviour(std::move(behaviour)) {
    // One random nonce for the camera's lifetime: every Digest login must echo it, and it never
    // expires.
    m_nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

SimCamera::~SimCamera() {
    // Safe to reach after an explicit stop(), which runs its body once.
    stop();
}

// Reads the endpoint under the lock but opens the listener without it, then stores the descriptor
// and the port the listener reports in place of the requested one.
bool SimCamera::listenSocket() {
    QString address;
    uint16_t port;
    {
        std::lock_guard l(m_mutex);
        address = m_address;
        port = m_port;
    }
    const net::TcpListenResult r = net::openTcpListener(address, port);
    if (r.fd < 0) {
        m_log(QStringLiteral("camera %1 cannot listen on %2:%3: %4")
                  .arg(m_name, address)
                  .arg(port)
                  .arg(r.error));
        return false;
    }
    // Accepting never blocks (it runs under the lock): a connection gone again since the wait says so.
    ::fcntl(r.fd, F_SETFL, ::fcntl(r.fd, F_GETFL) | O_NONBLOCK);
    std::lock_guard l(m_mutex);
    m_port = r.port;
    m_listenFd = r.fd;
    return true;
}

QString SimCamera::address() const {
    std::lock_guard l(m_mutex);
    return m_address;
}

uint16_t SimCamera::port() const {
    std::lock_guard l(m_mutex);
    return m_port;
}

void SimCamera::setEndpoint(const QString& address, uint16_t port) {
    std::lock_guard l(m_mutex);
    m_address = address;
    m_port = port;
}

bool SimCamera::start() {
    // The pipe comes first because the accept loop always polls its read end, and the thread
    // starts only once a socket is listening. A failed listen leaves the pipe open until stop()
    // closes it.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (!listenSocket()) return false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    m_log(QStringLiteral("camera %1 listening %2:%3").arg(m_name, address()).arg(port()));
    return true;
}

void SimCamera::stop() {
    // exchange() lets only the first call proceed. The accept thread is joined before the serving
    // threads, so no new thread is added to the list while it is being emptied. The descriptors
    // are closed last because both loops use them until they end.
    if (m_stopping.exchange(true)) return;
    if (m_wake[1] >= 0) (void)::write(m_wake[1], "x", 1);
    if (m_acceptThread.joinable()) m_acceptThread.join();
    // Takes the list under its lock but joins outside it. Serving threads end within their poll
    // and sleep slices once m_stopping is set.
    std::list<std::thread> threads;
    {
        std::lock_guard l(m_threadsMutex);
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
    std::lock_guard l(m_mutex);
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    for (int& f : m_wake)
        if (f >= 0) ::close(f), f = -1;
}

void SimCamera::change(const std::function<void(CameraBehaviour&)>& f) {
    std::lock_guard l(m_mutex);
    f(m_behaviour);
}

CameraBehaviour SimCamera::behaviour() const {
    std::lock_guard l(m_mutex);
    return m_behaviour;
}

void SimCamera::setRefusing(bool on) {
    {
        std::lock_guard l(m_mutex);
        if (on && m_listenFd >= 0) {
            // Closing alone is not enough while the accept loop waits on the socket: the wait keeps it
            // open and listening until it ends. Shutting it down refuses every connection from now on.
            ::shutdown(m_listenFd, SHUT_RDWR);
            ::close(m_listenFd);
            m_listenFd = -1;
        }
    }
    // listenSocket() takes m_mutex itself, and std::mutex is not recursive, so the check is done
    // under a short lock and the socket is opened after releasing it.
    if (!on) {
        bool listening;
        {
            std::lock_guard l(m_mutex);
            listening = m_listenFd >= 0;
        }
        if (!listening) listenSocket();
    }
    // Wakes the accept loop so it leaves a poll on the old descriptor and picks up the new or
    // absent one.
    if (m_wake[1] >= 0) (void)::write(m_wake[1], "r", 1);
    m_log(QStringLiteral("camera %1 refuse %2").arg(m_name, on ? "on" : "off"));
}

// Each pass snapshots the descriptor and polls the wake pipe plus the socket for up to 500 ms.
// While refusing, only the pipe is polled. A wake drains the whole pipe and restarts the pass even
// if a connection is also pending, so the descriptor is read again first.
void SimCamera::acceptLoop() {
    while (!m_stopping.load()) {
        int fd;
        {
            std::lock_guard l(m_mutex);
            fd = m_listenFd;
        }
        pollfd p[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        const int r = ::poll(p, fd >= 0 ? 2 : 1, 500);
        if (r <= 0) continue;
        if (p[0].revents & POLLIN) {
            char buf[16];
            while (::read(m_wake[0], buf, sizeof buf) > 0) {
            }
            continue;
        }
        // Only readiness to read on the listening socket leads to accept; any other event starts a
        // new pass.
        if (fd < 0 || !(p[1].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int c;
        {
            // The socket may have been closed (and its number given to another) while waiting.
            std::lock_guard l(m_mutex);
            if (fd != m_listenFd) continue;
            c = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        }
        if (c < 0) continue;
        // Counted at accept time, so a connection the serving thread drops at once still counts.
        ++m_accepted;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        std::lock_guard l(m_threadsMutex);
        // Finished connections leave joinable threads behind; collect them as new ones arrive.
        m_threads.emplace_back([this, c, who = QString::fromLatin1(text)] { serve(c, who); });
    }
}

bool SimCamera::checkAuth(const QByteArray& request, const CameraBehaviour& b, const QByteArray& method,
                          const QByteArray& uri, QByteArray& challenge) {
    // For Basic and Digest the challenge is filled in even on success, and serve() sends it only
    // with a 401.
    const QByteArray auth = headerValue(request, "Authorization");
    if (b.auth == AuthMode::None) return true;
    if (b.auth == AuthMode::Basic) {
        challenge = "WWW-Authenticate: Basic realm=\"portvue-sim\"\r\n";
        // The whole header must equal "Basic " plus base64 of "user:password" exactly, so extra
        // blanks or another scheme spelling fail.
        return auth == "Basic " + (b.user + ':' + b.password).toUtf8().toBase64();
    }
    const bool sha = b.auth == AuthMode::DigestSha256;
    challenge = "WWW-Authenticate: Digest realm=\"portvue-sim\", qop=\"auth\", nonce=\"" + m_nonce +
                "\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", algorithm=" + (sha ? "SHA-256" : "MD5") +
                "\r\n";
    if (!auth.startsWith("Digest ")) return false;
    const QByteArray params = auth.mid(7);
    // The uri field must equal the request-line target byte for byte, query included, and the
    // nonce must be this camera's.
    if (digestParam(params, "username") != b.user.toUtf8() || digestParam(params, "nonce") != m_nonce ||
        digestParam(params, "uri") != uri)
        return false;
    // Builds the qop=auth response: HA1 = H(user:portvue-sim:password), HA2 = H(method:uri),
    // response = H(HA1:nonce:nc:cnonce:qop:HA2). nc, cnonce and qop are taken as the client sent
    // them.
    const QByteArray ha1 = digestHash(b.user.toUtf8() + ":portvue-sim:" + b.password.toUtf8(), sha);
    const QByteArray ha2 = digestHash(method + ':' + uri, sha);
    const QByteArray expected =
        digestHash(ha1 + ':' + m_nonce + ':' + digestParam(params, "nc") + ':' +
                       digestParam(params, "cnonce") + ':' + digestParam(params, "qop") + ':' + ha2,
                   sha);
    return digestParam(params, "response") == expected;
}

// Every case just returns, and serve() closes the socket afterwards, which is what CloseNow relies
// on. Silent reads and discards until the peer closes or a stop. Endless sends the head, then 4
// KiB of filler about every 5 ms until a send fails.
void SimCamera::answerFromHook(int fd, const HookReply& reply) {
    switch (reply.kind) {
        case HookReply::Answer:
            sendAll(fd, reply.bytes, m_stopping);
            return;
        case HookReply::CloseNow:
            return;
        case HookReply::Silent: {
            // Hold the connection open without a word until the client gives up.
            char buf[512];
            while (!m_stopping.load()) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 200) <= 0) continue;
                if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
            }
            return;
        }
        case HookReply::Endless: {
            if (!sendAll(fd, reply.bytes, m_stopping)) return;
            const QByteArray filler(4096, 'x');
            while (sendAll(fd, filler, m_stopping)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
    }
}

// Holds m_mutex for the whole call, so encoding blocks behaviour changes and other clients'
// frames. A size change rebuilds the generator and resets the index to the ~0 sentinel, so the
// next call encodes anew. Only one frame is cached, so clients at different indices re-encode in
// turn.
QByteArray SimCamera::frame(uint64_t n, bool black) {
    std::lock_guard l(m_mutex);
    if (!m_pictures || m_pictures->width() != m_behaviour.width ||
        m_pictures->height() != m_behaviour.height) {
        m_pictures = std::make_unique<PictureGenerator>(m_name, m_behaviour.width, m_behaviour.height);
        m_cachedIndex = ~0ull;
    }
    // Every client of this camera gets the same picture for the same moment.
    if (n != m_cachedIndex || black != m_cachedBlack) {
        m_cachedFrame = m_pictures->jpeg(n, black);
        m_cachedIndex = n;
        m_cachedBlack = black;
    }
    return m_cachedFrame;
}

void SimCamera::serve(int fd, QString peer) {
    ++m_clients;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Closes the socket and lowers the client count on every return path below.
    struct Closer {
        int fd;
        std::atomic<int>& clients;
        ~Closer() {
            ::close(fd);
            --clients;
        }
    } closer{fd, m_clients};

    // Read the request head (bounded in size and time).
    QByteArray request;
    // Reading stops after 10 s or once 16 KiB have arrived. A head cut at 16 KiB is processed as
    // it is, and body bytes read with the head stay in `request`.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!request.contains("\r\n\r\n") && request.size() < 16384) {
        if (m_stopping.load() || Clock::now() > deadline) return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        request.append(buf, n);
    }
    // "GET /x?a=1 HTTP/1.0" gives method "GET" and uri "/x?a=1". A line with fewer than three
    // words ends the connection without an answer.
    const QByteArray requestLine = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() < 3) return;
    const QByteArray method = parts[0];
    const QByteArray uri = parts[1];
    // The hook sees the request before logging, forced status and authentication.
    if (m_hook) {
        if (const std::optional<HookReply> reply = m_hook(method, uri, request)) {
            answerFromHook(fd, *reply);
            return;
        }
    }
    m_log(QStringLiteral("camera %1 request %2 %3 from %4")
              .arg(m_name, QString::fromLatin1(method), QString::fromLatin1(uri), peer));

    // A snapshot: later changes reach this request only in the streaming loop, which takes a fresh
    // one for each frame.
    CameraBehaviour b = behaviour();
    // A forced status takes precedence over authentication, and its body is empty.
    if (b.status != 200) {
        // Each answer is logged before it is sent, so that a test waiting for the answer finds the line.
        m_log(QStringLiteral("camera %1 answered %2").arg(m_name).arg(b.status));
        sendAll(fd, statusLine(b.status, b.http10) + "\r\nContent-Length: 0\r\n\r\n", m_stopping);
        return;
    }
    QByteArray challenge;
    if (!checkAuth(request, b, method, uri, challenge)) {
        m_log(QStringLiteral("camera %1 answered 401").arg(m_name));
        sendAll(fd, "HTTP/1.1 401 Unauthorized\r\n" + challenge + "Content-Length: 0\r\n\r\n", m_stopping);
        return;
    }

    const auto start = Clock::now();
    // Milliseconds since this request began times fps over 1000: after 2500 ms at 10 fps the index
    // is 25. An fps below 1 counts as 1. `b` is captured by reference, so an fps change in the
    // loop rescales the whole elapsed time.
    auto frameIndex = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return uint64_t(ms) * uint64_t(std::max(1, b.fps)) / 1000u;
    };

    // A URI equal to the configured stream path always streams, even when it looks like a command.
    if (isCommandUrl(method, uri) && (b.streamPath.isEmpty() || uri != b.streamPath.toLatin1())) {
        // Record what was asked, with a posted body (bounded), and answer like the device would.
        QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
        // A missing or non-numeric Content-Length reads as 0, so nothing more is awaited. The wait
        // is capped at 64 KiB and 5 s, and the log shows only `length` bytes of what arrived.
        const int length = std::clamp(headerValue(request, "Content-Length").toInt(), 0, 65536);
        const auto bodyDeadline = Clock::now() + std::chrono::seconds(5);
        while (body.size() < length && !m_stopping.load() && Clock::now() < bodyDeadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[2048];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            body.append(buf, n);
        }
        m_log(QStringLiteral("camera %1 command %2 %3%4")
                  .arg(m_name, QString::fromLatin1(method), QString::fromLatin1(uri),
                       body.isEmpty() ? QString()
                                      : QStringLiteral(" ") + QString::fromLatin1(body.left(length))));
        const QByteArray answer = commandAnswer(uri, b.width, b.height);
        sendAll(fd,
                statusLine(200, b.http10) + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                    QByteArray::number(answer.size()) + "\r\n\r\n" + answer,
                m_stopping);
        return;
    }
    if (isPictureUrl(uri) && (b.streamPath.isEmpty() || uri != b.streamPath.toLatin1())) {
        // The index is the time in tenths of a second modulo 100000, so the picture changes every
        // 100 ms whatever the fps, and wraps every 10000 s.
        const QByteArray jpeg = frame(uint64_t(QDateTime::currentMSecsSinceEpoch() / 100 % 100000), b.black);
        m_log(QStringLiteral("camera %1 picture sent").arg(m_name));
        sendAll(fd,
                statusLine(200, b.http10) + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                    QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg,
                m_stopping);
        return;
    }
    // With a stream path set, every other path gets a 404. Without one, every path that is neither
    // a command nor a picture streams.
    if (!b.streamPath.isEmpty() && uri != b.streamPath.toLatin1()) {
        sendAll(fd, statusLine(404, false) + "\r\nContent-Length: 0\r\n\r\n", m_stopping);
        return;
    }

    QByteArray contentType = "Content-Type: multipart/x-mixed-replace";
    switch (b.boundary) {
        case BoundaryStyle::Plain:
            contentType += ";boundary=" + b.boundaryText;
            break;
        case BoundaryStyle::Quoted:
            contentType += "; boundary=\"" + b.boundaryText + "\"";
            break;
        // The header announces "--" plus the text, while the parts below still start with "--"
        // plus boundaryText. A client that prepends "--" to the announced value looks for
        // "----portvueframe".
        case BoundaryStyle::Dashed:
            contentType += ";boundary=--" + b.boundaryText;
            break;
        case BoundaryStyle::Missing:
            break;
    }
    QByteArray head = statusLine(200, b.http10) + "\r\n" + contentType + "\r\n";
    if (b.chunked) head += "Transfer-Encoding: chunked\r\n";
    // No Content-Length is sent: the stream ends only when the connection closes.
    head += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    if (!sendAll(fd, head, m_stopping)) return;

    uint64_t sent = 0;
    auto nextDue = Clock::now();
    while (!m_stopping.load()) {
        b = behaviour();
        // Each pass re-reads the behaviour, so fps, black, stall, chunked, dropAfter and
        // boundaryText apply from the next part. At 10 fps the interval is 100000 µs.
        const auto interval = std::chrono::microseconds(1000000 / std::max(1, b.fps));
        nextDue += interval;
        QByteArray body;
        bool garbage = false;
        {
            std::lock_guard l(m_mutex);
            // Cleared under the lock, so only the first client of this camera to get here sends
            // the garbage part.
            garbage = m_behaviour.garbageNext;
            m_behaviour.garbageNext = false;
        }
        if (garbage) {
            body = QByteArray(4000, '\0');
            for (char& c : body) c = char(QRandomGenerator::global()->bounded(256));
            body[0] = 'G';  // never a JPEG start marker
        } else {
            body = frame(frameIndex(), b.black);
        }
        // Part layout: "--" boundary CRLF, Content-Type, optional Content-Length, blank line,
        // body, CRLF. No closing boundary is ever sent.
        QByteArray part = "--" + b.boundaryText + "\r\nContent-Type: image/jpeg\r\n";
        if (b.contentLength) part += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        part += "\r\n" + body + "\r\n";
        if (b.stall) {
            // Send part of the frame, then nothing until the stall is switched off.
            const QByteArray firstHalf = part.left(part.size() / 2);
            // In chunked mode each half goes out as its own chunk, so the chunk framing stays
            // valid around the stall.
            if (!sendAll(fd, b.chunked ? chunk(firstHalf) : firstHalf, m_stopping)) return;
            m_log(QStringLiteral("camera %1 stalled").arg(m_name));
            while (!m_stopping.load() && behaviour().stall)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            part = part.mid(firstHalf.size());
            // Pacing restarts after the stall, so no burst of catch-up frames follows.
            nextDue = Clock::now();
        }
        // A failed send leaves the loop and logs the close. A drop below returns without that
        // line.
        if (!sendAll(fd, b.chunked ? chunk(part) : part, m_stopping)) break;
        ++sent;
        ++m_framesSent;
        if (sent == 1) m_log(QStringLiteral("camera %1 streaming to %2").arg(m_name, peer));
        if (garbage) m_log(QStringLiteral("camera %1 sent a garbage frame").arg(m_name));
        // With dropAfter 3 the connection closes right after the third part.
        if (b.dropAfter > 0 && sent >= uint64_t(b.dropAfter)) {
            m_log(QStringLiteral("camera %1 dropped the stream after %2 frames").arg(m_name).arg(sent));
            return;
        }
        const auto now = Clock::now();
        // Sleeps in slices of at most 50 ms. A lag under a second is made up by sending without
        // sleeping, and a larger one moves the schedule to now.
        if (nextDue > now) {
            // Sleep in slices so a stop is noticed quickly.
            while (!m_stopping.load() && Clock::now() < nextDue)
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(nextDue - Clock::now(), std::chrono::milliseconds(50)));
        } else if (now - nextDue > std::chrono::seconds(1)) {
            nextDue = now;  // a slow client: do not try to catch up a backlog
        }
    }
    m_log(QStringLiteral("camera %1 client %2 closed after %3 frames").arg(m_name, peer).arg(sent));
}

}  // namespace portvue::sim
