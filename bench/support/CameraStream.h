#pragma once
// What the stream benchmarks share, so that every figure they print is measured the same way:
//
//  - camera-like frames: FFmpeg's testsrc2 (moving shapes, gradients, text) with temporal sensor
//    noise, JPEG quality 80 with 4:2:0 chroma (TurboJPEG, as cameras encode them), 50 frames that
//    loop; made once and cached in the build folder;
//  - a camera: a child process serving those frames as Motion-JPEG on 127.0.0.1, paced at the
//    camera's rate, one paced stream per connection;
//  - consumers as child processes (the stream client with a GUI thread taking its frames from the
//    real latest-frame sink, GStreamer, FFmpeg), measured from outside with wait4(): user + system
//    CPU time and peak resident memory of the whole process;
//  - start-up removed on every side by differencing a short and a long stream: the cost of a frame
//    is (CPU of the long run - CPU of the short run) / (frames of the long run - frames of the short).
//
// A benchmark executable calls handleChildMode() first: started with "--serve" or "--consume" it is
// one of these child processes.

#include <sys/types.h>
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace portvue::bench {

// ---- test frames ----
std::vector<QByteArray> cameraFrames(QSize size);
QString cameraFramesPath(QSize size);

// ---- child processes ----
struct ChildUsage {
    double cpu = -1;     // user + system seconds; negative when it could not run
    long maxRssKiB = 0;  // peak resident set
    int status = -1;     // exit status (or 128 + signal)
    QByteArray out;      // what it printed on stdout
};
// Runs `program` with `args` (stderr is discarded unless PORTVUE_BENCH_VERBOSE is set), killing it
// after `timeoutMs`.
ChildUsage runChild(const QString& program, const QStringList& args, int timeoutMs = 120000);
QString selfPath();
QString findTool(const QString& name);  // empty when not installed

// A paced camera (this executable started with "--serve"). Serves `connections` clients, each
// `frames` frames at `fps`, then closes each stream and ends.
class CameraServer {
  public:
    CameraServer(QSize size, int fps, int frames, int connections);
    ~CameraServer();
    CameraServer(const CameraServer&) = delete;
    CameraServer& operator=(const CameraServer&) = delete;
    bool ok() const { return m_port != 0; }
    QString url(int stream = 0) const;

  private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

// The stream client as a consumer: `streams` clients of `url`, each into a latest-frame sink of
// `target` (tile: letterboxed and captioned, as in the surveillance window), with this process's
// main thread taking each frame on the client's signal the way a picture control does. It ends
// when every client has received `frames` frames and prints "shown=<n> taken=<n> received=<n>".
QStringList consumeArgs(const QString& url, int streams, int frames, QSize target, bool tile);

// True when this process was started as a child: it has done its work, and main returns `exitCode`.
bool handleChildMode(int argc, char** argv, int& exitCode);

// ---- figures ----
struct Lengths {
    int shortFrames = 50;  // 2 s at 25 fps
    int longFrames = 250;  // 10 s
    int repeats = 3;
    int fps = 25;
    // PORTVUE_BENCH_SHORT, PORTVUE_BENCH_LONG, PORTVUE_BENCH_REPEATS override the defaults.
    static Lengths fromEnvironment();
};

struct Figure {
    std::vector<double> samples;  // seconds of CPU per frame, one per repeat
    long rssKiB = 0;              // peak resident memory of the long runs (largest)
    QByteArray lastOut;           // what the last long run printed
    bool valid() const { return !samples.empty(); }
    double median() const;
    double min() const;
    double max() const;
};

// `run(frames)` starts a camera and a consumer for `frames` frames per stream and returns the
// consumer's usage. Per frame = difference of a long and a short run / difference of their frames
// (times `streams`), repeated.
using Consumer = std::function<ChildUsage(int frames)>;
Figure perFrame(const Consumer& run, int streams, const Lengths& lengths);

// A consumer that runs `program args...` against a fresh camera; `makeArgs` gets the camera.
Consumer externalConsumer(QSize size, int streams, int fps, const QString& program,
                          std::function<QStringList(const CameraServer&, int frames)> makeArgs);

// Bare TurboJPEG, the floor: seconds of this thread's CPU per frame to decode `frames` into a reused
// BGRX buffer with the client's flags, at 1/`denom` scale; back to back when `fps` is 0, otherwise
// `count` frames paced at `fps` like a stream.
double bareDecodeSeconds(const std::vector<QByteArray>& frames, int denom = 1, int fps = 0, int count = 0);

// "0.62" or "n/a"; µs with one decimal; a ratio line with its target and verdict.
QString ratioText(double value);
QString microseconds(const Figure& f);
void printRatio(const QString& what, double ratio, double atMost);
void printAbsolute(const QString& what, const Figure& f, const QString& extra = {});
double ratioOf(const Figure& a, const Figure& b);

// One-line description of the machine load, printed with every run (figures from a busy machine
// are not comparable).
QString loadNote();

}  // namespace portvue::bench
