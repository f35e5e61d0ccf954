#include "player/export/VideoExport.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"
#include "player/export/AviWriter.h"
#include "player/export/FfmpegEncoder.h"
#include "player/export/FrameStamp.h"
#include "recording/MJPEGFile.h"
#include "recording/PictureLimits.h"
#include "video/JpegCodec.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace portvue::player {

namespace {

// Decoded and stamped pictures on their way from the reading thread to the encoder. Small: each
// picture is a whole frame, and two are enough to keep both sides busy.
using FramePtr = std::shared_ptr<AVFrame>;

FramePtr makeFrame(AVFrame* f) {
    return FramePtr(f, [](AVFrame* p) { av_frame_free(&p); });
}

class PictureQueue {
  public:
    static constexpr size_t kCapacity = 2;

    // False when the consumer gave up; the producer then stops.
    bool push(FramePtr picture) {
        std::unique_lock l(m_mutex);
        m_cv.wait(l, [&] { return m_items.size() < kCapacity || m_abandoned; });
        if (m_abandoned) return false;
        m_items.push_back(std::move(picture));
        m_cv.notify_all();
        return true;
    }
    // The producer is done; `error` says why when it stopped early.
    void finish(const QString& error) {
        std::lock_guard l(m_mutex);
        m_finished = true;
        m_error = error;
        m_cv.notify_all();
    }
    // False when nothing more will come.
    bool pop(FramePtr& out) {
        std::unique_lock l(m_mutex);
        m_cv.wait(l, [&] { return !m_items.empty() || m_finished; });
        if (m_items.empty()) return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        m_cv.notify_all();
        return true;
    }
    void abandon() {
        std::lock_guard l(m_mutex);
        m_abandoned = true;
        m_items.clear();
        m_cv.notify_all();
    }
    QString error() {
        std::lock_guard l(m_mutex);
        return m_error;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<FramePtr> m_items;
    bool m_finished = false;
    bool m_abandoned = false;
    QString m_error;
};

// Decodes the recorded JPEGs with FFmpeg's decoder straight into their own YUV planes, as the
// encoders take them, so no picture makes a round trip through RGB.
class FrameDecoder {
  public:
    FrameDecoder() {
        if (const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_MJPEG)) {
            m_ctx = avcodec_alloc_context3(c);
            m_ctx->thread_count = 1;  // one frame at a time on the reading thread
            m_ctx->max_pixels = kMaxPicturePixels;
            if (avcodec_open2(m_ctx, c, nullptr) < 0) avcodec_free_context(&m_ctx);
        }
        m_packet = av_packet_alloc();
    }
    ~FrameDecoder() {
        avcodec_free_context(&m_ctx);
        av_packet_free(&m_packet);
    }
    // Null when the data does not decode, or claims a picture larger than any picture may be: that is
    // checked from the frame header before the decoder takes the memory it would need.
    FramePtr decode(const QByteArray& jpeg) {
        if (!m_ctx || !m_packet || jpeg.isEmpty()) return {};
        const auto claimed = jpegPictureSize(jpeg);
        if (!claimed || !pictureSizeAllowed(*claimed)) return {};
        m_packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(jpeg.constData()));
        m_packet->size = int(jpeg.size());
        if (avcodec_send_packet(m_ctx, m_packet) < 0) return {};
        FramePtr f = makeFrame(av_frame_alloc());
        if (!f || avcodec_receive_frame(m_ctx, f.get()) < 0) return {};
        return f;
    }

  private:
    AVCodecContext* m_ctx = nullptr;
    AVPacket* m_packet = nullptr;
};

// Writes the stamp into a decoded picture: only the few rows and columns around the text are
// converted to RGB, painted like any picture (the same box and letters as a stamped QImage) and
// converted back.
class FrameStamper {
  public:
    ~FrameStamper() {
        sws_freeContext(m_toRgb);
        sws_freeContext(m_toYuv);
    }
    bool stamp(AVFrame* f, const QString& text) {
        const auto format = AVPixelFormat(f->format);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
        if (!d || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->comp[0].depth != 8 ||
            av_frame_make_writable(f) < 0)
            return false;
        const QFont font = QGuiApplication::font();
        const QFontMetrics fm(font);
        const QRect box(5, 5, fm.horizontalAdvance(text), fm.height());
        const int ax = 1 << d->log2_chroma_w, ay = 1 << d->log2_chroma_h;
        const int x0 = box.left() & ~(ax - 1), y0 = box.top() & ~(ay - 1);
        const int x1 = std::min(f->width & ~(ax - 1), (box.right() + ax) & ~(ax - 1));
        const int y1 = std::min(f->height & ~(ay - 1), (box.bottom() + ay) & ~(ay - 1));
        const int tw = x1 - x0, th = y1 - y0;
        if (tw <= 0 || th <= 0) return true;
        m_toRgb = sws_getCachedContext(m_toRgb, tw, th, format, tw, th, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                       nullptr, nullptr);
        m_toYuv = sws_getCachedContext(m_toYuv, tw, th, AV_PIX_FMT_BGRA, tw, th, format, SWS_POINT, nullptr,
                                       nullptr, nullptr);
        if (!m_toRgb || !m_toYuv) return false;
        uint8_t* planes[4] = {};
        int strides[4] = {};
        const int count = av_pix_fmt_count_planes(format);
        for (int p = 0; p < count && p < 4; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int px = chroma ? x0 >> d->log2_chroma_w : x0;
            const int py = chroma ? y0 >> d->log2_chroma_h : y0;
            planes[p] = f->data[p] + py * f->linesize[p] + px;
            strides[p] = f->linesize[p];
        }
        // swscale writes whole vectors: the tile is wider and taller than what is used of it.
        const QSize room((tw + 31) & ~31, th + 4);
        if (m_tile.size() != room) m_tile = QImage(room, QImage::Format_ARGB32);
        uint8_t* rgb[1] = {m_tile.bits()};
        const int rgbStride[1] = {int(m_tile.bytesPerLine())};
        sws_scale(m_toRgb, planes, strides, 0, th, rgb, rgbStride);
        {
            QPainter painter(&m_tile);
            painter.setFont(font);
            const QRect local = box.translated(-x0, -y0);
            painter.fillRect(local, Qt::white);
            painter.setPen(Qt::black);
            painter.drawText(local.left(), local.top() + fm.ascent(), text);
        }
        const uint8_t* from[1] = {m_tile.constBits()};
        sws_scale(m_toYuv, from, rgbStride, 0, th, planes, strides);
        return true;
    }

  private:
    SwsContext* m_toRgb = nullptr;
    SwsContext* m_toYuv = nullptr;
    QImage m_tile;
};

// A decoded picture in a format the stamper cannot paint into, as a stamped RGB frame.
FramePtr stampedViaRgb(const AVFrame* f, const QString& text) {
    QImage picture(f->width, f->height, QImage::Format_RGB32);
    SwsContext* sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) return {};
    uint8_t* rgb[1] = {picture.bits()};
    const int stride[1] = {int(picture.bytesPerLine())};
    sws_scale(sws, f->data, f->linesize, 0, f->height, rgb, stride);
    sws_freeContext(sws);
    stampPicture(picture, text);
    FramePtr out = makeFrame(av_frame_alloc());
    out->format = AV_PIX_FMT_BGRA;
    out->width = picture.width();
    out->height = picture.height();
    if (av_frame_get_buffer(out.get(), 0) < 0) return {};
    for (int y = 0; y < picture.height(); ++y)
        memcpy(out->data[0] + y * out->linesize[0], picture.constScanLine(y), size_t(picture.width()) * 4);
    return out;
}

// A black picture of `size` (for a recording whose first frames do not decode).
FramePtr blackFrame(QSize size) {
    FramePtr f = makeFrame(av_frame_alloc());
    f->format = AV_PIX_FMT_YUVJ420P;
    f->width = size.width();
    f->height = size.height();
    if (av_frame_get_buffer(f.get(), 0) < 0) return {};
    for (int p = 0; p < 3; ++p) {
        const int h = p == 0 ? f->height : (f->height + 1) / 2;
        memset(f->data[p], p == 0 ? 0 : 128, size_t(f->linesize[p]) * size_t(h));
    }
    return f;
}

QString what(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

// The AVI file under a temporary name beside its target (so on the same file system), private to the
// user like every file holding pictures of visitors. commit() gives it the target's name, flushed to
// disk first; otherwise it is removed when this goes.
class TemporaryOutput {
  public:
    explicit TemporaryOutput(const QString& target) : m_target(target) {}
    ~TemporaryOutput() {
        if (!m_path.isEmpty()) ::unlink(QFile::encodeName(m_path).constData());
    }
    bool create() {
        const QFileInfo info(m_target);
        QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                            QStringLiteral(".XXXXXX"));
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return fail(errno);
        ::fchmod(fd, privateFileMode(info.absolutePath()));
        ::close(fd);
        m_path = QFile::decodeName(name);
        return true;
    }
    bool commit() {
        const QByteArray from = QFile::encodeName(m_path);
        const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const int e = errno;
            if (fd >= 0) ::close(fd);
            return fail(e);
        }
        ::close(fd);
        if (::rename(from.constData(), QFile::encodeName(m_target).constData()) != 0) return fail(errno);
        m_path.clear();
        return true;
    }
    const QString& path() const { return m_path; }
    QString errorText() const { return m_error; }

  private:
    bool fail(int error) {
        m_error = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    QString m_target;
    QString m_path;
    QString m_error;
};

// The size of the first frame whose JPEG header can be read; frame -1 when there is none.
int firstPictureSize(TMJPEGFile& file, video::JpegDecoder& decoder, QSize& size) {
    QByteArray buffer;
    file.SetFrameNo(0);
    for (int i = 0; i < file.VideoFrames(); ++i) {
        file.readFrame(buffer);
        if (decoder.readSize(buffer, size) && !size.isEmpty()) return i;
    }
    return -1;
}

}  // namespace

int exportFrameDurationMs(TTimeStamp first, TTimeStamp last, int32_t frames, int32_t headerInterval) {
    int64_t ms = -1;
    const int64_t span = stampSpanMs(first, last);
    if (frames >= 2 && span > 0) ms = (span + (frames - 1) / 2) / (frames - 1);
    if (ms < 1 && headerInterval >= kMinExportFrameMs && headerInterval <= kMaxExportFrameMs)
        ms = headerInterval;
    if (ms < 1) ms = kDefaultExportFrameMs;
    return int(std::clamp<int64_t>(ms, kMinExportFrameMs, kMaxExportFrameMs));
}

TExportResult TVideoExport::run(const Progress& progress) {
    TExportResult result;
    result.errorFile = m_job.recording;
    // Writing the export over the recording it is read from would destroy the recording.
    if (sameFile(m_job.output, m_job.recording)) {
        result.error = QStringLiteral("the output is the recording itself");
        result.errorFile = m_job.output;
        return result;
    }
    std::unique_ptr<TMJPEGFile> file;
    video::JpegDecoder decoder;
    QSize size;
    try {
        // An export only reads: a recording that needs repair is repaired in memory.
        TMJPEGFile::Options options;
        options.neverModify = true;
        file = std::make_unique<TMJPEGFile>(m_job.recording, TMJPEGFile::ReadAccess, options);
        result.frameCount = file->VideoFrames();
        if (firstPictureSize(*file, decoder, size) < 0) {
            result.error = QStringLiteral("no frame holds a readable picture");
            return result;
        }
        file->SetFrameNo(0);
    } catch (const std::exception& e) {
        result.error = what(e);
        return result;
    }

    TemporaryOutput temp(m_job.output);
    if (!temp.create()) {
        result.error = temp.errorText();
        result.errorFile = m_job.output;
        return result;
    }
    TAviWriter writer;
    const int frameMs =
        exportFrameDurationMs(file->BeginTime(), file->EndTime(), file->VideoFrames(), file->VideoFPS());
    if (!writer.open(temp.path(), m_job.codec, size, frameMs)) {
        result.error = writer.errorText();
        result.errorFile = m_job.output;
        writer.close();
        return result;
    }
    result.started = true;

    PictureQueue queue;
    std::thread reader([&] {
        QString error;
        QByteArray buffer;
        FrameDecoder frames;
        FrameStamper stamper;
        FramePtr last;
        try {
            for (int i = 0; i < result.frameCount && !m_cancel.load(); ++i) {
                file->readFrame(buffer);
                FramePtr picture = frames.decode(buffer);
                // A frame that does not decode keeps the rhythm with the picture before it.
                if (!picture) {
                    picture = last ? makeFrame(av_frame_clone(last.get())) : blackFrame(size);
                    if (!picture) continue;
                }
                const QString text = stampText(file->ActTime(), m_job.cameraName, m_job.locale);
                if (!stamper.stamp(picture.get(), text)) picture = stampedViaRgb(picture.get(), text);
                if (!picture) continue;
                last = picture;
                if (!queue.push(std::move(picture))) break;
            }
        } catch (const std::exception& e) {
            error = what(e);
        }
        queue.finish(error);
    });

    FramePtr picture;
    while (queue.pop(picture)) {
        if (m_cancel.load()) break;
        if (!writer.writeFrame(picture.get())) break;
        ++result.framesWritten;
        if (progress) progress(result.framesWritten, result.frameCount);
    }
    queue.abandon();
    reader.join();

    writer.close();
    // Frames the encoder still held went in when it was closed.
    result.framesWritten = writer.framesWritten();
    result.cancelled = m_cancel.load();
    if (writer.failed()) {
        result.error = writer.errorText();
        result.errorFile = m_job.output;
    } else if (!result.cancelled) {
        result.error = queue.error();
    }
    // A finished file with at least one frame takes the target's name; anything else goes.
    if (writer.finished() && result.framesWritten > 0) {
        if (temp.commit()) {
            result.kept = true;
        } else if (result.error.isEmpty()) {
            result.error = temp.errorText();
            result.errorFile = m_job.output;
        }
    }
    if (!result.kept) result.framesWritten = 0;
    return result;
}

}  // namespace portvue::player
