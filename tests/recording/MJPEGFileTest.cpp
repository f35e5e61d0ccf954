/*
 * Tests the recording file's writer and reader: the conversion of date and time into time stamps,
 * the exact bytes a recording holds, how the header is finished on close, exclusive creation,
 * failed writes, the JPEG picture size guard, header errors, the repair of torn or miscounted
 * files, reading and seeking, delimiters hidden inside frame data, and reading a file that is
 * still being written. Most tests write a recording through the helpers with the fake clock, which
 * hand back the frames, their time stamps, each record's offset and the total size. The test then
 * reads the file, or damages its bytes and opens it again, checking both the reader's answers and
 * the bytes left on disk.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <csignal>
#include <optional>
#include <random>
#include <system_error>

#include "VvdTestHelpers.h"
#include "platform/Clock.h"
#include "recording/MJPEGFile.h"
#include "recording/PictureLimits.h"

using namespace portvue;
using namespace portvue::test;

namespace {

// Each test gets its own temporary folder, removed with the fixture, and a fake clock that the
// helpers advance between frames.
class Vvd : public ::testing::Test {
  protected:
    // Most tests use the default name; a second name lets a damaged copy sit next to a whole one.
    QString path(const char* name = "rec.vvd") const { return dir.filePath(name); }
    QTemporaryDir dir;
    FakeClock clock{1000, QDateTime(QDate(2024, 3, 7), QTime(18, 5, 9, 120))};
};

// The seed of frame i is seed * 1000 + i, so frames of equal size still differ in content: with
// seed 1, three frames get seeds 1000, 1001 and 1002.
QList<QByteArray> framesOfSizes(const QList<int>& sizes, uint32_t seed = 1) {
    QList<QByteArray> out;
    for (int i = 0; i < sizes.size(); ++i) out.append(jpegLike(sizes[i], seed * 1000 + uint32_t(i)));
    return out;
}

// Runs `op` and returns the message of the exception of type E it raises ("" when none).
template <typename E, typename Op>
std::string messageOf(Op op) {
    // Exceptions of other types are not caught and fail the test; an empty result means `op`
    // finished without raising E, which lets a test assert that a call is accepted.
    try {
        op();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// --- Time stamps --------------------------------------------------------------------------------

TEST(VvdTimeStamp, DayNumbersCountFromFirstJanuaryOfYearOne) {
    // The first day of year one has number 1, so every day number is the day count from that date
    // plus one; the last case is computed the same way instead of being written out.
    const std::pair<QDate, int32_t> cases[] = {
        {QDate(1, 1, 1), 1},
        {QDate(1899, 12, 30), 693594},
        {QDate(1899, 12, 31), 693595},
        {QDate(2024, 3, 7), int32_t(QDate(1, 1, 1).daysTo(QDate(2024, 3, 7)) + 1)},
    };
    // Each date is converted at midnight, so the Time field must be 0 and the stamp must convert
    // back to the same date.
    for (const auto& [date, day] : cases) {
        const TTimeStamp t = vvd::timeStampFromDateTime(QDateTime(date, QTime(0, 0)));
        EXPECT_EQ(t.Date, day) << date.toString().toStdString();
        EXPECT_EQ(t.Time, 0);
        EXPECT_EQ(vvd::dateTimeFromTimeStamp(t).date(), date);
    }
    const TTimeStamp evening = vvd::timeStampFromDateTime(QDateTime(QDate(2024, 3, 7), QTime(18, 5, 9, 120)));
    // Time counts milliseconds since midnight: (18 * 60 + 5) * 60 + 9 = 65109 seconds, times 1000
    // plus 120, gives 65109120.
    EXPECT_EQ(evening.Time, ((18 * 60 + 5) * 60 + 9) * 1000 + 120);
    // 86400000 ms is a whole day, one past the last valid Time, so the conversion gives an invalid
    // date time.
    EXPECT_FALSE(vvd::dateTimeFromTimeStamp({86400000, 700000}).isValid());
}

// --- Writing ------------------------------------------------------------------------------------

TEST_F(Vvd, OneFrameRecordingHasOneFrameIntervalOneAndEqualTimes) {
    // The last argument is the clock step between frames; with a single frame there is no step to
    // measure.
    const Recording rec = writeRecording(path(), framesOfSizes({100}), clock, 40);
    const QByteArray bytes = fileBytes(path());
    // A 14-byte file header, a 20-byte record header, 100 data bytes and a 21-byte delimiter: 14 +
    // 20 + 100 + 21 = 155 bytes.
    ASSERT_EQ(bytes.size(), 14 + 41 + 100);
    EXPECT_EQ(bytes.left(6), QByteArray("PVREC\x01", 6));
    EXPECT_EQ(headerFrames(bytes), 1);
    // One frame has no gap to average, so the interval is 1 rather than 0, which would mark the
    // file as unfinished.
    EXPECT_EQ(headerInterval(bytes), 1);

    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    EXPECT_FALSE(f.wasRepaired());
    EXPECT_EQ(f.VideoFrames(), 1);
    EXPECT_EQ(f.VideoFPS(), 1);
    EXPECT_EQ(f.BeginTime(), rec.times[0]);
    EXPECT_EQ(f.EndTime(), f.BeginTime());
    EXPECT_EQ(readAllFrames(f), rec.frames);
}

TEST_F(Vvd, RecordsAreLittleEndianFieldsDataAndDelimiterBackToBack) {
    const Recording rec = writeRecording(path(), framesOfSizes({300, 5}), clock, 1234);
    const QByteArray b = fileBytes(path());
    // The file size equals the helper's computed size, so records follow one another with no
    // padding.
    ASSERT_EQ(b.size(), rec.size);
    for (int i = 0; i < 2; ++i) {
        const char* r = b.constData() + rec.offsets[i];
        const qsizetype n = rec.frames[i].size();
        // Record layout: Time at offset 0, Date at 4, the 64-bit data size at 8, the frame number
        // at 16, the data from 20 on, and the delimiter right after the data.
        EXPECT_EQ(vvd::readI32(r), rec.times[i].Time);
        EXPECT_EQ(vvd::readI32(r + 4), rec.times[i].Date);
        EXPECT_EQ(vvd::readI64(r + 8), n);
        EXPECT_EQ(vvd::readI32(r + 16), i);
        EXPECT_EQ(QByteArray(r + 20, n), rec.frames[i]);
        EXPECT_EQ(QByteArray(r + 20 + n, 21), QByteArray("---VarnekFileBoundary"));
    }
    // The frame count sits at byte 6 and is stored low byte first: two frames give 2 in byte 6.
    EXPECT_EQ(uint8_t(b[6]), 2);  // low byte first
    // The interval sits at byte 10: 1234 is 0x04D2, so byte 10 holds 0xD2 and byte 11 holds 0x04.
    EXPECT_EQ(uint8_t(b[10]), 1234 & 0xff);
    EXPECT_EQ(uint8_t(b[11]), 1234 >> 8);
}

// A writer that got no frame deletes its file, whether it is closed explicitly or only destroyed.
TEST_F(Vvd, RecordingWithoutFramesLeavesNoFile) {
    {
        TMJPEGFile w(path("closed.vvd"), TMJPEGFile::WriteAccess);
        // The file is already created when the writer is constructed, before any frame is written.
        EXPECT_TRUE(QFile::exists(path("closed.vvd")));
        w.close();
    }
    { TMJPEGFile w(path("destroyed.vvd"), TMJPEGFile::WriteAccess); }
    EXPECT_FALSE(QFile::exists(path("closed.vvd")));
    EXPECT_FALSE(QFile::exists(path("destroyed.vvd")));
}

TEST_F(Vvd, HeaderStaysUnfinishedUntilCloseAndCreatingReplacesAnOldFile) {
    // An older, longer file at the same path must be replaced entirely: the size checked below is
    // the new recording's own size.
    ASSERT_TRUE(putFileBytes(path(), QByteArray(5000, 'x')));
    std::unique_ptr<TMJPEGFile> w;
    const Recording rec = writeRecording(path(), framesOfSizes({50, 60, 70}), clock, 40, &w);
    QByteArray b = fileBytes(path());
    EXPECT_EQ(b.size(), rec.size);
    // While the writer is open, frame count and interval stay 0; this is the mark of an unfinished
    // recording, and only close writes the real values.
    EXPECT_EQ(headerFrames(b), 0);
    EXPECT_EQ(headerInterval(b), 0);
    w->close();
    b = fileBytes(path());
    EXPECT_EQ(headerFrames(b), 3);
    EXPECT_EQ(headerInterval(b), 40);
}

TEST_F(Vvd, ExclusiveCreationNeverTouchesAnExistingRecording) {
    const Recording first = writeRecording(path(), framesOfSizes({50, 60}), clock, 40);
    const QByteArray before = fileBytes(path());
    TMJPEGFile::Options exclusive;
    exclusive.exclusive = true;
    // Exclusive creation must fail with file_exists instead of opening an existing recording, and
    // the old bytes must remain.
    try {
        TMJPEGFile again(path(), TMJPEGFile::WriteAccess, exclusive);
        ADD_FAILURE() << "an existing recording was opened for writing";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::file_exists);
    }
    EXPECT_EQ(fileBytes(path()), before);
    // Created exactly with the mode asked for, whatever the umask.
    const mode_t old = ::umask(077);
    exclusive.createMode = 0640;
    {
        TMJPEGFile w(path("new.vvd"), TMJPEGFile::WriteAccess, exclusive);
        w.writeFrame(jpegLike(40, 1));
    }
    ::umask(old);
    EXPECT_EQ(QFile::permissions(path("new.vvd")),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
}

TEST_F(Vvd, RecordingWhoseHeaderCannotBeWrittenIsNotLeftBehind) {
    // Any write fails as on a full disk (file size limit 0).
    rlimit old{};
    // A file size limit of 0 makes every write to a regular file fail; SIGXFSZ is ignored because
    // its default action ends the process, and with it ignored the write only fails.
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    std::string error;
    try {
        TMJPEGFile w(path(), TMJPEGFile::WriteAccess);
    } catch (const std::system_error& e) {
        error = e.what();
    }
    // Limit and handler are restored before the checks so that later writes in the process work
    // again.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The constructor must fail on writing the header, say so in its message, and leave no file
    // behind.
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(Vvd, PreviewOfAFrameClaimingAHugePictureIsNotDecoded) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "JPG", 90));
    // jpegPictureSize reads the size from the frame header without decoding the picture.
    const auto size = jpegPictureSize(jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, QSize(64, 48));
    // In a JPEG frame header the width follows the marker, the length, the precision and the
    // height, so it is the big-endian pair at offsets 7 and 8.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GE(sof, 0);
    // 8200 exceeds the 8192 limit that pictureSizeAllowed checks further down.
    jpeg[sof + 7] = char(8200 >> 8);  // 8200 pixels wide
    jpeg[sof + 8] = char(8200 & 0xFF);
    writeRecording(path(), {jpeg}, clock, 40);
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    // The preview gives a null image instead of decoding a frame that claims an oversized picture.
    EXPECT_TRUE(f.previewImage().isNull());
}

TEST(PictureLimits, FrameHeaderSizeAndTheLimit) {
    // A marker segment: 0xFF, the marker, then a big-endian length that counts its own two bytes
    // plus the payload; a 9-byte payload gives length 11.
    auto segment = [](uint8_t marker, const QByteArray& payload) {
        const int len = int(payload.size()) + 2;
        return QByteArray("\xFF", 1) + char(marker) + char(len >> 8) + char(len & 0xFF) + payload;
    };
    const QByteArray sof = QByteArray("\x08\x01\x00\x02\x80\x03\x01\x11\x00", 9);  // 640 x 256
    const QByteArray soi("\xFF\xD8", 2);
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QSize> size;
    };
    // Only the frame header markers 0xC0 and 0xC2 give a size; a Huffman table with the same
    // payload, a missing start marker, a truncated segment, a length past the data or a scan that
    // comes first all give none.
    const Case cases[] = {
        {"baseline", soi + segment(0xC0, sof), QSize(640, 256)},
        {"progressive after metadata",
         soi + segment(0xE1, QByteArray(3000, 'e')) + segment(0xDB, QByteArray(64, 'q')) + segment(0xC2, sof),
         QSize(640, 256)},
        {"fill bytes before a marker", soi + QByteArray("\xFF\xFF", 2) + segment(0xC0, sof).mid(1),
         QSize(640, 256)},
        {"Huffman table is no frame header", soi + segment(0xC4, sof), std::nullopt},
        {"no start marker", segment(0xC0, sof), std::nullopt},
        {"cut inside the frame header", (soi + segment(0xC0, sof)).chopped(6), std::nullopt},
        {"segment length beyond the data", soi + QByteArray("\xFF\xE0\xFF\xFF", 4), std::nullopt},
        {"scan before a frame header", soi + segment(0xDA, "x") + segment(0xC0, sof), std::nullopt},
    };
    // In the fill case the segment's own leading 0xFF is dropped by mid(1), since the fill bytes
    // already supply it.
    for (const Case& c : cases) EXPECT_EQ(jpegPictureSize(c.bytes), c.size) << c.what;
    // Each side may be at most 8192 and neither may be 0.
    EXPECT_TRUE(pictureSizeAllowed(QSize(3840, 2160)));
    EXPECT_TRUE(pictureSizeAllowed(QSize(8192, 8192)));
    EXPECT_FALSE(pictureSizeAllowed(QSize(8193, 10)));
    EXPECT_FALSE(pictureSizeAllowed(QSize(65000, 65000)));
    EXPECT_FALSE(pictureSizeAllowed(QSize(0, 10)));
}

// Times at which successive frames are written, and the header interval expected afterwards.
struct IntervalCase {
    const char* name;
    QList<QDateTime> times;
    int32_t interval;
};

// Expected intervals follow (last time - first time) / (frames - 1), truncated and at least 1: 81
// / 2 gives 40, 5000 / 2 gives 2500, and 40 ms across midnight still gives 40.
TEST_F(Vvd, IntervalIsTheTruncatedMeanTimeBetweenFrames) {
    const QDate d(2024, 3, 7);
    const IntervalCase cases[] = {
        {"even",
         {QDateTime(d, QTime(10, 0, 0, 0)), QDateTime(d, QTime(10, 0, 0, 40)),
          QDateTime(d, QTime(10, 0, 0, 80))},
         40},
        {"truncated",
         {QDateTime(d, QTime(10, 0, 0, 0)), QDateTime(d, QTime(10, 0, 0, 40)),
          QDateTime(d, QTime(10, 0, 0, 81))},
         40},
        {"across midnight",
         {QDateTime(d, QTime(23, 59, 59, 990)), QDateTime(d.addDays(1), QTime(0, 0, 0, 30))},
         40},
        {"slow camera",
         {QDateTime(d, QTime(10, 0, 0)), QDateTime(d, QTime(10, 0, 2)), QDateTime(d, QTime(10, 0, 5))},
         2500},
        // All in one millisecond: 0 would mark the file unfinished and make every open repair it.
        {"same millisecond",
         {QDateTime(d, QTime(10, 0, 0)), QDateTime(d, QTime(10, 0, 0)), QDateTime(d, QTime(10, 0, 0))},
         1},
        // The local clock went back (daylight saving time ends): still a positive interval.
        {"clock went back", {QDateTime(d, QTime(3, 0, 0)), QDateTime(d, QTime(2, 0, 0, 40))}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(c.name);
        {
            TMJPEGFile w(p, TMJPEGFile::WriteAccess);
            for (const QDateTime& t : c.times) {
                // Each frame is stamped with the clock's time at the moment of writeFrame.
                clock.setNow(t);
                w.writeFrame(jpegLike(64, 7));
            }
        }
        EXPECT_EQ(headerInterval(fileBytes(p)), c.interval);
        TMJPEGFile r(p, TMJPEGFile::ReadAccess);
        // A header finished by the writer opens without any repair.
        EXPECT_FALSE(r.wasRepaired());
        EXPECT_EQ(r.VideoFPS(), c.interval);
        EXPECT_EQ(r.VideoFrames(), c.times.size());
        EXPECT_EQ(vvd::dateTimeFromTimeStamp(r.BeginTime()), c.times.first());
        EXPECT_EQ(vvd::dateTimeFromTimeStamp(r.EndTime()), c.times.last());
    }
}

TEST_F(Vvd, AFailedWriteLeavesNoTornRecordBehind) {
    // Let the file system refuse to grow the file past a limit, as a full disk would.
    const Recording rec = [&] {
        std::unique_ptr<TMJPEGFile> w;
        Recording r = writeRecording(path(), framesOfSizes({1000, 1000}), clock, 40, &w);
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = rlim_t(r.size + 500);
        setrlimit(RLIMIT_FSIZE, &limit);
        // The write fails, and the file is back at its earlier size afterwards: no part of the
        // failed record remains.
        EXPECT_THROW(w->writeFrame(jpegLike(2000, 9)), std::system_error);
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);
        EXPECT_EQ(fileBytes(path()).size(), r.size);
        // After the failed write, the next frame still goes right after the last whole record, so
        // the closed file holds three frames and needs no repair.
        w->writeFrame(r.frames[0]);  // the recorder goes on after the disk has room again
        r.frames.append(r.frames[0]);
        w->close();
        return r;
    }();
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    EXPECT_FALSE(f.wasRepaired());
    EXPECT_EQ(f.VideoFrames(), 3);
    EXPECT_EQ(readAllFrames(f), rec.frames);
}

// Reading from a writer and writing to a reader both raise EFileAccessException, each with its own
// message.
TEST_F(Vvd, EachModeRefusesTheOtherModesOperation) {
    writeRecording(path(), framesOfSizes({10}), clock, 40);
    TMJPEGFile r(path(), TMJPEGFile::ReadAccess);
    EXPECT_EQ(messageOf<EFileAccessException>([&] { r.writeFrame("x"); }), "File opened for read.");
    TMJPEGFile w(path("new.vvd"), TMJPEGFile::WriteAccess);
    QByteArray b;
    EXPECT_EQ(messageOf<EFileAccessException>([&] { w.readFrame(b); }), "File opened for write.");
}

// --- Opening ------------------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    QByteArray bytes;
    const char* message;
    // Which of the two exception types the case expects.
    bool version;  // EFileVersionException rather than EFileFormatException
};

TEST_F(Vvd, UnreadableHeadersRaiseFormatOrVersionErrors) {
    // A valid record follows most headers, so each failure comes from the header alone.
    const QByteArray rec = vvd::buildRecord({{1, 700000}, 4, 0}, jpegLike(4, 1));
    // Anything shorter than a full header, or with a different magic, is a format error; a
    // readable header with a version other than 1 is a version error.
    const HeaderCase cases[] = {
        {"empty file", QByteArray(), "Wrong FileFormat", false},
        {"short magic", QByteArray("PVRE"), "Wrong FileFormat", false},
        {"other magic", vvd::buildFileHeader({1, 1, 1}).replace(0, 1, "X") + rec, "Wrong FileFormat", false},
        {"no version byte", QByteArray("PVREC"), "Wrong FileFormat", false},
        {"version 2", vvd::buildFileHeader({2, 1, 1}) + rec, "Wrong File Version", true},
        {"version 0", vvd::buildFileHeader({0, 1, 1}) + rec, "Wrong File Version", true},
        {"short frame count", QByteArray("PVREC\x01\x01\x00", 8), "Wrong FileFormat", false},
        {"short interval", vvd::buildFileHeader({1, 1, 1}).left(12), "Wrong FileFormat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(putFileBytes(path(), c.bytes));
        auto open = [&] { TMJPEGFile f(path(), TMJPEGFile::ReadAccess); };
        if (c.version)
            EXPECT_EQ(messageOf<EFileVersionException>(open), c.message);
        else
            EXPECT_EQ(messageOf<EFileFormatException>(open), c.message);
        // A file that cannot be opened is never changed.
        EXPECT_EQ(fileBytes(path()), c.bytes);
    }
}

TEST_F(Vvd, FileWithoutAnyCompleteRecordIsEmptyAndLeftAlone) {
    const QByteArray header = vvd::buildFileHeader({1, 0, 0});
    const QByteArray rec = vvd::buildRecord({{5, 700000}, 200, 0}, jpegLike(200, 3));
    // The first 150 bytes of a record with 200 data bytes, with a delimiter planted at offset 60
    // so that a scan for delimiters could mistake it for a record's end.
    QByteArray withDelimiterInside = rec.left(150);
    withDelimiterInside.replace(60, 21, vvd::kDelimiter);
    const std::pair<const char*, QByteArray> cases[] = {
        {"header only", header},
        {"torn first record", header + rec.left(rec.size() - 1)},
        {"torn first record holding a delimiter", header + withDelimiterInside},
    };
    // A header alone, or a header with only a torn first record, opens as empty and stays byte for
    // byte as it was.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(putFileBytes(path(), bytes));
        EXPECT_EQ(messageOf<EFileEmptyException>([&] { TMJPEGFile f(path(), TMJPEGFile::ReadAccess); }),
                  "File is empty");
        EXPECT_EQ(fileBytes(path()), bytes);
    }
}

// --- Repair -------------------------------------------------------------------------------------

TEST_F(Vvd, UnfinishedOneRecordFileIsRepairedToOneFrameIntervalOne) {
    // A header with frame count and interval 0 is unfinished, even though a whole record follows
    // it.
    const QByteArray jpeg = jpegLike(500, 4);
    const QByteArray bytes =
        vvd::buildFileHeader({1, 0, 0}) + vvd::buildRecord({{43200000, 739000}, 500, 0}, jpeg);
    ASSERT_TRUE(putFileBytes(path(), bytes));
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    EXPECT_TRUE(f.wasRepaired());
    // The repair was written to the file, not kept only in memory.
    EXPECT_FALSE(f.repairedInMemoryOnly());
    EXPECT_EQ(f.VideoFrames(), 1);
    EXPECT_EQ(f.VideoFPS(), 1);
    const QByteArray after = fileBytes(path());
    // The repair rewrites only the 14-byte header: the size stays the same and every byte after
    // the header is unchanged.
    EXPECT_EQ(after.size(), bytes.size());
    EXPECT_EQ(headerFrames(after), 1);
    EXPECT_EQ(headerInterval(after), 1);
    EXPECT_EQ(after.mid(14), bytes.mid(14));
    EXPECT_EQ(f.BeginTime(), (TTimeStamp{43200000, 739000}));
    EXPECT_EQ(f.EndTime(), f.BeginTime());
    EXPECT_EQ(readAllFrames(f), QList<QByteArray>{jpeg});
}

TEST_F(Vvd, TornLastRecordIsCutBackAndNotCounted) {
    const Recording rec =
        writeRecording(path("whole.vvd"), framesOfSizes({700, 300, 900, 400, 800}), clock, 40);
    const QByteArray whole = fileBytes(path("whole.vvd"));
    const int64_t lastStart = rec.offsets[4];
    // Cuts at each stage of the fifth record: inside its header, after the header, inside the
    // data, before the delimiter, and one byte short of the delimiter's end.
    const std::pair<const char*, int64_t> cuts[] = {
        {"one byte of the header", lastStart + 1},         {"header only", lastStart + 20},
        {"part of the data", lastStart + 20 + 333},        {"data without delimiter", whole.size() - 21},
        {"delimiter short of one byte", whole.size() - 1},
    };
    for (const bool closed : {true, false}) {
        for (const auto& [name, size] : cuts) {
            SCOPED_TRACE(std::string(name) + (closed ? ", closed header" : ", unfinished header"));
            QByteArray bytes = whole.left(size);
            // Zeroing bytes 6 to 13, the frame count and the interval, turns the closed file into
            // an unfinished one; both kinds are repaired in the same way.
            if (!closed) bytes.replace(6, 8, QByteArray(8, '\0'));
            ASSERT_TRUE(putFileBytes(path(), bytes));
            TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
            EXPECT_TRUE(f.wasRepaired());
            EXPECT_EQ(f.VideoFrames(), 4);
            // The interval is computed again from the four remaining records: three gaps of 40 ms
            // give 40.
            EXPECT_EQ(f.VideoFPS(), 40);
            EXPECT_EQ(f.EndTime(), rec.times[3]);
            const QByteArray after = fileBytes(path());
            // The file is cut back to the start of the torn record.
            EXPECT_EQ(after.size(), lastStart);
            EXPECT_EQ(headerFrames(after), 4);
            EXPECT_EQ(headerInterval(after), 40);
            EXPECT_EQ(readAllFrames(f), rec.frames.mid(0, 4));
        }
    }
}

// Opening a sound file and reading every frame leaves its bytes unchanged.
TEST_F(Vvd, SoundFileIsNotChangedByOpening) {
    writeRecording(path(), framesOfSizes({100, 200, 300}), clock, 40);
    const QByteArray before = fileBytes(path());
    {
        TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
        EXPECT_FALSE(f.wasRepaired());
        readAllFrames(f);
    }
    EXPECT_EQ(fileBytes(path()), before);
}

TEST_F(Vvd, HeaderCountingTooFewFramesIsCorrected) {
    // A header written by a reader while the recorder went on, then a crash: frames behind the count
    // must not be hidden.
    const Recording rec = writeRecording(path(), framesOfSizes({100, 200, 300, 400}), clock, 40);
    QByteArray bytes = fileBytes(path());
    for (const int32_t claimed : {1, 2}) {
        SCOPED_TRACE(claimed);
        // Frame count 1 or 2 written at byte 6, while the file holds 4 whole records.
        vvd::putI32(bytes.data() + 6, claimed);
        ASSERT_TRUE(putFileBytes(path(), bytes));
        TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
        EXPECT_TRUE(f.wasRepaired());
        EXPECT_EQ(f.VideoFrames(), 4);
        // The reader counts the records itself and writes the larger count into the header.
        EXPECT_EQ(headerFrames(fileBytes(path())), 4);
        EXPECT_EQ(readAllFrames(f), rec.frames);
    }
}

TEST_F(Vvd, NeverModifyRepairsInMemoryOnly) {
    const Recording rec = writeRecording(path(), framesOfSizes({100, 200, 300}), clock, 40);
    // The last 5 bytes of the third record's delimiter are cut off, so the third record is torn.
    const QByteArray torn = fileBytes(path()).left(int(rec.size - 5));
    ASSERT_TRUE(putFileBytes(path(), torn));
    TMJPEGFile::Options o;
    o.neverModify = true;
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess, o);
    EXPECT_TRUE(f.wasRepaired());
    EXPECT_TRUE(f.repairedInMemoryOnly());
    EXPECT_EQ(f.VideoFrames(), 2);
    // Only the reader's view ends at the start of the torn record; the file keeps its torn bytes.
    EXPECT_EQ(f.dataEnd(), rec.offsets[2]);
    EXPECT_EQ(readAllFrames(f), rec.frames.mid(0, 2));
    EXPECT_EQ(fileBytes(path()), torn);
}

// --- Reading and seeking ------------------------------------------------------------------------

TEST_F(Vvd, SequentialReadGivesEveryFrameWithItsTimeAndNumber) {
    // Uneven sizes, with a 4-byte frame among them, and 33 ms steps.
    const Recording rec = writeRecording(path(), framesOfSizes({10, 2000, 0 + 4, 777}), clock, 33);
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    // readFrame must replace what the buffer held, not append to it.
    QByteArray b("stale contents");
    for (int i = 0; i < 4; ++i) {
        f.readFrame(b);
        EXPECT_EQ(b, rec.frames[i]);
        // After reading, FrameNumber is the number of the frame just read.
        EXPECT_EQ(f.FrameNumber(), i);
        EXPECT_EQ(f.ActTime(), rec.times[i]);
    }
}

TEST_F(Vvd, SeekingFindsTheFirstMiddleAndLastFrame) {
    std::mt19937 rng(5);
    QList<int> sizes;
    // A fixed seed gives 60 records of 100 to 4099 bytes at uneven offsets.
    for (int i = 0; i < 60; ++i) sizes.append(int(100 + rng() % 4000));
    const Recording rec = writeRecording(path(), framesOfSizes(sizes), clock, 40);
    // Each seek uses a fresh reader, so no earlier position helps it.
    for (const int n : {0, 30, 59, 1, 58, 29, 31}) {
        SCOPED_TRACE(n);
        TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
        f.SetFrameNo(n);
        // Right after the seek, FrameNumber and ActTime already describe frame n; reading it
        // leaves the number at n.
        EXPECT_EQ(f.FrameNumber(), n);
        EXPECT_EQ(f.ActTime(), rec.times[n]);
        QByteArray b;
        f.readFrame(b);
        EXPECT_EQ(b, rec.frames[n]);
        EXPECT_EQ(f.FrameNumber(), n);
    }
}

TEST_F(Vvd, SeekingAnyFrameInAnyOrderWithVeryUnevenFrameSizes) {
    std::mt19937 rng(11);
    QList<int> sizes;
    // About one frame in ten is 20000 to 79999 bytes, the rest 4 to 303 bytes.
    for (int i = 0; i < 300; ++i)
        sizes.append(rng() % 10 == 0 ? int(20000 + rng() % 60000) : int(4 + rng() % 300));
    const Recording rec = writeRecording(path(), framesOfSizes(sizes, 2), clock, 40);
    QList<int> order;
    for (int i = 0; i < 300; ++i) order.append(i);
    std::shuffle(order.begin(), order.end(), rng);
    // `warm` seeks from wherever the last read left it; `cold` is a fresh reader each time and
    // seeks through setFrameNumber.
    TMJPEGFile warm(path(), TMJPEGFile::ReadAccess);
    QByteArray b;
    for (const int n : order) {
        warm.SetFrameNo(n);
        warm.readFrame(b);
        ASSERT_EQ(b, rec.frames[n]) << "frame " << n;
        TMJPEGFile cold(path(), TMJPEGFile::ReadAccess);
        cold.setFrameNumber(n);
        cold.readFrame(b);
        ASSERT_EQ(b, rec.frames[n]) << "frame " << n << " (fresh file)";
    }
}

TEST_F(Vvd, SeekingOutsideTheRecordingIsRefused) {
    writeRecording(path(), framesOfSizes({10, 20, 30}), clock, 40);
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    // The valid frames are 0 to VideoFrames() - 1; the last one, 2, must raise nothing.
    EXPECT_EQ(messageOf<EInvalidArgumentException>([&] { f.SetFrameNo(-1); }), "Frame must not be negative");
    EXPECT_EQ(messageOf<EInvalidArgumentException>([&] { f.SetFrameNo(3); }), "Frame Number too large");
    EXPECT_EQ(messageOf<EInvalidArgumentException>([&] { f.SetFrameNo(2); }), "");
}

TEST_F(Vvd, OverwrittenDelimiterMakesReadingThatFrameAWrongFileFormat) {
    const Recording rec = writeRecording(path(), framesOfSizes({500, 600, 700, 800, 900}), clock, 40);
    QByteArray bytes = fileBytes(path());
    // offsets[3] - 21 is where the delimiter after frame 2's data starts.
    bytes.replace(int(rec.offsets[3] - 21), 21, QByteArray(21, 'X'));  // the delimiter closing frame 2
    ASSERT_TRUE(putFileBytes(path(), bytes));

    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    // The count comes from the finished header and stays 5 despite the damage.
    EXPECT_EQ(f.VideoFrames(), 5);
    QByteArray b;
    f.readFrame(b);
    f.readFrame(b);
    // Frames 0 and 1 read normally; reading frame 2 finds no delimiter behind its data and fails.
    EXPECT_EQ(messageOf<EFileFormatException>([&] { f.readFrame(b); }), "WrongFileFormat");
    // The frames behind the damage stay reachable, the damaged one keeps failing the same way.
    for (const int n : {3, 4, 1}) {
        f.SetFrameNo(n);
        f.readFrame(b);
        EXPECT_EQ(b, rec.frames[n]);
    }
    f.SetFrameNo(2);
    EXPECT_EQ(messageOf<EFileFormatException>([&] { f.readFrame(b); }), "WrongFileFormat");
    // Reading a damaged file does not change it.
    EXPECT_EQ(fileBytes(path()), bytes);
}

TEST_F(Vvd, DamagedDelimiterBeforeTheLastFrameDoesNotCostAnyFrame) {
    const Recording rec = writeRecording(path(), framesOfSizes({500, 600, 700, 800}), clock, 40);
    QByteArray bytes = fileBytes(path());
    // Only three bytes of the delimiter in front of the last record are damaged.
    bytes.replace(int(rec.offsets[3] - 21), 3, "xyz");
    ASSERT_TRUE(putFileBytes(path(), bytes));
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    // Opening does not repair the file and keeps all four frames; the last one still reads
    // correctly.
    EXPECT_FALSE(f.wasRepaired());
    EXPECT_EQ(f.VideoFrames(), 4);
    EXPECT_EQ(fileBytes(path()), bytes);
    f.SetFrameNo(3);
    QByteArray b;
    f.readFrame(b);
    EXPECT_EQ(b, rec.frames[3]);
}

TEST_F(Vvd, RecordSizeLargerThanTheFileIsAFormatErrorNotAnAllocationNorACut) {
    const Recording rec = writeRecording(path(), framesOfSizes({500, 600, 700, 800}), clock, 40);
    QByteArray bytes = fileBytes(path());
    // The size field of record 1 is set to 2^60 bytes, far more than the file holds.
    vvd::putI64(bytes.data() + rec.offsets[1] + 8, int64_t(1) << 60);
    ASSERT_TRUE(putFileBytes(path(), bytes));
    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    // Neither the count nor the file changes when the file is opened.
    EXPECT_EQ(f.VideoFrames(), 4);
    EXPECT_EQ(fileBytes(path()), bytes);
    QByteArray b;
    f.readFrame(b);
    // Reading record 1, both after record 0 and through a seek, fails with a format error.
    EXPECT_EQ(messageOf<EFileFormatException>([&] { f.readFrame(b); }), "WrongFileFormat");
    EXPECT_EQ(messageOf<EFileFormatException>([&] {
                  f.SetFrameNo(1);
                  f.readFrame(b);
              }),
              "WrongFileFormat");
    // Records 2 and 3 remain reachable by seeking.
    for (const int n : {2, 3}) {
        f.SetFrameNo(n);
        f.readFrame(b);
        EXPECT_EQ(b, rec.frames[n]);
    }
    // Cut in the last frame as well: the repair keeps every frame behind the damaged one.
    ASSERT_TRUE(putFileBytes(path(), bytes.left(int(rec.offsets[3] + 30))));
    TMJPEGFile torn(path(), TMJPEGFile::ReadAccess);
    // The repair cuts the file back to the start of record 3 and keeps record 2 behind the broken
    // size field: three frames.
    EXPECT_EQ(torn.VideoFrames(), 3);
    EXPECT_EQ(fileBytes(path()).size(), rec.offsets[3]);
    torn.SetFrameNo(2);
    torn.readFrame(b);
    EXPECT_EQ(b, rec.frames[2]);
}

TEST_F(Vvd, PreviewIsTheFirstFrameAndLeavesThePositionThere) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 40));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "JPG", 90));
    const Recording rec = writeRecording(path(), {jpeg, jpegLike(300, 1), jpegLike(400, 2)}, clock, 40);

    TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
    // The seek makes sure the preview works from a position other than the start.
    f.SetFrameNo(2);
    QByteArray preview;
    f.getPreview(preview);
    EXPECT_EQ(preview, jpeg);
    // getPreview reads frame 0 and leaves the position there, so the next readFrame gives frame 0
    // again.
    EXPECT_EQ(f.FrameNumber(), 0);
    QByteArray next;
    f.readFrame(next);
    EXPECT_EQ(next, jpeg);
    const QImage decoded = f.previewImage();
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    // The decoded picture's red channel stays within 8 of the 200 it was filled with, which leaves
    // room for JPEG loss.
    EXPECT_NEAR(qRed(decoded.pixel(32, 24)), 200, 8);
}

// --- Delimiters inside pictures -----------------------------------------------------------------

// A frame carrying, inside a JPEG comment, the delimiter followed by whatever `inner` holds.
QByteArray frameWithInside(uint32_t seed, int size, int at, const QByteArray& inner) {
    // `inner` overwrites the bytes from `at` on, so the frame keeps its size.
    QByteArray f = jpegLike(size, seed);
    f.replace(at, inner.size(), inner);
    return f;
}

QByteArray fakeRecord(int32_t number, int64_t size, int dataBytes) {
    // A delimiter, a 20-byte record header with the given number and size, dataBytes filler bytes
    // and another delimiter: 62 + dataBytes bytes in all.
    char h[20];
    vvd::writeRecordHeader({{1, 739000}, size, number}, h);
    return QByteArray(vvd::kDelimiter) + QByteArray(h, 20) + QByteArray(dataBytes, 'd') +
           QByteArray(vvd::kDelimiter);
}

TEST_F(Vvd, DelimitersInsidePicturesDoNotMisleadSeekingOrRepair) {
    const QByteArray delim(vvd::kDelimiter);
    QList<QByteArray> frames;
    for (int i = 0; i < 40; ++i) {
        // Each group of five frames has one plain frame and four that carry a delimiter or a fake
        // record inside their data.
        switch (i % 5) {
            case 0:
                frames.append(jpegLike(600 + 37 * i, uint32_t(i)));
                break;
            case 1:
                // At offset 4 the delimiter sits near the start of the data.
                frames.append(frameWithInside(uint32_t(i), 900, 4, delim));
                break;  // near the start
            case 2:
                // At 877 the 21-byte delimiter ends at 898, two bytes before the end of the
                // 900-byte frame.
                frames.append(frameWithInside(uint32_t(i), 900, 900 - 23, delim));
                break;  // right before the end
            case 3:
                // The fake record is numbered i + 1, the number the next real frame carries.
                frames.append(frameWithInside(uint32_t(i), 1500, 300, fakeRecord(i + 1, 50, 50)));
                break;  // a whole fake record
            // A fake record ending exactly at the real delimiter, but numbered out of sequence.
            case 4:
                // The fake starts at 700: its data would begin at 700 + 41 = 741 and claim 1500 -
                // 741 = 759 bytes, ending exactly where the real delimiter follows, but its number
                // i + 2 skips one.
                frames.append(frameWithInside(uint32_t(i), 1500, 700, fakeRecord(i + 2, 1500 - 700 - 41, 0)));
                break;
        }
    }
    const Recording rec = writeRecording(path("whole.vvd"), frames, clock, 40);
    const QByteArray whole = fileBytes(path("whole.vvd"));

    {
        TMJPEGFile f(path("whole.vvd"), TMJPEGFile::ReadAccess);
        EXPECT_FALSE(f.wasRepaired());
        EXPECT_EQ(f.VideoFrames(), 40);
        std::mt19937 rng(3);
        QList<int> order;
        // Every frame appears twice in the shuffled order, and each is read by a fresh reader and
        // by the reused one.
        for (int i = 0; i < 40; ++i) order << i << i;
        std::shuffle(order.begin(), order.end(), rng);
        QByteArray b;
        for (const int n : order) {
            TMJPEGFile cold(path("whole.vvd"), TMJPEGFile::ReadAccess);
            cold.SetFrameNo(n);
            cold.readFrame(b);
            ASSERT_EQ(b, rec.frames[n]) << "fresh file, frame " << n;
            f.SetFrameNo(n);
            f.readFrame(b);
            ASSERT_EQ(b, rec.frames[n]) << "frame " << n;
        }
    }

    // Crashes while writing each kind of frame, cut just behind the delimiter inside it.
    for (const int torn : {36, 37, 38, 39}) {
        SCOPED_TRACE(torn);
        const int inside = int(frames[torn].lastIndexOf(delim));
        ASSERT_GT(inside, 0);
        // The cut keeps the record header, the data up to the planted delimiter and one byte more.
        QByteArray bytes = whole.left(int(rec.offsets[torn] + 20 + inside + 22));
        ASSERT_LT(inside + 22, frames[torn].size());
        // Zeroing count and interval marks the file unfinished, as after a crash.
        bytes.replace(6, 8, QByteArray(8, '\0'));
        ASSERT_TRUE(putFileBytes(path(), bytes));
        TMJPEGFile f(path(), TMJPEGFile::ReadAccess);
        // Repair must cut back to the start of the torn record and count only the frames before
        // it.
        EXPECT_EQ(f.VideoFrames(), torn);
        EXPECT_EQ(fileBytes(path()).size(), rec.offsets[torn]);
        EXPECT_EQ(readAllFrames(f), rec.frames.mid(0, torn));
        f.SetFrameNo(torn - 1);
        QByteArray b;
        f.readFrame(b);
        EXPECT_EQ(b, rec.frames[torn - 1]);
    }
}

// --- A file that is still being recorded --------------------------------------------------------

TEST_F(Vvd, ReaderOpensAFileThatIsStillBeingRecorded) {
    std::unique_ptr<TMJPEGFile> w;
    // `w` stays open, so the header still holds count and interval 0.
    Recording rec = writeRecording(path(), framesOfSizes({400, 500, 600}), clock, 40, &w);
    {
        TMJPEGFile r(path(), TMJPEGFile::ReadAccess);
        EXPECT_TRUE(r.wasRepaired());
        // The reader repairs the file only in memory, so it never writes into a file the recorder
        // still has open.
        EXPECT_TRUE(r.repairedInMemoryOnly());
        EXPECT_EQ(r.VideoFrames(), 3);
        // The interval is computed from the three records present: two gaps of 40 ms.
        EXPECT_EQ(r.VideoFPS(), 40);
        EXPECT_EQ(readAllFrames(r), rec.frames);
        // The recorder goes on while the player reads.
        for (const int size : {700, 800}) {
            rec.frames.append(jpegLike(size, uint32_t(size)));
            w->writeFrame(rec.frames.last());
            clock.advance(40);
        }
        r.SetFrameNo(2);
        QByteArray b;
        r.readFrame(b);
        EXPECT_EQ(b, rec.frames[2]);
        // Nothing was written into the file under the recorder.
        const QByteArray live = fileBytes(path());
        // Count and interval in the file are still 0 after the reader has closed.
        EXPECT_EQ(headerFrames(live), 0);
        EXPECT_EQ(headerInterval(live), 0);
    }
    // Once closed, the header is finished and a new reader sees all five frames with no repair.
    w->close();
    TMJPEGFile r(path(), TMJPEGFile::ReadAccess);
    EXPECT_FALSE(r.wasRepaired());
    EXPECT_EQ(r.VideoFrames(), 5);
    EXPECT_EQ(readAllFrames(r), rec.frames);
}
