#pragma once
// The text written into exported pictures and the file names proposed for exports. Shared by the
// player window and portvue-vvd so both stamp and name the same way.
//
// Time stamps come from the recording files, which anybody may have written: a stamp that is no time
// of day or no date within the years 1 to 9999 counts as invalid and is never formatted into a text
// or a file name.

#include <QImage>
#include <QLocale>
#include <QString>
#include <cstdint>

#include "recording/VvdFormat.h"

namespace portvue::player {

// A stamp that names a real moment: a time of day and a date within the years 1 to 9999.
bool isValidStamp(TTimeStamp t);

// A recorded time stamp as date and time text in `locale` (short date, long time without a time zone).
// Empty for an invalid stamp.
QString dateTimeText(TTimeStamp t, const QLocale& locale = QLocale());
// The time of day alone, in the same form. Empty for an invalid stamp.
QString timeText(TTimeStamp t, const QLocale& locale = QLocale());
// A length of time as "m:ss", or "h:mm:ss" from an hour on.
QString lengthText(int64_t milliseconds);
// Milliseconds from `first` to `last`; -1 when either stamp is invalid or `last` lies before `first`.
int64_t stampSpanMs(TTimeStamp first, TTimeStamp last);

// What an exported picture carries: date and time, a blank, the camera name (the camera name alone for
// an invalid stamp).
QString stampText(TTimeStamp t, const QString& cameraName, const QLocale& locale = QLocale());

// Writes `text` into the picture with its top left corner at (5, 5): dark letters on a light box, so
// it stays readable on any picture, in the application's font.
void stampPicture(QImage& picture, const QString& text);

// "2024-03-07_14-05-09_ Entrance": the time stamp's date and time, an underscore, a blank and the
// camera name. No extension. For an invalid stamp `fallback` (the recording's own name, say), or the
// camera name when that is empty too; never a name made of a broken date.
QString proposedExportName(TTimeStamp t, const QString& cameraName, const QString& fallback = {});

}  // namespace portvue::player
