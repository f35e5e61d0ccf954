/*
 * Encodes and decodes the fixed parts of a recording: little-endian integers, the
 * day-and-millisecond time stamp, the file header and the record header. It also finds the
 * delimiter that closes each record. Every function works on caller-owned memory without bounds
 * checks, so callers must supply as many readable bytes as each reader or writer touches.
 */
#include "recording/VvdFormat.h"

#include <cstring>

namespace portvue::vvd {

int32_t readI32(const char* p) {
    uint32_t v = 0;
    // The loop takes the highest byte first and shifts it up, so bytes 78 56 34 12 give
    // 0x12345678. Building in an unsigned value and casting at the end keeps negative numbers
    // two's complement.
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return static_cast<int32_t>(v);
}

int64_t readI64(const char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return static_cast<int64_t>(v);
}

void putI32(char* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = char((u >> (8 * i)) & 0xff);
}

void putI64(char* p, int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) p[i] = char((u >> (8 * i)) & 0xff);
}

TTimeStamp timeStampFromDateTime(const QDateTime& local) {
    if (!local.isValid()) return {};
    TTimeStamp t;
    t.Date = static_cast<int32_t>(local.date().toJulianDay() - kJulianDayOffset);
    t.Time = local.time().msecsSinceStartOfDay();
    return t;
}

QDateTime dateTimeFromTimeStamp(TTimeStamp t) {
    // Only 0 to 86399999 ms is a time of day. A value of 86400000 would be the next midnight and
    // gives an invalid QDateTime.
    if (t.Time < 0 || t.Time >= 86400000) return {};
    const QDate d = QDate::fromJulianDay(int64_t(t.Date) + kJulianDayOffset);
    if (!d.isValid()) return {};
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(t.Time));
}

QByteArray buildFileHeader(const FileHeader& h) {
    // The header is zero-filled so every byte is set: magic at 0..4, version at 5, frames at 6..9
    // and interval at 10..13.
    QByteArray out(int(kHeaderSize), '\0');
    std::memcpy(out.data(), kMagic, kMagicSize);
    out[5] = char(h.version);
    putI32(out.data() + kFramesOffset, h.frames);
    putI32(out.data() + kIntervalOffset, h.interval);
    return out;
}

RecordHeader parseRecordHeader(const char* p) {
    RecordHeader h;
    h.time.Time = readI32(p);
    h.time.Date = readI32(p + 4);
    h.size = readI64(p + 8);
    h.number = readI32(p + 16);
    return h;
}

void writeRecordHeader(const RecordHeader& h, char* out) {
    putI32(out, h.time.Time);
    putI32(out + 4, h.time.Date);
    putI64(out + 8, h.size);
    putI32(out + 16, h.number);
}

QByteArray buildRecord(const RecordHeader& h, const QByteArray& data) {
    QByteArray out(kRecordHeaderSize, '\0');
    writeRecordHeader(h, out.data());
    out.append(data);
    // A record of 1000 data bytes comes out as 20 + 1000 + 21 = 1041 bytes.
    out.append(kDelimiter, kDelimiterSize);
    return out;
}

bool isDelimiter(const char* p) {
    return std::memcmp(p, kDelimiter, kDelimiterSize) == 0;
}

int64_t findDelimiter(const char* p, int64_t len, int64_t from) {
    if (from < 0) from = 0;
    // memmem searches only the bytes from `from` on, but its hit is measured from p, so the
    // returned offset is absolute within the buffer.
    if (len - from < kDelimiterSize) return -1;
    const void* hit = memmem(p + from, size_t(len - from), kDelimiter, kDelimiterSize);
    return hit ? static_cast<const char*>(hit) - p : -1;
}

}  // namespace portvue::vvd
