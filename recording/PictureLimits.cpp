/*
 * Caps the size of a decoded picture and reads a JPEG's width and height from its frame header, so
 * a caller can test the claimed size with pictureSizeAllowed before decoding. jpegPictureSize
 * needs only the bytes up to the frame header, so a prefix of a larger picture is enough.
 */
#include "recording/PictureLimits.h"

namespace portvue {

bool pictureSizeAllowed(QSize size) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) return false;
    // The limits are at most 8192 on a side and 64 Mi pixels in all. For example, 8192 x 8192 is
    // exactly 67108864 and passes, while 8192 x 8193 already fails the side test.
    return qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

QString pictureTooLargeText(QSize size) {
    return QStringLiteral("Picture too large: %1 x %2 pixels").arg(size.width()).arg(size.height());
}

std::optional<QSize> jpegPictureSize(QByteArrayView jpeg) {
    auto byte = [&](qsizetype i) { return uint8_t(jpeg[i]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        if (byte(i) != 0xFF) return std::nullopt;
        const uint8_t marker = byte(i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // Markers without a length: TEM, RST0..7 (SOI and EOI do not occur before a frame header).
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const qsizetype length = (qsizetype(byte(i + 2)) << 8) | byte(i + 3);
        if (length < 2) return std::nullopt;
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            // Length, precision, height, width.
            if (length < 7 || i + 9 > jpeg.size()) return std::nullopt;
            // Bytes 01 E0 for height and 02 80 for width give QSize(640, 480).
            const int height = (int(byte(i + 5)) << 8) | byte(i + 6);
            const int width = (int(byte(i + 7)) << 8) | byte(i + 8);
            return QSize(width, height);
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan data before any frame header
        // A segment length counts its own two bytes but not the marker, so a segment of length 16
        // at i puts the next marker at i + 18.
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace portvue
