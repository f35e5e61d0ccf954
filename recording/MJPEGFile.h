#pragma once
// TMJPEGFile reads and writes ".vvd" recordings: a 14-byte header followed by one record per JPEG
// frame (time stamp, size, number, data, delimiter). There is no index table in the file; random
// access estimates a position and searches for delimiters, and a small in-memory index of record
// offsets, filled as records are read or sought, makes repeated seeks cheap.
//
// The recorder leaves the header unfinished (0 frames, interval 0) until it closes the file, so a file
// left behind by a crash, or one that is still being recorded, is repaired when it is opened for
// reading: cut back to its last complete record and given the right frame count and interval.
//
// A delimiter is 21 plain bytes that a JPEG (or a hostile camera, through a comment segment) may
// contain. A delimiter found by a search therefore only counts when the record around it is
// consistent: its size fits the file, its own closing delimiter sits exactly where the size says, and
// its number fits the sequence of its neighbours.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "recording/VvdFormat.h"

namespace portvue {

// Errors of the recording format. Every one carries a fixed message (see the class that raises it).
class EFileFormatException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EFileVersionException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EFileAccessException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EFileEmptyException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EInvalidArgumentException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// File system failures (open, read, write, truncate) raise std::system_error with the path and the
// operating system's reason. A name that is no regular file (a FIFO, a device, a folder) is refused
// for reading with EFileAccessException("not a regular file: <path>").

class TMJPEGFile {
  public:
    enum Access : int32_t { ReadAccess = 0, WriteAccess = 1 };

    struct Options {
        // Read mode only: never write to the file, not even to repair it. A file that needs repair is
        // then repaired in memory only (the view is the same as after a real repair). Used by tools
        // that inspect recordings.
        bool neverModify = false;
        // Write mode: fail (std::system_error with EEXIST) instead of replacing a file of that name.
        // The recorder never truncates an earlier recording.
        bool exclusive = false;
        // Write mode: the new file's permissions (exactly these, whatever the umask). Recordings are
        // personal data: for the user only unless the caller knows better.
        uint32_t createMode = 0600;
    };

    // access 0 opens an existing recording for reading (repairing it when needed); access 1 creates a
    // new recording, replacing a file of the same name (unless Options::exclusive). A recording whose
    // header cannot be written (a full disk) is removed again before the error is raised. Both modes open the
    // file for reading and writing without locking anybody out, so a player can open a file that is still
    // being recorded.
    TMJPEGFile(const QString& fileName, int32_t access);
    TMJPEGFile(const QString& fileName, int32_t access, Options options);
    // Closes the file (see close()); errors while finishing the header are swallowed here.
    ~TMJPEGFile();
    TMJPEGFile(const TMJPEGFile&) = delete;
    TMJPEGFile& operator=(const TMJPEGFile&) = delete;

    // Finishes the header of a recording (frame count and mean interval) and closes it. A recording
    // without any frame is deleted instead. Idempotent; the destructor calls it.
    void close();

    // Write mode: appends the whole buffer as one record, time-stamped with the local clock.
    void writeFrame(const QByteArray& buffer);
    // Read mode: reads the record at the current position; the buffer holds exactly its JPEG data.
    void readFrame(QByteArray& buffer);
    // Positions the file at the start of record n (0 <= n < VideoFrames()).
    void SetFrameNo(int32_t n);
    // Reads frame 0 into the buffer and leaves the position at frame 0.
    void getPreview(QByteArray& buffer);
    // Frame 0 decoded (null image when it is not a readable picture or larger than any picture is
    // allowed to be); position left at frame 0.
    QImage previewImage();

    int32_t VideoFrames() const { return Frames; }
    int32_t FrameNumber() const { return FrameNo; }
    void setFrameNumber(int32_t n) { SetFrameNo(n); }
    int32_t VideoFPS() const { return FramesPerSecond; }  // mean interval in milliseconds
    TTimeStamp BeginTime() const { return StartTime; }
    TTimeStamp ActTime() const { return CurrentTime; }
    TTimeStamp EndTime() const { return LastTime; }

    const QString& fileName() const { return myFileName; }
    int32_t access() const { return myAccess; }
    // Read mode: opening found the file unfinished or damaged and repaired it (on disk, or only in
    // memory when the file may not be changed or is still being recorded).
    bool wasRepaired() const { return FRepaired; }
    // Read mode: the repair was kept in memory because the file may not be changed or is being written.
    bool repairedInMemoryOnly() const { return FRepairedInMemory; }
    // Read mode: end of the last complete record taken into account (the file size after a repair).
    int64_t dataEnd() const { return FEnd; }

    // Mean interval in milliseconds of `count` frames from `first` to `last`, as written into the
    // header. Never below 1: an interval of 0 marks an unfinished file.
    static int32_t meanInterval(TTimeStamp first, TTimeStamp last, int64_t count);

  private:
    struct Located {
        int64_t offset = -1;
        vvd::RecordHeader header;
    };

    void openForWrite();
    void openForRead();
    void writeHeader();
    void readHeader();
    void checkIntegrity();
    void repairFile();
    int fillBuffer(int64_t pos);

    // Raw access.
    int64_t readAt(int64_t pos, char* out, int64_t len) const;  // short only at end of file
    void writeAt(int64_t pos, const char* data, int64_t len);
    int64_t physicalSize() const;
    [[noreturn]] void throwSystem(const char* what) const;
    [[noreturn]] void throwOpenError(int error) const;

    // Searches in 256-byte windows up to FEnd. Forward: the first delimiter starting at or after
    // `from`. Backward: the last delimiter ending at or before `before`. -1 when there is none.
    int64_t searchForward(int64_t from);
    int64_t searchBackward(int64_t before);

    bool readRecordHeader(int64_t offset, vvd::RecordHeader& out);
    bool delimiterAt(int64_t pos);
    // A record that starts at `offset` and ends exactly at `end`, with number `expect` (any when
    // negative); when `chainDepth` > 0 its predecessor must also be found ending at `offset`.
    bool recordEndingAt(int64_t end, int32_t expect, int chainDepth, Located& out);
    bool recordStartsAt(int64_t offset, int64_t end, int32_t expect, int chainDepth, Located& out);
    // The consistent record right after a delimiter found by a forward search.
    bool consistentRecordAt(int64_t offset, Located& out);
    // The last complete record before `size`, by delimiter search with a walk from the first record as
    // the safe fallback.
    bool findLastRecord(int64_t size, Located& out);
    bool walkChainToEnd(int64_t size, Located& out);
    bool walkForward(Located& cur, int32_t target);
    bool walkBackward(Located& cur, int32_t target);
    void remember(const Located& rec);

    int VideoFile = -1;  // the open file (descriptor)
    TTimeStamp StartTime;
    TTimeStamp CurrentTime;
    TTimeStamp LastTime;
    int32_t Frames = 0;
    int32_t FramesPerSecond = 0;  // despite its name: mean interval in milliseconds
    int32_t FrameNo = 0;
    bool mustRepair = false;
    int32_t myAccess = ReadAccess;
    QString myFileName;

    Options FOptions;
    bool FReadOnly = false;  // opened without write permission
    bool FRepaired = false;
    bool FRepairedInMemory = false;
    bool FClosed = false;
    int64_t FPos = 0;           // current position
    int64_t FEnd = 0;           // read mode: logical end of the records
    int64_t FSearchBudget = 0;  // windows a delimiter search may still read before falling back
    char FWindow[vvd::kWindowSize];
    std::map<int32_t, int64_t> FIndex;  // record number -> offset, learnt while reading and seeking
};

}  // namespace portvue
