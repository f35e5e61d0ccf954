// Opens arbitrary bytes as a recording the way the player and the command-line tool do: read-only
// inspection, verification, and opening with repair; then reads, seeks and takes the preview.
// Any outcome but a crash, a hang or a runaway allocation is fine.

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdint>
#include <exception>

#include "recording/MJPEGFile.h"
#include "recording/VvdVerify.h"

using namespace portvue;

namespace {

bool writeInput(const QString& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return done == size;
}

void exercise(const QString& path, bool neverModify, const uint8_t* data, size_t size) {
    try {
        TMJPEGFile::Options o;
        o.neverModify = neverModify;
        TMJPEGFile f(path, TMJPEGFile::ReadAccess, o);
        QByteArray b;
        const int frames = f.VideoFrames();
        for (int i = 0; i < frames && i < 64; ++i) {
            try {
                f.readFrame(b);
            } catch (const EFileFormatException&) {
                break;
            }
        }
        // Seek to frames chosen by the input itself, then to the ends.
        for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
            const uint32_t v = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                               uint32_t(data[i + 3]) << 24;
            try {
                f.SetFrameNo(frames > 0 ? int(v % uint32_t(frames)) : 0);
                f.readFrame(b);
            } catch (const EFileFormatException&) {
            }
        }
        try {
            f.SetFrameNo(frames - 1);
            f.readFrame(b);
        } catch (const EFileFormatException&) {
        }
        f.getPreview(b);
    } catch (const std::exception&) {
        // Format, version, emptiness and file errors are the expected answers to bad input.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One scratch file per fuzzing process, removed when the process ends.
    static const struct Scratch {
        QString path = QDir::tempPath() + QStringLiteral("/fuzz_vvd_%1.vvd").arg(qint64(::getpid()));
        ~Scratch() { ::unlink(path.toLocal8Bit().constData()); }
    } scratch;
    const QString& path = scratch.path;
    if (!writeInput(path, data, size)) return 0;
    (void)verifyRecording(path);
    exercise(path, true, data, size);
    exercise(path, false, data, size);  // may repair the file in place
    return 0;
}
