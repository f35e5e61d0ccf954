/*
 * Checks a recording record by record without changing it, collecting each problem with its file
 * offset. verifyRecording validates the 14-byte header, then steps through records by their size
 * fields. A record whose size or closing delimiter is wrong makes Reader::resync scan forward for
 * a delimiter followed by a plausible record, and the bytes in between are reported as skipped.
 * Well-framed records are checked for numbering, time stamp, JPEG markers and picture size. The
 * header's frame count and interval are then compared with what the records show.
 */
#include "recording/VvdVerify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recording/MJPEGFile.h"
#include "recording/PictureLimits.h"
#include "recording/VvdFormat.h"

namespace portvue {

using namespace vvd;

namespace {

// How much of a frame is searched for its JPEG frame header (after metadata segments of any size).
constexpr int64_t kPictureHeaderWindow = 256 * 1024;

// Performs positional reads on a file of known size; the descriptor is closed by verifyRecording,
// not here.
class Reader {
  public:
    explicit Reader(int fd, int64_t size) : m_fd(fd), m_size(size) {}
    int64_t size() const { return m_size; }
    bool read(int64_t pos, char* out, int64_t len) const {
        // A range past the end fails before any read, and a short read (n == 0 at end of file)
        // also fails, so true means all len bytes were filled. Interrupted reads are retried.
        if (pos < 0 || pos + len > m_size) return false;
        int64_t done = 0;
        while (done < len) {
            const ssize_t n = ::pread(m_fd, out + done, size_t(len - done), off_t(pos + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    bool delimiterAt(int64_t pos) const {
        char d[kDelimiterSize];
        return read(pos, d, kDelimiterSize) && isDelimiter(d);
    }
    // A record at `pos` whose size fits and whose closing delimiter is where the size says.
    bool plausibleRecordAt(int64_t pos, RecordHeader& h) const {
        char head[kRecordHeaderSize];
        if (!read(pos, head, kRecordHeaderSize)) return false;
        h = parseRecordHeader(head);
        // The check size <= file - pos - 41 leaves room for header, data and delimiter. For
        // example, at pos 14 in a 1055-byte file a size of up to 1000 fits.
        return h.size >= 0 && h.size <= m_size - pos - kRecordOverhead &&
               delimiterAt(pos + kRecordHeaderSize + h.size);
    }
    // The next plausible record after a delimiter at or after `from`, or -1.
    int64_t resync(int64_t from) const {
        // Reads 64 KiB chunks and tries every delimiter hit in each one, so delimiter bytes that
        // happen to sit inside JPEG data are passed over when no plausible record follows them.
        char buf[64 * 1024];
        int64_t start = from;
        while (start < m_size) {
            const int64_t len = std::min<int64_t>(sizeof buf, m_size - start);
            if (!read(start, buf, len)) return -1;
            for (int64_t hit = findDelimiter(buf, len, 0); hit >= 0; hit = findDelimiter(buf, len, hit + 1)) {
                RecordHeader h;
                if (plausibleRecordAt(start + hit + kDelimiterSize, h)) return start + hit + kDelimiterSize;
            }
            if (start + len >= m_size) break;
            // Consecutive chunks overlap by 20 bytes, one less than a delimiter, so a delimiter
            // cut by a chunk end is found whole in the next chunk. After a chunk at 0, the next
            // starts at 65536 - 21 + 1 = 65516.
            start += len - kDelimiterSize + 1;
        }
        return -1;
    }

  private:
    int m_fd;
    int64_t m_size;
};

QString at(int64_t offset) {
    return QStringLiteral("offset %1: ").arg(offset);
}

}  // namespace

VvdVerifyResult verifyRecording(const QString& path) {
    VvdVerifyResult r;
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.error = QString::fromLocal8Bit(std::strerror(errno));
        return r;
    }
    struct stat st {};
    ::fstat(fd, &st);
    const Reader in(fd, st.st_size);
    auto problem = [&r](int64_t offset, const QString& text) {
        r.problems.append({offset, at(offset) + text});
    };

    char head[kHeaderSize];
    const int64_t got = std::min<int64_t>(kHeaderSize, in.size());
    in.read(0, head, got);
    // A file too short for the magic, or with other magic, is a format error. The version is
    // judged before the header's length, so a 6- to 13-byte file with the wrong version reports
    // the version.
    if (got < kMagicSize || std::memcmp(head, kMagic, kMagicSize) != 0 || got < 6) {
        r.error = QStringLiteral("Wrong FileFormat");
    } else if (uint8_t(head[5]) != kVersion) {
        r.error = QStringLiteral("Wrong File Version");
    } else if (got < kHeaderSize) {
        r.error = QStringLiteral("Wrong FileFormat");
    }
    if (!r.error.isEmpty()) {
        ::close(fd);
        return r;
    }
    r.readable = true;
    r.headerFrames = readI32(head + kFramesOffset);
    r.headerInterval = readI32(head + kIntervalOffset);
    // When both fields are zero, the comparisons with the records at the end are skipped.
    if (r.headerFrames == 0 && r.headerInterval == 0)
        problem(kFramesOffset,
                QStringLiteral("header unfinished (0 frames, interval 0): the recording was not closed"));

    TTimeStamp first, last;
    int64_t pos = kHeaderSize;
    int64_t expect = 0;
    while (pos < in.size()) {
        char rh[kRecordHeaderSize];
        if (!in.read(pos, rh, kRecordHeaderSize)) {
            problem(pos, QStringLiteral("incomplete record: the file ends inside its header"));
            break;
        }
        const RecordHeader h = parseRecordHeader(rh);
        const bool fits = h.size >= 0 && h.size <= in.size() - pos - kRecordOverhead;
        if (!fits || !in.delimiterAt(pos + kRecordHeaderSize + h.size)) {
            // A negative size or data running past the end of the file is reported as a size
            // problem. Data that fits while its delimiter does not, or a missing delimiter where
            // the size says, is reported as a delimiter problem.
            if (!fits && (h.size < 0 || pos + kRecordHeaderSize + h.size > in.size()))
                problem(pos,
                        QStringLiteral("record %1: size %2 does not fit the file").arg(h.number).arg(h.size));
            else
                problem(pos, QStringLiteral("record %1: no delimiter after its %2 bytes of data")
                                 .arg(h.number)
                                 .arg(h.size));
            // `expect` is left unchanged when a record is skipped. So after record 5 is skipped, a
            // following record 6 is reported as number 6, expected 5.
            const int64_t next = in.resync(pos + 1);
            if (next < 0) {
                problem(pos,
                        QStringLiteral("%1 bytes at the end hold no complete record").arg(in.size() - pos));
                break;
            }
            problem(pos, QStringLiteral("skipped %1 bytes up to the next record").arg(next - pos));
            pos = next;
            continue;
        }
        if (h.number != expect)
            problem(pos, QStringLiteral("record number %1, expected %2").arg(h.number).arg(expect));
        if (h.time.Time < 0 || h.time.Time >= 86400000 || h.time.Date <= 0)
            problem(pos, QStringLiteral("record %1: invalid time stamp (%2, %3)")
                             .arg(h.number)
                             .arg(h.time.Time)
                             .arg(h.time.Date));
        const int64_t data = pos + kRecordHeaderSize;
        char soi[2] = {0, 0}, eoi[2] = {0, 0};
        // The marker and picture-size checks only report. A record with bad JPEG data is still
        // counted and stepped over by its size.
        if (h.size < 2 || !in.read(data, soi, 2) || uint8_t(soi[0]) != 0xFF || uint8_t(soi[1]) != 0xD8)
            problem(data,
                    QStringLiteral("record %1: data does not start with a JPEG start marker").arg(h.number));
        if (h.size < 2 || !in.read(data + h.size - 2, eoi, 2) || uint8_t(eoi[0]) != 0xFF ||
            uint8_t(eoi[1]) != 0xD9)
            problem(data,
                    QStringLiteral("record %1: data does not end with a JPEG end marker").arg(h.number));
        if (h.size >= 4) {
            // The frame header sits near the start; a picture claiming more pixels than any camera
            // sends would cost a player the memory it claims.
            QByteArray start(qsizetype(std::min<int64_t>(h.size, kPictureHeaderWindow)), '\0');
            if (in.read(data, start.data(), start.size())) {
                const auto size = jpegPictureSize(start);
                if (size && !pictureSizeAllowed(*size))
                    problem(data, QStringLiteral("record %1: %2, beyond the limit of %3 x %3")
                                      .arg(h.number)
                                      .arg(pictureTooLargeText(*size))
                                      .arg(kMaxPictureSide));
            }
        }
        if (r.records == 0) first = h.time;
        last = h.time;
        ++r.records;
        // The number is widened before adding one, so a record number of INT32_MAX cannot
        // overflow.
        expect = int64_t(h.number) + 1;
        pos += kRecordOverhead + h.size;
    }
    ::close(fd);

    if (r.records == 0) {
        problem(kHeaderSize, QStringLiteral("no complete record"));
    } else if (!(r.headerFrames == 0 && r.headerInterval == 0)) {
        if (r.headerFrames != r.records)
            problem(kFramesOffset, QStringLiteral("header says %1 frames, the file holds %2 records")
                                       .arg(r.headerFrames)
                                       .arg(r.records));
        // The header interval is compared with TMJPEGFile::meanInterval of the first and last time
        // stamps and the record count.
        const int32_t interval = TMJPEGFile::meanInterval(first, last, r.records);
        if (r.headerInterval != interval)
            problem(kIntervalOffset, QStringLiteral("header interval %1 ms, the time stamps give %2 ms")
                                         .arg(r.headerInterval)
                                         .arg(interval));
    }
    return r;
}

}  // namespace portvue
