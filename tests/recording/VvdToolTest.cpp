// The portvue-vvd command-line tool, run as a user or a script would run it.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "VvdTestHelpers.h"

using namespace portvue;
using namespace portvue::test;

namespace {

// Result of one tool run: the exit code, or -1 when the process did not exit normally, plus
// everything it wrote to standard output and standard error, decoded as UTF-8.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program whose path the PORTVUE_VVD_TOOL macro gives, with these arguments, and waits up
// to 30 seconds for it to finish before collecting both streams.
ToolRun vvdTool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(PORTVUE_VVD_TOOL), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Each test gets a fresh temporary directory holding a three-frame recording, with rec keeping its
// size, record offsets and frame bytes for the checks.
class VvdTool : public ::testing::Test {
  protected:
    void SetUp() override {
        QList<QByteArray> frames;
        // Frame i is jpegLike data of 300 + 100 i bytes, so the frames are 300, 400 and 500 bytes
        // long.
        for (int i = 0; i < 3; ++i) frames.append(jpegLike(300 + 100 * i, uint32_t(i)));
        rec = writeRecording(file, frames, clock, 40);
    }
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    FakeClock clock{1000, QDateTime(QDate(2024, 3, 7), QTime(18, 5, 9, 120))};
    QString file = dir.filePath("2024-03-07_18-05-09_Entrance.vvd");
    Recording rec;
};

// Text that is not a JSON object gives an empty object, so a malformed line makes the value checks
// fail rather than crash.
QJsonObject parseLine(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

}  // namespace

TEST_F(VvdTool, InfoPrintsOneJsonObjectPerFileInFieldOrder) {
    const QString torn = path("torn.vvd");
    // Dropping the last 10 bytes leaves the third record incomplete, so info reports only two
    // frames and asks for repair.
    const QByteArray tornBytes = fileBytes(file).left(int(rec.size - 10));
    ASSERT_TRUE(putFileBytes(torn, tornBytes));

    const ToolRun r = vvdTool({"info", file, torn});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Each key must be found later in the line than the one before it, so this checks the order of
    // the fields as written and not only that they are present.
    const QStringList keys = {"file", "frames", "interval_ms", "start", "end", "bytes", "needs_repair"};
    int last = -1;
    for (const QString& k : keys) {
        const int at = lines[0].indexOf('"' + k + '"');
        EXPECT_GT(at, last) << k.toStdString();
        last = at;
    }
    const QJsonObject clean = parseLine(lines[0]);
    EXPECT_EQ(clean.value("file").toString(), file);
    EXPECT_EQ(clean.value("frames").toInt(), 3);
    EXPECT_EQ(clean.value("interval_ms").toInt(), 40);
    EXPECT_EQ(clean.value("start").toString(), "2024-03-07T18:05:09.120");
    // Three frames 40 ms apart end at start + 2 × 40 ms = .200; the torn copy keeps two frames and
    // so ends at .160.
    EXPECT_EQ(clean.value("end").toString(), "2024-03-07T18:05:09.200");
    EXPECT_EQ(clean.value("bytes").toInteger(), rec.size);
    // The default of true means a missing key fails this check; the damaged line uses false the
    // same way.
    EXPECT_EQ(clean.value("needs_repair").toBool(true), false);

    const QJsonObject damaged = parseLine(lines[1]);
    EXPECT_EQ(damaged.value("frames").toInt(), 2);
    EXPECT_EQ(damaged.value("end").toString(), "2024-03-07T18:05:09.160");
    EXPECT_EQ(damaged.value("bytes").toInteger(), tornBytes.size());
    EXPECT_EQ(damaged.value("needs_repair").toBool(false), true);
    EXPECT_EQ(fileBytes(torn), tornBytes);  // info never changes a file
}

TEST_F(VvdTool, VerifyExitsZeroOnlyWhenEveryFileIsSound) {
    const QString bad = path("bad.vvd");
    QByteArray bytes = fileBytes(file);
    // The byte just before record 2 starts belongs to record 1, so record 1 loses its delimiter
    // while the header stays intact.
    bytes[int(rec.offsets[2] - 1)] = '?';
    ASSERT_TRUE(putFileBytes(bad, bytes));

    ToolRun r = vvdTool({"verify", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = vvdTool({"verify", file, bad});
    // One sound file and one damaged file give status 1, and only the damaged file's problems are
    // printed, each with its offset.
    EXPECT_EQ(r.status, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& l : lines) EXPECT_TRUE(l.startsWith(bad + ": offset ")) << l.toStdString();
    EXPECT_TRUE(lines[0].contains("record 1: no delimiter")) << lines[0].toStdString();
    EXPECT_EQ(fileBytes(bad), bytes);
}

TEST_F(VvdTool, RepairCutsTheTornRecordAndPrintsTheResult) {
    // Keeping 25 bytes of record 2 tears it; repair must cut the file back to offsets[2], where
    // record 1 ends, leaving two frames.
    const QByteArray torn = fileBytes(file).left(int(rec.offsets[2] + 25));
    ASSERT_TRUE(putFileBytes(file, torn));
    const ToolRun r = vvdTool({"repair", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = parseLine(r.out.trimmed());
    EXPECT_EQ(o.value("frames").toInt(), 2);
    EXPECT_EQ(o.value("needs_repair").toBool(true), false);
    EXPECT_EQ(o.value("bytes").toInteger(), rec.offsets[2]);
    EXPECT_EQ(fileBytes(file).size(), rec.offsets[2]);
    EXPECT_EQ(vvdTool({"verify", file}).status, 0);
}

TEST_F(VvdTool, FrameAndExtractWriteTheJpegBytesUnchanged) {
    const QString one = path("one.jpg");
    EXPECT_EQ(vvdTool({"frame", file, "1", one}).status, 0);
    EXPECT_EQ(fileBytes(one), rec.frames[1]);

    const QString out = path("frames");
    EXPECT_EQ(vvdTool({"extract", file, out}).status, 0);
    // Extracted files are named by frame index, zero-padded to six digits.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"000000.jpg", "000001.jpg", "000002.jpg"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fileBytes(QStringLiteral("%1/%2.jpg").arg(out).arg(i, 6, 10, QLatin1Char('0'))),
                  rec.frames[i]);

    // Index 3 is one past the last of the three frames, so the tool answers with status 2 and a
    // single error line.
    const ToolRun r = vvdTool({"frame", file, "3", one});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "portvue-vvd: " + file + ": Frame Number too large\n");
}

// Recordings to look at, written at once: real moving pictures stamped as a camera at 10 frames a
// second from the given start would have stamped them.
TEST_F(VvdTool, RecordWritesMovingPicturesStampedFromTheStart) {
    const QString made = path("10-00-00.vvd");
    // Twelve frames at 10 fps are 100 ms apart, so the last stamp is 11 × 100 ms = 1.100 s after
    // the given start.
    const ToolRun r = vvdTool({"record", made, "--frames", "12", "--pictures", "320x240", "--fps", "10",
                               "--start", "2026-01-05T10:00:00"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject info = parseLine(vvdTool({"info", made}).out);
    EXPECT_EQ(info["frames"].toInt(), 12);
    EXPECT_EQ(info["interval_ms"].toInt(), 100);
    EXPECT_EQ(info["start"].toString(), "2026-01-05T10:00:00.000");
    EXPECT_EQ(info["end"].toString(), "2026-01-05T10:00:01.100");
    const QString first = path("first.jpg"), last = path("last.jpg");
    ASSERT_EQ(vvdTool({"frame", made, "0", first}).status, 0);
    ASSERT_EQ(vvdTool({"frame", made, "11", last}).status, 0);
    const QImage a(first), b(last);
    EXPECT_EQ(a.size(), QSize(320, 240));
    EXPECT_NE(a, b);  // the picture moves
    // A second record run on the same path with a 2x2 picture size and no frame count must fail
    // with status 2.
    EXPECT_EQ(vvdTool({"record", made, "--pictures", "2x2"}).status, 2);
}

TEST_F(VvdTool, UnreadableInputIsOneErrorLineAndStatusTwo) {
    const QString v2 = path("v2.vvd");
    QByteArray bytes = fileBytes(file);
    // Changing this one byte makes every command below refuse the file as a wrong version with
    // status 2 and one line, and none of them may alter it.
    bytes[5] = 2;
    ASSERT_TRUE(putFileBytes(v2, bytes));
    const QStringList commands[] = {
        {"info", v2},
        {"verify", v2},
        {"repair", v2},
        {"frame", v2, "0", path("x.jpg")},
        {"extract", v2, path("x")},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.first().toStdString());
        const ToolRun r = vvdTool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "portvue-vvd: " + v2 + ": Wrong File Version\n");
        EXPECT_EQ(fileBytes(v2), bytes);
    }
    const ToolRun missing = vvdTool({"info", path("missing.vvd")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.startsWith("portvue-vvd: " + path("missing.vvd") + ": "))
        << missing.err.toStdString();
    // Only the prefix of a missing file's error text is fixed, but it must still be exactly one
    // line.
    EXPECT_EQ(missing.err.count('\n'), 1);
}
