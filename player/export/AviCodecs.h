#pragma once
// The video codecs an exported recording can be written with: the FFmpeg encoders installed on this
// machine that the AVI container accepts and that can be fed a decoded picture (converted from
// 32-bit RGB by swscale into a format the encoder lists). Encoders that need special hardware are
// left out.

#include <QList>
#include <QString>
#include <optional>

namespace portvue::player {

struct TAviCodec {
    QString name;         // the encoder's FFmpeg name, e.g. "mjpeg"; what portvue-vvd --codec takes
    QString description;  // its long name, e.g. "MJPEG (Motion JPEG)", shown in the codec dialog
    QString fourcc;       // the four-character code it gets in the AVI file, upper case
};

// The usable codecs, the common ones (Motion-JPEG, MPEG-4 part 2, H.264, FFV1, HuffYUV) first, then
// the others by description. Worked out once per process; safe to call from any thread.
const QList<TAviCodec>& aviCodecs();

// The usable codec with this encoder name.
std::optional<TAviCodec> findAviCodec(const QString& name);

}  // namespace portvue::player
