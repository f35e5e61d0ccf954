// portvue-vvd: inspect, verify, repair and unpack ".vvd" recordings from a terminal.
//
//   portvue-vvd info FILE...           one JSON object per file; never changes a file
//   portvue-vvd verify FILE...         every record checked; exit 0 when all are sound, 1 otherwise
//   portvue-vvd repair FILE            repair as the player does when opening, then print info
//   portvue-vvd frame FILE N OUT.jpg   frame N's JPEG bytes, unchanged
//   portvue-vvd extract FILE DIR       every frame as DIR/000000.jpg, DIR/000001.jpg, ...
//   portvue-vvd record FILE [...]      write generated frames (for crash and load tests); with
//                                      --pictures WxH real moving pictures, and with --fps N stamped
//                                      N a second from --start (default now) without waiting
//   portvue-vvd export FILE OUT.avi [--codec NAME] [--camera NAME]
//                                      the recording as AVI, every frame stamped, as the player does
//   portvue-vvd codecs                 the codecs export can use: name, four-character code, description
//
// Errors are one line on stderr; unreadable input gives exit status 2. --help and the manual page come
// from the description in tools/usage.

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <random>
#include <thread>

#include "SimPicture.h"
#include "platform/Clock.h"
#include "player/export/AviCodecs.h"
#include "player/export/VideoExport.h"
#include "recording/MJPEGFile.h"
#include "recording/VvdVerify.h"
#include "tools/usage/ProgramUsage.h"

using namespace portvue;

namespace {

constexpr int kUnreadable = 2;

// The usage lines of the command-line description (tools/usage), for a command line not understood.
void printUsage() {
    std::fputs(usage::usageText(usage::vvdUsage()).toLocal8Bit().constData(), stderr);
}

// Control characters (and the backslash) written as in JSON: a file name holding a line break or an
// escape sequence can neither split a line of output nor take over the terminal.
QString escaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
            case '"':
                out += QStringLiteral("\\\"");
                break;
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c == QChar(0x2028) ||
                    c == QChar(0x2029))
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out;
}

QString jsonString(const QString& s) {
    return QLatin1Char('"') + escaped(s) + QLatin1Char('"');
}

void fail(const QString& file, const QString& message) {
    std::fprintf(stderr, "portvue-vvd: %s: %s\n", qPrintable(escaped(file)), qPrintable(escaped(message)));
}

QString jsonTime(TTimeStamp t) {
    const QDateTime dt = vvd::dateTimeFromTimeStamp(t);
    if (!dt.isValid()) return QStringLiteral("null");
    return jsonString(dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
}

QString infoJson(const QString& path, const TMJPEGFile& f) {
    return QStringLiteral(
               "{\"file\":%1,\"frames\":%2,\"interval_ms\":%3,\"start\":%4,\"end\":%5,"
               "\"bytes\":%6,\"needs_repair\":%7}")
        .arg(jsonString(path))
        .arg(f.VideoFrames())
        .arg(f.VideoFPS())
        .arg(jsonTime(f.BeginTime()), jsonTime(f.EndTime()))
        .arg(QFileInfo(path).size())
        .arg(f.wasRepaired() ? QStringLiteral("true") : QStringLiteral("false"));
}

TMJPEGFile::Options inspectOnly() {
    TMJPEGFile::Options o;
    o.neverModify = true;
    return o;
}

int cmdInfo(const QStringList& files) {
    int status = 0;
    for (const QString& path : files) {
        try {
            TMJPEGFile f(path, TMJPEGFile::ReadAccess, inspectOnly());
            std::printf("%s\n", qPrintable(infoJson(path, f)));
        } catch (const std::exception& e) {
            fail(path, QString::fromLocal8Bit(e.what()));
            status = kUnreadable;
        }
    }
    return status;
}

int cmdVerify(const QStringList& files) {
    int status = 0;
    for (const QString& path : files) {
        const VvdVerifyResult r = verifyRecording(path);
        if (!r.readable) {
            fail(path, r.error);
            status = kUnreadable;
            continue;
        }
        for (const VvdProblem& p : r.problems)
            std::printf("%s: %s\n", qPrintable(escaped(path)), qPrintable(escaped(p.text)));
        if (!r.sound() && status == 0) status = 1;
    }
    std::fflush(stdout);
    return status;
}

int cmdRepair(const QString& path) {
    try {
        bool inMemory = false;
        {
            TMJPEGFile f(path, TMJPEGFile::ReadAccess);
            inMemory = f.repairedInMemoryOnly();
        }
        TMJPEGFile f(path, TMJPEGFile::ReadAccess, inspectOnly());
        std::printf("%s\n", qPrintable(infoJson(path, f)));
        if (inMemory) {
            fail(path, QStringLiteral("not repaired on disk: the file is read-only or still being recorded"));
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        fail(path, QString::fromLocal8Bit(e.what()));
        return kUnreadable;
    }
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        fail(path, out.errorString());
        return false;
    }
    return true;
}

int cmdFrame(const QString& path, const QString& number, const QString& outPath) {
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok) {
        fail(path, QStringLiteral("not a frame number: %1").arg(number));
        return kUnreadable;
    }
    try {
        TMJPEGFile f(path, TMJPEGFile::ReadAccess, inspectOnly());
        f.SetFrameNo(n);
        QByteArray jpeg;
        f.readFrame(jpeg);
        return writeFile(outPath, jpeg) ? 0 : kUnreadable;
    } catch (const std::exception& e) {
        fail(path, QString::fromLocal8Bit(e.what()));
        return kUnreadable;
    }
}

int cmdExtract(const QString& path, const QString& dir) {
    if (!QDir().mkpath(dir)) {
        fail(dir, QStringLiteral("cannot create folder"));
        return kUnreadable;
    }
    try {
        TMJPEGFile f(path, TMJPEGFile::ReadAccess, inspectOnly());
        QByteArray jpeg;
        for (int i = 0; i < f.VideoFrames(); ++i) {
            f.readFrame(jpeg);
            const QString name = QStringLiteral("%1/%2.jpg").arg(dir).arg(i, 6, 10, QLatin1Char('0'));
            if (!writeFile(name, jpeg)) return kUnreadable;
        }
        return 0;
    } catch (const std::exception& e) {
        fail(path, QString::fromLocal8Bit(e.what()));
        return kUnreadable;
    }
}

uint64_t fnv1a(const QByteArray& b) {
    uint64_t h = 1469598103934665603ull;
    for (const char c : b) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

// A frame shaped like a JPEG (start and end markers around noise). With `hostile`, some frames carry
// a comment segment holding the record delimiter and a plausible record header, as a camera might.
QByteArray syntheticFrame(std::mt19937_64& rng, int index, int maxBytes, bool hostile) {
    std::uniform_int_distribution<int> len(64, std::max(64, maxBytes));
    QByteArray f(len(rng), '\0');
    for (char& c : f) c = char(rng() & 0xff);
    f[0] = char(0xFF);
    f[1] = char(0xD8);
    f[f.size() - 2] = char(0xFF);
    f[f.size() - 1] = char(0xD9);
    if (hostile && index % 3 == 1 && f.size() > 80) {
        char fake[vvd::kRecordHeaderSize];
        vvd::writeRecordHeader({{1000, 739000}, int64_t(rng() % 64), index + 1}, fake);
        f.replace(4, vvd::kDelimiterSize, vvd::kDelimiter, vvd::kDelimiterSize);
        f.replace(4 + vvd::kDelimiterSize, vvd::kRecordHeaderSize, fake, vvd::kRecordHeaderSize);
    }
    return f;
}

int cmdRecord(const QStringList& args) {
    if (args.isEmpty()) {
        printUsage();
        return kUnreadable;
    }
    const QString path = args[0];
    long frames = -1, seed = 1, maxBytes = 16384, pauseUs = 0, fps = 0;
    bool hostile = false;
    QSize pictures;
    QDateTime start = QDateTime::currentDateTime();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](long& target) {
            if (i + 1 < args.size()) target = args[++i].toLong();
        };
        if (a == QLatin1String("--frames"))
            value(frames);
        else if (a == QLatin1String("--seed"))
            value(seed);
        else if (a == QLatin1String("--max-bytes"))
            value(maxBytes);
        else if (a == QLatin1String("--pause-us"))
            value(pauseUs);
        else if (a == QLatin1String("--hostile"))
            hostile = true;
        else if (a == QLatin1String("--fps"))
            value(fps);
        else if (a == QLatin1String("--pictures") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            pictures = QSize(wh.value(0).toInt(), wh.value(1).toInt());
            if (pictures.width() < 16 || pictures.height() < 16 || pictures.width() > 4096 ||
                pictures.height() > 4096) {
                printUsage();
                return kUnreadable;
            }
        } else if (a == QLatin1String("--start") && i + 1 < args.size()) {
            start = QDateTime::fromString(args[++i], Qt::ISODate);
            if (!start.isValid()) {
                printUsage();
                return kUnreadable;
            }
        } else {
            printUsage();
            return kUnreadable;
        }
    }
    try {
        std::mt19937_64 rng{static_cast<uint64_t>(seed)};
        // A recording of an afternoon written in a moment: every frame is stamped by a clock that
        // moves one frame interval per frame.
        std::optional<FakeClock> clock;
        if (fps > 0) clock.emplace(1000, start);
        std::optional<sim::PictureGenerator> generator;
        if (pictures.isValid())
            generator.emplace(QFileInfo(path).completeBaseName(), pictures.width(), pictures.height());
        TMJPEGFile f(path, TMJPEGFile::WriteAccess);
        for (long i = 0; frames < 0 || i < frames; ++i) {
            const QByteArray frame = generator ? generator->jpeg(uint64_t(i), false)
                                               : syntheticFrame(rng, int(i), int(maxBytes), hostile);
            f.writeFrame(frame);
            if (clock) clock->advance(uint32_t(1000 / fps));
            // Reported only once the record is complete: a reader may rely on every reported frame.
            std::printf("%ld %016llx\n", i, static_cast<unsigned long long>(fnv1a(frame)));
            std::fflush(stdout);
            if (pauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        }
        f.close();
        return 0;
    } catch (const std::exception& e) {
        fail(path, QString::fromLocal8Bit(e.what()));
        return kUnreadable;
    }
}

// The camera a recording belongs to, from its name "yyyy-mm-dd_hh-mm-ss_<camera>.vvd".
QString cameraFromFileName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".vvd"))) name.chop(4);
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_"));
    return name.remove(stamp);
}

std::atomic<player::TVideoExport*> runningExport{nullptr};

extern "C" void cancelExport(int) {
    if (player::TVideoExport* e = runningExport.load()) e->cancel();
}

void drawProgress(int written, int total) {
    constexpr int kWidth = 40;
    const int filled = total > 0 ? int(int64_t(written) * kWidth / total) : 0;
    std::fprintf(stderr, "\r[%s%s] %3d%% %d/%d frames", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kWidth - filled), '-').c_str(),
                 total > 0 ? int(int64_t(written) * 100 / total) : 0, written, total);
    std::fflush(stderr);
}

int cmdCodecs() {
    for (const player::TAviCodec& c : player::aviCodecs())
        std::printf("%-14s %-4s %s\n", qPrintable(c.name), qPrintable(c.fourcc), qPrintable(c.description));
    return 0;
}

int cmdExport(const QStringList& args) {
    if (args.size() < 2) {
        printUsage();
        return kUnreadable;
    }
    player::TVideoExport::Job job;
    job.recording = args[0];
    job.output = args[1];
    job.cameraName = cameraFromFileName(job.recording);
    QString codecName;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--codec") && i + 1 < args.size())
            codecName = args[++i];
        else if (args[i] == QLatin1String("--camera") && i + 1 < args.size())
            job.cameraName = args[++i];
        else {
            printUsage();
            return kUnreadable;
        }
    }
    const QList<player::TAviCodec>& codecs = player::aviCodecs();
    if (codecs.isEmpty()) {
        fail(job.output, QStringLiteral("no installed encoder can write AVI files"));
        return kUnreadable;
    }
    if (codecName.isEmpty()) {
        job.codec = codecs.first();
    } else if (auto c = player::findAviCodec(codecName)) {
        job.codec = *c;
    } else {
        fail(job.output, QStringLiteral("unknown codec %1 (see: portvue-vvd codecs)").arg(codecName));
        return kUnreadable;
    }
    player::TVideoExport exporter(job);
    runningExport = &exporter;
    // Ctrl-C ends the export with a finished file holding what was written.
    std::signal(SIGINT, cancelExport);
    std::signal(SIGTERM, cancelExport);
    const bool terminal = isatty(STDERR_FILENO);
    const player::TExportResult r = exporter.run([&](int written, int total) {
        if (terminal && (written % 10 == 0 || written == total)) drawProgress(written, total);
    });
    runningExport = nullptr;
    if (terminal) std::fputc('\n', stderr);
    if (!r.ok()) {
        // Before the AVI file was begun the input could not be used; afterwards the output failed on
        // the way, and the file holds what was written, or is not there at all.
        if (!r.started)
            fail(r.errorFile, r.error);
        else if (r.kept)
            fail(r.errorFile, QStringLiteral("%1 (the file holds the first %2 of %3 frames)")
                                  .arg(r.error)
                                  .arg(r.framesWritten)
                                  .arg(r.frameCount));
        else
            fail(r.errorFile, QStringLiteral("%1 (no file was written)").arg(r.error));
        return r.started ? 1 : kUnreadable;
    }
    if (r.cancelled) {
        fail(job.output,
             r.kept ? QStringLiteral("cancelled after %1 of %2 frames").arg(r.framesWritten).arg(r.frameCount)
                    : QStringLiteral("cancelled before the first frame; no file was written"));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = usage::answerHelpOrVersion(usage::vvdUsage(), argc, argv))
        return *answered;
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) {
        printUsage();
        return kUnreadable;
    }
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("info") && !args.isEmpty()) return cmdInfo(args);
    if (cmd == QLatin1String("verify") && !args.isEmpty()) return cmdVerify(args);
    if (cmd == QLatin1String("repair") && args.size() == 1) return cmdRepair(args[0]);
    if (cmd == QLatin1String("frame") && args.size() == 3) return cmdFrame(args[0], args[1], args[2]);
    if (cmd == QLatin1String("extract") && args.size() == 2) return cmdExtract(args[0], args[1]);
    if (cmd == QLatin1String("record")) {
        if (!args.contains(QStringLiteral("--pictures"))) return cmdRecord(args);
        // The pictures' text is drawn with the application font: a GUI application, no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return cmdRecord(args);
    }
    if (cmd == QLatin1String("export") || cmd == QLatin1String("codecs")) {
        // The frames' stamp is drawn with the application font, which needs a GUI application; no
        // display is needed for that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's own notes about the session (a missing runtime folder, say) are no business of a script
        // reading this tool's one-line errors.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "portvue-vvd: %s\n", qPrintable(escaped(text)));
        });
        QGuiApplication app(argc, argv);
        return cmd == QLatin1String("codecs") ? cmdCodecs() : cmdExport(args);
    }
    printUsage();
    return kUnreadable;
}
