#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

namespace portvue {

namespace {

QByteArray native(const QString& path) {
    return path.toLocal8Bit();
}

// The group bits a folder passes on, or 0 when it is not shared with a group.
mode_t sharedGroupBits(const QString& folder) {
    struct stat st {};
    const QByteArray path = native(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    const bool shared = (st.st_mode & S_ISGID) != 0 || (st.st_mode & S_IWGRP) != 0;
    return shared ? (st.st_mode & S_IRWXG) : 0;
}

QString parentOf(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

int writeAll(int fd, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// Gives the temporary file the name `target` unless that name exists; EEXIST then. The temporary
// file keeps its own name too (the caller removes it) unless the fallback renamed it.
int takeNameWithoutReplacing(const QByteArray& temp, const QByteArray& target) {
    if (::link(temp.constData(), target.constData()) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // File systems without hard links (shared network folders, FAT): an atomic rename that refuses
    // to replace, where the kernel and the file system offer it, else a check right before renaming.
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::access(target.constData(), F_OK) == 0) return EEXIST;
    return ::rename(temp.constData(), target.constData()) == 0 ? 0 : errno;
}

}  // namespace

mode_t privateFolderMode(const QString& parentFolder) {
    return S_IRWXU | sharedGroupBits(parentFolder);
}

mode_t privateFileMode(const QString& folder) {
    return S_IRUSR | S_IWUSR | (sharedGroupBits(folder) & (S_IRGRP | S_IWGRP));
}

bool makePrivatePath(const QString& path) {
    if (path.isEmpty()) return true;
    const qsizetype lastSep = path.lastIndexOf(QLatin1Char('/'));
    if (lastSep < 0) return true;  // only a file name: nothing to create
    const QString dir = path.left(lastSep);
    if (dir.isEmpty()) return true;
    // Find the deepest folder that exists, then create the rest downwards.
    QStringList missing;
    QString cur = dir;
    for (;;) {
        struct stat st {};
        if (::stat(native(cur).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            break;
        }
        if (errno != ENOENT) return false;
        missing.prepend(cur);
        const QString up = parentOf(cur);
        if (up == cur) break;
        cur = up;
    }
    for (const QString& folder : missing) {
        const mode_t mode = privateFolderMode(parentOf(folder));
        if (::mkdir(native(folder).constData(), mode) != 0) {
            if (errno != EEXIST) return false;
            continue;  // made by somebody else meanwhile
        }
        // The umask must not take away group rights a shared folder passes on.
        ::chmod(native(folder).constData(), mode);
    }
    return true;
}

bool writeWholeFile(const QString& fileName, QByteArrayView bytes, bool replace, int* error) {
    auto failed = [error](int err) {
        if (error) *error = err;
        return false;
    };
    const QString folder = QFileInfo(fileName).path();
    const mode_t mode = privateFileMode(folder);
    const QByteArray target = native(fileName);
    if (!replace && ::access(target.constData(), F_OK) == 0) return failed(EEXIST);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = native(folder + QStringLiteral("/.portvue-%1.tmp")
                                   .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return failed(errno);
    }
    if (fd < 0) return failed(EEXIST);
    int err = writeAll(fd, bytes);
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    // Only a flushed file may take its name: a write the disk could not hold shows up here at the
    // latest, not after the picture already looks stored.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        if (replace) {
            if (::rename(temp.constData(), target.constData()) != 0) err = errno;
        } else {
            err = takeNameWithoutReplacing(temp, target);
        }
    }
    if (err != 0 || !replace) ::unlink(temp.constData());
    if (err != 0) return failed(err);
    return true;
}

}  // namespace portvue
