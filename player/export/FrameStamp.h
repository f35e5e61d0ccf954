#pragma once
// The text written into exported pictures and the file names proposed for exports. Shared by the
// player window and portvue-vvd so both stamp and name the same way.

#include <QImage>
#include <QString>

#include "recording/VvdFormat.h"

namespace portvue::player {

// A recorded time stamp as date and time text in the user's locale (short date, long time).
QString dateTimeText(TTimeStamp t);

// What an exported picture carries: date and time, a blank, the camera name.
QString stampText(TTimeStamp t, const QString& cameraName);

// Writes `text` into the picture with its top left corner at (5, 5): dark letters on a light box, so
// it stays readable on any picture, in the application's font.
void stampPicture(QImage& picture, const QString& text);

// "2024-03-07_14-05-09_ Entrance": the time stamp's date and time, an underscore, a blank and the
// camera name (the form recordings and pictures are named in, plus the blank). No extension.
QString proposedExportName(TTimeStamp t, const QString& cameraName);

}  // namespace portvue::player
