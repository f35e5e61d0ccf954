/*
 * Checks verifyRecording against a six-frame recording. The untouched file must be sound, with
 * header values that match its records. Each entry of a damage table is applied to a copy, and the
 * first problem reported must carry the expected text and file offset. Every case also compares
 * the bytes afterwards, because verifying must not change a file. A second test feeds headers that
 * cannot be read at all and expects readable to be false, with an error text instead of problems.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "VvdTestHelpers.h"
#include "recording/VvdVerify.h"

using namespace portvue;
using namespace portvue::test;

namespace {

// One kind of damage: apply edits a copy of the clean bytes using rec's offsets, and offset is
// where the first problem must point; as the loop reads it, a negative value -k stands for
// rec.offsets[k].
struct Damage {
    const char* name;
    std::function<void(QByteArray&, const Recording&)> apply;
    const char* expected;  // part of the first problem line
    int64_t offset;        // -1: do not check
};

}  // namespace

TEST(VvdVerify, FindsEachKindOfDamageWithoutChangingTheFile) {
    QTemporaryDir dir;
    FakeClock clock;
    const QString clean = dir.filePath("clean.vvd");
    QList<QByteArray> frames;
    // Frame i is 200 + 50 i bytes, so record 2 holds 300 bytes of data and record 5 holds 450, the
    // sizes quoted in the expected messages.
    for (int i = 0; i < 6; ++i) frames.append(jpegLike(200 + 50 * i, uint32_t(i)));
    const Recording rec = writeRecording(clean, frames, clock, 40);
    const QByteArray original = fileBytes(clean);

    const VvdVerifyResult ok = verifyRecording(clean);
    EXPECT_TRUE(ok.sound());
    EXPECT_EQ(ok.records, 6);
    EXPECT_EQ(ok.headerFrames, 6);
    EXPECT_EQ(ok.headerInterval, 40);

    // The edits follow the layout the checker reads: the frame count at byte 6 and the interval at
    // byte 10 of the header; within a record, a time stamp at its start, a 64-bit size 8 bytes in,
    // a record number 16 bytes in and the data from 20 bytes in. The torn case keeps 30 bytes of
    // record 5, too few for its 450-byte size. For the oversized picture, record 2's data starts
    // after the header, records 0 and 1 (overhead + 200 and overhead + 250 bytes) and 20 record
    // bytes.
    const Damage cases[] = {
        {"unfinished header", [](QByteArray& b, const Recording&) { b.replace(6, 8, QByteArray(8, '\0')); },
         "header unfinished", 6},
        {"wrong frame count", [](QByteArray& b, const Recording&) { vvd::putI32(b.data() + 6, 5); },
         "header says 5 frames, the file holds 6 records", 6},
        {"wrong interval", [](QByteArray& b, const Recording&) { vvd::putI32(b.data() + 10, 41); },
         "header interval 41 ms, the time stamps give 40 ms", 10},
        {"broken delimiter", [](QByteArray& b, const Recording& r) { b[int(r.offsets[3] - 5)] = 'Q'; },
         "record 2: no delimiter after its 300 bytes of data", -2},
        {"number out of sequence",
         [](QByteArray& b, const Recording& r) { vvd::putI32(b.data() + r.offsets[4] + 16, 7); },
         "record number 7, expected 4", -4},
        {"size beyond the end",
         [](QByteArray& b, const Recording& r) { vvd::putI64(b.data() + r.offsets[1] + 8, 1 << 30); },
         "size 1073741824 does not fit the file", -1},
        {"no JPEG start", [](QByteArray& b, const Recording& r) { b[int(r.offsets[0] + 21)] = 'x'; },
         "record 0: data does not start with a JPEG start marker", vvd::kHeaderSize + 20},
        {"no JPEG end", [](QByteArray& b, const Recording& r) { b[int(r.offsets[1] - 22)] = 'x'; },
         "record 0: data does not end with a JPEG end marker", vvd::kHeaderSize + 20},
        {"torn last record", [](QByteArray& b, const Recording& r) { b.truncate(int(r.offsets[5] + 30)); },
         "record 5: size 450 does not fit the file", -5},
        {"picture claiming too many pixels",
         [](QByteArray& b, const Recording& r) {
             // A frame header right after the start marker, claiming 9000 x 9000 pixels.
             b.replace(int(r.offsets[2] + 22), 11,
                       QByteArray("\xFF\xC0\x00\x0B\x08\x23\x28\x23\x28\x01\x11", 11));
         },
         "record 2: Picture too large: 9000 x 9000 pixels, beyond the limit of 8192 x 8192",
         vvd::kHeaderSize + (vvd::kRecordOverhead + 200) + (vvd::kRecordOverhead + 250) + 20},  // its data
        {"bad time stamp",
         [](QByteArray& b, const Recording& r) { vvd::putI32(b.data() + r.offsets[1], 86400000); },
         "record 1: invalid time stamp", -1},
    };
    // Each case starts again from the original bytes, so damages never combine, and writes to a
    // file named after the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = original;
        c.apply(bytes, rec);
        const QString p = dir.filePath(QString::fromLatin1(c.name) + ".vvd");
        ASSERT_TRUE(putFileBytes(p, bytes));
        const VvdVerifyResult r = verifyRecording(p);
        // Damage inside the header fields or records is listed as problems; the file itself stays
        // readable.
        EXPECT_TRUE(r.readable);
        ASSERT_FALSE(r.problems.isEmpty());
        EXPECT_TRUE(r.problems.first().text.contains(QLatin1String(c.expected)))
            << r.problems.first().text.toStdString();
        // Negative offsets name the record the problem must point at.
        const int64_t where = c.offset >= 0 ? c.offset : rec.offsets[-c.offset];
        EXPECT_EQ(r.problems.first().offset, where);
        EXPECT_EQ(fileBytes(p), bytes);
    }
}

TEST(VvdVerify, UnreadableHeadersAreReportedAsErrors) {
    QTemporaryDir dir;
    // A header built with version 2 must give "Wrong File Version", while short junk and a
    // seven-byte fragment both give "Wrong FileFormat".
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray("JUNK"), "Wrong FileFormat"},
        {vvd::buildFileHeader({2, 1, 1}), "Wrong File Version"},
        {QByteArray("PVREC\x01\x01", 7), "Wrong FileFormat"},
    };
    for (const auto& [bytes, message] : cases) {
        const QString p = dir.filePath("x.vvd");
        ASSERT_TRUE(putFileBytes(p, bytes));
        const VvdVerifyResult r = verifyRecording(p);
        EXPECT_FALSE(r.readable);
        EXPECT_EQ(r.error, QString::fromLatin1(message));
    }
    // A missing file is also unreadable; its error text is not compared.
    EXPECT_FALSE(verifyRecording(dir.filePath("missing.vvd")).readable);
}
