// What one discovery answer costs before any network work: reading a PCEdit record, a text reply and
// a multicast DNS answer (with the device walk), and handing work to the bounded configure pool.
#include <benchmark/benchmark.h>

#include <QtEndian>

#include "devices/MDNSMessage.h"
#include "devices/Paket.h"
#include "devices/configureThread.h"

using namespace portvue;

namespace {
// Writes v as two big-endian bytes, as DNS header and record fields are laid out; the quint16 cast
// keeps only the low 16 bits of larger values.
QByteArray be16(int v) {
    QByteArray b(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(v), b.data());
    return b;
}
// One resource record: the owner name from DoDomainName with its closing zero byte, then type,
// class 1, a four-byte TTL, the data length and the data.
QByteArray rr(const QString& owner, int type, const QByteArray& data) {
    return DoDomainName(owner) + QByteArray(1, '\0') + be16(type) + be16(1) + QByteArray("\0\0\0\x78", 4) +
           be16(int(data.size())) + data;
}
// Header with id 0, flags 0x8400, no questions, one answer and three additional records: a PTR
// (type 12) to the service instance, its SRV (33) naming port 80 on axis.local, a TXT (16) and an
// A record (1) for axis.local.
QByteArray axisAnswer() {
    return be16(0) + be16(0x8400) + be16(0) + be16(1) + be16(0) + be16(3) +
           rr("_axis-video._tcp.local", 12,
              DoDomainName("AXIS M1054._axis-video._tcp.local") + QByteArray(1, '\0')) +
           rr("AXIS M1054._axis-video._tcp.local", 33,
              be16(0) + be16(0) + be16(80) + DoDomainName("axis.local") + QByteArray(1, '\0')) +
           rr("AXIS M1054._axis-video._tcp.local", 16, QByteArray("\x11macaddress=00408C")) +
           rr("axis.local", 1, QByteArray("\x0a\x00\x00\x07", 4));
}
}  // namespace

static void BM_ParsePaket(benchmark::State& state) {
    paket p;
    setField(p.geraet, "IPCam");
    setField(p.name, "Eingang");
    setField(p.port1, "8080");
    // The record is serialized once outside the loop, so each iteration times only parsePaket and
    // getType.
    const QByteArray bytes = serializePaket(p);
    for (auto _ : state) {
        auto r = parsePaket(bytes);
        benchmark::DoNotOptimize(getType(*r));
    }
}
BENCHMARK(BM_ParsePaket);

static void BM_ParseIpReply(benchmark::State& state) {
    const QByteArray text = "IPREPLY,x,y,192.168.1.30:8080,z,w,Garage";
    for (auto _ : state) benchmark::DoNotOptimize(parseIpReply(text));
}
BENCHMARK(BM_ParseIpReply);

static void BM_DnsAnswerToDevice(benchmark::State& state) {
    const QByteArray msg = axisAnswer();
    for (auto _ : state) {
        DnsParseOutcome out = parseDnsMessage(msg);
        benchmark::DoNotOptimize(classifyDnsAnswer(*out.result));
    }
    // Bytes processed counts the whole message once per iteration, giving a parse rate in bytes
    // per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * msg.size());
}
BENCHMARK(BM_DnsAnswerToDevice);

// A flood of answers from many addresses: most are dropped at the queue bound, none starts a thread.
static void BM_ConfigurePoolFlood(benchmark::State& state) {
    // The job callback does nothing, so the figures cover submit and the pool's queue handling
    // alone.
    ConfigurePool pool(ConfigurePool::kDefaultWorkers, ConfigurePool::kDefaultQueue, [](configureThread&) {});
    int i = 0;
    for (auto _ : state) {
        ++i;
        // Each iteration uses a distinct address taken from the low three bytes of i, e.g. i =
        // 65793 gives 10.1.1.1.
        pool.submit(std::make_unique<configureThread>(
            paket{}, QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255),
            QPointer<QObject>()));
    }
    // Waiting for the pool to go idle first makes the worker and drop counters cover every
    // submission.
    pool.waitIdle();
    state.counters["workers"] = pool.workerCount();
    state.counters["dropped"] = double(pool.dropped());
}
BENCHMARK(BM_ConfigurePoolFlood);

BENCHMARK_MAIN();
