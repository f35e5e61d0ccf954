#pragma once
// A read-only check of every record of a ".vvd" recording: header, sizes, numbers in sequence,
// delimiters, JPEG start and end markers, time stamps. Unlike opening a recording for playback it
// never repairs anything; it tells what is wrong and where.

#include <QList>
#include <QString>
#include <cstdint>

namespace portvue {

struct VvdProblem {
    int64_t offset = 0;  // where in the file the problem was found
    QString text;        // one line, for people
};

struct VvdVerifyResult {
    bool readable = false;  // the header could be read; otherwise `error` says why
    QString error;          // the recording error's message or the file system's reason
    int32_t headerFrames = 0;
    int32_t headerInterval = 0;
    int64_t records = 0;  // complete, well-formed records found
    QList<VvdProblem> problems;

    bool sound() const { return readable && problems.isEmpty(); }
};

VvdVerifyResult verifyRecording(const QString& path);

}  // namespace portvue
