#pragma once
// What the browser shows of a folder: which files get a thumbnail, in which order, and the
// thumbnails themselves. No widgets, so thumbnails can be made on a worker thread.

#include <QImage>
#include <QString>
#include <QStringList>

namespace portvue::player {

enum class PreviewKind { None, Picture, Recording };

// ".jpg" pictures and ".vvd" recordings, the extension compared exactly (so "Door.JPG" is neither).
PreviewKind previewKind(const QString& fileName);

// Orders file names as people read them: runs of digits by their value, and a name before the same
// name with something added, so "…_Entrance.vvd" comes before "…_Entrance-2.vvd" (a second recording
// begun within the same second) and "-2" before "-10".
bool previewNameLess(const QString& a, const QString& b);

// The files of `folder` (ending with "/") that the browser considers, hidden files and folders left
// out, in previewNameLess order. Full paths.
QStringList previewCandidates(const QString& folder);

// The thumbnail of a picture or recording: `side` x `side`, the picture over the full width with its
// proportions kept, top-aligned, the play symbol centred on recordings. A null image when the file
// gets no thumbnail: not a picture or recording, unreadable, damaged, or its (first) picture does not
// decode. Never throws.
QImage makeThumbnail(const QString& path, int side, const QImage& playSymbol);

// The first picture of a recording or the picture of a ".jpg" file, decoded at the smallest scale
// that still fills its letterboxed place in `area` (full size when `area` is empty). Null when it
// cannot be had.
QImage loadPreviewPicture(const QString& path, QSize area = {});

}  // namespace portvue::player
