#pragma once
// Small helpers shared by the recording file tests: frame-shaped test data, writing a recording with
// a fake clock, and reading raw header fields straight from the bytes.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "platform/Clock.h"
#include "recording/MJPEGFile.h"
#include "recording/VvdFormat.h"

namespace portvue::test {

// JPEG start marker, noise, JPEG end marker; deterministic for a seed.
inline QByteArray jpegLike(int size, uint32_t seed) {
    std::mt19937 rng(seed);
    QByteArray f(std::max(size, 4), '\0');
    for (char& c : f) c = char(rng() & 0xff);
    f[0] = char(0xFF);
    f[1] = char(0xD8);
    f[f.size() - 2] = char(0xFF);
    f[f.size() - 1] = char(0xD9);
    return f;
}

struct Recording {
    QList<QByteArray> frames;
    QList<TTimeStamp> times;
    QList<int64_t> offsets;  // start of each record
    int64_t size = vvd::kHeaderSize;
};

// Writes the frames with `stepMs` between their time stamps; closes the file unless `leaveOpen`
// is given, in which case the writer is handed back through it.
inline Recording writeRecording(const QString& path, const QList<QByteArray>& frames, FakeClock& clock,
                                int stepMs, std::unique_ptr<TMJPEGFile>* leaveOpen = nullptr) {
    Recording r;
    auto w = std::make_unique<TMJPEGFile>(path, TMJPEGFile::WriteAccess);
    for (const QByteArray& f : frames) {
        r.offsets.append(r.size);
        r.times.append(vvd::timeStampFromDateTime(clock.now()));
        w->writeFrame(f);
        r.frames.append(f);
        r.size += vvd::kRecordOverhead + f.size();
        clock.advance(uint32_t(stepMs));
    }
    if (leaveOpen)
        *leaveOpen = std::move(w);
    else
        w->close();
    return r;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool putFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline int32_t headerFrames(const QByteArray& file) {
    return vvd::readI32(file.constData() + 6);
}
inline int32_t headerInterval(const QByteArray& file) {
    return vvd::readI32(file.constData() + 10);
}

// The frames of a recording opened for reading, in order.
inline QList<QByteArray> readAllFrames(TMJPEGFile& f) {
    QList<QByteArray> out;
    f.SetFrameNo(0);
    QByteArray b;
    for (int i = 0; i < f.VideoFrames(); ++i) {
        f.readFrame(b);
        out.append(b);
    }
    return out;
}

}  // namespace portvue::test
