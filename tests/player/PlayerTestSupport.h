#pragma once
// Recordings with real JPEG frames for the player's tests and benchmarks: each frame a picture that
// shows its number (as a grey level and a bar position), time-stamped by a fake clock.

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <functional>
#include <optional>

#include "platform/Clock.h"
#include "recording/MJPEGFile.h"
#include "video/JpegCodec.h"

namespace portvue::test {

// A picture whose content says which frame it is: the grey level steps with the frame number and a
// bar moves across.
inline QImage numberedPicture(int frame, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((frame * 37) % 360, 160, 60 + (frame * 13) % 160));
    QPainter p(&img);
    const int x = size.width() > 16 ? (frame * 7) % (size.width() - 16) : 0;
    p.fillRect(x, size.height() / 3, 16, size.height() / 3, Qt::white);
    return img;
}

// Noise that no codec can compress, different for every frame.
inline QImage noisePicture(int frame, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    uint32_t x = 2463534242u + uint32_t(frame) * 7919u;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int i = 0; i < size.width(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            line[i] = 0xff000000u | (x & 0xffffffu);
        }
    }
    return img;
}

inline QByteArray numberedJpeg(int frame, QSize size, bool noise = false) {
    video::JpegEncoder enc;
    return enc.encode(noise ? noisePicture(frame, size) : numberedPicture(frame, size), 85);
}

struct RecordingSpec {
    int frames = 10;
    QSize size{64, 48};
    int stepMs = 200;
    QDateTime start{QDate(2024, 3, 7), QTime(14, 5, 9)};
    // Frames with the same content repeat every `distinct` frames (encoding every one of 45,000
    // frames would take longer than the test).
    int distinct = 0;
    bool noise = false;  // pictures of noise instead of numbered pictures
    // The step before frame i, when given (negative: the clock went back); stepMs otherwise.
    std::function<int(int)> stepBefore = {};
};

// Writes the recording through the real writer with time stamps from a fake clock.
inline void writeTestRecording(const QString& path, const RecordingSpec& spec) {
    FakeClock clock(1000, spec.start);
    TMJPEGFile w(path, TMJPEGFile::WriteAccess);
    QList<QByteArray> cache;
    for (int i = 0; i < spec.frames; ++i) {
        if (i > 0) {
            const int step = spec.stepBefore ? spec.stepBefore(i) : spec.stepMs;
            if (step >= 0)
                clock.advance(uint32_t(step));
            else
                clock.setNow(clock.now().addMSecs(step));  // a clock set back while recording
        }
        if (spec.distinct > 0 && i >= spec.distinct) {
            w.writeFrame(cache[i % spec.distinct]);
            continue;
        }
        const QByteArray jpeg = numberedJpeg(i, spec.size, spec.noise);
        if (spec.distinct > 0) cache.append(jpeg);
        w.writeFrame(jpeg);
    }
    w.close();
}

// Rewrites a finished recording as a broken clock or a hostile writer would have left it: every
// record's time stamp from `stampOf(i)`, and the header's interval field when `interval` is given.
// Frame count, sizes and numbers stay consistent, so the file opens without a repair.
inline void rewriteStamps(const QString& path, const std::function<TTimeStamp(int)>& stampOf,
                          std::optional<int32_t> interval = std::nullopt) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return;
    QByteArray bytes = f.readAll();
    int64_t pos = vvd::kHeaderSize;
    for (int i = 0; pos + vvd::kRecordHeaderSize <= bytes.size(); ++i) {
        vvd::RecordHeader h = vvd::parseRecordHeader(bytes.constData() + pos);
        h.time = stampOf(i);
        vvd::writeRecordHeader(h, bytes.data() + pos);
        pos += vvd::kRecordHeaderSize + h.size + vvd::kDelimiterSize;
    }
    if (interval) {
        const int32_t v = *interval;
        for (int b = 0; b < 4; ++b)
            bytes[int(vvd::kIntervalOffset) + b] = char((uint32_t(v) >> (8 * b)) & 0xff);
    }
    f.seek(0);
    f.write(bytes);
}

}  // namespace portvue::test
