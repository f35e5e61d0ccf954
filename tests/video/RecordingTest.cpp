// Recording: file names, splitting by length and at midnight (fake clock), the retention rules, and
// what happens when the disk refuses a write.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include "StreamTestSupport.h"
#include "config/cfgHelpers.h"
#include "l10n/Language.h"
#include "platform/Clock.h"
#include "platform/PrivateFiles.h"
#include "recording/MJPEGFile.h"
#include "support/LoopbackHttpServer.h"
#include "video/JpegCodec.h"
#include "video/StreamRecorder.h"

using namespace portvue;
using namespace portvue::video;
using namespace portvue::test;

namespace {

// Gives every file under root as a path relative to root, recursing into subfolders, sorted so
// tests can compare it with an expected list whatever order the file system lists entries in.
// Without QDir::Hidden, hidden files are not listed.
QStringList filesBelow(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Opens a recording for reading and returns its frame count. The frames are read in file order
// only when a vector is passed; the count is returned either way.
int framesIn(const QString& path, std::vector<QByteArray>* frames = nullptr) {
    TMJPEGFile f(path, TMJPEGFile::ReadAccess);
    for (int i = 0; frames && i < f.VideoFrames(); ++i) {
        QByteArray b;
        f.readFrame(b);
        frames->push_back(b);
    }
    return f.VideoFrames();
}

// Date and time are zero-padded to fixed widths, so year 987 becomes "0987" and names of one
// camera sort by start time.
TEST(RecordingNames, FileNameIsTheStartTimeAndTheCamera) {
    EXPECT_EQ(GetFileName("Entrance", QDateTime(QDate(2024, 3, 7), QTime(18, 5, 9))),
              "2024-03-07_18-05-09_Entrance");
    EXPECT_EQ(GetFileName("Hof", QDateTime(QDate(987, 1, 2), QTime(0, 0, 0))), "0987-01-02_00-00-00_Hof");
}

// Each test gets a fresh temporary folder, removed when the fixture is destroyed; root() ends in
// "/" because paths below are built by plain concatenation onto it.
class RecorderTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString root() const { return dir.path() + "/"; }
    // Retention defaults to 0, which ZeroDaysKeepsEverything shows keeps every old recording.
    TRecordingSettings settings(int recLength, int retention = 0) const {
        return {root(), recLength, retention};
    }
};

// The file starts at 23:50 with a 30-minute length, so 00:00:01 is only ten minutes in and is not
// past the length; the split there comes from the date change, and the new file goes into the next
// day's folder.
TEST_F(RecorderTest, FileBegunBeforeMidnightEndsAtTheFirstFrameAfterIt) {
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(23, 50, 0)));
    TStreamRecorder rec("Cam", settings(30));
    const QString first = rec.fileName();
    EXPECT_EQ(first, datedFolder(root(), "Cam", QDate(2024, 3, 7)) + "2024-03-07_23-50-00_Cam.vvd");
    ASSERT_TRUE(rec.checkRecRestart());
    ASSERT_TRUE(rec.writeFrame("frame-1"));
    clock.setNow(QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59)));
    ASSERT_TRUE(rec.checkRecRestart());
    EXPECT_EQ(rec.fileName(), first);
    ASSERT_TRUE(rec.writeFrame("frame-2"));
    // Ten minutes later by the calendar, but the time of day went from 23:50 to 00:00.
    clock.setNow(QDateTime(QDate(2024, 3, 8), QTime(0, 0, 1)));
    ASSERT_TRUE(rec.checkRecRestart());
    EXPECT_EQ(rec.fileName(), datedFolder(root(), "Cam", QDate(2024, 3, 8)) + "2024-03-08_00-00-01_Cam.vvd");
    ASSERT_TRUE(rec.writeFrame("frame-3"));
    // The recording is closed before it is read back, so the second file is finished too.
    rec.close();
    std::vector<QByteArray> frames;
    // frame-3 was written after the split, so the first file holds only the two frames written
    // before midnight.
    EXPECT_EQ(framesIn(first, &frames), 2);
    EXPECT_EQ(frames, (std::vector<QByteArray>{"frame-1", "frame-2"}));
}

// notYet is one second before the length runs out and split is exactly at it, so the split happens
// once elapsed time reaches the length.
struct LengthCase {
    int recLength;
    QTime notYet;  // no split here
    QTime split;   // split here
};
class RecordLengthTest : public RecorderTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(RecordLengthTest, SplitsAfterTheLength) {
    const LengthCase& c = GetParam();
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(12, 0, 0)));
    TStreamRecorder rec("Cam", settings(c.recLength));
    const QString first = rec.fileName();
    rec.writeFrame("a");
    clock.setNow(QDateTime(QDate(2024, 3, 7), c.notYet));
    ASSERT_TRUE(rec.checkRecRestart());
    EXPECT_EQ(rec.fileName(), first);
    clock.setNow(QDateTime(QDate(2024, 3, 7), c.split));
    ASSERT_TRUE(rec.checkRecRestart());
    EXPECT_NE(rec.fileName(), first);
    // The new file's start is the split time: 12:30:00 is 45,000,000 ms after midnight.
    EXPECT_EQ(rec.recStartTimeMs(), c.split.msecsSinceStartOfDay());
    // Only the frame written before the split is in the first file.
    EXPECT_EQ(framesIn(first), 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordLengthTest,
                         ::testing::Values(LengthCase{30, QTime(12, 29, 59), QTime(12, 30, 0)},
                                           LengthCase{5, QTime(12, 4, 59), QTime(12, 5, 0)},
                                           // 0 or less from the settings counts as one minute.
                                           LengthCase{0, QTime(12, 0, 59), QTime(12, 1, 0)},
                                           LengthCase{-3, QTime(12, 0, 59), QTime(12, 1, 0)}));

// The constructor creates the file at once; a recorder destroyed without writing a frame removes
// it again.
TEST_F(RecorderTest, EmptyRecordingLeavesNothingBehind) {
    FakeClock clock;
    QString name;
    {
        TStreamRecorder rec("Cam", settings(30));
        name = rec.fileName();
        EXPECT_TRUE(QFile::exists(name));
    }
    EXPECT_FALSE(QFile::exists(name));
}

// The fill has red 20 and blue 200, so white caption pixels are told apart by red and blue both
// above 200 in row 7, and a pixel at the far corner must still hold the fill colour within JPEG
// error.
TEST_F(RecorderTest, FirstPictureIsStoredWithItsCaptionAtQuality90) {
    QImage shown(320, 240, QImage::Format_RGB32);
    shown.fill(QColor(20, 40, 200));
    const QDateTime now(QDate(2024, 3, 7), QTime(18, 5, 9));
    const QString path = saveToFile(shown, root(), "Door 1", "Main entrance", now);
    EXPECT_EQ(path, datedFolder(root(), "Door 1", now.date()) + "2024-03-07_18-05-09_Door 1.jpg");
    QByteArray bytes;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    video::JpegDecoder dec;
    const QImage back = dec.decode(bytes);
    ASSERT_EQ(back.size(), QSize(320, 240));
    // The caption stands on white at the top left; the rest of the picture is untouched.
    int whiteNearCaption = 0;
    for (int x = 5; x < 60; ++x)
        if (qRed(back.pixel(x, 7)) > 200 && qBlue(back.pixel(x, 7)) > 200) ++whiteNearCaption;
    EXPECT_GT(whiteNearCaption, 5);
    const QRgb body = back.pixel(300, 220);
    EXPECT_NEAR(qBlue(body), 200, 8);
    EXPECT_NEAR(qRed(body), 20, 8);
    // Quality 90: re-encoding the decoded picture at 90 gives about the same size.
    EXPECT_NEAR(double(video::JpegEncoder().encode(back, 90).size()) / bytes.size(), 1.0, 0.25);
}

// ---- retention ----

class RetentionTest : public RecorderTest {
  protected:
    // The ASSERT only leaves put itself; the failure is still recorded and shows the relative
    // path.
    void put(const QString& rel) { ASSERT_TRUE(writeFileBytes(root() + rel, "x")) << rel.toStdString(); }
    // Parent folders are created first, so the dated folder layout can be built from a path alone.
    static bool writeFileBytes(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

// Every file is written now by put, so their modification times are all recent: what gets deleted
// is chosen by the time in the name. 12:00:00 on the cut-off day goes, 12:00:01 stays, and
// upper-case ".VVD", ".vvd.bak", pictures, another camera and a camera whose name only starts with
// "Cam" are all kept.
TEST_F(RetentionTest, DeletesExactlyTheRecordingsAtOrBeforeTheCutOff) {
    // Now 2024-03-08 12:00:00, seven days: the cut-off is 2024-03-01 12:00:00.
    put("Cam/2024/02 - February/28 - Wednesday/2024-02-28_08-00-00_Cam.vvd");
    put("Cam/2024/03 - March/01 - Friday/2024-03-01_11-59-59_Cam.vvd");
    put("Cam/2024/03 - March/01 - Friday/2024-03-01_12-00-00_Cam.vvd");
    put("Cam/2024/03 - March/01 - Friday/2024-03-01_12-00-01_Cam.vvd");
    put("Cam/2024/03 - March/01 - Friday/2024-02-01_00-00-00_Cam.VVD");  // upper case: never
    put("Cam/2023/12 - December/24 - Sunday/2023-12-24_18-00-00_Cam.vvd");
    put("Cam/2023/12 - December/24 - Sunday/2023-12-24_18-00-00_Cam.jpg");  // pictures stay
    put("Cam/2023/11 - November/01 - Wednesday/2023-11-01_10-00-00_Cam.vvd.bak");
    put("Other/2023/01 - January/01 - Sunday/2023-01-01_00-00-00_Other.vvd");  // other camera
    put("Cam2/2023/01 - January/01 - Sunday/2023-01-01_00-00-00_Cam2.vvd");    // name shares a prefix
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 8), QTime(12, 0, 0)));
    TStreamRecorder rec("Cam", settings(30, 7));
    // The recorder's own new file was created by the constructor and must survive retention; its
    // path is taken before the run.
    const QString current = QDir(root()).relativeFilePath(rec.fileName());
    rec.runRetention();
    QStringList expect = {
        "Cam/2023/11 - November/01 - Wednesday/2023-11-01_10-00-00_Cam.vvd.bak",
        "Cam/2023/12 - December/24 - Sunday/2023-12-24_18-00-00_Cam.jpg",
        "Cam/2024/03 - March/01 - Friday/2024-02-01_00-00-00_Cam.VVD",
        "Cam/2024/03 - March/01 - Friday/2024-03-01_12-00-01_Cam.vvd",
        "Cam2/2023/01 - January/01 - Sunday/2023-01-01_00-00-00_Cam2.vvd",
        "Other/2023/01 - January/01 - Sunday/2023-01-01_00-00-00_Other.vvd",
        current,
    };
    expect.sort();
    EXPECT_EQ(filesBelow(root()), expect);
    // The February folder became empty and went, with its month; folders with files stayed.
    EXPECT_FALSE(QDir(root() + "Cam/2024/02 - February").exists());
    EXPECT_TRUE(QDir(root() + "Cam/2023/12 - December/24 - Sunday").exists());
}

// With zero days even a file from 2000 is kept.
TEST_F(RetentionTest, ZeroDaysKeepsEverything) {
    put("Cam/2000/01 - January/01 - Saturday/2000-01-01_00-00-00_Cam.vvd");
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 8), QTime(12, 0, 0)));
    TStreamRecorder rec("Cam", settings(30, 0));
    rec.runRetention();
    EXPECT_TRUE(QFile::exists(root() + "Cam/2000/01 - January/01 - Saturday/2000-01-01_00-00-00_Cam.vvd"));
}

// With a one-minute length the check at 12:01 opens a new file, and after that check the file from
// 1 February, older than the seven-day cut-off of 1 March 12:00, must be gone.
TEST_F(RetentionTest, NewFileRunsTheRetention) {
    put("Cam/2024/02 - February/01 - Thursday/2024-02-01_00-00-00_Cam.vvd");
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 8), QTime(12, 0, 0)));
    TStreamRecorder rec("Cam", settings(1, 7));
    rec.writeFrame("a");
    clock.setNow(QDateTime(QDate(2024, 3, 8), QTime(12, 1, 0)));
    ASSERT_TRUE(rec.checkRecRestart());
    EXPECT_FALSE(QFile::exists(root() + "Cam/2024/02 - February/01 - Thursday/2024-02-01_00-00-00_Cam.vvd"));
}

// ---- write failures ----

// Makes the next writes beyond `bytes` fail with EFBIG, as a full disk would, for this scope.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored for the scope, so a write past RLIMIT_FSIZE fails with EFBIG instead of
    // ending the process. Only the soft limit is lowered; the hard limit stays as it was so the
    // old value can be put back. The limit holds for every thread of the process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    // Restores the old limit before the old signal handler, so no write can hit the limit while
    // SIGXFSZ is back at its earlier handling.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The limit is the current size plus 500 bytes, so the third 1000-byte frame cannot fit while the
// first two stay intact on disk.
TEST_F(RecorderTest, WriteFailureClosesTheFileAndKeepsTheFramesWritten) {
    FakeClock clock;
    TStreamRecorder rec("Cam", settings(30));
    const QString name = rec.fileName();
    ASSERT_TRUE(rec.writeFrame(QByteArray(1000, 'a')));
    ASSERT_TRUE(rec.writeFrame(QByteArray(1000, 'b')));
    {
        FileSizeLimit limit(QFileInfo(name).size() + 500);
        EXPECT_FALSE(rec.writeFrame(QByteArray(1000, 'c')));
    }
    EXPECT_FALSE(rec.isOpen());
    // "File too large" is the system's text for EFBIG, so the recorder's error must carry the
    // reason the write failed.
    EXPECT_TRUE(rec.lastError().contains("File too large")) << rec.lastError().toStdString();
    // After a failed write the recorder stays closed; later frames are refused, not written to a
    // reopened file.
    EXPECT_FALSE(rec.writeFrame("more"));  // stays closed
    std::vector<QByteArray> frames;
    EXPECT_EQ(framesIn(name, &frames), 2);
    EXPECT_EQ(frames[1], QByteArray(1000, 'b'));
    TMJPEGFile check(name, TMJPEGFile::ReadAccess);
    // The file reads back without repair, so the header was finished although the last write
    // failed.
    EXPECT_FALSE(check.wasRepaired());  // the header was finished properly
}

// ---- recording through the stream client ----

class ClientRecordingTest : public RecorderTest {
  protected:
    // Sets English before each test, so any text built from the language is the same on every
    // machine.
    void SetUp() override { setCurrentLanguage(lang_en); }

    // A recording stream of camera "Hof" from the local test server.
    static TServerAttributes recordingStream(uint16_t port, std::shared_ptr<video::IFrameSink> sink) {
        // The stream points at the loopback server and has aufzeichnen set; the tests then read
        // the file name from the client's recorder().
        TServerAttributes a;
        a.CameraName = "Hof";
        a.IP = "127.0.0.1";
        a.Port = port;
        a.Path = "/";
        a.ServerTyp = AxisCam;
        a.Bild = std::move(sink);
        a.aufzeichnen = true;
        return a;
    }
};

// Five pictures of different hues (0, 60 … 240) are sent in one multipart response, so a wrong
// order or a lost frame shows in the comparison.
TEST_F(ClientRecordingTest, RecordsTheReceivedBytesUnchanged) {
    std::vector<QByteArray> sent;
    for (int i = 0; i < 5; ++i) sent.push_back(makeJpeg(QSize(64, 48), QColor::fromHsv(i * 60, 255, 255)));
    LoopbackHttpServer server([&](LoopbackHttpServer::Conn& c) {
        QByteArray s = multipartHead();
        for (const auto& j : sent) s += part(j);
        c.send(s + "--myboundary\r\n");
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    const TServerAttributes a = recordingStream(server.port(), sink);
    auto client = std::make_unique<TMJPEGDecoder>(true, a, TStreamSettings{settings(30)});
    probe.hook(*client);
    // The name is taken before start(): the file already exists from construction, in a folder
    // named after the camera.
    const QString name = client->recorder()->fileName();
    EXPECT_TRUE(name.startsWith(root() + "Hof/"));
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 5; }));
    client.reset();  // closes the recording
    std::vector<QByteArray> frames;
    ASSERT_EQ(framesIn(name, &frames), 5);
    EXPECT_EQ(frames, sent);
}

// A plain file where the picture folder should be makes folder creation fail, and the constructor
// throws rather than recording nowhere.
TEST_F(ClientRecordingTest, CreatingTheFirstFileFailsInTheConstructor) {
    TServerAttributes a;
    a.CameraName = "Hof";
    a.aufzeichnen = true;
    QFile blocker(root() + "file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The picture root is a file: no folder, no recording.
    EXPECT_ANY_THROW(TMJPEGDecoder(true, a, TStreamSettings{TRecordingSettings{root() + "file/", 30, 0}}));
}

// The server sends three parts, then waits up to ten seconds until the test releases it, so the
// file size limit is in place before the second batch arrives.
TEST_F(ClientRecordingTest, WriteFailureIsReportedAndTheStreamGoesOn) {
    std::mutex gate;
    std::condition_variable gateCv;
    bool release = false;
    const QByteArray jpeg = makeJpeg(QSize(64, 48), Qt::yellow);
    LoopbackHttpServer server([&](LoopbackHttpServer::Conn& c) {
        QByteArray s = multipartHead();
        for (int i = 0; i < 3; ++i) s += part(jpeg);
        c.send(s);
        {
            std::unique_lock l(gate);
            gateCv.wait_for(l, std::chrono::seconds(10), [&] { return release; });
        }
        s.clear();
        for (int i = 0; i < 3; ++i) s += part(jpeg);
        c.send(s + "--myboundary\r\n");
        c.waitClosed();
    });
    Probe probe;
    auto sink = std::make_shared<ProbeSink>(probe);
    const TServerAttributes a = recordingStream(server.port(), sink);
    auto client = std::make_unique<TMJPEGDecoder>(true, a, TStreamSettings{settings(30)});
    probe.hook(*client);
    client->setTimeouts(5000, 2000);
    const QString name = client->recorder()->fileName();
    client->start();
    ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 3; }));
    {
        // The limit is process-wide, so it also stops the client's writes; it is set before the
        // server is released so no frame of the second batch can slip in first.
        FileSizeLimit limit(QFileInfo(name).size() + 100);
        {
            std::lock_guard l(gate);
            release = true;
        }
        gateCv.notify_all();
        // Waiting for six frames shows the stream went on after the failed write; the report
        // arrives alongside.
        ASSERT_TRUE(probe.waitUntil([&] { return sink->frames.size() >= 6 && !probe.reports.empty(); }));
    }
    client.reset();
    // A single report, although three frames could not be written: the recorder stays closed after
    // the first failure.
    ASSERT_EQ(probe.reports.size(), 1u);
    EXPECT_EQ(probe.reports[0].ErrorNo, 22);
    EXPECT_TRUE(probe.reports[0].AddInfo.startsWith("\n\r"));
    EXPECT_TRUE(probe.reports[0].AddInfo.contains("File too large"))
        << probe.reports[0].AddInfo.toStdString();
    EXPECT_TRUE(probe.reports[0].AddInfo.contains(name));
    // Only the three frames written before the limit remain in the file.
    EXPECT_EQ(framesIn(name), 3);
}

// ---- a recording is never replaced ----

TEST_F(RecorderTest, TwoRecordingsBegunInTheSameSecondKeepEveryFrame) {
    // Three recorders of one camera start within the same second; each gets its own file and none
    // replaces another.
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(18, 5, 9)));
    QStringList names;
    {
        // Two quick calls of one door (or two windows of one camera) within one second.
        TStreamRecorder first("Cam", settings(30));
        ASSERT_TRUE(first.writeFrame("first-a"));
        TStreamRecorder second("Cam", settings(30));
        ASSERT_TRUE(second.writeFrame("second-a"));
        // The first recorder writes again after the others have opened theirs, and that frame
        // still lands in its own file.
        ASSERT_TRUE(first.writeFrame("first-b"));
        TStreamRecorder third("Cam", settings(30));
        ASSERT_TRUE(third.writeFrame("third-a"));
        names << first.fileName() << second.fileName() << third.fileName();
    }
    const QString folder = datedFolder(root(), "Cam", QDate(2024, 3, 7));
    EXPECT_EQ(names,
              QStringList({folder + "2024-03-07_18-05-09_Cam.vvd", folder + "2024-03-07_18-05-09_Cam_02.vvd",
                           folder + "2024-03-07_18-05-09_Cam_03.vvd"}));
    std::vector<QByteArray> frames;
    EXPECT_EQ(framesIn(names[0], &frames), 2);
    EXPECT_EQ(frames, std::vector<QByteArray>({"first-a", "first-b"}));
    frames.clear();
    EXPECT_EQ(framesIn(names[1], &frames), 1);
    EXPECT_EQ(frames, std::vector<QByteArray>({"second-a"}));
    // Names sort by start time: the plain name first, then the numbered ones, then the next second.
    QStringList sorted = names;
    // Sorting works because "." sorts before "_", so "Cam.vvd" comes before "Cam_02.vvd"; "_02"
    // comes before "_03"; and "18-05-09" before "18-05-10".
    sorted << folder + "2024-03-07_18-05-10_Cam.vvd";
    QStringList byName = sorted;
    byName.sort();
    EXPECT_EQ(byName, sorted);
}

// Two pictures saved in the same second: the second gets "_02" instead of overwriting the first.
TEST_F(RecorderTest, FirstPicturesOfTheSameSecondAreAllKept) {
    QImage shown(64, 48, QImage::Format_RGB32);
    shown.fill(Qt::green);
    const QDateTime now(QDate(2024, 3, 7), QTime(18, 5, 9));
    const QString a = saveToFile(shown, root(), "Door", "Main", now);
    const QString b = saveToFile(shown, root(), "Door", "Main", now);
    const QString folder = datedFolder(root(), "Door", now.date());
    EXPECT_EQ(a, folder + "2024-03-07_18-05-09_Door.jpg");
    EXPECT_EQ(b, folder + "2024-03-07_18-05-09_Door_02.jpg");
    EXPECT_EQ(filesBelow(root()).size(), 2);
}

// Number 1 gives the plain name and higher numbers a two-digit suffix. Stripping removes only a
// two-digit "_NN" right after this camera's name: "_1_2" and another camera's "_02" stay, and the
// camera's own "_1" is never taken for a number.
TEST(RecordingNames, NumberedNamesOfTheSameSecond) {
    const QString base = "2024-03-07_18-05-09_Cam_1";  // a camera whose own name ends in a number
    EXPECT_EQ(numberedFileName(base, 1, ".vvd"), base + ".vvd");
    EXPECT_EQ(numberedFileName(base, 2, ".vvd"), base + "_02.vvd");
    EXPECT_EQ(numberedFileName(base, 99, ".jpg"), base + "_99.jpg");
    const std::pair<QString, QString> cases[] = {
        {"2024-03-07_18-05-09_Cam_1_02.vvd", "2024-03-07_18-05-09_Cam_1.vvd"},
        {"2024-03-07_18-05-09_Cam_1.vvd", "2024-03-07_18-05-09_Cam_1.vvd"},
        {"2024-03-07_18-05-09_Cam_1_2.vvd", "2024-03-07_18-05-09_Cam_1_2.vvd"},
        {"2024-03-07_18-05-09_Other_02.vvd", "2024-03-07_18-05-09_Other_02.vvd"},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(fileNameWithoutNumber(name, "Cam_1"), plain) << name.toStdString();
}

// cleanupDirectory is called directly with the cut-off 2024-03-01 12:00:00: the numbered file of
// 12:00:00 is at the cut-off and goes, the one of 12:00:01 stays, so the suffix does not change
// the time read from the name.
TEST_F(RetentionTest, NumberedRecordingsCountAsBegunInTheirSecond) {
    put("Cam/2024/03 - March/01 - Friday/2024-03-01_12-00-00_Cam_02.vvd");
    put("Cam/2024/03 - March/01 - Friday/2024-03-01_12-00-01_Cam_02.vvd");
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 8), QTime(12, 0, 0)));
    cleanupDirectory(root() + "Cam/", QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0)), "Cam");
    EXPECT_EQ(filesBelow(root()),
              QStringList({"Cam/2024/03 - March/01 - Friday/2024-03-01_12-00-01_Cam_02.vvd"}));
}

// ---- personal data: files for the user only ----

// The umask of a usual desktop session for the scope (it alone would make files 0644).
class UsualUmask {
  public:
    // Sets umask 022 and keeps the old value, which the destructor puts back.
    UsualUmask() : m_old(::umask(022)) {}
    ~UsualUmask() { ::umask(m_old); }

  private:
    mode_t m_old;
};

// Keeps the set-ID and sticky bits together with the permission bits, so a set-group-ID folder
// shows up in the result.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st.st_mode & 07777;
}

// Files and folders are private (0600, 0700) unless the chosen picture folder lets its group write
// (02770 or 0775); then they are 0660 and 0770. Group read alone (0750) still gives private files.
TEST_F(RecorderTest, RecordingsAndPicturesAreForTheUserUnlessTheFolderIsShared) {
    struct Case {
        const char* what;
        mode_t rootMode;
        mode_t folderMode;  // without the set-group-ID bit the kernel may add
        mode_t fileMode;
    };
    const Case cases[] = {
        {"a usual home folder", 0755, 0700, 0600},
        {"a folder shared with a group", 02770, 0770, 0660},
        {"a group-writable folder", 0775, 0770, 0660},
        {"a folder readable by its group only", 0750, 0700, 0600},
    };
    UsualUmask umaskScope;
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(18, 5, 9)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own base folder, so folders made in one case cannot carry their modes
        // into the next.
        QTemporaryDir base;
        const QString pictures = base.path() + "/Pictures/";
        ASSERT_TRUE(QDir().mkpath(pictures));
        ASSERT_EQ(::chmod(pictures.toLocal8Bit().constData(), c.rootMode), 0);
        QString recording;
        {
            TStreamRecorder rec("Cam", TRecordingSettings{pictures, 30, 0});
            ASSERT_TRUE(rec.writeFrame("frame"));
            recording = rec.fileName();
        }
        QImage shown(32, 32, QImage::Format_RGB32);
        shown.fill(Qt::red);
        const QString picture = saveToFile(shown, pictures, "Door", "Main", clock.now());
        ASSERT_FALSE(picture.isEmpty());
        EXPECT_EQ(modeOf(recording), c.fileMode);
        EXPECT_EQ(modeOf(picture), c.fileMode);
        for (const QString& folder :
             {pictures + "Cam", QFileInfo(recording).path(), QFileInfo(picture).path()})
            EXPECT_EQ(modeOf(folder) & 0777, c.folderMode) << folder.toStdString();
        // The picture folder itself keeps the mode the test gave it.
        EXPECT_EQ(modeOf(pictures), c.rootMode);  // the user's own folder is left as it is
    }
}

// ---- a full disk leaves nothing behind and is reported ----

// Runs `body` on a thread of its own whose view of `folder` is a small, completely full tmpfs (in a
// private mount namespace, so nothing outside the thread sees it). False when that is not possible.
bool onFullDisk(const QString& folder, const std::function<void()>& body, std::string& why) {
    bool ok = false;
    std::thread t([&] {
        if (::unshare(CLONE_NEWNS) != 0) {
            why = std::string("no private mount namespace: ") + std::strerror(errno);
            return;
        }
        // "/" is made recursively private first, so the tmpfs mounted next is not passed on to the
        // rest of the system. Either failure is recorded in why and leaves ok false.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=128k") != 0) {
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        // Folders first (they cost no data blocks), then fill every block.
        makePrivatePath(datedFolder(folder + "/", "Cam", QDate(2024, 3, 7)));
        makePrivatePath(datedFolder(folder + "/", "Door", QDate(2024, 3, 7)));
        QFile filler(folder + "/filler");
        // Unbuffered, so each block goes straight to the file system and the loop ends at the
        // first write that does not fit whole.
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        body();
        ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
        // ok is set only after body has run on the full disk; every earlier return leaves it
        // false.
        ok = true;
    });
    t.join();
    return ok;
}

// Creating a recording, saving a picture and saving a snapshot on a full disk must each fail, and
// none may leave a file behind, not even an empty one.
TEST_F(RecorderTest, FullDiskLeavesNoEmptyRecordingOrPictureAndIsReported) {
    FakeClock clock(1000, QDateTime(QDate(2024, 3, 7), QTime(18, 5, 9)));
    const QString disk = dir.path() + "/disk";
    ASSERT_TRUE(QDir().mkpath(disk));
    QString recordingError;
    bool pictureStored = true, snapshotStored = true;
    QStringList left;
    std::string why;
    const bool ran = onFullDisk(
        disk,
        [&] {
            try {
                TStreamRecorder rec("Cam", TRecordingSettings{disk + "/", 30, 0});
            } catch (const std::exception& e) {
                recordingError = QString::fromLocal8Bit(e.what());
            }
            QImage shown(320, 240, QImage::Format_RGB32);
            shown.fill(Qt::blue);
            pictureStored = !saveToFile(shown, disk + "/", "Door", "Main", clock.now()).isEmpty();
            snapshotStored = saveJpeg(shown, datedFolder(disk + "/", "Door", QDate(2024, 3, 7)) + "snap.jpg");
            // Hidden files are listed too, so a leftover temporary file would also show up.
            QDirIterator it(disk, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                if (!f.endsWith("/filler")) left << QDir(disk).relativeFilePath(f);
            }
        },
        why);
    // When the full disk could not be set up, the test is skipped with the reason instead of
    // failing.
    if (!ran) GTEST_SKIP() << why;
    // The constructor must throw, and its message must carry the system's text for ENOSPC.
    EXPECT_TRUE(recordingError.contains("No space left on device")) << recordingError.toStdString();
    EXPECT_FALSE(pictureStored);
    EXPECT_FALSE(snapshotStored);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

}  // namespace
