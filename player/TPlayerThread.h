#pragma once
// The playback thread of one open recording. It reads frames in their recorded rhythm, scaled by the
// chosen speed (see PlaybackRhythm.h), decodes each shown frame at the size it is shown at, and hands
// it to the viewer through a latest-picture slot: the viewer takes the newest picture when it gets to
// it, and the thread never waits for the window.
//
// The window thread jumps (SetFrame), pauses, resumes and changes speed; the file and the decoder are
// shared under one lock. The loop sleeps on a monotonic clock and wakes at once when it is paused,
// stopped or ended, so closing a slowly playing recording does not wait out a long frame.

#include <QImage>
#include <QSize>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "player/PlaybackRhythm.h"
#include "recording/MJPEGFile.h"
#include "video/JpegCodec.h"

namespace portvue::player {

class TPlayerThread : public QThread {
    Q_OBJECT
  public:
    // Opens the recording for reading; errors of the file or its format propagate. The thread starts
    // halted (start() the QThread, then Start() to play).
    explicit TPlayerThread(const QString& fileName, QObject* parent = nullptr);
    // Ends the loop and waits for it.
    ~TPlayerThread() override;

    TTimeStamp StartTime() const { return BeginTime; }
    TTimeStamp CurrentTime() const { return ActTime; }  // the time of the first frame, as opened
    TTimeStamp EndTime() const { return LastTime; }
    int32_t NumFrames() const { return NumOfFrames; }
    int32_t CurrentFrame() const { return Frame; }
    bool isHalted() const { return Halted.load(); }
    TBruch multiplier() const;
    QString fileName() const;

    void Start();
    void Pause();
    // Pauses and shows frame 0.
    void Stop();
    // Jumps to frame n. When paused the frame is read and decoded at once and waits in the picture
    // slot; playing, the next pass goes on from frame n. False with the reason in `error` when the
    // frame cannot be reached.
    bool SetFrame(int32_t n, QString* error = nullptr);
    void SetMultiplier(TBruch speed);
    // The size pictures are shown at; frames are decoded at the smallest scale that still fills it.
    void setViewSize(QSize size);
    // Ends the loop (also done by the destructor).
    void stopPlayback();

    struct Shown {
        QImage picture;
        int32_t frame = -1;
        TTimeStamp time;
        QSize fullSize;  // the picture's own size in the recording
    };
    // The newest picture not shown yet (any thread; the viewer calls it on frameReady).
    bool takeShown(Shown& out);

    // Frame n at its full size, and its time; the playback position is not changed.
    QImage fullPicture(int32_t n, TTimeStamp* time, QString* error = nullptr);

    // One pass of the playback loop: reads the frame or frames of this pass, decodes the last of them,
    // hands it over and works out the wait. Returns the milliseconds to wait before the next pass;
    // the loop calls it while playing.
    int64_t playPass();

  signals:
    // A picture waits in the slot (queued to the viewer).
    void frameReady();
    // The last frame was shown; playback has paused.
    void endReached();
    // A record could not be read; playback has paused.
    void playbackFailed(const QString& text);

  protected:
    void run() override;

  private:
    void publish(Shown shown);
    void wake();
    bool readAt(int32_t n, QByteArray& buffer);
    QImage decodeForView(QSize* fullSize);

    std::unique_ptr<TMJPEGFile> videoFile;
    TTimeStamp BeginTime, ActTime, LastTime;
    int32_t NumOfFrames = 0;
    int32_t Frame = 0;
    std::atomic<bool> Halted{true};

    mutable std::mutex critSect;  // the file, the decoder and the read position
    video::JpegDecoder data;
    QByteArray FBuffer;
    int32_t FNext = 0;  // the frame the next read returns
    TBruch FMultiplier;
    QSize FViewSize;
    TPlaybackRhythm FRhythm;
    std::atomic<bool> FRestartRhythm{true};

    std::mutex FShownMutex;
    Shown FShown;
    bool FHasShown = false;

    // When the loop slept, the tick it meant to wake at: a pass counts its time from there, so a wake-up
    // that comes late on a busy machine is lateness the rhythm pays back.
    uint32_t FDue = 0;
    bool FHasDue = false;

    std::mutex FWaitMutex;
    std::condition_variable FWake;
    std::atomic<bool> FEnding{false};
};

}  // namespace portvue::player
