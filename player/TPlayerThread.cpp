/*
 * Runs one recording's playback loop on its own QThread and serves the window thread's jumps,
 * speed changes and full-size reads. critSect guards the file, the decoder, the buffer and the
 * next-frame position for both threads, while Halted, FEnding and FRestartRhythm are atomics the
 * window sets and the loop reads. Each pass reads and decodes under the lock, puts the picture
 * into a one-picture slot guarded by FShownMutex, then sleeps on FWake for as long as
 * TPlaybackRhythm says. Start, Pause and stopPlayback notify FWake, so a sleep ends at once.
 */
#include "player/TPlayerThread.h"

#include <chrono>
#include <exception>

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "player/PlayerGeometry.h"

namespace portvue::player {

namespace {
// While halted, the loop also wakes on its own every 10 ms to check for an interruption request.
constexpr auto kHaltedPoll = std::chrono::milliseconds(10);
}

TPlayerThread::TPlayerThread(const QString& fileName, QObject* parent)
    : QThread(parent), videoFile(std::make_unique<TMJPEGFile>(fileName, TMJPEGFile::ReadAccess)) {
    setObjectName(QStringLiteral("Player"));
    BeginTime = videoFile->BeginTime();
    ActTime = videoFile->ActTime();
    LastTime = videoFile->EndTime();
    NumOfFrames = videoFile->VideoFrames();
    Frame = videoFile->FrameNumber();
    FNext = Frame;
}

TPlayerThread::~TPlayerThread() {
    stopPlayback();
}

void TPlayerThread::stopPlayback() {
    // FEnding is set before the wake, so the loop's wait predicate is already true when it is
    // notified; wait() then joins the thread.
    FEnding = true;
    requestInterruption();
    wake();
    wait();
}

TBruch TPlayerThread::multiplier() const {
    std::lock_guard l(critSect);
    return FMultiplier;
}

QString TPlayerThread::fileName() const {
    return videoFile->fileName();
}

void TPlayerThread::wake() {
    // Notifying under FWaitMutex means a loop that has checked its predicate but not yet gone to
    // sleep cannot miss this wake.
    std::lock_guard l(FWaitMutex);
    FWake.notify_all();
}

void TPlayerThread::Start() {
    Halted = false;
    wake();
}

void TPlayerThread::Pause() {
    Halted = true;
    wake();
}

void TPlayerThread::Stop() {
    // Pausing first makes SetFrame take its halted path, so frame 0 is read and put into the slot.
    Pause();
    SetFrame(0);
}

void TPlayerThread::SetMultiplier(TBruch speed) {
    // A speed with a zero or negative part is ignored, and the previous speed stays.
    if (speed.zaehler <= 0 || speed.nenner <= 0) return;
    std::lock_guard l(critSect);
    FMultiplier = speed;
}

void TPlayerThread::setViewSize(QSize size) {
    std::lock_guard l(critSect);
    FViewSize = size;
}

void TPlayerThread::publish(Shown shown) {
    bool signal;
    {
        std::lock_guard l(FShownMutex);
        // frameReady is emitted only when the slot was empty; a picture that replaces an untaken
        // one emits nothing, because the viewer's coming takeShown will fetch the newer one.
        signal = !FHasShown;
        FShown = std::move(shown);
        FHasShown = true;
    }
    if (signal) emit frameReady();
}

bool TPlayerThread::takeShown(Shown& out) {
    std::lock_guard l(FShownMutex);
    if (!FHasShown) return false;
    out = std::move(FShown);
    FShown = Shown();
    FHasShown = false;
    return true;
}

bool TPlayerThread::readAt(int32_t n, QByteArray& buffer) {
    videoFile->SetFrameNo(n);
    videoFile->readFrame(buffer);
    return true;
}

QImage TPlayerThread::decodeForView(QSize* fullSize) {
    // Decoded at the smallest scale that still fills the picture's letterboxed place.
    QSize full;
    // When the size cannot be read from the data, the frame is decoded at full size and decode
    // reports any error.
    if (!data.readSize(FBuffer, full)) return data.decode(FBuffer);  // lastError() says why
    if (fullSize) *fullSize = full;
    const QSize shown = letterboxRect(FViewSize, full).size();
    return data.decode(FBuffer, video::JpegDecoder::chooseScale(full, shown));
}

bool TPlayerThread::SetFrame(int32_t n, QString* error) {
    try {
        std::lock_guard l(critSect);
        videoFile->SetFrameNo(n);
        FNext = n;
        // The next pass starts a fresh rhythm instead of timing itself from the frame before the
        // jump.
        FRestartRhythm = true;
        if (!Halted) return true;
        videoFile->readFrame(FBuffer);
        Shown shown;
        shown.frame = n;
        shown.time = videoFile->ActTime();
        shown.picture = decodeForView(&shown.fullSize);
        // readFrame moved the file on by one frame, so the position is set back to make a resume
        // start with the frame just shown.
        videoFile->SetFrameNo(n);  // playing goes on with this frame
        if (shown.picture.isNull()) {
            if (error) *error = data.lastError();
            return false;
        }
        publish(std::move(shown));
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcPlayer) << "frame" << n << "of" << videoFile->fileName() << "unreadable:" << e.what();
        if (error) *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

QImage TPlayerThread::fullPicture(int32_t n, TTimeStamp* time, QString* error) {
    try {
        std::lock_guard l(critSect);
        QByteArray buffer;
        readAt(n, buffer);
        if (time) *time = videoFile->ActTime();
        // The read position goes back to where playback stands; at or past the end it is left as
        // is, because the next pass rewinds to frame 0 anyway.
        if (FNext < NumOfFrames) videoFile->SetFrameNo(FNext);
        QImage picture = data.decode(buffer);
        if (picture.isNull() && error) *error = data.lastError();
        return picture;
    } catch (const std::exception& e) {
        qCWarning(lcPlayer) << "frame" << n << "of" << videoFile->fileName() << "unreadable:" << e.what();
        if (error) *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}

int64_t TPlayerThread::playPass() {
    // Counting from the planned wake-up tick means a late wake-up is treated as lateness the
    // rhythm pays back.
    const uint32_t t0 = FHasDue ? FDue : Clock::ticks();
    FHasDue = false;
    TTimeStamp first, last;
    TBruch speed;
    bool atEnd = false;
    Shown shown;
    try {
        std::lock_guard l(critSect);
        // Halted is checked again under the lock, because Pause may have come after the loop's own
        // check.
        if (Halted) return 0;  // paused while this pass waited for the lock
        if (FRestartRhythm.exchange(false)) FRhythm.restart();
        speed = FMultiplier;
        if (FNext >= NumOfFrames) {  // never past the frames the file had when opened: from the start
            videoFile->SetFrameNo(0);
            FNext = 0;
        }
        videoFile->readFrame(FBuffer);
        first = videoFile->ActTime();
        int32_t frame = FNext;
        // At fast speeds the further frames of this pass are read and only the last is shown.
        for (int k = 1; k < framesPerPass(speed) && frame < NumOfFrames - 1; ++k) {
            videoFile->readFrame(FBuffer);
            ++frame;
        }
        last = videoFile->ActTime();
        FNext = frame + 1;
        atEnd = frame >= NumOfFrames - 1;
        shown.frame = frame;
        shown.time = last;
        shown.picture = decodeForView(&shown.fullSize);
        if (atEnd) Halted = true;
    } catch (const std::exception& e) {
        qCWarning(lcPlayer) << "playing" << videoFile->fileName() << "stopped:" << e.what();
        Halted = true;
        emit playbackFailed(QString::fromLocal8Bit(e.what()));
        return 0;
    }
    // A frame that does not decode leaves the picture before it on screen.
    if (!shown.picture.isNull()) publish(std::move(shown));
    if (atEnd) {
        emit endReached();
        return 0;
    }
    // The elapsed time includes the read, the decode and any late wake-up.
    return FRhythm.afterPass(first, last, Clock::ticksSince(t0), speed);
}

void TPlayerThread::run() {
    while (!isInterruptionRequested() && !FEnding) {
        if (Halted) {
            std::unique_lock l(FWaitMutex);
            FWake.wait_for(l, kHaltedPoll, [&] { return FEnding.load() || !Halted.load(); });
            // Every halted wait restarts the rhythm, so time spent paused is never counted as
            // lateness.
            FRestartRhythm = true;
            FHasDue = false;
            continue;
        }
        const int64_t wait = playPass();
        // A wait of 0 starts the next pass at once.
        if (wait >= 1) {
            FDue = Clock::ticks() + uint32_t(wait);
            FHasDue = true;
            std::unique_lock l(FWaitMutex);
            // Precise to well below a millisecond on a monotonic clock; a pause or the end cuts it short.
            FWake.wait_for(l, std::chrono::milliseconds(wait),
                           [&] { return FEnding.load() || Halted.load(); });
        }
    }
}

}  // namespace portvue::player
