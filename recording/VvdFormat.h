#pragma once
// Byte layout of a ".vvd" recording, as pure functions: the 14-byte file header, the 20-byte record
// header in front of every JPEG picture and the 21-byte delimiter behind it. No file access here, so
// the recorder, the reader, the verifier and the fuzzer all agree on one definition.
//
//   file   = header(14) record*
//   header = "PVREC" version(1) frames(i32) interval(i32)
//   record = time(i32) date(i32) size(i64) number(i32) data(size) "---VarnekFileBoundary"
//
// Every integer is little-endian two's complement.

#include <QByteArray>
#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace portvue {

// A moment as stored in a record: milliseconds since local midnight and a day number on which
// 1 January of year 1 is day 1 (so 30 December 1899 is day 693594).
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;

    bool isZero() const { return Time == 0 && Date == 0; }
    friend bool operator==(const TTimeStamp&, const TTimeStamp&) = default;
};

namespace vvd {

inline constexpr char kMagic[] = "PVREC";
inline constexpr int kMagicSize = 5;
inline constexpr uint8_t kVersion = 1;
inline constexpr int64_t kHeaderSize = 14;  // magic, version, frames, interval
inline constexpr int64_t kFramesOffset = 6;
inline constexpr int64_t kIntervalOffset = 10;
inline constexpr char kDelimiter[] = "---VarnekFileBoundary";
inline constexpr int kDelimiterSize = 21;
inline constexpr int kRecordHeaderSize = 20;                                // time, date, size, number
inline constexpr int kRecordOverhead = kRecordHeaderSize + kDelimiterSize;  // 41
inline constexpr int kWindowSize = 256;  // delimiter searches read this much at a time
inline constexpr int kWindowStep = kWindowSize - kDelimiterSize;  // 235: windows overlap by a delimiter

// Julian day number of day 0 of the stored day count (so that QDate::toJulianDay() - offset gives it).
inline constexpr int64_t kJulianDayOffset = 1721425;

// Milliseconds of a time stamp on one continuous scale: date * 86400000 + time.
inline int64_t toMs(TTimeStamp t) {
    return int64_t(t.Date) * 86400000 + t.Time;
}

// The local date and time given as a stored time stamp, and back. An invalid date gives a zero stamp;
// a stamp whose fields are out of range gives an invalid QDateTime.
TTimeStamp timeStampFromDateTime(const QDateTime& local);
QDateTime dateTimeFromTimeStamp(TTimeStamp t);

struct FileHeader {
    uint8_t version = kVersion;
    int32_t frames = 0;
    int32_t interval = 0;
};

struct RecordHeader {
    TTimeStamp time;
    int64_t size = 0;    // length of the JPEG data that follows
    int32_t number = 0;  // index of the record in its file, from 0
};

QByteArray buildFileHeader(const FileHeader& h);
// Parses exactly the 20 bytes of a record header; no checks on the values.
RecordHeader parseRecordHeader(const char* p);
void writeRecordHeader(const RecordHeader& h, char* out);               // 20 bytes
QByteArray buildRecord(const RecordHeader& h, const QByteArray& data);  // header, data, delimiter

bool isDelimiter(const char* p);  // the 21 bytes at p are the delimiter

// Offset of the first (leftmost) delimiter in [p, p+len) at or after `from`, or -1.
int64_t findDelimiter(const char* p, int64_t len, int64_t from = 0);

int32_t readI32(const char* p);
int64_t readI64(const char* p);
void putI32(char* p, int32_t v);
void putI64(char* p, int64_t v);

}  // namespace vvd
}  // namespace portvue
