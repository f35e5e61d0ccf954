#pragma once
// Exports a whole recording as an AVI file: every frame decoded, stamped with its own time and the
// camera name, encoded with the chosen codec, one frame per recorded interval. Used by the player's
// "Export Video" (on a worker thread) and by `portvue-vvd export`.
//
// Reading and decoding run on a thread of their own, one or two frames ahead of the encoder, so an
// export keeps both the JPEG decoder and the encoder busy.
//
// The AVI file is written under a temporary name beside the target and takes the target's name only
// when it is finished with at least one frame: when cancelled, on a damaged record, on a full disk or
// any other error the target is a proper AVI holding the frames written so far, or it is left as it
// was (nothing, or the file it replaced) and the temporary file is gone. An output that is the
// recording itself (the same name, or a link to it) is refused before anything is written.
//
// Each frame is shown for the mean interval of the recording's time stamps, kept between 10 ms and
// 10 s, so that a header or stamps written by a broken clock give neither thousands of frames per
// second nor one frame a day.

#include <QLocale>
#include <QString>
#include <atomic>
#include <functional>

#include "player/export/AviCodecs.h"
#include "recording/VvdFormat.h"

namespace portvue::player {

struct TExportResult {
    int framesWritten = 0;  // frames in the AVI file
    int frameCount = 0;     // frames in the recording
    bool cancelled = false;
    bool started = false;  // the AVI file was begun: the recording was readable and the file could be made
    bool kept = false;     // the AVI file is there with framesWritten frames
    QString error;         // empty unless something failed; a cancel is not a failure
    QString errorFile;     // the file the error is about: the recording or the AVI file
    bool ok() const { return error.isEmpty(); }
};

// Bounds of the time an exported frame is shown, and what is taken when the stamps say nothing usable.
inline constexpr int kMinExportFrameMs = 10;
inline constexpr int kMaxExportFrameMs = 10000;
inline constexpr int kDefaultExportFrameMs = 1000;

// The time each exported frame is shown: the mean interval from the first to the last of `frames`
// stamps; the header's interval when the stamps give none (one frame, broken or backward stamps);
// kDefaultExportFrameMs when that is no usable interval either. Always within the bounds above.
int exportFrameDurationMs(TTimeStamp first, TTimeStamp last, int32_t frames, int32_t headerInterval);

class TVideoExport {
  public:
    struct Job {
        QString recording;  // the ".vvd" file
        QString output;     // the AVI file to write
        TAviCodec codec;
        QString cameraName;          // written into every frame after its time
        QLocale locale = QLocale();  // of the date and time written into every frame
    };

    // Called on the exporting thread after each frame that went into the file, with the number of
    // frames written and the number of frames in the recording.
    using Progress = std::function<void(int written, int total)>;

    explicit TVideoExport(Job job) : m_job(std::move(job)) {}

    // Runs the export on the calling thread; returns when the file is closed.
    TExportResult run(const Progress& progress = {});
    // Any thread: the export stops after the frame in progress and keeps what it wrote.
    void cancel() { m_cancel.store(true); }
    bool cancelRequested() const { return m_cancel.load(); }

    const Job& job() const { return m_job; }

  private:
    Job m_job;
    std::atomic<bool> m_cancel{false};
};

}  // namespace portvue::player
