// Flood of the listener: 100,000 valid and 100,000 malformed telegrams, sent as fast as the
// receivers take them, over UDP (door-station and state-change receivers) and over the relay
// connection. Reports telegrams handled per second, the peak resident memory of the process, and
// whether the main window received every valid telegram exactly once (missing / duplicates must be 0).
//
// UDP has no flow control, so the sender keeps at most a socket buffer's worth of datagrams in
// flight (it waits for the receivers to catch up); any datagram still lost shows as "lost".
// A third run sends a burst of malformed door-station telegrams followed by one ring and reports how
// soon the ring is handled (junk is dropped after its checks, without any pause).
//
// Run with PORTVUE_NET_INTERFACES=lo (make bench does); everything stays on 127.0.0.1.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "appmsg/AppEvent.h"
#include "appmsg/AppPayloads.h"
#include "discovery/Telegrams.h"
#include "discovery/suchThread.h"
#include "net/TcpListener.h"
#include "net/UdpSender.h"

using namespace portvue;

namespace {

constexpr int kValid = 100000;
constexpr int kMalformed = 100000;

double peakRssMb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The main window stand-in: counts every door-station telegram by the number it carries.
class CountingWindow : public QObject {
  public:
    explicit CountingWindow(int n) : seen(size_t(n), 0) {}
    bool event(QEvent* e) override {
        AppEvent* a = AppEvent::from(e);
        if (!a) return QObject::event(e);
        if (auto t = a->takePayload<telefonObjekt>()) {
            bool ok = false;
            const int i = t->nummer().toInt(&ok);
            if (ok && i >= 0 && i < int(seen.size())) {
                if (seen[size_t(i)]++ == 0) ++distinct;
            } else {
                ++unexpected;
            }
            ++delivered;
        }
        return true;
    }
    int missing() const { return int(seen.size()) - distinct; }
    int duplicates() const { return delivered - distinct - unexpected; }

    std::vector<uint16_t> seen;
    int delivered = 0;
    int distinct = 0;
    int unexpected = 0;
};

// Valid door-station telegram number i: a call to the number i. Sequence numbers below 10 are always
// taken as new, so each one is accepted whatever came before.
QByteArray validTelegram(int i) {
    return telegram::buildDoorStationTelegram(i % 10, 0x01, QByteArray::number(i).rightJustified(6, '0'));
}

// Malformed telegrams of several kinds.
QByteArray malformedTelegram(int i, bool stateChange) {
    QByteArray t = stateChange ? telegram::buildStateChangeTelegram(0x20, "A1", true, false)
                               : telegram::buildDoorStationTelegram(0x20, 0x01, "123");
    switch (i % 4) {
        case 0:
            t[t.size() - 1] = t[t.size() - 1] == '0' ? '1' : '0';
            break;  // checksum
        case 1:
            t.chop(1);
            break;  // length
        case 2:
            t[0] = 'Z';
            break;  // not hex
        default:
            t += "xxxx";
            break;  // length
    }
    return t;
}

uint16_t freePort() {
    net::UdpReceiver probe;
    probe.bind("0.0.0.0", 0);
    return probe.localPort();
}

ListenerOptions floodOptions() {
    ListenerOptions o;
    o.portPcEditReply = freePort();
    o.portPcEditReplyAlt = freePort();
    o.portStateChange = freePort();
    o.portIpReply = freePort();
    o.portDoorStation = freePort();
    o.broadcastAddress = "127.0.0.1";
    o.senderAddresses = QList<net::LocalIPv4>{};
    o.startupDelayMs = 0;
    o.passIntervalMs = 5;
    o.relayConnectTimeoutMs = 2000;
    return o;
}

// Delivers posted messages until `done` holds and nothing new arrived for `idleMs`.
template <typename Done>
void pumpUntil(CountingWindow& w, Done done, int idleMs = 2000) {
    QElapsedTimer idle;
    idle.start();
    int last = -1;
    for (;;) {
        QCoreApplication::sendPostedEvents(&w);
        if (w.delivered != last) {
            last = w.delivered;
            idle.restart();
        }
        if (done() && (w.delivered >= kValid || idle.elapsed() > idleMs)) return;
        if (!done() && idle.elapsed() > 60000) return;
        QThread::usleep(200);
    }
}

void report(benchmark::State& state, const CountingWindow& w, double seconds, double handled,
            double rssBefore) {
    state.SetIterationTime(seconds);
    state.counters["telegrams_per_s"] = handled / seconds;
    state.counters["valid_delivered"] = w.distinct;
    state.counters["missing"] = w.missing();
    state.counters["duplicates"] = w.duplicates();
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["peak_rss_growth_MB"] = peakRssMb() - rssBefore;
}

void BM_UdpFlood(benchmark::State& state) {
    for (auto _ : state) {
        const double rssBefore = peakRssMb();
        CountingWindow window(kValid);
        const ListenerOptions o = floodOptions();
        suchThread listener(
            &window, [] { return RelaySettings{}; }, o);
        if (!listener.activateIP()) {
            state.SkipWithError("cannot bind the receivers");
            return;
        }
        std::vector<QByteArray> valid(kValid), bad(kMalformed);
        for (int i = 0; i < kValid; ++i) valid[size_t(i)] = validTelegram(i);
        for (int i = 0; i < kMalformed; ++i) bad[size_t(i)] = malformedTelegram(i, true);

        std::atomic<bool> sent{false};
        std::atomic<uint64_t> lost{0};
        QElapsedTimer timer;
        timer.start();
        std::thread sender([&] {
            net::UdpSender out;
            out.open("127.0.0.1");
            // Well inside a default socket buffer, which holds only some 150 small datagrams on
            // loopback (the kernel accounts each with its buffer overhead), even if one receiver
            // holds all of them.
            constexpr uint64_t kWindow = 96;
            uint64_t count = 0;
            for (int i = 0; i < kValid; ++i) {
                out.sendTo(valid[size_t(i)], "127.0.0.1", o.portDoorStation);
                out.sendTo(bad[size_t(i % kMalformed)], "127.0.0.1", o.portStateChange);
                count += 2;
                QElapsedTimer stall;
                stall.start();
                while (count - lost.load() - listener.receivedDatagrams() > kWindow) {
                    if (stall.elapsed() > 1000) {  // something was lost in the kernel; move on
                        lost.store(count - listener.receivedDatagrams());
                        break;
                    }
                    std::this_thread::yield();
                }
            }
            while (listener.receivedDatagrams() + lost.load() < count) {
                QElapsedTimer stall;
                stall.start();
                const uint64_t before = listener.receivedDatagrams();
                while (listener.receivedDatagrams() == before && stall.elapsed() < 1000)
                    std::this_thread::yield();
                if (listener.receivedDatagrams() == before) lost.store(count - before);
            }
            sent = true;
        });
        pumpUntil(window, [&] { return sent.load(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        sender.join();
        const double handled = double(listener.receivedDatagrams());
        listener.deactivateIP();
        report(state, window, seconds, handled, rssBefore);
        state.counters["lost_in_kernel"] = double(lost.load());
    }
}

// A minimal relay server: one connection, written to as fast as TCP accepts.
class RelayServer {
  public:
    RelayServer() {
        const portvue::net::TcpListenResult listener =
            portvue::net::openTcpListener(QStringLiteral("127.0.0.1"), 0, 1);
        m_fd = listener.fd;
        port = listener.port;
    }
    ~RelayServer() {
        if (m_client >= 0) ::close(m_client);
        ::close(m_fd);
    }
    bool accept(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        m_client = ::accept(m_fd, nullptr, nullptr);
        return m_client >= 0;
    }
    bool send(const QByteArray& b) {
        qsizetype off = 0;
        while (off < b.size()) {
            const ssize_t n = ::send(m_client, b.constData() + off, size_t(b.size() - off), MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += n;
        }
        return true;
    }
    uint16_t port = 0;

  private:
    int m_fd = -1;
    int m_client = -1;
};

void BM_RelayFlood(benchmark::State& state) {
    for (auto _ : state) {
        const double rssBefore = peakRssMb();
        CountingWindow window(kValid);
        RelayServer server;
        const uint16_t port = server.port;
        suchThread listener(
            &window,
            [port] {
                return RelaySettings{true, "127.0.0.1", port};
            },
            floodOptions());
        listener.start();
        if (!server.accept(10000)) {
            state.SkipWithError("relay connection not made");
            return;
        }
        // Lines in chunks of a few hundred, as a relay server's writes would come.
        std::vector<QByteArray> chunks;
        QByteArray chunk;
        for (int i = 0; i < kValid; ++i) {
            chunk +=
                telegram::buildRelayLine(
                    "IDP", QStringLiteral("10.0.%1.%2").arg((i / 250) % 250).arg(i % 250), validTelegram(i)) +
                '\n';
            switch (i % 4) {  // and one malformed line of some kind for each valid one
                case 0:
                    chunk += telegram::buildRelayLine("IDP", "10.1.1.1", malformedTelegram(i, false)) + '\n';
                    break;
                case 1:
                    chunk += telegram::buildRelayLine("STA", "10.1.1.1", malformedTelegram(i, true)) + '\n';
                    break;
                case 2:
                    chunk += "@@not base64@@\n";
                    break;
                default:
                    chunk += telegram::buildRelayLine("XYZ", "10.1.1.1", validTelegram(i)) + '\n';
                    break;
            }
            if (chunk.size() > 32 * 1024) {
                chunks.push_back(chunk);
                chunk.clear();
            }
        }
        chunks.push_back(chunk);

        std::atomic<bool> sent{false};
        QElapsedTimer timer;
        timer.start();
        std::thread writer([&] {
            for (const QByteArray& c : chunks)
                if (!server.send(c)) break;
            sent = true;
        });
        pumpUntil(window, [&] { return sent.load(); });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        writer.join();
        listener.stop();
        listener.wait();
        report(state, window, seconds, double(kValid + kMalformed), rssBefore);
    }
}

// A burst of malformed door-station telegrams followed by one valid one: the rate at which the junk is
// dropped and the time until the ring behind it is handled.
void BM_RingBehindJunk(benchmark::State& state) {
    constexpr int kBad = 200;
    for (auto _ : state) {
        CountingWindow window(1);
        const ListenerOptions o = floodOptions();
        suchThread listener(
            &window, [] { return RelaySettings{}; }, o);
        if (!listener.activateIP()) {
            state.SkipWithError("cannot bind the receivers");
            return;
        }
        net::UdpSender out;
        out.open("127.0.0.1");
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kBad; ++i)
            out.sendTo(malformedTelegram(i, false), "127.0.0.1", o.portDoorStation);
        out.sendTo(telegram::buildDoorStationTelegram(1, 0x01, "000000"), "127.0.0.1", o.portDoorStation);
        while (window.delivered < 1 && timer.elapsed() < 30000) {
            QCoreApplication::sendPostedEvents(&window);
            QThread::msleep(1);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["malformed_per_s"] = kBad / seconds;
        state.counters["ring_after_ms"] = seconds * 1000;
        state.counters["valid_delivered"] = window.delivered;
        listener.deactivateIP();
    }
}

}  // namespace

BENCHMARK(BM_UdpFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingBehindJunk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("PORTVUE_NET_INTERFACES")) qputenv("PORTVUE_NET_INTERFACES", "lo");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
