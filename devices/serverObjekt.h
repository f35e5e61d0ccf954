#pragma once
// serverObjekt: one camera or video server known at run time, found on the network or entered by
// hand. A configure thread builds it (merging the matching configuration record, asking Axis cameras
// for their best resolution, fetching one JPEG when a preview is wanted) and posts it to the main
// window, which decodes the picture into a thumbnail (verarbeiteBild) on the GUI thread and keeps the
// object in the listener's table `servers`.
//
// The fields are the object's published properties; they are plain members because the
// configuration dialog reads and changes most of them.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

#include "config/cfgTypes.h"
#include "devices/Paket.h"
#include "discovery/LiveTables.h"
#include "discovery/ProcessFlags.h"

namespace portvue::net {
class HttpConnection;
}

namespace portvue {

// Stored credentials go to the address stored in their record and nowhere else. Discovery answers are
// easily forged, and one that carries a configured device's name must not draw that device's user
// name and passwords to another address. (A device that really moved, one on DHCP say, gets its new
// address when the user adopts it in the configuration dialog.) A record without an address sends
// them nowhere.
bool credentialsMayGoTo(const TSingleConfig& rec, const QString& address);
// Points a copy of a record at the device found at `address`:`port`, without the stored credentials
// when that is not the record's own address.
void aimAtFoundDevice(TSingleConfig& r, const QString& address, const QString& port);

// The stream path each type serves Motion-JPEG on by default (empty for unknown types).
QString defaultMjpegPath(TVideoServerType t);
// Administration password of a device that has no configuration record.
QString defaultAdminPass(TVideoServerType t, bool manual);
// Boundary of a Content-Type line: the text after the first ";", then after its first "=", with
// "--" put in front unless it is there already.
QString boundaryFromContentType(const QString& line);
// The number at the start of a Content-Length value ("5120;" reads 5120); nothing when there is none.
std::optional<qint64> contentLengthValue(const QString& value);
// The best entry of an Axis resolution list ("640x480,1280x960"): largest width times height, first
// on a tie; empty when no entry has a positive product.
QString bestResolution(const QString& list);
// The value of an Axis parameter answer "group.Name=value\n": after the first "=", without the
// answer's last character.
QString axisParamValue(const QByteArray& body);
// Rounds x to the nearest integer, halves to even.
int roundHalfEven(double x);
// Thumbnail geometry: the height a picture of `width` x `height` gets when drawn `w` wide.
int thumbnailHeight(int width, int height, int w);

// Ends every picture fetch and parameter query in progress at once and, while `on`, every one that
// starts. Shutdown uses it so that configure work waiting for a silent device does not hold it up.
void abortDeviceFetches(bool on);

class serverObjekt : public LiveServerEntry {
  public:
    static constexpr int kThumbnailWidth = 128;
    static constexpr int kFetchTimeoutMs = 15000;
    static constexpr int kMaxLine = 128000;
    // Larger parts are not pictures of a camera; they are refused rather than buffered.
    static constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

    // 1: an empty container.
    serverObjekt();
    // 2: from a manual camera entry.
    // 2 to 5 fetch at construction where a picture is wanted; `firstContactMs` limits how long the
    // device may take to accept a connection and start its answer (later reads get the full time).
    explicit serverObjekt(const TManualConfig& entry, int firstContactMs = kFetchTimeoutMs);
    // 3: from the sender address and a discovery record.
    serverObjekt(const QString& ip, const paket& daten, int firstContactMs = kFetchTimeoutMs);
    // 4: as 3 with the name given separately.
    serverObjekt(const QString& ip, const QString& name, const paket& daten,
                 int firstContactMs = kFetchTimeoutMs);
    // 5: as 4 for Viper devices, with their width reduction and stream path.
    serverObjekt(const QString& ip, int32_t reduktion, const QString& pfad, const QString& name,
                 const paket& daten, int firstContactMs = kFetchTimeoutMs);
    ~serverObjekt() override = default;

    // Copies the device fields (not the picture, thumbnail, timing or configuration flags).
    void Copy(const serverObjekt& other);
    // Copy, and the thumbnail too.
    void Assign(const serverObjekt& other);

    // Fetches one picture into `strom`; sets `success`. `authorization` may be set by a 401 answer.
    void nimmBild(const QString& ip, const QString& port, bool& authorization);
    // The first JPEG of a Motion-JPEG stream into `strom`.
    bool nimmMJPGBild(const QString& ip, const QString& port, bool& authorization, QString path);
    void setBoundary(const QString& contentTypeLine) { boundary = boundaryFromContentType(contentTypeLine); }
    // "?resolution=WxH" of the largest resolution an Axis camera offers, or empty.
    QString getResString();

    // GUI thread: decodes `strom` into the thumbnail and decides whether the picture is black.
    void verarbeiteBild();
    // verarbeiteBild ran (so a second caller need not decode again).
    bool bildVerarbeitet() const { return m_verarbeitet; }
    void verarbeiteBild(int blackThreshold, int thumbnailWidth = kThumbnailWidth);
    static bool isBlack(QRgb colour, int threshold);
    // True when fewer than 16 sampled points are not black.
    static bool checkPict(const QImage& picture, int threshold);
    QImage resizeBmp(const QImage& picture, int w) const;

    // LiveServerEntry
    uint32_t timing() const override { return FMilliseconds; }
    TVideoServerType serverTyp() const override { return FTyp; }
    QString adresse() const override { return FIpAdresse; }
    // The key of the object in `servers`.
    QString serverKey() const { return FIpAdresse + QLatin1Char(':') + FPort; }

    TVideoServerType FTyp = unknown;
    QImage FBild;  // the thumbnail; null until verarbeiteBild
    QString FIpAdresseNAT;
    QString FIpAdresse;
    QString FIpTelefon;
    QString FPort;
    QString FSubnet;
    QString FGateway;
    QString FName;
    bool FDhcp = false;
    bool FAuthorization = false;
    QString FUserName;
    QString FPasswort;
    QString FAdminPass;
    bool FHasPict = false;
    uint32_t FMilliseconds = 0;
    bool FIsConfigured = false;
    bool FHasMoxa = false;
    bool FcamAusgang = false;
    QString FcamAusgangSchrift;
    int32_t FdauerAusgang = 0;
    QByteArray strom;
    bool success = false;
    bool FOhneBT = false;
    QString FresString;
    bool FManuell = false;
    QString FVideoPath;
    bool FAnalog[10] = {};  // analog_multi, analog_eins ... analog_neun
    bool FWhileConfig = false;
    QString FPfad;
    int32_t FReduktion = 0;
    QString FcommonName;
    QString boundary;
    // The last fetch was cut short by abortDeviceFetches (not by a time-out or the device).
    bool fetchAborted = false;
    // The device answered a request of this object (a status line came back, whatever it said).
    bool deviceAnswered = false;
    // A configuration record matched by name, but its address is not this object's: the object has
    // none of the record's credentials.
    bool credentialsWithheld = false;
    // A configuration record matched: its run-time `resString` is to become FresString (done by the
    // main window on the GUI thread, which owns the configuration records).
    bool resStringForRecord = false;

  private:
    bool m_verarbeitet = false;
    int m_firstContactMs = kFetchTimeoutMs;
    void fromRecord(const QString& ip, const paket& daten, const QString* name);
    void mergeAndFetch(const QString* manualCommonName);
    bool fetchSingle(const QString& ip, const QString& port, bool& authorization, const QByteArray& path);
    bool readFirstPart(net::HttpConnection& conn, const QByteArray& delimiter);
};

}  // namespace portvue
