/*
 * Defines the out-of-line members of the configuration records: the default Motion-JPEG path of
 * each device type, the copying Assign of each record class, and access to the nine analogue
 * call-button flags by number.
 */
#include "config/cfgTypes.h"

namespace portvue {

// ViperCam and VarnekCam1000duro end in an open parameter (key=, appid=) whose value is added
// elsewhere.
QString defaultStreamBasePath(TVideoServerType type) {
    switch (type) {
        case VarnekServer:
            return QStringLiteral("/GetData.cgi");
        case VarnekServer2:
            return QStringLiteral("/cgi-bin/video.cgi?msubmenu=mjpg");
        case BaudischCam:
            return QStringLiteral("/mjpg/video.mjpg");
        case MobotixCam:
            return QStringLiteral("/control/faststream.jpg?stream=full&error=picture&fps=10&needlength");
        case VarnekCam:
            return QStringLiteral("/ipcam/mjpeg.cgi");
        case AxisCam:
            return QStringLiteral("/axis-cgi/mjpg/video.cgi");
        case ViperCam:
            return QStringLiteral("/?mjpg&key=");
        case VarnekCam1000duro:
            return QStringLiteral("/axis-cgi/mjpg/video.cgi?appid=");
        case HikVision:
            return QStringLiteral("/ISAPI/streaming/channels/101/httppreview");
        case unknown:
            break;
    }
    // The switch has no default, so a new enumerator without a case can draw a compiler warning;
    // unknown ends here with an empty path.
    return {};
}

void TSingleConfig::Assign(const TPersistentRecord* source) {
    const auto* s = dynamic_cast<const TSingleConfig*>(source);
    // A source of another class casts to null and leaves this record unchanged; copying from
    // itself is skipped as well.
    if (!s || s == this) return;
    // Everything but videoOnly: that flag belongs to the live call of the record it was set on.
    const bool keepVideoOnly = videoOnly;
    *this = *s;
    // Restored after the full copy, so a target with videoOnly set keeps it whatever the source
    // held.
    videoOnly = keepVideoOnly;
}

// Numbers outside 1..9 give false; setAnalogButton ignores them.
bool TSingleConfig::analogButton(int n) const {
    switch (n) {
        case 1:
            return analog_eins;
        case 2:
            return analog_zwei;
        case 3:
            return analog_drei;
        case 4:
            return analog_vier;
        case 5:
            return analog_fuenf;
        case 6:
            return analog_sechs;
        case 7:
            return analog_sieben;
        case 8:
            return analog_acht;
        case 9:
            return analog_neun;
        default:
            return false;
    }
}

void TSingleConfig::setAnalogButton(int n, bool on) {
    switch (n) {
        case 1:
            analog_eins = on;
            break;
        case 2:
            analog_zwei = on;
            break;
        case 3:
            analog_drei = on;
            break;
        case 4:
            analog_vier = on;
            break;
        case 5:
            analog_fuenf = on;
            break;
        case 6:
            analog_sechs = on;
            break;
        case 7:
            analog_sieben = on;
            break;
        case 8:
            analog_acht = on;
            break;
        case 9:
            analog_neun = on;
            break;
        default:
            break;
    }
}

void TManualConfig::Assign(const TPersistentRecord* source) {
    const auto* s = dynamic_cast<const TManualConfig*>(source);
    // Same rule as TSingleConfig::Assign, but every field is copied.
    if (s && s != this) *this = *s;
}

void TSurveillanceConfig::Assign(const TPersistentRecord* source) {
    const auto* s = dynamic_cast<const TSurveillanceConfig*>(source);
    if (s && s != this) *this = *s;
}

}  // namespace portvue
