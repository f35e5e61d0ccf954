/*
 * Builds a tile's stream description from a configured station or a discovered device, and adds
 * the settings that every tile shares whatever the camera.
 */
#include "surveillance/TileAttributes.h"

#include "devices/serverObjekt.h"
#include "doorwindow/DoorActions.h"

namespace portvue {

TServerAttributes tileAttributesFromStation(const TSingleConfig& cfg, qint64 unixNow) {
    TServerAttributes a;
    a.CameraName = cfg.displayName();
    a.ServerTyp = cfg.typ;
    // A configured path always wins; type unknown has no default path, so it keeps the configured
    // one even when that is empty.
    a.Path = (cfg.typ == unknown || !cfg.videoPath.isEmpty())
                 ? cfg.videoPath
                 : defaultStreamPath(cfg.typ, cfg.resString, true, QString::number(unixNow));
    a.IP = cfg.Ip;
    // A port that is not a number becomes 0.
    a.Port = cfg.Port.toInt();
    if (cfg.NeedCredentials) {
        // Only when both are empty; if either is set, the pair is used as configured.
        if (cfg.UserName.isEmpty() && cfg.Passwort.isEmpty()) {
            a.UserName = QStringLiteral("administrator");
            a.Password = cfg.AdminPass;
        } else {
            a.UserName = cfg.UserName;
            a.Password = cfg.Passwort;
        }
    }
    a.viperPath = cfg.viperPath;
    a.viperCrop = cfg.viperReduction;
    return a;
}

TServerAttributes tileAttributesFromDevice(const serverObjekt& device, qint64 unixNow) {
    TServerAttributes a;
    a.CameraName = device.FcommonName.isEmpty() ? device.FName : device.FcommonName;
    a.ServerTyp = device.FTyp;
    // Unlike a station, a device of a known type always gets the default path, whatever FVideoPath
    // holds.
    a.Path = device.FTyp == unknown
                 ? device.FVideoPath
                 : defaultStreamPath(device.FTyp, device.FresString, true, QString::number(unixNow));
    a.IP = device.FIpAdresse;
    a.Port = device.FPort.toInt();
    a.viperPath = device.FPfad;
    a.viperCrop = device.FReduktion;
    return a;
}

void applyTileSettings(TServerAttributes& a, std::shared_ptr<video::IFrameSink> picture, int32_t frameRate) {
    a.Bild = std::move(picture);
    a.zeigeImmer = true;
    // Cleared, so that no Moxa address from the source reaches a tile.
    a.isMoxa = false;
    a.moxaIP.clear();
    a.ueberwachung = true;
    a.frameRate = frameRate;
}

}  // namespace portvue
