#include "player/Thumbnails.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <exception>

#include "platform/RegularFile.h"
#include "player/PlayerGeometry.h"
#include "recording/MJPEGFile.h"
#include "video/JpegCodec.h"

namespace portvue::player {

namespace {
// Pictures larger than this are no camera pictures; they are not read for a thumbnail.
constexpr qint64 kMaxPictureFileBytes = 64LL << 20;

// Compares from position i of a and j of b: a run of digits against a run of digits by value (then by
// length, so "02" and "2" still differ), anything else by character code.
int naturalCompare(const QString& a, const QString& b) {
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a[i], cb = b[j];
        if (ca.isDigit() && cb.isDigit()) {
            int ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            // Leading zeros aside, the longer run is the larger number.
            int is = i, js = j;
            while (is < ie - 1 && a[is] == QLatin1Char('0')) ++is;
            while (js < je - 1 && b[js] == QLatin1Char('0')) ++js;
            if (ie - is != je - js) return (ie - is) < (je - js) ? -1 : 1;
            for (int k = 0; k < ie - is; ++k)
                if (a[is + k] != b[js + k]) return a[is + k] < b[js + k] ? -1 : 1;
            if (ie - i != je - j) return (ie - i) < (je - j) ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

QString stem(const QString& name) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}
}  // namespace

PreviewKind previewKind(const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".jpg"), Qt::CaseSensitive)) return PreviewKind::Picture;
    if (fileName.endsWith(QLatin1String(".vvd"), Qt::CaseSensitive)) return PreviewKind::Recording;
    return PreviewKind::None;
}

bool previewNameLess(const QString& a, const QString& b) {
    const int byStem = naturalCompare(stem(a), stem(b));
    if (byStem != 0) return byStem < 0;
    return a < b;
}

QStringList previewCandidates(const QString& folder, int limit, int* left) {
    if (left) *left = 0;
    QStringList names;
    if (folder.isEmpty()) return names;  // never the working directory
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir) return names;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;  // ".", ".." and hidden files
        const QString name = QFile::decodeName(e->d_name);
        if (previewKind(name) == PreviewKind::None) continue;
        // Regular files only (links followed): a FIFO, a device or a folder gets no thumbnail.
        if (e->d_type != DT_REG) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), previewNameLess);
    if (limit >= 0 && names.size() > limit) {
        if (left) *left = int(names.size() - limit);
        names.resize(limit);
    }
    QStringList out;
    out.reserve(names.size());
    for (const QString& n : names) out.append(folder + n);
    return out;
}

QImage loadPreviewPicture(const QString& path, QSize area, TPreviewFacts* facts) {
    try {
        QByteArray jpeg;
        switch (previewKind(QFileInfo(path).fileName())) {
            case PreviewKind::Picture:
                // Only a regular file, and never more than a picture can be: a link to a FIFO or to
                // /dev/zero must neither block nor fill the memory.
                if (!readRegularFile(path, kMaxPictureFileBytes, jpeg)) return {};
                break;
            case PreviewKind::Recording: {
                TMJPEGFile file(path, TMJPEGFile::ReadAccess);
                if (file.VideoFrames() <= 0) return {};
                if (facts) {
                    facts->recording = true;
                    facts->frames = file.VideoFrames();
                    facts->start = file.BeginTime();
                    facts->end = file.EndTime();
                }
                file.getPreview(jpeg);
                break;
            }
            case PreviewKind::None:
                return {};
        }
        video::JpegDecoder decoder;
        QSize full;
        if (!decoder.readSize(jpeg, full) || area.isEmpty()) return decoder.decode(jpeg);
        return decoder.decode(jpeg, video::JpegDecoder::chooseScale(full, letterboxRect(area, full).size()));
    } catch (const std::exception&) {
        return {};
    }
}

QImage makeThumbnail(const QString& path, int side, const QImage& playSymbol, TPreviewFacts* facts) {
    if (side <= 0) return {};
    const bool recording = previewKind(QFileInfo(path).fileName()) == PreviewKind::Recording;
    // The picture spans the thumbnail's width, however tall that makes it.
    const QImage picture = loadPreviewPicture(path, QSize(side, 1 << 20), facts);
    if (picture.isNull()) return {};
    const int h = thumbnailPictureHeight(picture.size(), side);
    QImage thumb(side, side, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::transparent);
    QPainter p(&thumb);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, side, h), picture);
    if (recording && !playSymbol.isNull())
        p.drawImage(playSymbolPosition(side, h, playSymbol.size()), playSymbol);
    return thumb;
}

QImage thumbnailPicturePart(const QImage& thumbnail) {
    if (!thumbnail.hasAlphaChannel()) return thumbnail;
    const QImage argb = thumbnail.convertToFormat(QImage::Format_ARGB32);
    for (int rows = argb.height(); rows > 0; --rows) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(rows - 1));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return rows == argb.height() ? thumbnail : thumbnail.copy(0, 0, argb.width(), rows);
    }
    return thumbnail;
}

}  // namespace portvue::player
