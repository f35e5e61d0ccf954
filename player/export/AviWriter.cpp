/*
 * Turns pictures into an AVI file through FFmpeg. open() sets up, in order, the encoder, the AVI
 * context with one stream, the header and one reusable frame buffer. Each writeFrame() converts a
 * picture into that buffer (or hands a matching FFmpeg frame over directly), encode() stamps it
 * and sends it, and drain() writes the packets the encoder returns after checking the free space.
 * Every error goes through fail(), which keeps the first message and sets m_stopWriting: later
 * frames are refused, but close() still flushes the encoder, writes the trailer and frees
 * everything, and it can be called any number of times.
 */
#include "player/export/AviWriter.h"

#include <sys/statvfs.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include "player/export/FfmpegEncoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace portvue::player {

namespace {
// What the index and the trailer need per frame (old-style index and OpenDML standard index), and a
// margin for the headers, the output buffer and the file system's own blocks.
constexpr int64_t kTrailerBytesPerFrame = 16 + 8;
// One mebibyte kept free for the headers, the output buffer and the file system's own blocks.
constexpr int64_t kTrailerMargin = 1 << 20;
}  // namespace

TAviWriter::~TAviWriter() {
    close();
}

// Only the first error is kept, because later failures usually follow from it; the stop flag lets
// close() still write the trailer.
bool TAviWriter::fail(const QString& text) {
    if (m_error.isEmpty()) m_error = text;
    m_stopWriting = true;
    return false;
}

bool TAviWriter::fail(int code) {
    return fail(ffmpeg::errorText(code));
}

bool TAviWriter::open(const QString& path, const TAviCodec& codec, QSize size, int frameDurationMs,
                      int threads) {
    // A writer can be reused: any earlier file is finished first, then every counter and flag
    // starts again from zero.
    close();
    m_error.clear();
    m_stopWriting = false;
    m_finished = false;
    m_written = 0;
    m_pts = 0;
    m_path = path;
    ffmpeg::quietLog();
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.name.toLatin1().constData());
    if (!encoder) return fail(QStringLiteral("%1: no such encoder").arg(codec.name));
    const AVPixelFormat format = ffmpeg::inputFormat(encoder);
    int w = size.width(), h = size.height();
    // May shrink the size for formats that need even sizes, e.g. 641 x 481 becomes 640 x 480.
    ffmpeg::encodableSize(format, w, h);
    if (w <= 0 || h <= 0)
        return fail(QStringLiteral("%1 x %2: picture too small").arg(size.width()).arg(size.height()));
    m_size = QSize(w, h);

    QString error;
    m_codec = ffmpeg::openEncoder(encoder, w, h, frameDurationMs, threads, &error);
    if (!m_codec) return fail(error);
    m_quality = ffmpeg::frameQuality(m_codec);

    int r = avformat_alloc_output_context2(&m_format, ffmpeg::aviFormat(), nullptr, nullptr);
    if (r < 0 || !m_format) {
        m_format = nullptr;
        // The context can be null even when r is not negative, which is reported as out of memory.
        return fail(r < 0 ? r : AVERROR(ENOMEM));
    }
    m_stream = avformat_new_stream(m_format, nullptr);
    if (!m_stream) return fail(AVERROR(ENOMEM));
    // The stream gets the encoder's time base, so drain() can rescale packet times into the
    // stream's base.
    m_stream->time_base = m_codec->time_base;
    m_stream->avg_frame_rate = m_codec->framerate;
    m_stream->r_frame_rate = m_codec->framerate;
    if ((r = avcodec_parameters_from_context(m_stream->codecpar, m_codec)) < 0) return fail(r);
    const QByteArray file = QFile::encodeName(path);
    if ((r = avio_open(&m_format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) {
        // Cleared so that close() does not flush or close a handle that never opened.
        m_format->pb = nullptr;
        return fail(r);
    }
    if ((r = avformat_write_header(m_format, nullptr)) < 0) return fail(r);
    // Only after this flag is set does close() write a trailer. A failure before it leaves
    // finished() false.
    m_headerWritten = true;

    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet) return fail(AVERROR(ENOMEM));
    m_frame->format = m_codec->pix_fmt;
    m_frame->width = w;
    m_frame->height = h;
    m_frame->color_range = m_codec->color_range;
    // One buffer serves every picture; writeFrame makes it writable again each time, because the
    // encoder may still hold a reference to it.
    if ((r = av_frame_get_buffer(m_frame, 0)) < 0) return fail(r);
    return true;
}

bool TAviWriter::roomFor(int64_t packetBytes) {
    struct statvfs fs {};
    const QByteArray dir = QFile::encodeName(QFileInfo(m_path).absolutePath());
    // When statvfs fails nothing is known about the free space, so the write itself reports any
    // shortage.
    if (statvfs(dir.constData(), &fs) != 0) return true;  // nothing known: the write will tell
    const int64_t free = int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
    // "+2" counts this frame and one more. Example: a 50000-byte packet after 100 frames needs
    // 50000 + 24*102 + 1048576 = 1101024 bytes.
    const int64_t needed = packetBytes + kTrailerBytesPerFrame * (m_written + 2) + kTrailerMargin;
    if (free >= needed) return true;
    fail(ffmpeg::errorText(AVERROR(ENOSPC)));
    return false;
}

// Pulls packets until the encoder has none left: EAGAIN means it wants more input, EOF means a
// flush is complete.
bool TAviWriter::drain(bool flushing) {
    for (;;) {
        int r = avcodec_receive_packet(m_codec, m_packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail(r);
        // Once writing has stopped, packets are thrown away. While flushing, the loop goes on so
        // the encoder is emptied before the trailer.
        if (m_stopWriting || !roomFor(m_packet->size)) {
            av_packet_unref(m_packet);
            if (flushing) continue;  // take the rest out of the encoder, write none of it
            return false;
        }
        av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        r = av_write_frame(m_format, m_packet);
        av_packet_unref(m_packet);
        if (r < 0) return fail(r);
        // av_write_frame may buffer its output, so an I/O error can appear only in the context's
        // error field.
        if (m_format->pb->error < 0) return fail(m_format->pb->error);
        ++m_written;
    }
}

bool TAviWriter::writeFrame(const QImage& picture) {
    if (!m_format || !m_headerWritten || m_stopWriting) return false;
    QImage src = picture;
    // Both 32-bit formats are read as BGRA bytes below, which is their byte order in memory on
    // little-endian machines.
    if (src.format() != QImage::Format_RGB32 && src.format() != QImage::Format_ARGB32)
        src = src.convertToFormat(QImage::Format_RGB32);
    if (src.isNull()) return fail(QStringLiteral("empty picture"));
    // A picture of the file's size (or one pixel more where an odd size was cut) is converted as it
    // is, the extra column or row left out; any other size is scaled.
    const bool cut = src.width() - m_size.width() <= 1 && src.width() >= m_size.width() &&
                     src.height() - m_size.height() <= 1 && src.height() >= m_size.height();
    const int sw = cut ? m_size.width() : src.width();
    const int sh = cut ? m_size.height() : src.height();
    // The cached context is rebuilt only when the sizes, formats or flags change from the last
    // call.
    m_sws = sws_getCachedContext(m_sws, sw, sh, AV_PIX_FMT_BGRA, m_size.width(), m_size.height(),
                                 m_codec->pix_fmt, cut ? SWS_FAST_BILINEAR : SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
    if (!m_sws) return fail(QStringLiteral("no conversion to the encoder's picture format"));
    int r = av_frame_make_writable(m_frame);
    if (r < 0) return fail(r);
    const uint8_t* planes[1] = {src.constBits()};
    const int strides[1] = {int(src.bytesPerLine())};
    sws_scale(m_sws, planes, strides, 0, sh, m_frame->data, m_frame->linesize);
    return encode(m_frame);
}

bool TAviWriter::encode(AVFrame* frame) {
    // Timestamps count the frames sent, one per frame in the encoder's time base.
    frame->pts = m_pts++;
    frame->quality = m_quality;
    const int r = avcodec_send_frame(m_codec, frame);
    if (r < 0) return fail(r);
    return drain(false);
}

bool TAviWriter::writeFrame(const AVFrame* picture) {
    if (!m_format || !m_headerWritten || m_stopWriting) return false;
    if (!picture || picture->width <= 0 || picture->height <= 0) return fail(QStringLiteral("empty picture"));
    const auto format = AVPixelFormat(picture->format);
    if (format == m_codec->pix_fmt && picture->width >= m_size.width() &&
        picture->height >= m_size.height() && picture->width - m_size.width() <= 1 &&
        picture->height - m_size.height() <= 1) {
        // Already what the encoder takes: handed over as it is (an odd last column or row left out).
        AVFrame* ref = av_frame_clone(picture);
        if (!ref) return fail(AVERROR(ENOMEM));
        ref->width = m_size.width();
        ref->height = m_size.height();
        const bool ok = encode(ref);
        av_frame_free(&ref);
        return ok;
    }
    const bool same = picture->width - m_size.width() <= 1 && picture->width >= m_size.width() &&
                      picture->height - m_size.height() <= 1 && picture->height >= m_size.height();
    const int sw = same ? m_size.width() : picture->width;
    const int sh = same ? m_size.height() : picture->height;
    m_sws = sws_getCachedContext(m_sws, sw, sh, format, m_size.width(), m_size.height(), m_codec->pix_fmt,
                                 same ? SWS_FAST_BILINEAR : SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_sws) return fail(QStringLiteral("no conversion to the encoder's picture format"));
    const int r = av_frame_make_writable(m_frame);
    if (r < 0) return fail(r);
    sws_scale(m_sws, picture->data, picture->linesize, 0, sh, m_frame->data, m_frame->linesize);
    return encode(m_frame);
}

bool TAviWriter::close() {
    // Nothing open: repeated calls just report whether an earlier step failed.
    if (!m_format && !m_codec) return !failed();
    if (m_codec && m_headerWritten) {
        // Frames the encoder still holds are written when there is room; then the index and trailer.
        if (avcodec_send_frame(m_codec, nullptr) >= 0) drain(true);
    }
    if (m_format) {
        // Starts false when no header was written, so a file that never got its header is never
        // reported as finished.
        bool ok = m_headerWritten;
        if (m_headerWritten) {
            const int r = av_write_trailer(m_format);
            if (r < 0) ok = fail(r);
        }
        if (m_format->pb) {
            avio_flush(m_format->pb);
            if (m_format->pb->error < 0) ok = fail(m_format->pb->error);
            const int r = avio_closep(&m_format->pb);
            if (r < 0) ok = fail(r);
        }
        m_finished = ok;
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    m_stream = nullptr;
    m_headerWritten = false;
    // These free calls accept null pointers, so they also run safely after an open() that failed
    // halfway.
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    return !failed();
}

}  // namespace portvue::player
