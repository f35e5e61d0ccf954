#pragma once
// The largest picture the program ever decodes, and the JPEG header reading that checks it before any
// pixel memory is taken.
//
// A JPEG of a few kilobytes can claim 65000 x 65000 pixels in its frame header; decoding it would take
// gigabytes and a core for seconds, for every such frame a hostile camera or a damaged recording
// holds. No camera sends more than 8192 pixels on a side, so the stream client, the preview fetch, the
// player and portvue-vvd refuse anything larger (and anything above 64 Mpixel) as a damaged picture.

#include <QByteArrayView>
#include <QSize>
#include <QString>
#include <optional>

namespace portvue {

inline constexpr int kMaxPictureSide = 8192;
inline constexpr qint64 kMaxPicturePixels = qint64(64) * 1024 * 1024;

// True when a picture of this size may be decoded.
bool pictureSizeAllowed(QSize size);
// "Picture too large: W x H pixels", for error texts and logs.
QString pictureTooLargeText(QSize size);

// Width and height from the frame header (SOF0 ... SOF15 except DHT, JPG and DAC) of a JPEG, walking
// its marker segments from the start marker. nullopt when `jpeg` does not start with a start marker or
// ends before a frame header.
std::optional<QSize> jpegPictureSize(QByteArrayView jpeg);

}  // namespace portvue
