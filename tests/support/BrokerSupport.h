/*
 * Runs a private mosquitto broker, an MQTT client and a byte relay for bridge tests. TestBroker
 * writes a configuration into its temporary folder, with optional password file and openssl-made
 * certificates, starts the broker and waits until its port accepts TCP. TestMqttPeer's callbacks
 * run on the libmosquitto network thread that connect() starts, so they record state under a mutex
 * that the test thread reads. TcpRelay forwards bytes on its own thread between accepted clients
 * and the target port. The test thread changes the relay's flags under a lock and writes to a wake
 * pipe so the relay thread sees the change at once.
 */
#pragma once
// What the smart-home tests need around the bridge (tests that include it link libmosquitto): a real
// mosquitto broker of the test's own (on 127.0.0.1, a free port, its configuration and files in a temporary
// folder, optionally with a login and TLS from a CA made with openssl for the test), an MQTT client that
// plays the home-automation side, and a TCP relay between bridge and broker that the test can close and cut
// (a network that goes away without a word).

#include <mosquitto.h>
#include <algorithm>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace portvue::test {

// Processes events until `done` holds or the time is up.
inline bool eventually(const std::function<bool()>& done, int timeoutMs = 10000) {
    // The condition is checked before any event processing, so one that already holds returns true
    // at once. Each failed round runs queued Qt events for up to 10 ms and then sleeps 2 ms, so
    // queued signals from the code under test still arrive while waiting.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// True only when the program finished within 20 s, exited normally and returned 0; a program that
// cannot be started also gives false.
inline bool runTool(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Files of a test certificate authority: a CA, a server certificate for 127.0.0.1 and a client
// certificate signed by it, and a second CA that signed nothing here.
struct TestCertificates {
    // Absolute paths inside the folder passed to make().
    QString ca, caKey, server, serverKey, client, clientKey, otherCa;

    // Every openssl call runs with `dir` as working directory, so the bare file names below land
    // there. The && chain stops at the first failing step and returns nullopt, and files already
    // written stay in the folder.
    static std::optional<TestCertificates> make(const QString& dir) {
        const QString openssl = QStringLiteral("openssl");
        auto key = [&](const QString& name) {
            return runTool(openssl, {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", name},
                           dir);
        };
        auto selfSigned = [&](const QString& keyFile, const QString& out, const QString& cn) {
            return runTool(
                openssl,
                {"req", "-x509", "-new", "-key", keyFile, "-out", out, "-days", "2", "-subj", "/CN=" + cn},
                dir);
        };
        // Signs with ca.pem and ca.key, so it only works after the CA step; -CAcreateserial leaves
        // a serial file in the folder. A non-empty `ext` is written next to the output and passed
        // as extension file.
        auto signedBy = [&](const QString& keyFile, const QString& out, const QString& cn,
                            const QString& ext) {
            const QString csr = out + ".csr";
            if (!runTool(openssl, {"req", "-new", "-key", keyFile, "-out", csr, "-subj", "/CN=" + cn}, dir))
                return false;
            QStringList args{
                "x509", "-req", "-in",   csr, "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", out,    "-days", "2"};
            if (!ext.isEmpty()) {
                writeFileBytes(dir + "/" + out + ".ext", ext.toUtf8());
                args << "-extfile" << out + ".ext";
            }
            return runTool(openssl, args, dir);
        };
        const bool ok =
            key("ca.key") && selfSigned("ca.key", "ca.pem", "Portvue Test CA") && key("server.key") &&
            signedBy("server.key", "server.pem", "127.0.0.1", "subjectAltName=IP:127.0.0.1\n") &&
            key("client.key") && signedBy("client.key", "client.pem", "portvue-test", QString()) &&
            key("other.key") && selfSigned("other.key", "other.pem", "Someone Else");
        if (!ok) return std::nullopt;
        auto p = [&](const char* f) { return dir + "/" + f; };
        return TestCertificates{p("ca.pem"),     p("ca.key"),     p("server.pem"), p("server.key"),
                                p("client.pem"), p("client.key"), p("other.pem")};
    }
};

// A mosquitto broker on 127.0.0.1 that belongs to the test; stopped with its own process (by pid).
class TestBroker {
  public:
    struct Options {
        QString user;  // with a user, anonymous clients are refused
        QString password;
        bool tls = false;
        bool requireCertificate = false;  // TLS clients must show a certificate of the test CA
        static Options login(QString user, QString password, bool tls = false) {
            Options o;
            o.user = std::move(user);
            o.password = std::move(password);
            o.tls = tls;
            return o;
        }
        static Options certificates() {
            Options o;
            o.tls = true;
            o.requireCertificate = true;
            return o;
        }
    };

    TestBroker() : TestBroker(Options()) {}
    // The port is chosen once, so start() after stop() reuses the same port, configuration and
    // folder.
    explicit TestBroker(Options o) : m_options(std::move(o)), m_port(freeTcpPort()) {}
    ~TestBroker() { stop(); }

    uint16_t port() const { return m_port; }
    QString dir() const { return m_dir.path(); }
    // Dereferences the optional, so it is only valid after a successful start() with `tls` set.
    const TestCertificates& certificates() const { return *m_certs; }

    // The configuration is written only on the first successful call. Later starts append to the
    // same broker.log.
    bool start() {
        if (!m_configured && !configure()) return false;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(m_dir.path() + "/broker.log", QIODevice::Append);
        m_process->start(QStringLiteral("/usr/sbin/mosquitto"), {"-c", m_dir.path() + "/mosquitto.conf"});
        if (!m_process->waitForStarted(5000)) return false;
        // Listening once a TCP connection is accepted.
        return eventually([&] { return accepts(); }, 10000);
    }
    // Sends a terminate request first and kills only after 5 s without exit. Does nothing when no
    // process was started; the destructor relies on that.
    void stop() {
        if (!m_process) return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }
    QByteArray log() const { return readFileBytes(m_dir.path() + "/broker.log"); }

  private:
    // Fails while the broker process is not running, so a port answered by some other process does
    // not count as this broker listening. The probe is a plain blocking connect to loopback that
    // is closed at once.
    bool accepts() const {
        if (m_process && m_process->state() != QProcess::Running) return false;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    // Listens on loopback only, and persistence is off, so a restarted broker keeps no sessions or
    // retained messages from its last run.
    bool configure() {
        QByteArray conf = "listener " + QByteArray::number(m_port) + " 127.0.0.1\npersistence false\n";
        // A flood of commands reaches the bridge whole, however far behind it falls.
        conf += "max_queued_messages 100000\n";
        conf += "log_type error\nlog_type warning\nlog_type notice\n";
        // The `user` option is set to the name of the account running the test.
        if (const passwd* pw = ::getpwuid(::getuid())) conf += QByteArray("user ") + pw->pw_name + "\n";
        // A login takes precedence. requireCertificate without a login still refuses anonymous
        // clients, so only certificate holders get in.
        if (!m_options.user.isEmpty()) {
            if (!runTool(QStringLiteral("mosquitto_passwd"),
                         {"-b", "-c", m_dir.path() + "/passwd", m_options.user, m_options.password},
                         m_dir.path()))
                return false;
            conf += "allow_anonymous false\npassword_file " + (m_dir.path() + "/passwd").toUtf8() + "\n";
        } else if (m_options.requireCertificate) {
            conf += "allow_anonymous false\n";
        } else {
            conf += "allow_anonymous true\n";
        }
        // TLS settings apply to the single listener, so with `tls` the port speaks TLS only.
        if (m_options.tls) {
            m_certs = TestCertificates::make(m_dir.path());
            if (!m_certs) return false;
            conf += "cafile " + m_certs->ca.toUtf8() + "\ncertfile " + m_certs->server.toUtf8() +
                    "\nkeyfile " + m_certs->serverKey.toUtf8() + "\n";
            // With use_identity_as_username the client certificate's CN, "portvue-test" for
            // client.pem, becomes the MQTT username.
            if (m_options.requireCertificate)
                conf += "require_certificate true\nuse_identity_as_username true\n";
        }
        // Stays false when the file could not be written, so the next start() runs configure()
        // again.
        m_configured = writeFileBytes(m_dir.path() + "/mosquitto.conf", conf);
        return m_configured;
    }

    Options m_options;
    QTemporaryDir m_dir;
    uint16_t m_port;
    bool m_configured = false;
    std::optional<TestCertificates> m_certs;
    std::unique_ptr<QProcess> m_process;
};

struct ReceivedMessage {
    QByteArray topic;
    QByteArray payload;
    bool retain = false;
};

// The home-automation side: an MQTT client that subscribes, remembers what arrives and publishes.
class TestMqttPeer {
  public:
    struct Login {
        QString user, password;
        QString ca, cert, key;
        static Login with(QString user, QString password, QString ca = {}) {
            Login l;
            l.user = std::move(user);
            l.password = std::move(password);
            l.ca = std::move(ca);
            return l;
        }
    };

    explicit TestMqttPeer(uint16_t port) : TestMqttPeer(port, Login()) {}
    // `this` is the userdata each callback gets back. The session is clean, so the broker keeps no
    // subscriptions across reconnects. TLS is set only when a CA is given; certificate and key are
    // optional.
    TestMqttPeer(uint16_t port, const Login& login) : m_port(port) {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(nullptr, true, this);
        if (!login.user.isEmpty())
            mosquitto_username_pw_set(m_mosq, login.user.toUtf8().constData(),
                                      login.password.toUtf8().constData());
        if (!login.ca.isEmpty())
            mosquitto_tls_set(m_mosq, login.ca.toUtf8().constData(), nullptr,
                              login.cert.isEmpty() ? nullptr : login.cert.toUtf8().constData(),
                              login.key.isEmpty() ? nullptr : login.key.toUtf8().constData(), nullptr);
        // Only rc 0 marks the peer connected, so a refused login leaves it false and connect()
        // gives up after 5 s.
        mosquitto_connect_callback_set(m_mosq, [](mosquitto*, void* self, int rc) {
            auto* p = static_cast<TestMqttPeer*>(self);
            std::lock_guard l(p->m_mutex);
            p->m_connected = (rc == 0);
        });
        // Counts every SUBACK, whatever QoS was granted.
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto*, void* self, int, int, const int*) {
            auto* p = static_cast<TestMqttPeer*>(self);
            std::lock_guard l(p->m_mutex);
            ++p->m_subscribed;
        });
        // Topic and payload are copied into QByteArrays so the record outlives the callback's
        // message.
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* p = static_cast<TestMqttPeer*>(self);
            std::lock_guard l(p->m_mutex);
            p->m_messages.push_back(
                ReceivedMessage{QByteArray(m->topic),
                                QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
        });
    }
    // The loop thread is stopped without force after the disconnect, so this waits for it to
    // finish before the handle is destroyed.
    ~TestMqttPeer() {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
    }

    // The TCP connect blocks with a 30 s keepalive. The network thread started next completes the
    // MQTT handshake that `connected()` waits for.
    bool connect() {
        if (mosquitto_connect(m_mosq, "127.0.0.1", m_port, 30) != MOSQ_ERR_SUCCESS) return false;
        if (mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) return false;
        return eventually([&] { return connected(); }, 5000);
    }
    // Counts SUBACKs relative to the value before the request. Any SUBACK arriving in that time
    // satisfies the wait. Subscriptions use QoS 1.
    bool subscribe(const QByteArray& pattern) {
        int before;
        {
            std::lock_guard l(m_mutex);
            before = m_subscribed;
        }
        if (mosquitto_subscribe(m_mosq, nullptr, pattern.constData(), 1) != MOSQ_ERR_SUCCESS) return false;
        return eventually(
            [&] {
                std::lock_guard l(m_mutex);
                return m_subscribed > before;
            },
            5000);
    }
    // True means the message was queued by the library, not that the broker received it.
    bool publish(const QByteArray& topic, const QByteArray& payload, bool retain = false, int qos = 1) {
        return mosquitto_publish(m_mosq, nullptr, topic.constData(), int(payload.size()), payload.constData(),
                                 qos, retain) == MOSQ_ERR_SUCCESS;
    }
    bool connected() const {
        std::lock_guard l(m_mutex);
        return m_connected;
    }
    // An empty topic returns everything. Matching is exact, so wildcard patterns match nothing
    // unless a topic has that exact name. The list is copied under the lock.
    std::vector<ReceivedMessage> messages(const QByteArray& topic = QByteArray()) const {
        std::lock_guard l(m_mutex);
        std::vector<ReceivedMessage> out;
        for (const ReceivedMessage& m : m_messages)
            if (topic.isEmpty() || m.topic == topic) out.push_back(m);
        return out;
    }
    int count(const QByteArray& topic) const { return int(messages(topic).size()); }
    // The newest payload on `topic`, if any arrived.
    std::optional<QByteArray> last(const QByteArray& topic) const {
        const auto m = messages(topic);
        if (m.empty()) return std::nullopt;
        return m.back().payload;
    }
    // Only the newest payload counts: "on" followed by "off" does not satisfy a wait for "on".
    bool waitFor(const QByteArray& topic, const QByteArray& payload, int ms = 10000) const {
        return eventually([&] { return last(topic) == payload; }, ms);
    }
    bool waitForCount(const QByteArray& topic, int n, int ms = 10000) const {
        return eventually([&] { return count(topic) >= n; }, ms);
    }
    // Leaves the connection and subscription counters as they are.
    void clear() {
        std::lock_guard l(m_mutex);
        m_messages.clear();
    }

  private:
    uint16_t m_port;
    mosquitto* m_mosq = nullptr;
    mutable std::mutex m_mutex;
    bool m_connected = false;
    int m_subscribed = 0;
    std::vector<ReceivedMessage> m_messages;
};

// A TCP relay 127.0.0.1:port() -> 127.0.0.1:target. While closed it refuses new connections; cut()
// drops the ones that exist without a word to either side (as a network that goes away).
class TcpRelay {
  public:
    // The wake pipe lets other threads interrupt the relay's poll. The thread starts last, after
    // every descriptor it uses exists.
    explicit TcpRelay(uint16_t target) : m_target(target) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_port = freeTcpPort();
        a.sin_port = htons(m_port);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 8);
        ::pipe2(m_wake, O_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    // The poke makes the thread see m_quit at once rather than after its 200 ms poll timeout.
    // Pairs are closed only after join, when no thread can still use them.
    ~TcpRelay() {
        {
            std::lock_guard l(m_mutex);
            m_quit = true;
        }
        poke();
        m_thread.join();
        for (auto& [a, b] : m_pairs) {
            ::close(a);
            ::close(b);
        }
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    uint16_t port() const { return m_port; }
    // Existing pairs are unaffected. While closed, a client's connect still succeeds but the
    // socket is closed straight after accept.
    void setOpen(bool open) {
        std::lock_guard l(m_mutex);
        m_open = open;
    }
    // Drops every relayed connection: both sockets are shut down at once.
    void cut() {
        {
            std::lock_guard l(m_mutex);
            m_cut = true;
        }
        poke();
        eventually([&] {
            std::lock_guard l(m_mutex);
            return !m_cut;
        });
    }
    // Counts pairs ever set up and is never decreased by cut or by pairs that die.
    int connections() const {
        std::lock_guard l(m_mutex);
        return m_accepted;
    }

  private:
    void poke() {
        const char c = 0;
        (void)!::write(m_wake[1], &c, 1);
    }
    // Only this thread changes m_pairs while it runs, so it reads them here without the lock. Each
    // round rebuilds the poll list, and the 200 ms timeout bounds how long a flag change waits
    // without a poke.
    void run() {
        char buf[65536];
        for (;;) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (auto& [a, b] : m_pairs) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), 200);
            std::unique_lock l(m_mutex);
            if (m_quit) return;
            // One wake byte is drained per round; extra bytes only make later polls return early.
            if (fds[1].revents) {
                char c;
                (void)!::read(m_wake[0], &c, 1);
            }
            if (m_cut) {
                for (auto& [a, b] : m_pairs) {
                    ::shutdown(a, SHUT_RDWR);
                    ::shutdown(b, SHUT_RDWR);
                    ::close(a);
                    ::close(b);
                }
                m_pairs.clear();
                m_cut = false;
                // The poll results refer to descriptors just closed, so this round serves nothing.
                continue;
            }
            // The connect to the target is blocking and happens under the lock. If the target
            // refuses, the accepted client is closed, so it sees its connection end when the
            // broker is down.
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0 && !m_open) {
                    ::close(c);
                } else if (c >= 0) {
                    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_port = htons(m_target);
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                        m_pairs.push_back({c, s});
                        ++m_accepted;
                    } else {
                        ::close(c);
                        ::close(s);
                    }
                }
            }
            // Relaying runs unlocked so setOpen, cut and connections are not held up by socket
            // I/O.
            l.unlock();
            // A pair accepted just now was not polled yet: only the pairs the poll saw are served.
            const size_t polled = std::min(m_pairs.size(), (fds.size() - 2) / 2);
            std::vector<size_t> dead;
            for (size_t i = 0; i < polled; ++i) {
                for (int side = 0; side < 2; ++side) {
                    const pollfd& p = fds[2 + 2 * i + side];
                    // Hang-up and error are read too, so the read returns 0 or -1 and the pair is
                    // marked dead.
                    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const int from = side ? m_pairs[i].second : m_pairs[i].first;
                    const int to = side ? m_pairs[i].first : m_pairs[i].second;
                    const ssize_t n = ::read(from, buf, sizeof buf);
                    if (n <= 0 || ::send(to, buf, size_t(n), MSG_NOSIGNAL) != n) {
                        dead.push_back(i);
                        // Stops after a failure so a pair's index enters `dead` at most once; a
                        // second entry would erase the wrong pair.
                        break;
                    }
                }
            }
            l.lock();
            // Indices were collected in ascending order, so erasing from the back keeps the
            // remaining ones valid.
            for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
                ::close(m_pairs[*it].first);
                ::close(m_pairs[*it].second);
                m_pairs.erase(m_pairs.begin() + long(*it));
            }
        }
    }

    uint16_t m_target;
    uint16_t m_port = 0;
    int m_listen = -1;
    int m_wake[2]{-1, -1};
    mutable std::mutex m_mutex;
    bool m_open = true;
    bool m_cut = false;
    bool m_quit = false;
    int m_accepted = 0;
    // first is the accepted client socket, second the connection to the target.
    std::vector<std::pair<int, int>> m_pairs;
    std::thread m_thread;
};

}  // namespace portvue::test
