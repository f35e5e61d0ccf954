// Ring to sound: how long after a ring is published on the call events hub the chime's sound is
// playing, through a PulseAudio server of the benchmark's own (a null sink, recorded from its
// monitor). Two figures per ring:
//   stream_ms  the sound server has the ring's stream (its "new sink-input" event, seen by `pactl
//              subscribe`): the chime's own share;
//   heard_ms   the first ring sample came back from the sink's monitor: an upper bound of when it was
//              audible (it includes the recording's latency of about 20 ms).
// Beside it, the same for `paplay` of the same sound file started at that moment, as a third-party
// floor for "a sound starts on this sound server". Each iteration is one ring, ended at once after.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <vector>

#include "appmsg/CallEvents.h"
#include "calls/CallSettings.h"
#include "calls/CanberraPlayer.h"
#include "calls/Chime.h"
#include "support/PrivateSoundServer.h"

using namespace portvue;

namespace {

const char* kSoundFile = "/usr/share/sounds/freedesktop/stereo/phone-incoming-call.oga";

// `pactl subscribe`, noting when each new sink-input appeared.
class StreamWatch {
  public:
    explicit StreamWatch(const test::PrivateSoundServer& server, const QElapsedTimer& clock)
        : m_clock(clock) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", server.address());
        m_p.setProcessEnvironment(env);
        m_p.start("pactl", {"subscribe"});
        m_p.waitForStarted(5000);
    }
    ~StreamWatch() {
        m_p.terminate();
        m_p.waitForFinished(2000);
    }
    // Waits for the next new sink-input; its arrival time on `clock`, or -1.
    qint64 nextStream(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (m_p.canReadLine() || m_p.waitForReadyRead(2)) {
                while (m_p.canReadLine()) {
                    const QByteArray line = m_p.readLine();
                    if (line.contains("'new' on sink-input")) return m_clock.nsecsElapsed() / 1000;
                }
            }
            QCoreApplication::processEvents();
        }
        return -1;
    }

  private:
    QProcess m_p;
    const QElapsedTimer& m_clock;
};

void report(benchmark::State& state, std::vector<double>& stream, std::vector<double>& heard) {
    if (stream.empty() || heard.empty()) return;
    std::sort(stream.begin(), stream.end());
    std::sort(heard.begin(), heard.end());
    state.counters["stream_median_ms"] = stream[stream.size() / 2];
    state.counters["stream_max_ms"] = stream.back();
    state.counters["heard_median_ms"] = heard[heard.size() / 2];
    state.counters["heard_max_ms"] = heard.back();
}

void BM_RingToSound(benchmark::State& state) {
    test::PrivateSoundServer server;
    if (!server.ok()) {
        state.SkipWithError("no PulseAudio server could be started");
        return;
    }
    test::SinkRecorder speaker(server);
    QElapsedTimer clock;
    clock.start();
    StreamWatch streams(server, clock);
    CallEvents hub;
    CallSettings settings;
    CanberraPlayer player;
    TChime chime(hub, settings, player);
    player.waitUntilOpened(10000);
    if (!player.available()) {
        state.SkipWithError("the sound server cannot be reached");
        return;
    }
    std::vector<double> stream, heard;
    int n = 0;
    for (auto _ : state) {
        speaker.waitForSilence(200, 5000);
        const qint64 before = speaker.samples();
        CallInfo call;
        call.key = QString::number(++n);
        call.record = "Entrance";
        const qint64 t0 = clock.nsecsElapsed() / 1000;
        hub.ring(call);
        const qint64 t1 = streams.nextStream(5000);
        if (t1 < 0 || !speaker.waitForSound(before, 5000)) {
            state.SkipWithError("the ring was not heard");
            return;
        }
        const qint64 t2 = clock.nsecsElapsed() / 1000;
        hub.end(call.key);
        stream.push_back((t1 - t0) / 1000.0);
        heard.push_back((t2 - t0) / 1000.0);
        state.SetIterationTime((t2 - t0) / 1e6);
        QCoreApplication::processEvents();
    }
    report(state, stream, heard);
}

void BM_PaplayToSound(benchmark::State& state) {
    test::PrivateSoundServer server;
    if (!server.ok()) {
        state.SkipWithError("no PulseAudio server could be started");
        return;
    }
    test::SinkRecorder speaker(server);
    QElapsedTimer clock;
    clock.start();
    StreamWatch streams(server, clock);
    std::vector<double> stream, heard;
    for (auto _ : state) {
        speaker.waitForSilence(200, 5000);
        const qint64 before = speaker.samples();
        QProcess paplay;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", server.address());
        paplay.setProcessEnvironment(env);
        const qint64 t0 = clock.nsecsElapsed() / 1000;
        paplay.start("paplay", {kSoundFile});
        const qint64 t1 = streams.nextStream(5000);
        if (t1 < 0 || !speaker.waitForSound(before, 5000)) {
            state.SkipWithError("paplay was not heard");
            return;
        }
        const qint64 t2 = clock.nsecsElapsed() / 1000;
        paplay.kill();
        paplay.waitForFinished(2000);
        stream.push_back((t1 - t0) / 1000.0);
        heard.push_back((t2 - t0) / 1000.0);
        state.SetIterationTime((t2 - t0) / 1e6);
    }
    report(state, stream, heard);
}

}  // namespace

BENCHMARK(BM_RingToSound)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaplayToSound)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
