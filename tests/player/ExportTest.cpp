// Export of recordings to AVI, read back by FFmpeg's own ffprobe: every listed codec, the frame rate
// from the recording's interval, cancelling, damaged input, and portvue-vvd export on the command
// line, including a disk that fills up.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "PlayerTestSupport.h"
#include "player/export/AviCodecs.h"
#include "player/export/VideoExport.h"
#include "recording/VvdFormat.h"
#include "support/TestSupport.h"

using namespace portvue;
using namespace portvue::player;
using namespace portvue::test;

namespace {

struct Probe {
    bool ok = false;
    QString codec;
    int width = 0, height = 0, frames = -1;
    QString rate;
};

// What ffprobe reads from the file, decoding every frame.
Probe probe(const QString& file) {
    Probe p;
    QProcess ff;
    ff.start(QStandardPaths::findExecutable("ffprobe"),
             {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
              "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1", file});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0) return p;
    for (const QString& line : QString::fromUtf8(ff.readAllStandardOutput()).split('\n')) {
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "codec_name") p.codec = value;
        if (key == "width") p.width = value.toInt();
        if (key == "height") p.height = value.toInt();
        if (key == "r_frame_rate") p.rate = value;
        if (key == "nb_read_frames") p.frames = value.toInt();
    }
    p.ok = p.frames >= 0;
    return p;
}

class Export : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    void SetUp() override {
        if (QStandardPaths::findExecutable("ffprobe").isEmpty()) GTEST_SKIP() << "ffprobe is not installed";
    }
    TExportResult exportWith(const QString& rec, const QString& out, const QString& codec,
                             const TVideoExport::Progress& progress = {}, TVideoExport** handle = nullptr) {
        const auto c = findAviCodec(codec);
        EXPECT_TRUE(c.has_value()) << codec.toStdString();
        if (!c) return {};
        TVideoExport e({rec, out, *c, "Entrance"});
        if (handle) *handle = &e;
        return e.run(progress);
    }
};

TEST_F(Export, EveryCommonCodecWritesWhatFfmpegReadsBack) {
    const QString rec = dir.filePath("rec.vvd");
    // 25 frames per second; odd sizes lose their last column and row in 4:2:0 codecs.
    writeTestRecording(rec, {.frames = 25, .size = {161, 121}, .stepMs = 40});
    const struct {
        const char* codec;
        const char* ffprobeName;
        QSize size;
    } cases[] = {
        {"mjpeg", "mjpeg", {160, 120}},     {"mpeg4", "mpeg4", {160, 120}}, {"ffv1", "ffv1", {160, 120}},
        {"huffyuv", "huffyuv", {160, 121}},  // 4:2:2 needs only an even width
        {"libx264", "h264", {160, 120}},
    };
    for (const auto& c : cases) {
        if (QString(c.codec) == "libx264" && !findAviCodec("libx264")) continue;  // optional
        const QString out = dir.filePath(QString(c.codec) + ".avi");
        const TExportResult r = exportWith(rec, out, c.codec);
        EXPECT_TRUE(r.ok()) << c.codec << ": " << r.error.toStdString();
        EXPECT_EQ(r.framesWritten, 25) << c.codec;
        const Probe p = probe(out);
        ASSERT_TRUE(p.ok) << c.codec;
        EXPECT_EQ(p.codec, c.ffprobeName);
        EXPECT_EQ(QSize(p.width, p.height), c.size) << c.codec;
        EXPECT_EQ(p.frames, 25) << c.codec;
        EXPECT_EQ(p.rate, "25/1") << c.codec;
    }
}

TEST_F(Export, FrameRateFollowsTheRecordedInterval) {
    const QString rec = dir.filePath("slow.vvd");
    writeTestRecording(rec, {.frames = 6, .size = {64, 48}, .stepMs = 200});
    const QString out = dir.filePath("slow.avi");
    ASSERT_TRUE(exportWith(rec, out, "mjpeg").ok());
    const Probe p = probe(out);
    EXPECT_EQ(p.rate, "5/1");
    EXPECT_EQ(p.frames, 6);
}

TEST_F(Export, CancelAfterThirtyOfTwoHundredFiftyLeavesAPlayableFileWithThoseFrames) {
    const QString rec = dir.filePath("long.vvd");
    writeTestRecording(rec, {.frames = 250, .size = {160, 120}, .stepMs = 40, .distinct = 25});
    for (const char* codec : {"mjpeg", "mpeg4"}) {
        const QString out = dir.filePath(QString("cancel-") + codec + ".avi");
        TVideoExport* running = nullptr;
        const TExportResult r = exportWith(
            rec, out, codec,
            [&](int written, int) {
                if (written == 30) running->cancel();
            },
            &running);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.framesWritten, 30);
        EXPECT_EQ(r.frameCount, 250);
        EXPECT_EQ(probe(out).frames, 30) << codec;
    }
}

// A frame whose header claims a picture beyond 8192 pixels on a side is never handed to the decoder
// (which would take the memory it claims first): it keeps the rhythm with the picture before it like
// any frame that does not decode, and the export goes on.
TEST_F(Export, FrameClaimingAHugePictureIsNotDecoded) {
    const QString rec = dir.filePath("bomb.vvd");
    QByteArray bomb = numberedJpeg(1, {64, 48});
    const qsizetype sof = bomb.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GE(sof, 0);
    bomb[sof + 5] = char(9000 >> 8);  // 9000 x 9000 pixels
    bomb[sof + 6] = char(9000 & 0xFF);
    bomb[sof + 7] = char(9000 >> 8);
    bomb[sof + 8] = char(9000 & 0xFF);
    {
        FakeClock clock(1000);
        TMJPEGFile w(rec, TMJPEGFile::WriteAccess);
        for (int i = 0; i < 6; ++i) {
            w.writeFrame(i == 3 ? bomb : numberedJpeg(i, {64, 48}));
            clock.advance(40);
        }
    }
    const QString out = dir.filePath("bomb.avi");
    const TExportResult r = exportWith(rec, out, "mjpeg");
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.framesWritten, 6);
    const Probe p = probe(out);
    EXPECT_EQ(p.frames, 6);
    EXPECT_EQ(QSize(p.width, p.height), QSize(64, 48));
}

TEST_F(Export, DamagedRecordEndsTheExportWithItsErrorAndAFinishedFile) {
    const QString rec = dir.filePath("damaged.vvd");
    writeTestRecording(rec, {.frames = 40, .size = {64, 48}});
    // Overwrite the delimiter behind frame 19.
    QByteArray bytes = readFileBytes(rec);
    int64_t pos = vvd::kHeaderSize;
    for (int i = 0; i < 20; ++i) {
        const vvd::RecordHeader h = vvd::parseRecordHeader(bytes.constData() + pos);
        pos += vvd::kRecordHeaderSize + h.size + (i < 19 ? vvd::kDelimiterSize : 0);
    }
    bytes.replace(pos, 4, "XXXX");
    ASSERT_TRUE(writeFileBytes(rec, bytes));
    const QString out = dir.filePath("damaged.avi");
    const TExportResult r = exportWith(rec, out, "mjpeg");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.error, "WrongFileFormat");
    EXPECT_EQ(r.framesWritten, 19);
    EXPECT_EQ(probe(out).frames, 19);
}

TEST_F(Export, InputThatIsNoRecordingIsRefusedBeforeAnyFileIsMade) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"text.vvd", "hello, this is no recording", "Wrong FileFormat"},
        {"empty.vvd", "", "Wrong FileFormat"},
        {"noframe.vvd", QByteArray("PVREC\x01", 6) + QByteArray(8, '\0'), "File is empty"},
    };
    for (const auto& c : cases) {
        const QString rec = dir.filePath(c.name);
        ASSERT_TRUE(writeFileBytes(rec, c.bytes));
        const QString out = dir.filePath(QString(c.name) + ".avi");
        const TExportResult r = exportWith(rec, out, "mjpeg");
        EXPECT_FALSE(r.started) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_FALSE(QFileInfo::exists(out)) << c.name;
    }
    EXPECT_FALSE(exportWith(dir.filePath("missing.vvd"), dir.filePath("m.avi"), "mjpeg").ok());
}

// The time each frame is shown follows the recorded stamps, kept between 10 ms and 10 s; the header
// only helps where the stamps say nothing.
TEST(ExportFrameDuration, FromTheStampsWithinWhatPlayersAccept) {
    const TTimeStamp t0{50000000, 739000};
    const auto after = [&](int64_t ms) { return TTimeStamp{int32_t(t0.Time + ms), t0.Date}; };
    const struct {
        const char* name;
        TTimeStamp first, last;
        int32_t frames, header;
        int ms;
    } cases[] = {
        {"25 per second", t0, after(40 * 24), 25, 40, 40},
        {"the header is ignored where the stamps tell", t0, after(200 * 5), 6, -1000, 200},
        {"a huge header too", t0, after(200 * 5), 6, 2147483647, 200},
        {"rounded", t0, after(100), 4, 33, 33},
        {"faster than players take", t0, after(3), 4, 1, 10},
        {"a day between frames", t0, TTimeStamp{t0.Time, t0.Date + 2}, 3, 86400000, 10000},
        {"one frame: the header's interval when it is sane", t0, t0, 1, 500, 500},
        {"one frame, header 1", t0, t0, 1, 1, 1000},
        {"backward stamps", after(1000), t0, 5, -1000, 1000},
        {"no valid stamp", TTimeStamp{-1, 0}, TTimeStamp{-1, 0}, 5, 2147483647, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportFrameDurationMs(c.first, c.last, c.frames, c.header), c.ms) << c.name;
}

TEST_F(Export, HostileStampsGiveAFrameRatePlayersAccept) {
    const struct {
        const char* name;
        std::function<TTimeStamp(int)> stamp;
        int32_t interval;
        const char* rate;
    } cases[] = {
        {"stamps 40 ms apart, absurd header",
         [](int i) {
             return TTimeStamp{50000000 + 40 * i, 739000};
         },
         2147483647, "25/1"},
        {"stamps 40 ms apart, negative header",
         [](int i) {
             return TTimeStamp{50000000 + 40 * i, 739000};
         },
         -1000, "25/1"},
        {"no valid stamp",
         [](int) {
             return TTimeStamp{-1, 0};
         },
         -1000, "1/1"},
        {"a day between frames",
         [](int i) {
             return TTimeStamp{0, 739000 + i};
         },
         86400000, "1/10"},
    };
    for (const auto& c : cases) {
        const QString rec = dir.filePath(QString(c.name) + ".vvd");
        writeTestRecording(rec, {.frames = 5, .size = {64, 48}});
        rewriteStamps(rec, c.stamp, c.interval);
        const QString out = dir.filePath(QString(c.name) + ".avi");
        const TExportResult r = exportWith(rec, out, "mjpeg");
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.error.toStdString();
        const Probe p = probe(out);
        EXPECT_EQ(p.rate, c.rate) << c.name;
        EXPECT_EQ(p.frames, 5) << c.name;
    }
}

// Writing the export over the recording it is read from would destroy it, under its own name, through
// a link or as a hard link: refused before anything is written.
TEST_F(Export, OutputThatIsTheRecordingItselfIsRefusedAndTheRecordingKept) {
    const QString rec = dir.filePath("rec.vvd");
    writeTestRecording(rec, {.frames = 10, .size = {64, 48}});
    const QByteArray before = readFileBytes(rec);
    ASSERT_TRUE(QFile::link(rec, dir.filePath("link.avi")));
    ASSERT_EQ(
        ::link(QFile::encodeName(rec).constData(), QFile::encodeName(dir.filePath("hard.avi")).constData()),
        0);
    for (const QString& out : {rec, dir.filePath("link.avi"), dir.filePath("hard.avi")}) {
        const TExportResult r = exportWith(rec, out, "mjpeg");
        EXPECT_FALSE(r.started) << out.toStdString();
        EXPECT_EQ(r.error, "the output is the recording itself") << out.toStdString();
        EXPECT_EQ(readFileBytes(rec), before) << out.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "no temporary file is left";
}

// portvue-vvd export: the same export for scripts.
class VvdExport : public Export {
  protected:
    struct Run {
        int exit = -1;
        QString out, err;
    };
    Run vvd(const QStringList& args, const QString& program = PORTVUE_VVD_TOOL) {
        QProcess p;
        // Run as from a bare script: no session runtime folder, whose absence Qt would remark on.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        p.setProcessEnvironment(env);
        p.start(program, args);
        Run r;
        if (!p.waitForFinished(120000)) return r;
        r.exit = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

TEST_F(VvdExport, WritesTheAviAndFailsOnBadInputWithOneLine) {
    const QString rec = dir.filePath("2024-03-07_14-05-09_Entrance.vvd");
    writeTestRecording(rec, {.frames = 20, .size = {160, 120}, .stepMs = 40});
    const QString out = dir.filePath("out.avi");
    Run r = vvd({"export", rec, out, "--codec", "mpeg4"});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar without a terminal: " << r.err.toStdString();
    const Probe p = probe(out);
    EXPECT_EQ(p.codec, "mpeg4");
    EXPECT_EQ(p.frames, 20);

    ASSERT_TRUE(writeFileBytes(dir.filePath("bad.vvd"), "garbage"));
    const struct {
        QStringList args;
        const char* says;
    } bad[] = {
        {{"export", dir.filePath("bad.vvd"), dir.filePath("x.avi")}, "Wrong FileFormat"},
        {{"export", dir.filePath("missing.vvd"), dir.filePath("x.avi")}, "missing.vvd"},
        {{"export", rec, dir.filePath("x.avi"), "--codec", "nonesuch"}, "unknown codec nonesuch"},
        {{"export", rec, dir.filePath("no/such/folder/x.avi")}, "x.avi"},
        {{"export", rec}, "usage"},
    };
    for (const auto& b : bad) {
        r = vvd(b.args);
        EXPECT_EQ(r.exit, 2) << b.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(b.says)) << r.err.toStdString();
        if (QString(b.says) != "usage") {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        }
    }
    r = vvd({"codecs"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.out.startsWith("mjpeg ")) << r.out.toStdString();
}

// A disk that fills up, with room for some frames, for less than one frame and its index, and with no
// room at all: the tool says why, and the target is either a proper AVI with at least one frame or not
// there; no temporary file is left behind.
TEST_F(VvdExport, AFullDiskLeavesAFinishedFileWithFramesOrNothing) {
    if (geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        GTEST_SKIP() << "needs root and unshare for a small private file system";
    const QString rec = dir.filePath("rec.vvd");
    // Frames of noise do not compress: about 24 MB of lossless AVI.
    writeTestRecording(rec, {.frames = 200, .size = {320, 240}, .stepMs = 40, .distinct = 10, .noise = true});
    const struct {
        const char* name;
        const char* fill;  // shell command run in the 3 MiB file system before the export
        bool framesKept;
    } cases[] = {
        {"room for some frames", "true", true},
        {"less than a frame and its index", "head -c 2300k /dev/zero > fill", false},
        {"no room at all", "cat /dev/zero > fill 2>/dev/null; true", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mnt = dir.filePath("small");
        QDir().mkpath(mnt);
        const QString out = mnt + "/out.avi";
        const QString copy = dir.filePath("copy.avi");
        QFile::remove(copy);
        // A file system of its own in a private mount namespace; what is left in it is listed and the
        // AVI copied out before it goes away.
        const QString script = QStringLiteral(
                                   "mount -t tmpfs -o size=3m tmpfs '%1' && cd '%1' && { %6; } && '%2' "
                                   "export '%3' '%4' --codec ffv1; "
                                   "s=$?; ls -A '%1'; [ -e '%4' ] && cp '%4' '%5'; exit $s")
                                   .arg(mnt, PORTVUE_VVD_TOOL, rec, out, copy, c.fill);
        const Run r = vvd({"-m", "sh", "-c", script}, QStandardPaths::findExecutable("unshare"));
        if (r.err.contains("Operation not permitted")) GTEST_SKIP() << r.err.toStdString();
        EXPECT_EQ(r.exit, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.toStdString() << r.out.toStdString();
        QStringList left = r.out.split('\n', Qt::SkipEmptyParts);
        left.removeAll("fill");
        if (c.framesKept) {
            EXPECT_EQ(left, QStringList{"out.avi"});
            const Probe p = probe(copy);
            ASSERT_TRUE(p.ok);
            EXPECT_GT(p.frames, 0);
            EXPECT_LT(p.frames, 200);
            EXPECT_TRUE(r.err.contains(QString("the file holds the first %1 of 200 frames").arg(p.frames)))
                << r.err.toStdString();
        } else {
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains("no file was written")) << r.err.toStdString();
        }
    }
}

TEST_F(VvdExport, OutputThatIsTheRecordingIsRefused) {
    const QString rec = dir.filePath("same.vvd");
    writeTestRecording(rec, {.frames = 10, .size = {64, 48}});
    const QByteArray before = readFileBytes(rec);
    const Run r = vvd({"export", rec, rec, "--codec", "mjpeg"});
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(r.err.contains("the output is the recording itself")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1);
    EXPECT_EQ(readFileBytes(rec), before);
}

// A file name holding a line break and an escape sequence neither splits a line of output nor reaches
// the terminal: it is written escaped, as the JSON output does.
TEST_F(VvdExport, ControlCharactersInNamesAreEscapedInEveryLine) {
    const QString evil = dir.filePath("evil\n\x1b[2Jname.vvd");
    writeTestRecording(evil, {.frames = 40, .size = {64, 48}});
    // A damaged record, so that verify has problems to report on its own output.
    QByteArray bytes = readFileBytes(evil);
    bytes.replace(bytes.indexOf(QByteArray(vvd::kDelimiter, vvd::kDelimiterSize), 2000), 4, "XXXX");
    ASSERT_TRUE(writeFileBytes(evil, bytes));
    ASSERT_TRUE(writeFileBytes(dir.filePath("bad\x1b]0;title\a.vvd"), "garbage"));
    const struct {
        QStringList args;
        bool onOutput;  // the name appears on stdout rather than stderr
    } cases[] = {
        {{"info", dir.filePath("bad\x1b]0;title\a.vvd")}, false},
        {{"verify", evil}, true},
        {{"verify", dir.filePath("missing\n\x1b[2J.vvd")}, false},
        {{"export", dir.filePath("bad\x1b]0;title\a.vvd"), dir.filePath("x.avi")}, false},
        {{"export", evil, dir.filePath("no\n\x1b[1mfolder/x.avi"), "--codec", "mjpeg"}, false},
    };
    for (const auto& c : cases) {
        const Run r = vvd(c.args);
        const QString& text = c.onOutput ? r.out : r.err;
        SCOPED_TRACE(text.toStdString());
        EXPECT_NE(r.exit, 0);
        EXPECT_FALSE(r.out.contains(QChar(0x1b)) || r.err.contains(QChar(0x1b)));
        EXPECT_FALSE(r.out.contains(QChar(0x07)) || r.err.contains(QChar(0x07)));
        EXPECT_TRUE(text.contains("\\u001b")) << "the escape is written out";
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith("portvue-vvd: ") || line.startsWith(dir.path()))
                << line.toStdString();
        if (!c.onOutput) {
            EXPECT_EQ(r.err.count('\n'), 1);
        }
    }
}

}  // namespace
