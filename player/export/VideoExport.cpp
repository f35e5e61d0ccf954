#include "player/export/VideoExport.h"

#include <QImage>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "player/export/AviWriter.h"
#include "player/export/FrameStamp.h"
#include "recording/MJPEGFile.h"
#include "video/JpegCodec.h"

namespace portvue::player {

namespace {

// Decoded and stamped pictures on their way from the reading thread to the encoder. Small: each
// picture is a whole frame, and two are enough to keep both sides busy.
class PictureQueue {
  public:
    static constexpr size_t kCapacity = 2;

    // False when the consumer gave up; the producer then stops.
    bool push(QImage picture) {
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
    bool pop(QImage& out) {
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
    std::deque<QImage> m_items;
    bool m_finished = false;
    bool m_abandoned = false;
    QString m_error;
};

QString what(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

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

TExportResult TVideoExport::run(const Progress& progress) {
    TExportResult result;
    result.errorFile = m_job.recording;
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

    TAviWriter writer;
    if (!writer.open(m_job.output, m_job.codec, size, std::max(1, file->VideoFPS()))) {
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
        QImage last;
        try {
            for (int i = 0; i < result.frameCount && !m_cancel.load(); ++i) {
                file->readFrame(buffer);
                QImage picture = decoder.decode(buffer);
                // A frame that does not decode keeps the rhythm with the picture before it.
                if (picture.isNull()) {
                    picture = last.isNull() ? QImage(size, QImage::Format_RGB32) : last.copy();
                    if (last.isNull()) picture.fill(Qt::black);
                }
                stampPicture(picture, stampText(file->ActTime(), m_job.cameraName));
                last = picture;  // shared after stamping, so the stamp never copies the picture
                if (!queue.push(std::move(picture))) break;
            }
        } catch (const std::exception& e) {
            error = what(e);
        }
        queue.finish(error);
    });

    QImage picture;
    while (queue.pop(picture)) {
        if (m_cancel.load()) break;
        if (!writer.writeFrame(picture)) break;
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
    return result;
}

}  // namespace portvue::player
