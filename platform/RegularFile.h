#pragma once
// Opening files that arrive from outside (a picture folder anybody may have put links into) without
// letting them hold up or exhaust the program. Only regular files are opened: a FIFO would block an
// open or a read for ever, and a device such as /dev/zero reports size 0 and never ends. The type is
// checked before opening (so that no device is ever opened) and again on the open descriptor (the
// name may have been swapped in between); the open is non-blocking, so even a FIFO swapped in at that
// moment cannot block it.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace portvue {

// The errno value a refused special file is reported with (a FIFO, device, socket or folder).
inline constexpr int kNotARegularFile = -1;

// Opens `path` (links followed) with `flags` (O_RDONLY or O_RDWR; O_NONBLOCK, O_NOCTTY and O_CLOEXEC
// are added) when it is a regular file. -1 otherwise, with `error` (when given) set to the errno value
// or kNotARegularFile.
int openRegularFile(const QString& path, int flags, int* error = nullptr);

// What went wrong in words: the operating system's text for an errno value, "not a regular file" for
// kNotARegularFile, "larger than N bytes" for a file over the limit of readRegularFile.
QString regularFileErrorText(int error);

// The errno-like value readRegularFile gives a file larger than its limit.
inline constexpr int kFileTooLarge = -2;

// The whole content of the regular file `path`, when it holds at most `maxBytes` bytes. Never reads
// more than `maxBytes` + 1 bytes, even from a file that grows while it is read. False with `error`
// set (see openRegularFile, plus kFileTooLarge) otherwise.
bool readRegularFile(const QString& path, int64_t maxBytes, QByteArray& out, int* error = nullptr);

// True when both names lead (through links or as hard links) to the same existing file: the same
// device and inode.
bool sameFile(const QString& a, const QString& b);

}  // namespace portvue
