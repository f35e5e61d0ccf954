/*
 * Implements the door intercom page's rules that need no window. The edit filters and
 * storedDuration turn typed text into the stored code and duration. findAssignment and the
 * secondary-camera helpers read and change single records. storeAssignment decides the outcome in
 * a fixed order: first the station check, then the choice of the record to replace, then building
 * the new record with recordFor and filling gaps from the station's record, then the password
 * check. Only after all of these does it add or replace a record, so a refusal never leaves a
 * half-changed configuration.
 */
#include "configdialog/DoorIntercomAssign.h"

#include <memory>

#include "config/cfgUnit.h"
#include "configdialog/DeviceList.h"
#include "devices/serverObjekt.h"

namespace portvue {

namespace {

// Used both when the duration edit is corrected and when a stored duration is derived from an
// empty, "1" or non-numeric text.
constexpr int32_t kDefaultDuration = 5;

bool isCodeCharacter(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#');
}

}  // namespace

// The removal count compares against the caller's caret, before clamping. Example: "1a2#" with the
// caret at 3 drops the 'a', which stands in front of the caret, and gives "12#" with the caret at
// 2.
FilteredCode filterDoorOpenerCode(const QString& text, int caret) {
    FilteredCode out;
    out.caret = qBound(0, caret, int(text.size()));
    int removedBeforeCaret = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (isCodeCharacter(text.at(i)))
            out.text += text.at(i);
        else if (i < caret)
            ++removedBeforeCaret;
    }
    // The result is clamped again, so a caret past the end lands at the end of the filtered text.
    out.caret = qBound(0, out.caret - removedBeforeCaret, int(out.text.size()));
    return out;
}

// Examples: "" gives nothing, "30" gives nothing, "61", "0" and "abc" give "5".
std::optional<QString> correctedDuration(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok && v >= 1 && v <= 60) return std::nullopt;
    return QString::number(kDefaultDuration);
}

int32_t storedDuration(const QString& text) {
    // "1" passes correctedDuration but is stored as 5, like an empty text.
    if (text.isEmpty() || text == QLatin1String("1")) return kDefaultDuration;
    bool ok = false;
    const int v = text.toInt(&ok);
    // The edit lets nothing else stand; a text from elsewhere counts as the default.
    return ok ? v : kDefaultDuration;
}

std::unique_ptr<serverObjekt> copyForAssignment(suchThread* listener, const QString& key) {
    // With names, so the copy carries the display name and the stream path that a record needs.
    return copyListedDevice(listener, key, true);
}

bool isListedAssignment(const TSingleConfig& r) {
    // VarnekServer, VarnekServer2 and unknown devices are listed only when the record has a door
    // station.
    const bool camera = r.typ != VarnekServer && r.typ != VarnekServer2 && r.typ != unknown;
    return camera || !r.telefonIP.isEmpty();
}

TSingleConfig* findAssignment(const TVideoConfig& cfg, const QString& cameraKey, const QString& station) {
    // Walks the records by number until getConfigByNumber returns null. The first exact match
    // wins, and an empty station matches only a record with an empty telefonIP.
    for (int i = 0;; ++i) {
        TSingleConfig* r = cfg.getConfigByNumber(i);
        if (!r) return nullptr;
        if (r->ipKey() == cameraKey && r->telefonIP == station) return r;
    }
}

void takeSecondaryFrom(TSingleConfig& r, const TSingleConfig& s) {
    // All nine secondary fields are copied, including the login and the resolution parameter.
    r.secondaryName = s.Name;
    r.secondaryCommonName = s.commonName;
    r.secondaryIp = s.Ip;
    r.secondaryPort = s.Port;
    r.secondaryType = s.typ;
    r.secondaryPath = s.videoPath;
    r.secondaryUserName = s.UserName;
    r.secondaryPassword = s.Passwort;
    r.secondaryResString = s.resString;
}

void takeSecondaryFrom(TSingleConfig& r, const serverObjekt& d) {
    // The secondary login and resolution keep whatever `r` held before, so the caller must set
    // them.
    r.secondaryName = d.FName;
    r.secondaryCommonName = d.FcommonName;
    r.secondaryIp = d.FIpAdresse;
    r.secondaryPort = d.FPort;
    r.secondaryType = d.FTyp;
    r.secondaryPath = d.FVideoPath;
}

void clearSecondary(TSingleConfig& r) {
    r.secondaryName.clear();
    r.secondaryCommonName.clear();
    r.secondaryIp.clear();
    r.secondaryPort.clear();
    // The type goes back to VarnekServer, not unknown.
    r.secondaryType = VarnekServer;
    r.secondaryPath.clear();
    r.secondaryUserName.clear();
    r.secondaryPassword.clear();
    r.secondaryResString.clear();
}

namespace {

// Builds a fresh record from the device copy. With a station, camAusgang is forced off and the
// analog and ohneBT fields keep their defaults. Without one, the output settings and ohneBT are
// taken, and the analog buttons only with analogPhone.
std::unique_ptr<TSingleConfig> recordFor(const serverObjekt& d, const AssignmentInput& in) {
    auto r = std::make_unique<TSingleConfig>();
    r->typ = d.FTyp;
    r->IsDhcp = d.FDhcp;
    r->Ip = d.FIpAdresse;
    r->Net = d.FSubnet;
    r->gateway = d.FGateway;
    r->Name = d.FName;
    r->commonName = d.FcommonName;
    r->Port = d.FPort;
    r->videoPath = d.FVideoPath;
    r->viperPath = d.FPfad;
    r->viperReduction = d.FReduktion;
    r->NeedCredentials = d.FTyp == unknown ? in.usePassword : d.FAuthorization;
    // A camera of the door installation: no serial gateway, video on, no gateway inputs or outputs.
    r->moxa = false;
    r->video = true;
    r->moxaNeedCred = false;
    r->moxaDhcp = r->eingang = r->ausgang = false;
    r->tuerCode = in.code;
    r->tuerDauer = storedDuration(in.duration);
    if (in.station) {
        r->telefonIP = in.station->address;
        r->telefonName = in.station->name;
        r->teltyp = in.station->typ;
        r->camAusgang = false;
    } else {
        r->camAusgang = in.useOutput;
        r->camAusgangSchrift = in.outputText;
        r->ohneBT = in.withoutDoorIntercom;
        if (in.analogPhone) {
            r->analog_multi = in.analog[0];
            // analog[0] is the multi flag; analog[1] to analog[9] are buttons 1 to 9.
            for (int n = 1; n <= 9; ++n) r->setAnalogButton(n, in.analog[size_t(n)]);
        }
    }
    return r;
}

}  // namespace

AssignOutcome storeAssignment(TVideoConfig& cfg, const serverObjekt& device, const AssignmentInput& in) {
    const QString keyAddress = in.cameraKey.section(QLatin1Char(':'), 0, 0);
    TSingleConfig* cameraRecord = cfg.getConfigByIP(in.cameraKey);
    TSingleConfig* stationRecord = in.station ? cfg.getConfigByPhone(in.station->address) : nullptr;
    // A door station shows one camera: its record may only be this camera's.
    if (stationRecord && (!cameraRecord || stationRecord->Ip != cameraRecord->Ip))
        return AssignOutcome::StationTaken;

    // The record this assignment replaces: the camera's record, or, when that one belongs to another
    // station, the station's record if it names this camera.
    TSingleConfig* existing = cameraRecord;
    // Example: the camera's record belongs to station A, but B is chosen, and B's record names
    // this camera's address. Then B's record is the one replaced instead of a new one being added.
    if (in.station && existing && existing->telefonIP != in.station->address && stationRecord &&
        stationRecord->Ip == keyAddress)
        existing = stationRecord;

    std::unique_ptr<TSingleConfig> r = recordFor(device, in);
    // The live list may not know the station's name or protocol yet (its name telegram not heard, or
    // the entry aged out and came back): what it does not know never overwrites what is stored.
    if (stationRecord) {
        // Only gaps are filled. A name or protocol the live list does report always wins.
        if (r->telefonName.isEmpty()) r->telefonName = stationRecord->telefonName;
        if (r->teltyp == telUnknown) r->teltyp = stationRecord->teltyp;
    }
    // The login is taken only when it is needed. The password check comes after the station check,
    // so StationTaken is reported first.
    if (r->NeedCredentials || in.useOutput) {
        if (in.password != in.passwordConfirm) return AssignOutcome::PasswordMismatch;
        r->UserName = in.user;
        r->Passwort = in.password;
    }

    // A different station, including none against one, gives an extra record. This is how one
    // camera gets one record per station.
    if (!existing || r->telefonIP != existing->telefonIP) {
        cfg.addConfig(std::move(r));
        return AssignOutcome::Added;
    }
    // The secondary camera survives a replacement, because recordFor leaves these fields empty.
    r->secondaryName = existing->secondaryName;
    r->secondaryCommonName = existing->secondaryCommonName;
    r->secondaryIp = existing->secondaryIp;
    r->secondaryPort = existing->secondaryPort;
    r->secondaryType = existing->secondaryType;
    r->secondaryPath = existing->secondaryPath;
    r->secondaryUserName = existing->secondaryUserName;
    r->secondaryPassword = existing->secondaryPassword;
    r->secondaryResString = existing->secondaryResString;
    cfg.updateConfig(existing, std::move(r));
    return AssignOutcome::Updated;
}

}  // namespace portvue
