#pragma once
// Exports a whole recording as an AVI file: every frame decoded, stamped with its own time and the
// camera name, encoded with the chosen codec, one frame per recorded interval. Used by the player's
// "Export Video" (on a worker thread) and by `portvue-vvd export`.
//
// Reading and decoding run on a thread of their own, one or two frames ahead of the encoder, so an
// export keeps both the JPEG decoder and the encoder busy. The file ends properly in every case: when
// cancelled, on a damaged record, on a full disk or any other error it holds the frames written so
// far with its index and trailer.

#include <QString>
#include <atomic>
#include <functional>

#include "player/export/AviCodecs.h"

namespace portvue::player {

struct TExportResult {
    int framesWritten = 0;  // frames in the AVI file
    int frameCount = 0;     // frames in the recording
    bool cancelled = false;
    bool started = false;  // the AVI file was begun: the recording was readable and the file could be made
    QString error;         // empty unless something failed; a cancel is not a failure
    QString errorFile;     // the file the error is about: the recording or the AVI file
    bool ok() const { return error.isEmpty(); }
};

class TVideoExport {
  public:
    struct Job {
        QString recording;  // the ".vvd" file
        QString output;     // the AVI file to write
        TAviCodec codec;
        QString cameraName;  // written into every frame after its time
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
