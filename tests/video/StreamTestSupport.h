/*
 * Builds the inputs and observers that the stream client tests share: JPEG pictures made in
 * memory, the HTTP head and parts of a multipart/x-mixed-replace stream, and a Probe that collects
 * what a TMJPEGDecoder signals. Probe::hook connects the decoder's signals, and ProbeSink receives
 * presented frames. Both append a label to the same `order` list under Probe's mutex and then wake
 * its condition variable, so a test can check how signals and frames were interleaved. Tests then
 * call waitUntil or pumpFor, which run the calling thread's events so that queued signals reach
 * the connected lambdas.
 */
#pragma once
// Shared pieces of the stream client tests: test pictures, multipart wire text, and a probe that
// records what the client reports, in order.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "video/FrameSink.h"
#include "video/JpegCodec.h"
#include "video/MJPEGDecoderThread.h"

namespace portvue::test {

// Fills the whole picture with `color`. When cornerPixels is above zero, a square of that side at
// the top left gets `corner`, so the decoded picture has a second colour at a known place.
inline QByteArray makeJpeg(QSize size, QColor color, QColor corner = QColor(), int cornerPixels = 0) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    if (cornerPixels > 0) {
        QPainter p(&img);
        p.fillRect(0, 0, cornerPixels, cornerPixels, corner);
    }
    video::JpegEncoder enc;
    return enc.encode(img, 90);
}

// A real small JPEG whose frame header claims `claimed` pixels (a decompression bomb when large).
inline QByteArray jpegClaiming(QSize claimed) {
    QByteArray j = makeJpeg(QSize(64, 48), Qt::gray);
    // Looks for the JPEG SOF0 marker; if the encoded picture has none, the function returns an
    // empty array.
    const qsizetype sof = j.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) return {};
    // After the marker come a two-byte segment length and a one-byte precision, so bytes 5 to 8
    // hold the height and then the width, high byte first. For example, a claimed height of 40000
    // is written as 156 and 64.
    j[sof + 5] = char(claimed.height() >> 8);
    j[sof + 6] = char(claimed.height() & 0xFF);
    j[sof + 7] = char(claimed.width() >> 8);
    j[sof + 8] = char(claimed.width() & 0xFF);
    return j;
}

// A test can pass other Content-Type parameters, for example a different or missing boundary; the
// head always ends with the blank line that separates it from the body.
inline QByteArray multipartHead(const QByteArray& contentTypeParams = "; boundary=myboundary") {
    return "HTTP/1.1 200 OK\r\nServer: test\r\nContent-Type: multipart/x-mixed-replace" + contentTypeParams +
           "\r\nCache-Control: no-cache\r\n\r\n";
}

// Builds one part: the delimiter line, Content-Type, an optional Content-Length with the JPEG's
// byte count, a blank line, the JPEG and a closing CRLF. Passing `delimiter` lets a test send a
// boundary other than the one that multipartHead announces.
inline QByteArray part(const QByteArray& jpeg, bool withLength = true,
                       const QByteArray& delimiter = "--myboundary") {
    QByteArray s = delimiter + "\r\nContent-Type: image/jpeg\r\n";
    if (withLength) s += "Content-Length: " + QByteArray::number(jpeg.size()) + "\r\n";
    return s + "\r\n" + jpeg + "\r\n";
}

// Records what a client reports. The client emits its signals on the thread that created it (this
// test's thread), so waiting means running that thread's events.
struct Probe {
    std::mutex m;
    std::condition_variable cv;
    std::vector<TStoerung> reports;
    std::vector<std::string> order;
    std::vector<double> aspects;
    int blackCalls = 0;
    int frameNotices = 0;

    void add(const std::string& what) {
        {
            std::lock_guard l(m);
            order.push_back(what);
        }
        cv.notify_all();
    }
    template <typename P>
    bool waitUntil(P pred, int ms = 8000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            QCoreApplication::processEvents();
            std::unique_lock l(m);
            if (pred()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            cv.wait_for(l, std::chrono::milliseconds(5));
        }
    }
    // Runs this thread's events for a while (signals that are on their way arrive).
    void pumpFor(int ms) {
        waitUntil([] { return false; }, ms);
    }
    std::vector<TStoerung> reportsCopy() {
        std::lock_guard l(m);
        return reports;
    }
    // Each signal is recorded in `order` under its own label. blackPicture only counts in
    // blackCalls and adds nothing to `order`.
    void hook(TMJPEGDecoder& d) {
        QObject::connect(&d, &TMJPEGDecoder::disturbance, [this](const TStoerung& r) {
            {
                std::lock_guard l(m);
                reports.push_back(r);
                order.push_back("stoerung");
            }
            cv.notify_all();
        });
        QObject::connect(&d, &TMJPEGDecoder::aspectRatio, [this](double r) {
            {
                std::lock_guard l(m);
                aspects.push_back(r);
            }
            add("aspect");
        });
        QObject::connect(&d, &TMJPEGDecoder::firstPictureShown, [this] { add("save"); });
        QObject::connect(&d, &TMJPEGDecoder::frameShown, [this] {
            {
                std::lock_guard l(m);
                ++frameNotices;
            }
            add("shown");
        });
        QObject::connect(&d, &TMJPEGDecoder::blackPicture, [this] {
            {
                std::lock_guard l(m);
                ++blackCalls;
            }
            cv.notify_all();
        });
    }
};

class ProbeSink : public video::IFrameSink {
  public:
    explicit ProbeSink(Probe& p, QSize target = {}) : m_probe(p), m_target(target) {}
    QSize targetSize() const override { return m_target; }
    // May be called off the test thread, so the frame and its "frame" label go in under the
    // probe's mutex, into the same `order` list that the signals use.
    void present(video::TVideoFrame frame) override {
        {
            std::lock_guard l(m_probe.m);
            frames.push_back(std::move(frame));
            m_probe.order.push_back("frame");
        }
        m_probe.cv.notify_all();
    }
    size_t count() {
        std::lock_guard l(m_probe.m);
        return frames.size();
    }
    std::vector<video::TVideoFrame> frames;

  private:
    Probe& m_probe;
    QSize m_target;
};

}  // namespace portvue::test
