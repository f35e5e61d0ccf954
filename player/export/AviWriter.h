#pragma once
// Writes pictures into an AVI file through FFmpeg: one encoder, one video stream, a constant frame
// duration. Whatever happens (a failed write, a full disk, the caller stopping early), close() leaves
// a proper AVI behind: the encoder's delayed frames flushed, the index and the trailer written, the
// file closed, holding every frame that was accepted.
//
// The file system is watched as frames go in: a frame that would leave too little room for the index
// and the trailer is not written, and the export ends with "No space left on device" while the file
// can still be finished.

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

#include "player/export/AviCodecs.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace portvue::player {

class TAviWriter {
  public:
    TAviWriter() = default;
    ~TAviWriter();  // closes (errors are kept in errorText())
    TAviWriter(const TAviWriter&) = delete;
    TAviWriter& operator=(const TAviWriter&) = delete;

    // Creates `path` (replacing a file of that name) for pictures of `size`, one every
    // `frameDurationMs` milliseconds. Subsampled formats need even sizes: an odd last column or row is
    // left out. `threads` 0 lets the encoder choose.
    bool open(const QString& path, const TAviCodec& codec, QSize size, int frameDurationMs, int threads = 0);
    // Encodes one picture (any format; scaled when its size differs from the file's) and writes
    // what the encoder hands back. False once anything failed; see errorText().
    bool writeFrame(const QImage& picture);
    // The same for a decoded picture in FFmpeg's form (any pixel format swscale reads); one in the
    // encoder's own format and size goes in without a conversion.
    bool writeFrame(const AVFrame* picture);
    // Flushes the encoder, writes the index and the trailer and closes the file. Idempotent. False when
    // this or an earlier step failed.
    bool close();

    QString errorText() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }
    // After close(): the index and the trailer were written and the file closed without an error, so it
    // is a proper AVI file (holding framesWritten() frames), even when frames were refused before.
    bool finished() const { return m_finished; }
    // Frames in the file so far (frames still inside the encoder are not counted until close()).
    int framesWritten() const { return m_written; }
    QSize frameSize() const { return m_size; }
    bool isOpen() const { return m_format != nullptr; }

  private:
    bool fail(const QString& text);
    bool fail(int code);
    bool drain(bool flushing);
    bool roomFor(int64_t packetBytes);
    bool encode(AVFrame* frame);

    QString m_path;
    QString m_error;
    QSize m_size;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    int64_t m_pts = 0;
    int m_written = 0;
    int m_quality = 0;
    bool m_headerWritten = false;
    bool m_stopWriting = false;  // a write failed or the disk is full: only the trailer may follow
    bool m_finished = false;
};

}  // namespace portvue::player
