#pragma once
// Enumerations and records of the configuration. The enumerations are stored as their ordinals.

#include <QString>
#include <cstdint>

#include "l10n/Language.h"
#include "l10n/MessageIds.h"

namespace portvue {

enum TVideoServerType : int32_t {
    VarnekServer = 0,
    BaudischCam = 1,
    MobotixCam = 2,
    VarnekCam = 3,
    AxisCam = 4,
    VarnekServer2 = 5,
    VarnekCam1000duro = 6,
    HikVision = 7,
    ViperCam = 8,
    unknown = 9,
};

enum TTelefonTyp : int32_t { telUnknown = 0, VarnekV1 = 1, VarnekV2 = 2 };

// The surveillance layouts, one row each: name, grid columns, grid rows, big tile (1 when the
// top-left (columns - 1) x (rows - 1) cells form one tile) and the catalogue text that names it. The
// enumeration, its range check and the layout table below are all made from this list, so a layout is
// added by adding its row. A layout is stored as its row's place: new rows go at the end.
#define PORTVUE_SURVEILLANCE_LAYOUTS(ROW)  \
    ROW(r2x2, 2, 2, 0, txt::Layout2x2)     \
    ROW(r1x2, 1, 2, 0, txt::Layout1x2)     \
    ROW(r2x1, 2, 1, 0, txt::Layout2x1)     \
    ROW(r3x2, 3, 2, 0, txt::Layout3x2)     \
    ROW(r2x3, 2, 3, 0, txt::Layout2x3)     \
    ROW(r3x3, 3, 3, 0, txt::Layout3x3)     \
    ROW(r3x4, 3, 4, 0, txt::Layout3x4)     \
    ROW(r4x3, 4, 3, 0, txt::Layout4x3)     \
    ROW(r4x4, 4, 4, 0, txt::Layout4x4)     \
    ROW(r3x3G, 3, 3, 1, txt::Layout3x3Big) \
    ROW(r4x4G, 4, 4, 1, txt::Layout4x4Big)

#define PORTVUE_LAYOUT_ENUMERATOR(name, columns, rows, big, text) name,
enum TLayoutTyp : int32_t { PORTVUE_SURVEILLANCE_LAYOUTS(PORTVUE_LAYOUT_ENUMERATOR) };
#undef PORTVUE_LAYOUT_ENUMERATOR

// One surveillance layout: its grid and the text it is offered with.
struct TLayoutRow {
    TLayoutTyp layout;
    int columns;
    int rows;
    int big;
    int textId;
};

#define PORTVUE_LAYOUT_ROW(name, columns, rows, big, text) TLayoutRow{name, columns, rows, big, text},
inline constexpr TLayoutRow kLayoutTable[] = {PORTVUE_SURVEILLANCE_LAYOUTS(PORTVUE_LAYOUT_ROW)};
#undef PORTVUE_LAYOUT_ROW

inline constexpr int kLayoutCount = int(sizeof(kLayoutTable) / sizeof(kLayoutTable[0]));

// Stored numbers outside the known range fall back to the first value instead of becoming an
// enumerator that no switch handles.
constexpr TVideoServerType videoServerTypeFromInt(int v) {
    return (v >= VarnekServer && v <= unknown) ? static_cast<TVideoServerType>(v) : VarnekServer;
}
constexpr TTelefonTyp telefonTypFromInt(int v) {
    return (v >= telUnknown && v <= VarnekV2) ? static_cast<TTelefonTyp>(v) : telUnknown;
}
constexpr TLayoutTyp layoutTypFromInt(int v) {
    return (v >= 0 && v < kLayoutCount) ? static_cast<TLayoutTyp>(v) : r2x2;
}
// The row of a layout; an unknown number gives the first row.
constexpr const TLayoutRow& layoutRow(TLayoutTyp layout) {
    return kLayoutTable[layoutTypFromInt(int(layout))];
}

// The Motion-JPEG request path each type of device serves by default (nothing for `unknown`). Users
// may replace it per device; the door window adds the resolution or application id where a type
// takes one.
QString defaultStreamBasePath(TVideoServerType type);

struct TWindowSettings {
    int32_t top = 0;
    int32_t left = 0;
    int32_t height = 0;
    int32_t width = 0;
    bool operator==(const TWindowSettings&) const = default;
};

// Base of the stored records: copying from another record of the same class; a source of another
// class leaves the target as it is.
class TPersistentRecord {
  public:
    virtual ~TPersistentRecord() = default;
    virtual void Assign(const TPersistentRecord* source) = 0;
};

// One configured door video source: a video server or camera with the door station, serial gateway
// and door-opener settings that belong to it.
class TSingleConfig : public TPersistentRecord {
  public:
    TVideoServerType typ = VarnekServer;
    TTelefonTyp teltyp = telUnknown;
    bool videoOnly = false;  // run-time only, never stored, never copied by Assign
    QString moxaIP;          // run-time only
    QString telefonIP;
    QString telefonName;
    QString Ip;
    QString Net;
    QString gateway;
    QString Name;
    QString UserName;
    QString AdminPass;
    QString Passwort;
    QString Port;
    bool NeedCredentials = false;
    bool IsDhcp = false;
    bool moxa = false;
    bool video = false;
    bool moxaNeedCred = false;
    QString moxaPass;
    bool moxaDhcp = false;
    bool eingang = false;
    bool ausgang = false;
    QString ausgangSchrift;
    QString eingangSchriftEin;
    QString eingangBildEin;
    QString eingangSchriftAus;
    QString eingangBildAus;
    QString tuerCode;
    int32_t tuerDauer = 0;
    bool camAusgang = false;
    QString camAusgangSchrift;
    bool ohneBT = false;
    QString resString;  // run-time only
    QString videoPath;
    bool analog_multi = false;
    bool analog_eins = false;
    bool analog_zwei = false;
    bool analog_drei = false;
    bool analog_vier = false;
    bool analog_fuenf = false;
    bool analog_sechs = false;
    bool analog_sieben = false;
    bool analog_acht = false;
    bool analog_neun = false;
    QString secondaryName;
    QString secondaryIp;
    QString secondaryPort;
    TVideoServerType secondaryType = VarnekServer;
    QString secondaryPath;
    QString secondaryUserName;
    QString secondaryPassword;
    QString secondaryResString;
    QString commonName;
    QString secondaryCommonName;  // run-time only
    QString viperPath;
    int32_t viperReduction = 0;

    void Assign(const TPersistentRecord* source) override;

    // Index keys.
    QString ipKey() const { return Ip + QLatin1Char(':') + Port; }
    // Call button n (1..9) of an analogue door station shows the picture.
    bool analogButton(int n) const;
    void setAnalogButton(int n, bool on);
    // The name shown to users.
    QString displayName() const { return commonName.isEmpty() ? Name : commonName; }
};

// A camera entered by hand.
class TManualConfig : public TPersistentRecord {
  public:
    TVideoServerType typ = VarnekServer;
    QString name;
    QString ipAddr;
    int32_t port = 0;
    QString path;
    QString commonName;

    void Assign(const TPersistentRecord* source) override;
    QString key() const { return ipAddr + QLatin1Char(':') + QString::number(port); }
};

// One camera of the surveillance view.
class TSurveillanceConfig : public TPersistentRecord {
  public:
    TVideoServerType typ = VarnekServer;
    QString name;
    QString commonName;
    QString ipAddr;
    int32_t port = 0;
    QString user;
    QString password;
    QString path;
    int32_t recording = 0;  // 0 never, 1 always, 2 started by the user
    QString viperPath;
    int32_t viperReduction = 0;

    void Assign(const TPersistentRecord* source) override;
    QString ipKey() const { return ipAddr + QLatin1Char(':') + QString::number(port); }

    // Conversions to and from a stream description (any record with the stream fields). The
    // recording mode is not part of a stream description and is never transferred.
    template <typename Attributes>
    void readFromAttributes(const Attributes& a) {
        typ = a.ServerTyp;
        name = a.CameraName;
        commonName = a.CameraName;
        ipAddr = a.IP;
        port = a.Port;
        user = a.UserName;
        password = a.Password;
        path = a.Path;
        viperPath = a.viperPath;
        viperReduction = a.viperCrop;
    }
    template <typename Attributes>
    void writeToAttributes(Attributes& a) const {
        a.ServerTyp = typ;
        a.CameraName = commonName.isEmpty() ? name : commonName;
        a.IP = ipAddr;
        a.Port = port;
        a.UserName = user;
        a.Password = password;
        a.Path = path;
        a.viperPath = viperPath;
        a.viperCrop = viperReduction;
    }
};

// Payload of a single surveillance change: camera `number` of the surveillance list is removed, or
// gets recording mode `recording`.
struct TSurvChange {
    int32_t number = 0;
    bool delete_ = false;  // "delete" itself is reserved in C++
    int32_t recording = 0;
};

}  // namespace portvue
