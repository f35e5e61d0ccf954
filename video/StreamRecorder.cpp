/*
 * Names, writes and prunes recordings. TStreamRecorder keeps one TMJPEGFile open, and
 * checkRecRestart() replaces it once its length in minutes has passed, then prunes old files
 * through runRetention() and cleanupDirectory(). File names are GetFileName plus an optional
 * same-second number from numberedFileName(); openFile() and saveToFile() try numbers 1 to
 * kMaxFilesPerSecond until creation succeeds. cleanupDirectory() compares names as strings with
 * the name a recording begun at the cut-off would get, after fileNameWithoutNumber() removes that
 * number. File errors are caught and kept in m_lastError.
 */
#include "video/StreamRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "platform/Clock.h"
#include "platform/PrivateFiles.h"
#include "recording/MJPEGFile.h"
#include "video/JpegCodec.h"
#include "video/MJPEGDecoderThread.h"

namespace portvue::video {

TRecordingSettings TRecordingSettings::fromConfig(const TVideoConfig* config) {
    TRecordingSettings s;
    if (!config) return s;
    s.firstPictPath = config->firstPictpath();
    s.recLength = config->recordLength();
    s.retentionTime = config->retentionTime();
    return s;
}

QString GetFileName(const QString& cameraName, const QDateTime& now) {
    const QDate d = now.date();
    const QTime t = now.time();
    // %.4d and %.2d pad with zeros, so every stamp has 19 characters plus '_' and string order
    // matches time order.
    return QString::asprintf("%.4d-%.2d-%.2d_%.2d-%.2d-%.2d_", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second()) +
           cameraName;
}

QString numberedFileName(const QString& baseName, int n, const QString& extension) {
    if (n <= 1) return baseName + extension;
    // n is padded to two digits, e.g. 2 gives "_02"; n of 1 or less gives the plain name.
    return baseName + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + extension;
}

QString fileNameWithoutNumber(const QString& fileName, const QString& cameraName) {
    // <19-character start time>_<camera>_NN.<ext>
    constexpr qsizetype kStamp = 20;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return fileName;
    // kStamp counts the 19-character stamp and its '_'. The number's '_' follows the camera name,
    // and the dot must come exactly three characters later. E.g. for camera "Cam" numberAt is 23,
    // so "..._Cam_02.vvd" has its dot at 26 and becomes "..._Cam.vvd".
    const qsizetype numberAt = kStamp + cameraName.size();
    if (dot != numberAt + 3 || fileName.size() < numberAt + 3) return fileName;
    if (QStringView(fileName).sliced(kStamp, cameraName.size()) != cameraName) return fileName;
    if (fileName[numberAt] != QLatin1Char('_') || !fileName[numberAt + 1].isDigit() ||
        !fileName[numberAt + 2].isDigit())
        return fileName;
    return fileName.left(numberAt) + fileName.mid(dot);
}

int cleanupDirectory(const QString& folder, const QDateTime& cutOff, const QString& cameraName) {
    // The reference is the name of a recording begun exactly at cutOff; because the stamp has a
    // fixed width, a name of this camera that sorts at or before it began no later.
    const QString reference = GetFileName(cameraName, cutOff) + QStringLiteral(".vvd");
    int deleted = 0;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) {
            if (e.isHidden()) continue;
            deleted += cleanupDirectory(e.filePath() + QLatin1Char('/'), cutOff, cameraName);
            dir.rmdir(e.fileName());  // only succeeds when empty
            continue;
        }
        if (e.isDir()) continue;  // a link to a folder is never followed
        const QString name = e.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || QStringView(name).sliced(dot) != QLatin1String(".vvd")) continue;
        // A numbered file of a second counts as begun in that second.
        if (QString::compare(fileNameWithoutNumber(name, cameraName), reference, Qt::CaseSensitive) <= 0 &&
            dir.remove(name))
            ++deleted;
    }
    return deleted;
}

QString saveToFile(const QImage& shownPicture, const QString& root, const QString& windowName,
                   const QString& stationName, const QDateTime& now) {
    if (shownPicture.isNull()) return {};
    const QString folder = datedFolder(root, windowName, now.date());
    if (!makePrivatePath(folder)) return {};
    // Drawing on a converted copy leaves the caller's picture untouched.
    QImage picture = shownPicture.convertToFormat(QImage::Format_RGB32);
    // Same text as the time label, with the station's header name in front of the date.
    const QString caption = TMJPEGDecoder::timeLabelText(QStringLiteral("  ") + stationName, now);
    QPainter p(&picture);
    // Opaque mode fills the text's background with white so the black caption stays readable on
    // any picture.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setPen(Qt::black);
    const QRect r =
        p.boundingRect(QRect(5, 5, picture.width(), picture.height()), Qt::AlignLeft | Qt::AlignTop, caption);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, caption);
    p.end();
    const QByteArray jpeg = JpegEncoder().encode(picture, 90);
    if (jpeg.isEmpty()) return {};
    const QString base = folder + GetFileName(windowName, now);
    for (int n = 1; n <= kMaxFilesPerSecond; ++n) {
        const QString path = numberedFileName(base, n, QStringLiteral(".jpg"));
        int error = 0;
        if (writeWholeFile(path, jpeg, false, &error)) return path;
        // Only an existing file moves on to the next number; any other write error gives up.
        if (error != EEXIST) return {};
    }
    return {};
}

TStreamRecorder::TStreamRecorder(QString cameraName, TRecordingSettings settings)
    : m_cameraName(std::move(cameraName)), m_settings(std::move(settings)) {
    openFile(Clock::now());
}

TStreamRecorder::~TStreamRecorder() {
    close();
}

QString TStreamRecorder::newFilePath(const QDateTime& now) const {
    const QString folder = datedFolder(m_settings.firstPictPath, m_cameraName, now.date());
    makePrivatePath(folder);
    return folder + GetFileName(m_cameraName, now) + QStringLiteral(".vvd");
}

void TStreamRecorder::openFile(const QDateTime& now) {
    m_recStartMs = now.time().msecsSinceStartOfDay();
    const QString first = newFilePath(now);
    // chopped(4) removes ".vvd" so numberedFileName() can insert "_NN" before the extension.
    const QString base = first.chopped(4);  // without ".vvd"
    TMJPEGFile::Options options;
    options.exclusive = true;
    options.createMode = privateFileMode(QFileInfo(first).path());
    // Exclusive creation fails with file_exists when the name is taken; up to kMaxFilesPerSecond
    // names are tried before the error is rethrown.
    for (int n = 1;; ++n) {
        const QString path = numberedFileName(base, n, QStringLiteral(".vvd"));
        try {
            m_file = std::make_unique<TMJPEGFile>(path, TMJPEGFile::WriteAccess, options);
            m_fileName = path;
            return;
        } catch (const std::system_error& e) {
            // Another recording of this camera began in the same second: never overwrite it.
            if (e.code() != std::errc::file_exists || n >= kMaxFilesPerSecond) throw;
        }
    }
}

void TStreamRecorder::runRetention() {
    if (m_settings.retentionTime <= 0) return;
    // The cut-off is now minus retentionTime days; the folder searched is the picture root plus
    // the camera name.
    const QDateTime cutOff = Clock::now().addDays(-qint64(m_settings.retentionTime));
    cleanupDirectory(m_settings.firstPictPath + m_cameraName + QLatin1Char('/'), cutOff, m_cameraName);
}

void TStreamRecorder::close() {
    if (!m_file) return;
    // m_file is moved out first so the recorder counts as closed even when close() throws.
    std::unique_ptr<TMJPEGFile> file = std::move(m_file);
    try {
        file->close();
    } catch (const std::exception& e) {
        // Only the first error is kept, so an error reported before this close is not replaced.
        if (m_lastError.isEmpty()) m_lastError = QString::fromLocal8Bit(e.what());
    }
}

bool TStreamRecorder::checkRecRestart() {
    if (!m_file) return false;
    const QDateTime now = Clock::now();
    // Uses the time of day only, so abs() is needed across midnight: a file begun at 23:50 and
    // checked at 00:05 gives 1425 minutes and is replaced.
    const int minutes = std::abs(now.time().msecsSinceStartOfDay() - m_recStartMs) / 60000;
    if (minutes < m_settings.effectiveRecLength()) return true;
    close();
    try {
        openFile(now);
    } catch (const std::exception& e) {
        m_lastError = QString::fromLocal8Bit(e.what());
        m_file.reset();
        // Retention is skipped when no new file could be opened.
        return false;
    }
    runRetention();
    return true;
}

bool TStreamRecorder::writeFrame(const QByteArray& jpeg) {
    if (!m_file) return false;
    try {
        m_file->writeFrame(jpeg);
        return true;
    } catch (const std::exception& e) {
        // The writer has already taken a torn record back out; finishing the header keeps every
        // frame before it playable.
        m_lastError = QString::fromLocal8Bit(e.what());
        close();
        return false;
    }
}

}  // namespace portvue::video
