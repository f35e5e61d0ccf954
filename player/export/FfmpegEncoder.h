#pragma once
// The FFmpeg details shared by the codec list and the AVI writer: which pixel format an encoder is
// fed, what its best-quality setting is, and opening an encoder context with both. Internal to the
// export library.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

#include <QString>

namespace portvue::player::ffmpeg {

// The AVI muxer.
const AVOutputFormat* aviFormat();

// The pixel format the encoder gets: 4:2:0 where the encoder takes it (the cameras' own JPEG
// sampling, and what every player decodes), else 4:2:2, else the format closest to 32-bit RGB.
// AV_PIX_FMT_NONE when swscale cannot produce any format the encoder takes.
AVPixelFormat inputFormat(const AVCodec* codec);

// Width and height the encoder accepts for a picture of `width` x `height` (chroma-subsampled
// formats need even sizes; the odd last column or row is left out).
void encodableSize(AVPixelFormat format, int& width, int& height);

// An encoder context set up for `width` x `height` pictures, one every `frameDurationMs`, at the
// encoder's best quality; opened. nullptr with the reason in `error` when the encoder refuses.
AVCodecContext* openEncoder(const AVCodec* codec, int width, int height, int frameDurationMs, int threads,
                            QString* error);

// The quality value to put on every frame for encoders run at a fixed quantiser (0 for the others).
int frameQuality(const AVCodecContext* context);

// FFmpeg's text for an error code.
QString errorText(int code);

// Keeps FFmpeg's own log quiet: errors reach the user through the export's own messages.
void quietLog();

}  // namespace portvue::player::ffmpeg
