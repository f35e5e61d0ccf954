#pragma once
// What the browser shows of a folder: which files get a thumbnail, in which order, and the
// thumbnails themselves. No widgets, so thumbnails can be made on a worker thread.

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "recording/VvdFormat.h"

namespace portvue::player {

enum class PreviewKind { None, Picture, Recording };

// What the browser tells about a file besides its thumbnail: for a recording, its frames and the time
// stamps of its first and last frame.
struct TPreviewFacts {
    bool recording = false;
    int32_t frames = 0;
    TTimeStamp start, end;
};

// ".jpg" pictures and ".vvd" recordings, the extension compared exactly (so "Door.JPG" is neither).
PreviewKind previewKind(const QString& fileName);

// Orders file names as people read them: runs of digits by their value, and a name before the same
// name with something added, so "…_Entrance.vvd" comes before "…_Entrance-2.vvd" (a second recording
// begun within the same second) and "-2" before "-10".
bool previewNameLess(const QString& a, const QString& b);

// The files of `folder` (ending with "/") that the browser considers: regular ".jpg" and ".vvd" files
// (links followed), hidden files, folders, FIFOs and devices left out, in previewNameLess order. Full
// paths. With `limit` >= 0 at most that many, the first in that order; `left` (when given) gets the
// number of files left out for the limit. An empty folder name lists nothing.
QStringList previewCandidates(const QString& folder, int limit = -1, int* left = nullptr);

// The thumbnail of a picture or recording: `side` x `side`, the picture over the full width with its
// proportions kept, top-aligned, the play symbol centred on recordings. A null image when the file
// gets no thumbnail: not a picture or recording, unreadable, damaged, or its (first) picture does not
// decode. Never throws.
QImage makeThumbnail(const QString& path, int side, const QImage& playSymbol, TPreviewFacts* facts = nullptr);

// The thumbnail without the transparent rows below its picture, for a list that places the picture
// right above its caption. A thumbnail with nothing drawn is returned as it is.
QImage thumbnailPicturePart(const QImage& thumbnail);

// The first picture of a recording or the picture of a ".jpg" file, decoded at the smallest scale
// that still fills its letterboxed place in `area` (full size when `area` is empty). Null when it
// cannot be had.
QImage loadPreviewPicture(const QString& path, QSize area = {}, TPreviewFacts* facts = nullptr);

}  // namespace portvue::player
