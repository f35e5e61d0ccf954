/*
 * Refuses anything but regular files and reads them with a hard size limit. openRegularFile checks
 * the type by name, opens non-blocking, checks again on the open descriptor and then clears
 * O_NONBLOCK; readRegularFile builds on it. Failures come out as errno values or the two negative
 * codes, which regularFileErrorText turns into words.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace portvue {

namespace {
// The error out-parameter is optional; a null pointer means the caller does not want the code.
void setError(int* error, int value) {
    if (error) *error = value;
}
}  // namespace

int openRegularFile(const QString& path, int flags, int* error) {
    const QByteArray native = path.toLocal8Bit();
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        setError(error, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, kNotARegularFile);
        return -1;
    }
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno);
        return -1;
    }
    // The name may have been replaced since the stat, so this checks what was actually opened.
    // When fstat itself fails, st still holds the earlier stat's regular type, so fstat's errno is
    // what gets reported.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno;
        ::close(fd);
        setError(error, S_ISREG(st.st_mode) ? e : kNotARegularFile);
        return -1;
    }
    // Non-blocking was only for the open; reads of the regular file behave as usual.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

QString regularFileErrorText(int error) {
    switch (error) {
        case 0:
            return {};
        case kNotARegularFile:
            return QStringLiteral("not a regular file");
        case kFileTooLarge:
            return QStringLiteral("file too large");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool readRegularFile(const QString& path, int64_t maxBytes, QByteArray& out, int* error) {
    out.clear();
    const int fd = openRegularFile(path, O_RDONLY, error);
    if (fd < 0) return false;
    struct stat st {};
    // A file already over the limit at open time is refused before any byte is read.
    if (::fstat(fd, &st) != 0 || st.st_size > maxBytes) {
        const int e = errno;
        ::close(fd);
        setError(error, st.st_size > maxBytes ? kFileTooLarge : e);
        return false;
    }
    // One byte more than allowed tells a file that grew beyond the limit from one that ends there.
    out.resize(qsizetype(st.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        // A full buffer that is still within the limit means the file grew. It doubles plus 4096,
        // capped at maxBytes + 1. Example: size 100, limit 1000 gives a buffer of 101; a growing
        // file fills it, the next size is min(1001, 4298) = 1001, and filling that ends the loop
        // as too large.
        if (done == out.size()) {
            if (done > maxBytes) break;
            out.resize(qsizetype(std::min<int64_t>(maxBytes + 1, int64_t(out.size()) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, out.data() + done, size_t(out.size() - done));
        if (n < 0) {
            // An interrupted read is retried without losing what was already read.
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            out.clear();
            setError(error, e);
            return false;
        }
        if (n == 0) break;
        done += n;
    }
    ::close(fd);
    if (done > maxBytes) {
        out.clear();
        setError(error, kFileTooLarge);
        return false;
    }
    out.resize(done);
    setError(error, 0);
    return true;
}

bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.toLocal8Bit().constData(), &sa) != 0 || ::stat(b.toLocal8Bit().constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace portvue
