#include "doorwindow/DoorCallPlan.h"

#include "doorwindow/DoorActions.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {

namespace {

// Calls that end by a signal of their own (the station's idle telegram, the gateway's end, the
// camera's input going off) keep their view when the picture stops: the door opener must stay. Only
// pictures that end by stopping (a video server's announcement, a preview) close with it.
bool endsWithItsPicture(const TSingleConfig& r, bool preview) {
    if (preview) return true;
    return r.telefonIP.isEmpty() && !r.moxa && r.typ != BaudischCam && r.typ != AxisCam &&
           r.typ != VarnekCam1000duro;
}

void planPanel(const TSingleConfig& r, const DoorCallInputs& in, DoorCallPlan& p) {
    const bool byCode = !r.tuerCode.isEmpty() || in.codeOpensDoor;
    bool panelVisible = r.eingang || r.ausgang || r.camAusgang || byCode;
    p.openerVisible = r.ausgang || r.camAusgang;
    if (r.ausgang) p.openerCaption = r.ausgangSchrift;
    if (r.camAusgang) p.openerCaption = r.camAusgangSchrift;
    if (byCode) {
        p.openerCaption = msg(txt::ReleaseBuzzer);
        p.openerVisible = true;
    }
    p.inputVisible = r.eingang;
    if (r.eingang) {
        p.panel = DoorPanelKind::Input;
        p.openerTop = 39;
        p.panelBottomOffset = 64;
        p.panelHeight = 65;
        p.inputAsPicture = !r.eingangBildEin.isEmpty();
    } else if (r.typ == AxisCam) {
        // The light is always there; the door opener only when the panel would have been shown.
        p.panel = DoorPanelKind::Axis;
        p.lightVisible = true;
        p.openerVisible = panelVisible;
        panelVisible = true;
        p.openerTop = 26;
        p.panelBottomOffset = p.openerVisible ? 52 : 25;
        p.panelHeight = p.panelBottomOffset;
    } else {
        // The window's panel overlaps its bottom edge by a pixel; the frame's sits inside it.
        p.panel = DoorPanelKind::Plain;
        p.openerTop = 0;
        p.panelBottomOffset = in.view == DoorView::Window ? 25 : 26;
        p.panelHeight = 26;
    }
    p.panelVisible = panelVisible;
}

TServerAttributes mainStream(const TSingleConfig& r, const DoorCallInputs& in, const QString& name) {
    const bool window = in.view == DoorView::Window;
    TServerAttributes a;
    a.CameraName = name;
    a.Path = window ? doorWindowStreamPath(r, in.useCameraResolution, in.appId)
                    : embeddedFrameStreamPath(r, in.appId);
    a.IP = r.Ip;
    a.Port = r.Port.toInt();
    a.ServerTyp = r.typ;
    if (r.NeedCredentials) {
        if (r.UserName.isEmpty() && r.Passwort.isEmpty()) {
            a.UserName = QStringLiteral("administrator");
            a.Password = r.AdminPass;
        } else {
            a.UserName = r.UserName;
            a.Password = r.Passwort;
        }
    }
    a.zeigeImmer = in.preview;
    a.isMoxa = r.eingang;
    a.ueberwachung = false;
    // The window records only into a folder that is there; the frame does not look.
    a.aufzeichnen = in.storeVideo && (!window || in.pictureFolderUsable);
    a.frameRate = 0;
    a.viperPath = r.viperPath;
    a.viperCrop = r.viperReduction;
    return a;
}

// The small picture in the window's corner: letterboxed with its caption, one frame in each.
TServerAttributes secondaryStream(const TSingleConfig& r, const DoorCallInputs& in) {
    TServerAttributes s;
    s.CameraName = r.secondaryCommonName.isEmpty() ? r.secondaryName : r.secondaryCommonName;
    s.Path = !r.secondaryPath.isEmpty()
                 ? r.secondaryPath
                 : defaultStreamPath(r.secondaryType, r.secondaryResString, true, in.secondaryAppId);
    s.IP = r.secondaryIp;
    s.Port = r.secondaryPort.toInt();
    s.ServerTyp = r.secondaryType;
    s.UserName = r.secondaryUserName;
    s.Password = r.secondaryPassword;
    s.zeigeImmer = in.preview;
    s.isMoxa = false;
    s.ueberwachung = true;
    s.frameRate = 1;
    return s;
}

}  // namespace

QString embeddedFrameStreamPath(const TSingleConfig& cfg, const QString& appId) {
    switch (cfg.typ) {
        case AxisCam:
            return defaultStreamPath(cfg.typ, cfg.resString, true, appId);
        case VarnekServer:
        case BaudischCam:
        case MobotixCam:
        case VarnekCam:
        case ViperCam:
        case VarnekCam1000duro:
        case HikVision:
            return defaultStreamPath(cfg.typ, cfg.resString, false, appId);
        case VarnekServer2:
            // The frame has no path of its own for this type; without a configured one it asks for
            // the stream the door window asks for, which is what these servers serve.
            return cfg.videoPath.isEmpty() ? defaultStreamBasePath(VarnekServer2) : cfg.videoPath;
        case unknown:
            break;
    }
    return cfg.videoPath;
}

QString doorWindowStreamPath(const TSingleConfig& cfg, bool useCameraResolution, const QString& appId) {
    if (!cfg.videoPath.isEmpty()) return cfg.videoPath;
    return defaultStreamPath(cfg.typ, cfg.resString, !useCameraResolution, appId);
}

DoorCallPlan planDoorCall(const TSingleConfig& r, const DoorCallInputs& in) {
    const bool window = in.view == DoorView::Window;
    DoorCallPlan p;
    // The window shows the station's common name when it has one; the frame always its name.
    p.name = window && !r.commonName.isEmpty() ? r.commonName : r.Name;
    p.title = in.preview ? p.name + msg(txt::PreviewSuffix) : p.name;
    p.preview = in.preview;

    planPanel(r, in, p);
    p.moxaIP = (r.typ == VarnekServer && r.telefonIP.isEmpty()) ? r.moxaIP : r.telefonIP;
    p.camAusgang = r.camAusgang;
    p.closeButton = !window && r.ohneBT;

    if (r.videoOnly) p.videoOnlyMs = videoOnlyLifetimeMs(r.tuerDauer);
    // The frame has no picture watchdog: its calls end by their station, a black picture, the
    // video-only time or its close button.
    p.closeOnStall = window && endsWithItsPicture(r, in.preview);

    p.main = mainStream(r, in, p.name);
    if (window && !r.secondaryIp.isEmpty()) p.secondary = secondaryStream(r, in);
    p.storeFirstPictureAllowed = !window || in.pictureFolderUsable;
    p.reportUnusablePictureFolder =
        window && !in.pictureFolderUsable && (in.storeFirstPicture || in.storeVideo);
    p.wakeScreen = true;
    return p;
}

}  // namespace portvue
