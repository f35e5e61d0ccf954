#include "recording/MJPEGFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <QLoggingCategory>

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "recording/PictureLimits.h"

namespace portvue {

using namespace vvd;

namespace {

// Windows a single repair or integrity check may read by delimiter search before it gives up on the
// shortcut and walks the records from the start instead (about 16 MB of searching).
constexpr int64_t kSearchBudget = 1 << 16;
// A target this close after a known record is reached by walking record headers, without a search.
constexpr int32_t kWalkLimit = 16;
// Rounds of estimating and searching before the rest is walked whatever the distance.
constexpr int kMaxRefinements = 8;
constexpr size_t kMaxIndexEntries = size_t(1) << 20;

QByteArray nativePath(const QString& path) {
    return path.toLocal8Bit();
}

}  // namespace

TMJPEGFile::TMJPEGFile(const QString& fileName, int32_t access) : TMJPEGFile(fileName, access, Options{}) {}

TMJPEGFile::TMJPEGFile(const QString& fileName, int32_t access, Options options)
    : myAccess(access), myFileName(fileName), FOptions(options) {
    try {
        if (access == WriteAccess)
            openForWrite();
        else
            openForRead();
    } catch (...) {
        if (VideoFile >= 0) ::close(VideoFile);
        VideoFile = -1;
        throw;
    }
}

TMJPEGFile::~TMJPEGFile() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; a header that could not be finished is repaired on next open.
    }
    if (VideoFile >= 0) ::close(VideoFile);
}

[[noreturn]] void TMJPEGFile::throwSystem(const char* what) const {
    const int err = errno;
    throw std::system_error(err, std::generic_category(), std::string(what) + " " + myFileName.toStdString());
}

int64_t TMJPEGFile::readAt(int64_t pos, char* out, int64_t len) const {
    int64_t done = 0;
    while (done < len) {
        const ssize_t n = ::pread(VideoFile, out + done, size_t(len - done), off_t(pos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwSystem("cannot read");
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

void TMJPEGFile::writeAt(int64_t pos, const char* data, int64_t len) {
    int64_t done = 0;
    while (done < len) {
        const ssize_t n = ::pwrite(VideoFile, data + done, size_t(len - done), off_t(pos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwSystem("cannot write");
        }
        done += n;
    }
}

int64_t TMJPEGFile::physicalSize() const {
    struct stat st {};
    if (::fstat(VideoFile, &st) != 0) throwSystem("cannot stat");
    return st.st_size;
}

int32_t TMJPEGFile::meanInterval(TTimeStamp first, TTimeStamp last, int64_t count) {
    if (count < 2) return 1;
    const int64_t v = (toMs(last) - toMs(first)) / (count - 1);  // truncates toward zero
    // 0 is how an unfinished file marks itself; a recording whose frames all carry the same
    // millisecond (or whose clock went back) must not look unfinished forever.
    return static_cast<int32_t>(std::clamp<int64_t>(v, 1, INT32_MAX));
}

// ---------------------------------------------------------------------------------------------------
// Writing

void TMJPEGFile::openForWrite() {
    const QByteArray path = nativePath(myFileName);
    const mode_t mode = mode_t(FOptions.createMode & 07777);
    const int how = FOptions.exclusive ? O_EXCL : O_TRUNC;
    VideoFile = ::open(path.constData(), O_RDWR | O_CREAT | how | O_CLOEXEC, mode);
    if (VideoFile < 0) throwSystem("cannot create");
    try {
        // Exactly the mode asked for: the umask must not take away rights of a shared folder.
        if (::fchmod(VideoFile, mode) != 0) throwSystem("cannot set the permissions of");
        // A shared lock tells readers that the file is being recorded, so that their repair only looks
        // and never cuts away the record this writer is appending. Readers are not kept out.
        while (::flock(VideoFile, LOCK_SH) != 0 && errno == EINTR) {
        }
        if (::ftruncate(VideoFile, 0) != 0) throwSystem("cannot truncate");
        writeHeader();
    } catch (...) {
        // A recording that never got its header (a full disk) is not left behind as an empty file.
        ::close(VideoFile);
        VideoFile = -1;
        ::unlink(path.constData());
        throw;
    }
    FPos = kHeaderSize;
}

void TMJPEGFile::writeHeader() {
    const QByteArray h = buildFileHeader({kVersion, 0, 0});
    writeAt(0, h.constData(), h.size());
}

void TMJPEGFile::writeFrame(const QByteArray& buffer) {
    if (myAccess != WriteAccess) throw EFileAccessException("File opened for read.");
    CurrentTime = timeStampFromDateTime(Clock::now());
    if (StartTime.isZero()) StartTime = CurrentTime;

    char head[kRecordHeaderSize];
    writeRecordHeader({CurrentTime, buffer.size(), FrameNo}, head);
    iovec parts[3] = {{head, sizeof head},
                      {const_cast<char*>(buffer.constData()), size_t(buffer.size())},
                      {const_cast<char*>(kDelimiter), size_t(kDelimiterSize)}};
    const int64_t total = kRecordOverhead + int64_t(buffer.size());
    // One system call per record, so that a crash leaves at most one incomplete record at the end.
    int64_t done = 0;
    int idx = 0;
    while (done < total) {
        const ssize_t n = ::pwritev(VideoFile, parts + idx, 3 - idx, off_t(FPos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            // Take the partial record back out: later records written behind a torn one could not
            // be found again. The file stays a valid recording of the frames before.
            if (::ftruncate(VideoFile, off_t(FPos)) != 0) {
            }
            errno = err;
            throwSystem("cannot write");
        }
        done += n;
        size_t left = size_t(n);
        while (idx < 3 && left >= parts[idx].iov_len) {
            left -= parts[idx].iov_len;
            ++idx;
        }
        if (idx < 3) {
            parts[idx].iov_base = static_cast<char*>(parts[idx].iov_base) + left;
            parts[idx].iov_len -= left;
        }
    }
    FPos += total;
    ++FrameNo;
}

void TMJPEGFile::close() {
    if (FClosed) return;
    FClosed = true;
    if (VideoFile < 0) return;
    if (myAccess == WriteAccess) {
        if (FrameNo >= 1) {
            Frames = FrameNo;
            FramesPerSecond = meanInterval(StartTime, CurrentTime, FrameNo);
            char fields[8];
            putI32(fields, Frames);
            putI32(fields + 4, FramesPerSecond);
            const int fd = VideoFile;
            VideoFile = -1;
            int64_t done = 0;
            int err = 0;
            while (done < 8) {
                const ssize_t n = ::pwrite(fd, fields + done, size_t(8 - done), off_t(kFramesOffset + done));
                if (n < 0) {
                    if (errno == EINTR) continue;
                    err = errno;
                    break;
                }
                done += n;
            }
            ::close(fd);
            if (err != 0) {
                errno = err;
                throwSystem("cannot finish header of");
            }
        } else {
            ::close(VideoFile);
            VideoFile = -1;
            // Empty recordings are never left on disk.
            ::unlink(nativePath(myFileName).constData());
        }
        return;
    }
    ::close(VideoFile);
    VideoFile = -1;
}

// ---------------------------------------------------------------------------------------------------
// Opening for reading

void TMJPEGFile::openForRead() {
    // Only regular files are opened: a FIFO or a device named like a recording (or a link to one)
    // would block the open or the reads, or never end.
    int error = 0;
    if (!FOptions.neverModify) {
        VideoFile = openRegularFile(myFileName, O_RDWR, &error);
        if (VideoFile < 0 && (error == EACCES || error == EROFS || error == EPERM)) {
            // Recordings on read-only media or without write permission can still be played;
            // a repair is then only done in memory.
            FReadOnly = true;
        } else if (VideoFile < 0) {
            throwOpenError(error);
        }
    } else {
        FReadOnly = true;
    }
    if (VideoFile < 0) {
        VideoFile = openRegularFile(myFileName, O_RDONLY, &error);
        if (VideoFile < 0) throwOpenError(error);
    }
    readHeader();
}

[[noreturn]] void TMJPEGFile::throwOpenError(int error) const {
    if (error == kNotARegularFile)
        throw EFileAccessException("not a regular file: " + myFileName.toStdString());
    errno = error;
    throwSystem("cannot open");
}

void TMJPEGFile::readHeader() {
    char head[kHeaderSize];
    const int64_t got = readAt(0, head, kHeaderSize);
    if (got < kMagicSize || std::memcmp(head, kMagic, kMagicSize) != 0)
        throw EFileFormatException("Wrong FileFormat");
    if (got < 6) throw EFileFormatException("Wrong FileFormat");
    if (uint8_t(head[5]) != kVersion) throw EFileVersionException("Wrong File Version");
    if (got < kHeaderSize) throw EFileFormatException("Wrong FileFormat");
    Frames = readI32(head + kFramesOffset);
    FramesPerSecond = readI32(head + kIntervalOffset);
    FEnd = physicalSize();

    checkIntegrity();
    if (mustRepair) {
        FRepaired = true;
        repairFile();
        checkIntegrity();
        // A repair always leaves a consistent view; anything else means the file changed under us
        // in a way we cannot follow, and looping would never end.
        if (mustRepair) throw EFileFormatException("Wrong FileFormat");
    }

    char stamp[8];
    if (readAt(kHeaderSize, stamp, 8) == 8) {
        StartTime = {readI32(stamp), readI32(stamp + 4)};
    }
    CurrentTime = StartTime;
    if (Frames == 1) LastTime = StartTime;
    FPos = kHeaderSize;
    FrameNo = 0;
}

void TMJPEGFile::checkIntegrity() {
    // Unfinished (0), or a header no writer produces (negative count).
    mustRepair = Frames <= 0 || FramesPerSecond == 0;
    if (mustRepair) return;
    if (FEnd < kHeaderSize + kRecordOverhead || !delimiterAt(FEnd - kDelimiterSize)) {
        mustRepair = true;
        return;
    }
    Located last;
    if (!findLastRecord(FEnd, last) || last.offset + kRecordOverhead + last.header.size != FEnd) {
        mustRepair = true;
        return;
    }
    LastTime = last.header.time;
    // Even a one-frame header is checked: a file that kept growing after a reader wrote its header
    // would otherwise hide every later frame.
    mustRepair = int64_t(Frames) != int64_t(last.header.number) + 1;
    if (!mustRepair) {
        remember(last);
        remember({kHeaderSize, {}});
    }
}

void TMJPEGFile::repairFile() {
    // Another process holding the file (the recorder) keeps appending behind its own position: cutting
    // the file now would punch a hole into its next record. Then the repair stays in memory. Where the
    // file system has no locks at all, the repair is written as usual.
    bool mayWrite = !FReadOnly && !FOptions.neverModify;
    bool locked = false;
    if (mayWrite) {
        locked = ::flock(VideoFile, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno == EWOULDBLOCK) mayWrite = false;
    }
    struct Unlock {
        int fd;
        bool on;
        ~Unlock() {
            if (on) ::flock(fd, LOCK_UN);
        }
    } unlock{VideoFile, locked};
    const int64_t size = physicalSize();
    const int32_t oldFrames = Frames;

    Located last;
    if (!findLastRecord(size, last)) throw EFileEmptyException("File is empty");
    const int64_t end = last.offset + kRecordOverhead + last.header.size;

    char stamp[8];
    TTimeStamp start;
    if (readAt(kHeaderSize, stamp, 8) == 8) start = {readI32(stamp), readI32(stamp + 4)};
    CurrentTime = last.header.time;
    const int64_t count = int64_t(last.header.number) + 1;
    Frames = static_cast<int32_t>(count);
    FramesPerSecond = meanInterval(start, last.header.time, count);
    FEnd = end;

    qCInfo(lcRecording) << "repairing" << myFileName << ": header" << oldFrames << "frames, file holds"
                        << Frames << "complete records," << (size - end) << "torn bytes at the end"
                        << (mayWrite ? "" : "(kept in memory only)");
    if (mayWrite) {
        if (end < physicalSize() && ::ftruncate(VideoFile, off_t(end)) != 0) throwSystem("cannot truncate");
        char fields[8];
        putI32(fields, Frames);
        putI32(fields + 4, FramesPerSecond);
        writeAt(kFramesOffset, fields, 8);
    } else {
        FRepairedInMemory = true;
    }
}

// ---------------------------------------------------------------------------------------------------
// Searching

int TMJPEGFile::fillBuffer(int64_t pos) {
    if (pos < 0) pos = 0;
    const int64_t want = std::min<int64_t>(kWindowSize, FEnd - pos);
    if (want <= 0) return 0;
    --FSearchBudget;
    return int(readAt(pos, FWindow, want));
}

int64_t TMJPEGFile::searchForward(int64_t from) {
    if (from < 0) from = 0;
    int64_t start = from;
    for (;;) {
        const int64_t s = std::max<int64_t>(0, std::min(start, FEnd - kWindowSize));
        const int n = fillBuffer(s);
        const int64_t hit = findDelimiter(FWindow, n, std::max<int64_t>(0, from - s));
        if (hit >= 0) return s + hit;
        if (s + n >= FEnd || n < kWindowSize) return -1;
        start = s + kWindowStep;
    }
}

int64_t TMJPEGFile::searchBackward(int64_t before) {
    if (before > FEnd) before = FEnd;
    int64_t start = before - kWindowSize;
    for (;;) {
        const int64_t s = std::max<int64_t>(0, start);
        const int64_t len = before - s;  // the window never reaches past `before`
        if (len < kDelimiterSize) return -1;
        const int n = fillBuffer(s);
        const int64_t usable = std::min<int64_t>(n, len);
        // The nearest delimiter before `before` is the rightmost one in the window.
        int64_t best = -1;
        for (int64_t hit = findDelimiter(FWindow, usable, 0); hit >= 0;
             hit = findDelimiter(FWindow, usable, hit + 1))
            best = hit;
        if (best >= 0) return s + best;
        if (s == 0) return -1;
        start = s - kWindowStep;
        before = start + kWindowSize;
    }
}

bool TMJPEGFile::readRecordHeader(int64_t offset, RecordHeader& out) {
    char head[kRecordHeaderSize];
    if (offset < kHeaderSize || offset + kRecordHeaderSize > FEnd) return false;
    if (readAt(offset, head, kRecordHeaderSize) != kRecordHeaderSize) return false;
    out = parseRecordHeader(head);
    return out.size >= 0 && out.size <= FEnd - offset - kRecordOverhead && out.number >= 0 &&
           out.number < INT32_MAX;
}

bool TMJPEGFile::delimiterAt(int64_t pos) {
    char d[kDelimiterSize];
    if (pos < 0 || pos + kDelimiterSize > FEnd) return false;
    return readAt(pos, d, kDelimiterSize) == kDelimiterSize && isDelimiter(d);
}

bool TMJPEGFile::recordStartsAt(int64_t offset, int64_t end, int32_t expect, int chainDepth, Located& out) {
    RecordHeader h;
    if (!readRecordHeader(offset, h)) return false;
    if (offset + kRecordOverhead + h.size != end) return false;
    if (expect >= 0 && h.number != expect) return false;
    if (offset == kHeaderSize) {
        if (h.number != 0) return false;
    } else {
        if (h.number == 0) return false;
        Located prev;
        if (chainDepth > 0 && !recordEndingAt(offset, h.number - 1, chainDepth - 1, prev)) return false;
    }
    out = {offset, h};
    return true;
}

bool TMJPEGFile::recordEndingAt(int64_t end, int32_t expect, int chainDepth, Located& out) {
    // The delimiter before the record ends where its 20-byte header begins, so at most end - 41.
    int64_t before = end - kRecordOverhead;
    while (before >= kHeaderSize + kRecordHeaderSize + kDelimiterSize && FSearchBudget > 0) {
        const int64_t d = searchBackward(before);
        if (d < kHeaderSize + kRecordHeaderSize) break;
        if (recordStartsAt(d + kDelimiterSize, end, expect, chainDepth, out)) return true;
        before = d + kDelimiterSize - 1;  // look for delimiters further back
    }
    return recordStartsAt(kHeaderSize, end, expect, chainDepth, out);
}

bool TMJPEGFile::consistentRecordAt(int64_t offset, Located& out) {
    RecordHeader h;
    if (!readRecordHeader(offset, h)) return false;
    if (h.number >= Frames) return false;
    const int64_t end = offset + kRecordOverhead + h.size;
    if (!delimiterAt(end - kDelimiterSize)) return false;
    if (end == FEnd) {
        if (h.number != Frames - 1) return false;
    } else {
        RecordHeader next;
        if (!readRecordHeader(end, next) || next.number != h.number + 1) return false;
    }
    out = {offset, h};
    return true;
}

bool TMJPEGFile::walkChainToEnd(int64_t size, Located& out) {
    // Record sizes chain the records from the first one; a damaged delimiter in the middle does not
    // break that chain, so no complete record is given up for it. A record counts only when its own
    // delimiter is there (otherwise it is the torn end of a crash). Where a damaged record header
    // breaks the chain, the walk picks up again at the next delimiter that starts a complete record
    // numbered later, so one bad record never costs the recording behind it.
    const int64_t savedEnd = FEnd;
    FEnd = size;
    bool found = false;
    int64_t pos = kHeaderSize;
    int32_t expect = 0;
    RecordHeader h;
    for (;;) {
        if (readRecordHeader(pos, h) && h.number == expect) {
            if (delimiterAt(pos + kRecordHeaderSize + h.size)) {
                out = {pos, h};
                found = true;
            }
            pos += kRecordOverhead + h.size;
            expect = h.number + 1;
            continue;
        }
        int64_t next = -1;
        for (int64_t from = pos + 1; next < 0;) {
            const int64_t d = searchForward(from);
            if (d < 0) break;
            const int64_t r = d + kDelimiterSize;
            if (readRecordHeader(r, h) && h.number >= expect && delimiterAt(r + kRecordHeaderSize + h.size)) {
                // Picked up only when the sequence confirms it: the next record header (even a torn
                // one) carries the following number, or exactly one record was lost before a last
                // record that ends the file. A record-like block inside a picture rarely does either.
                const int64_t e = r + kRecordOverhead + h.size;
                char raw[kRecordHeaderSize];
                bool confirmed = e == size && h.number == expect + 1;
                if (!confirmed && e + kRecordHeaderSize <= size &&
                    readAt(e, raw, kRecordHeaderSize) == kRecordHeaderSize) {
                    const RecordHeader nh = parseRecordHeader(raw);
                    confirmed = nh.size >= 0 && nh.number == h.number + 1;
                }
                if (confirmed) next = r;
            }
            from = d + 1;
        }
        if (next < 0) break;
        pos = next;
        expect = h.number;
    }
    FEnd = savedEnd;
    return found;
}

bool TMJPEGFile::findLastRecord(int64_t size, Located& out) {
    const int64_t savedEnd = FEnd;
    FEnd = size;
    FSearchBudget = kSearchBudget;
    // The nearest delimiter before the end closes the last complete record, unless it belongs to a
    // picture's data: it counts only when a consistent record, whose predecessor fits too, ends there.
    bool found = false;
    const int64_t d = searchBackward(size);
    if (d >= kHeaderSize + kRecordHeaderSize) found = recordEndingAt(d + kDelimiterSize, -1, 1, out);
    FEnd = savedEnd;
    if (found) return true;
    // Otherwise (a delimiter inside a torn picture, a damaged record, a file crowded with delimiters)
    // walking the records from the start is slower but cannot be fooled.
    return walkChainToEnd(size, out);
}

// ---------------------------------------------------------------------------------------------------
// Reading and seeking

void TMJPEGFile::remember(const Located& rec) {
    const int32_t n = rec.header.number;
    if (rec.offset < kHeaderSize || n < 0 || n >= Frames) return;
    // Bounded so that hours of tiny frames cannot grow the index without limit; seeking still works
    // without the entries left out, only a little slower there.
    if (FIndex.size() >= kMaxIndexEntries && !FIndex.contains(n)) return;
    FIndex.insert_or_assign(n, rec.offset);
}

void TMJPEGFile::readFrame(QByteArray& buffer) {
    if (myAccess != ReadAccess) throw EFileAccessException("File opened for write.");
    char head[kRecordHeaderSize];
    if (readAt(FPos, head, kRecordHeaderSize) != kRecordHeaderSize)
        throw EFileFormatException("WrongFileFormat");
    const RecordHeader h = parseRecordHeader(head);
    CurrentTime = h.time;
    FrameNo = h.number;
    // The size comes from the file: never believe it beyond what the file holds.
    int64_t avail = std::max(FEnd, int64_t(0)) - FPos - kRecordOverhead;
    if (h.size > avail) avail = physicalSize() - FPos - kRecordOverhead;  // still being recorded
    if (h.size < 0 || h.size > avail) throw EFileFormatException("WrongFileFormat");
    buffer.resize(qsizetype(h.size + kDelimiterSize));
    const int64_t got = readAt(FPos + kRecordHeaderSize, buffer.data(), h.size + kDelimiterSize);
    if (got != h.size + kDelimiterSize || !isDelimiter(buffer.constData() + h.size)) {
        buffer.resize(qsizetype(std::min<int64_t>(got, h.size)));
        throw EFileFormatException("WrongFileFormat");
    }
    buffer.resize(qsizetype(h.size));
    remember({FPos, h});
    FPos += kRecordOverhead + h.size;
}

bool TMJPEGFile::walkForward(Located& cur, int32_t target) {
    while (cur.header.number < target) {
        const int64_t next = cur.offset + kRecordOverhead + cur.header.size;
        Located rec;
        // Sizes and numbers chain the records; a damaged delimiter is reported by readFrame when that
        // very record is read, and does not hide the records behind it.
        if (!readRecordHeader(next, rec.header) || rec.header.number != cur.header.number + 1) return false;
        rec.offset = next;
        remember(rec);
        cur = rec;
    }
    return true;
}

bool TMJPEGFile::walkBackward(Located& cur, int32_t target) {
    while (cur.header.number > target) {
        const int32_t want = cur.header.number - 1;
        Located prev;
        auto known = FIndex.find(want);
        if (known != FIndex.end() && readRecordHeader(known->second, prev.header) &&
            prev.header.number == want) {
            prev.offset = known->second;
        } else {
            FSearchBudget = kSearchBudget;
            if (!recordEndingAt(cur.offset, want, 0, prev)) return false;
        }
        remember(prev);
        cur = prev;
    }
    return true;
}

void TMJPEGFile::SetFrameNo(int32_t n) {
    if (n < 0) throw EInvalidArgumentException("Frame must not be negative");
    if (n > Frames - 1) throw EInvalidArgumentException("Frame Number too large");
    if (myAccess != ReadAccess) {
        // Seeking only means something for reading; a recorder always appends.
        throw EFileAccessException("File opened for write.");
    }
    if (n == 0) {
        FPos = kHeaderSize;
        FrameNo = 0;
        CurrentTime = StartTime;
        return;
    }

    Located cur;
    auto hit = FIndex.find(n);
    if (hit != FIndex.end() && readRecordHeader(hit->second, cur.header) && cur.header.number == n) {
        cur.offset = hit->second;
    } else {
        int32_t loNum = 0;
        int64_t loOff = kHeaderSize;
        bool ok = false;
        bool shortWalkFailed = false;
        for (int round = 0;; ++round) {
            // Known records around the target; the virtual record `Frames` sits at the end of the data.
            loNum = 0;
            loOff = kHeaderSize;
            int32_t hiNum = Frames;
            int64_t hiOff = FEnd;
            auto above = FIndex.upper_bound(n);
            if (above != FIndex.end()) {
                hiNum = above->first;
                hiOff = above->second;
            }
            if (above != FIndex.begin()) {
                auto below = std::prev(above);
                loNum = below->first;
                loOff = below->second;
            }
            if ((n - loNum <= kWalkLimit && !shortWalkFailed) || round >= kMaxRefinements) {
                if (readRecordHeader(loOff, cur.header) && cur.header.number == loNum) {
                    cur.offset = loOff;
                    ok = walkForward(cur, n);
                }
                // A damaged record on the way: searching may still get past it.
                if (ok || round >= kMaxRefinements) break;
                shortWalkFailed = true;
            }

            // Estimate the position from the mean record length between the known neighbours and
            // start half a record early, so the delimiter found is most likely the one closing n - 1.
            const double recLen = double(hiOff - loOff) / double(hiNum - loNum);
            int64_t p = loOff + int64_t(recLen * double(n - loNum) - recLen / 2);
            p = std::min(p, FEnd - kWindowSize);
            p = std::max(p, loOff);
            FSearchBudget = INT64_MAX;
            for (int64_t from = p;;) {
                const int64_t d = searchForward(from);
                if (d < 0 || d + kDelimiterSize >= FEnd) {
                    // Only the closing delimiter of the last record is left: walk back from the end.
                    cur.offset = FEnd;
                    cur.header = {};
                    cur.header.number = Frames;
                    break;
                }
                if (consistentRecordAt(d + kDelimiterSize, cur)) break;
                from = d + 1;
            }
            const int32_t got = cur.header.number;
            if (got == n) {
                ok = true;
                break;
            }
            remember(cur);
            // Near enough, or nothing new learnt: walk the rest. Otherwise the record found narrows
            // the bounds and the estimate is made again, so long files with uneven frame sizes never
            // need long walks.
            const bool narrowed = got > loNum && got < hiNum;
            if (!narrowed || std::abs(int64_t(got) - n) <= kWalkLimit) {
                ok = got > n ? walkBackward(cur, n) : walkForward(cur, n);
                break;
            }
        }
        if (!ok) {
            // A damaged stretch between the estimate and the target: walk record headers from the
            // nearest known record before it (at worst the first), which needs no delimiter search.
            cur.offset = kHeaderSize;
            ok = readRecordHeader(loOff, cur.header) && cur.header.number == loNum;
            if (ok) {
                cur.offset = loOff;
                ok = walkForward(cur, n);
            }
            if (!ok) {
                cur.offset = kHeaderSize;
                if (!readRecordHeader(kHeaderSize, cur.header) || cur.header.number != 0 ||
                    !walkForward(cur, n))
                    throw EFileFormatException("WrongFileFormat");
            }
        }
    }
    FPos = cur.offset;
    FrameNo = n;
    CurrentTime = cur.header.time;
}

void TMJPEGFile::getPreview(QByteArray& buffer) {
    SetFrameNo(0);
    readFrame(buffer);
    SetFrameNo(0);
}

QImage TMJPEGFile::previewImage() {
    QByteArray jpeg;
    getPreview(jpeg);
    // The size is checked from the header before anything is decoded: a damaged or hostile frame that
    // claims a huge picture must not cost the memory it claims.
    const auto size = jpegPictureSize(jpeg);
    if (!size || !pictureSizeAllowed(*size)) return QImage();
    return QImage::fromData(jpeg, "JPG");
}

}  // namespace portvue
