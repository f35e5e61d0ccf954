// Recording file speed: seeking in a 30-minute recording, opening a clean and a torn 1 GB recording,
// and reading a recording sequentially beside a plain `cat` of the same file. The test files are made
// in a temporary folder when the benchmark starts and removed when it ends.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "platform/Clock.h"
#include "recording/MJPEGFile.h"

using namespace portvue;
using Clk = std::chrono::steady_clock;

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
QString g_seekFile;  // 45,000 small frames: 30 minutes at 25 frames per second
QString g_bigFile;   // about 1 GB of frames of 32 to 96 KB
int64_t g_bigSize = 0;

QByteArray frameBytes(std::mt19937& rng, int size) {
    QByteArray f(size, '\0');
    auto* w = reinterpret_cast<uint32_t*>(f.data());
    for (int i = 0; i < size / 4; ++i) w[i] = rng();
    f[0] = char(0xFF);
    f[1] = char(0xD8);
    f[size - 2] = char(0xFF);
    f[size - 1] = char(0xD9);
    return f;
}

void makeRecording(const QString& path, int frames, int minBytes, int maxBytes, int64_t maxTotal) {
    FakeClock clock;
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> size(minBytes, maxBytes);
    // A pool of frames reused round-robin keeps generation cheap; sizes still vary per record.
    std::vector<QByteArray> pool;
    for (int i = 0; i < 64; ++i) pool.push_back(frameBytes(rng, size(rng)));
    TMJPEGFile w(path, TMJPEGFile::WriteAccess);
    int64_t total = 14;
    for (int i = 0; i < frames && total < maxTotal; ++i) {
        const QByteArray& f = pool[size_t(rng() % pool.size())];
        w.writeFrame(f);
        total += 41 + f.size();
        clock.advance(40);
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void reportSeeks(benchmark::State& state, const std::vector<double>& us) {
    state.counters["median_us"] = percentile(us, 0.5);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["worst_us"] = *std::max_element(us.begin(), us.end());
    state.counters["seeks"] = double(us.size());
}

// Every seek on a freshly opened file: no record offsets known yet, only estimate, search and walk.
void BM_SeekRandomFrame45000_ColdIndex(benchmark::State& state) {
    std::mt19937 rng(7);
    std::vector<double> us;
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) {
            TMJPEGFile f(g_seekFile, TMJPEGFile::ReadAccess);
            const int n = int(rng() % uint32_t(f.VideoFrames()));
            const auto t0 = Clk::now();
            f.SetFrameNo(n);
            us.push_back(std::chrono::duration<double, std::micro>(Clk::now() - t0).count());
        }
    }
    reportSeeks(state, us);
}
BENCHMARK(BM_SeekRandomFrame45000_ColdIndex)->Iterations(1)->Unit(benchmark::kMillisecond);

// Many seeks on one open file, as a player does while the slider is dragged: the index fills up.
void BM_SeekRandomFrame45000_OneFile(benchmark::State& state) {
    std::mt19937 rng(8);
    std::vector<double> us;
    TMJPEGFile f(g_seekFile, TMJPEGFile::ReadAccess);
    for (auto _ : state) {
        for (int i = 0; i < 20000; ++i) {
            const int n = int(rng() % uint32_t(f.VideoFrames()));
            const auto t0 = Clk::now();
            f.SetFrameNo(n);
            us.push_back(std::chrono::duration<double, std::micro>(Clk::now() - t0).count());
        }
    }
    reportSeeks(state, us);
}
BENCHMARK(BM_SeekRandomFrame45000_OneFile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Open1GB_Clean(benchmark::State& state) {
    for (auto _ : state) {
        TMJPEGFile f(g_bigFile, TMJPEGFile::ReadAccess);
        benchmark::DoNotOptimize(f.VideoFrames());
    }
    state.counters["MB"] = double(g_bigSize) / 1e6;
}
BENCHMARK(BM_Open1GB_Clean)->Unit(benchmark::kMillisecond);

// The state a crash leaves: unfinished header and half a record at the end. Opening repairs it.
void BM_Open1GB_TornAndUnfinished(benchmark::State& state) {
    const QByteArray tail(40000, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile f(g_bigFile);
            f.open(QIODevice::ReadWrite);
            f.seek(6);
            f.write(QByteArray(8, '\0'));
            f.seek(f.size());
            f.write(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));  // time and date
            QByteArray size(8, '\0');
            size[0] = char(0x80);
            size[1] = char(0xBB);  // 48000 bytes announced, 40000 written
            f.write(size);
            f.write(QByteArray(4, '\0'));
            f.write(tail);
        }
        state.ResumeTiming();
        TMJPEGFile f(g_bigFile, TMJPEGFile::ReadAccess);
        benchmark::DoNotOptimize(f.VideoFrames());
        if (!f.wasRepaired()) state.SkipWithError("file was not repaired");
    }
    state.counters["MB"] = double(g_bigSize) / 1e6;
}
BENCHMARK(BM_Open1GB_TornAndUnfinished)->Unit(benchmark::kMillisecond);

void BM_SequentialRead1GB(benchmark::State& state) {
    QByteArray frame;
    int64_t bytes = 0;
    for (auto _ : state) {
        TMJPEGFile f(g_bigFile, TMJPEGFile::ReadAccess);
        for (int i = 0; i < f.VideoFrames(); ++i) {
            f.readFrame(frame);
            bytes += frame.size();
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SequentialRead1GB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The yardstick: the same file through `cat` into /dev/null, process start included.
void BM_CatToDevNull1GB(benchmark::State& state) {
    const QByteArray cmd = "cat '" + g_bigFile.toLocal8Bit() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.constData()) != 0) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_bigSize);
}
BENCHMARK(BM_CatToDevNull1GB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_dir = std::make_unique<QTemporaryDir>();
    g_seekFile = g_dir->filePath("seek.vvd");
    g_bigFile = g_dir->filePath("big.vvd");
    makeRecording(g_seekFile, 45000, 1000, 3000, INT64_MAX);
    makeRecording(g_bigFile, INT32_MAX, 32 * 1024, 96 * 1024, int64_t(1) << 30);
    g_bigSize = QFile(g_bigFile).size();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir.reset();  // removes the 1 GB file
    return 0;
}
