/*
 * Picks the pixel format an FFmpeg video encoder is fed and opens an encoder context at that
 * encoder's best quality. openEncoder calls inputFormat, then sets the size, colour range and
 * space, time base and either a fixed quantiser or crf 0 before opening the context. encodableSize
 * trims a picture to the chosen format's chroma grid. frameQuality gives the per-frame value that
 * matches the quantiser set here, and errorText turns FFmpeg codes into text for the callers'
 * messages.
 */
#include "player/export/FfmpegEncoder.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <mutex>

namespace portvue::player::ffmpeg {

const AVOutputFormat* aviFormat() {
    // Looked up once, on the first call; C++ makes that static initialisation thread-safe.
    // av_guess_format returns null when no muxer matches.
    static const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    return avi;
}

namespace {
// A null list counts as not containing `f`; the walk stops at the AV_PIX_FMT_NONE terminator.
bool listed(const AVPixelFormat* list, AVPixelFormat f) {
    for (const AVPixelFormat* p = list; p && *p != AV_PIX_FMT_NONE; ++p)
        if (*p == f) return true;
    return false;
}
}  // namespace

AVPixelFormat inputFormat(const AVCodec* codec) {
    const AVPixelFormat* list = codec->pix_fmts;
    if (!list) return AV_PIX_FMT_NONE;  // an encoder that does not say what it takes is not fed blindly
    // In the encoder's own order of preference among the 4:2:0 and then the 4:2:2 formats, so that
    // Motion-JPEG gets its full-range variant.
    for (const auto& group :
         {std::initializer_list<AVPixelFormat>{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
          std::initializer_list<AVPixelFormat>{AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P}}) {
        // The encoder's list drives the outer walk, so its order decides within a group: for a
        // list {YUV420P, YUVJ420P} the result is YUV420P.
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
            for (AVPixelFormat f : group)
                if (*p == f && sws_isSupportedOutput(f)) return f;
    }
    // Otherwise the format that loses least from 32-bit RGB among those swscale can produce.
    AVPixelFormat usable[64];
    int n = 0;
    // At most 63 formats are kept, so slot 63 stays free for the terminator written after the
    // loop; any further formats are ignored.
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE && n < 63; ++p) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*p);
        // Formats with no descriptor, and hardware-surface formats, are skipped.
        if (!d || (d->flags & AV_PIX_FMT_FLAG_HWACCEL)) continue;
        if (sws_isSupportedOutput(*p)) usable[n++] = *p;
    }
    usable[n] = AV_PIX_FMT_NONE;
    if (n == 0) return AV_PIX_FMT_NONE;
    // BGR0 is returned directly when the encoder takes it; otherwise FFmpeg ranks the usable
    // formats by their loss when converting from BGR0, with no alpha.
    if (listed(usable, AV_PIX_FMT_BGR0)) return AV_PIX_FMT_BGR0;
    return avcodec_find_best_pix_fmt_of_list(usable, AV_PIX_FMT_BGR0, 0, nullptr);
}

void encodableSize(AVPixelFormat format, int& width, int& height) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d) return;
    // Rounds down to a multiple of the chroma subsampling. For 4:2:0 both log2 values are 1, so
    // 641 x 481 becomes 640 x 480. An unknown format leaves the size unchanged.
    width &= ~((1 << d->log2_chroma_w) - 1);
    height &= ~((1 << d->log2_chroma_h) - 1);
}

AVCodecContext* openEncoder(const AVCodec* codec, int width, int height, int frameDurationMs, int threads,
                            QString* error) {
    const AVPixelFormat format = inputFormat(codec);
    if (format == AV_PIX_FMT_NONE) {
        if (error) *error = QStringLiteral("the encoder takes no picture format that can be converted to");
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) {
        if (error) *error = errorText(AVERROR(ENOMEM));
        return nullptr;
    }
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->sample_aspect_ratio = AVRational{1, 1};
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool yuv = d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
    // Only the two J formats are tagged full range; every other format, RGB ones included, is
    // tagged limited range.
    c->color_range = (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P) ? AVCOL_RANGE_JPEG
                                                                                      : AVCOL_RANGE_MPEG;
    if (yuv) c->colorspace = AVCOL_SPC_BT470BG;  // what swscale's default coefficients produce
    // The time base is one frame: 40 ms gives 40/1000, reduced to 1/25, so the frame rate becomes
    // 25/1. A zero or negative duration falls back to 1 ms, and av_reduce keeps both terms at most
    // 65535.
    AVRational tb{frameDurationMs > 0 ? frameDurationMs : 1, 1000};
    av_reduce(&tb.num, &tb.den, tb.num, tb.den, 65535);
    c->time_base = tb;
    c->framerate = AVRational{tb.den, tb.num};
    c->gop_size = 12;
    c->thread_count = threads;
    // Best quality: the finest fixed quantiser for the encoders that have one, lossless for those
    // with a constant-rate factor; lossless codecs have nothing to set.
    if (codec->id != AV_CODEC_ID_FFV1 && codec->id != AV_CODEC_ID_HUFFYUV &&
        codec->id != AV_CODEC_ID_FFVHUFF) {
        // QSCALE with lambda FF_QP2LAMBDA and qmin = qmax = 1 pins the quantiser at 1;
        // frameQuality must then put the same value on every frame.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 1;
        c->qmin = 1;
        c->qmax = 1;
    }
    // For encoders with a "crf" private option, the fixed quantiser is undone and crf 0 is set
    // instead; with QSCALE cleared, frameQuality returns 0.
    if (c->priv_data && av_opt_find(c->priv_data, "crf", nullptr, 0, 0)) {
        c->flags &= ~AV_CODEC_FLAG_QSCALE;
        c->qmin = -1;
        c->qmax = -1;
        c->global_quality = 0;
        av_opt_set(c->priv_data, "crf", "0", 0);
    }
    // On failure the context is freed here, so the caller owns the result only on success and
    // frees it with avcodec_free_context.
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        if (error) *error = errorText(r);
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

int frameQuality(const AVCodecContext* context) {
    return (context->flags & AV_CODEC_FLAG_QSCALE) ? context->global_quality : 0;
}

QString errorText(int code) {
    // Zero-filled so the text is terminated even if av_strerror writes nothing.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromLocal8Bit(buf);
}

void quietLog() {
    static std::once_flag once;
    // The log level is process-wide; call_once sets it just once, even when several threads call
    // this at the same time.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace portvue::player::ffmpeg
