/*
 * Builds the preview of a discovered or manually entered video device. A serverObjekt takes its
 * address, port and type from a discovery record or a manual entry. It then merges user name,
 * passwords and options from the stored configuration record of the same name. While the
 * configuration dialog is open, or for the two VarnekServer types, it fetches one JPEG, either by
 * a single picture request or as the first part of a multipart stream. verarbeiteBild then decodes
 * that JPEG, judges whether it is nearly black and draws a square thumbnail with status marks. A
 * process-wide set of live HTTP connections lets abortDeviceFetches end every fetch in progress.
 */
#include "devices/serverObjekt.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "config/RebootSperre.h"
#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "net/Http.h"
#include "net/HttpAuth.h"
#include "net/HttpConnection.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/ProcessState.h"
#include "video/JpegCodec.h"
#include "video/MultipartReader.h"

namespace portvue {

namespace {
// The connections of the fetches in progress, so that shutdown can end them.
std::mutex gFetchMutex;
// Holds raw pointers only while a FetchRegistration for them exists; every access is under
// gFetchMutex.
std::set<net::HttpConnection*> gFetches;
bool gFetchesAborted = false;
// Registered with the process state reset so that a reset turns aborting off again; the callback
// returns an empty string.
[[maybe_unused]] const bool g_resetServerObjekt = (registerProcessStateReset([] {
                                                       std::lock_guard lock(gFetchMutex);
                                                       gFetchesAborted = false;
                                                       return QString();
                                                   }),
                                                   true);

// Every user declares the connection before its registration, so the registration is destroyed
// first and the set never holds a dead connection.
class FetchRegistration {
  public:
    explicit FetchRegistration(net::HttpConnection& conn) : m_conn(conn) {
        std::lock_guard lock(gFetchMutex);
        gFetches.insert(&m_conn);
        // A fetch that starts after abortDeviceFetches(true) is aborted at once, so no new request
        // gets through while aborting is on.
        if (gFetchesAborted) m_conn.abort();
    }
    ~FetchRegistration() {
        std::lock_guard lock(gFetchMutex);
        gFetches.erase(&m_conn);
    }
    FetchRegistration(const FetchRegistration&) = delete;
    FetchRegistration& operator=(const FetchRegistration&) = delete;

  private:
    net::HttpConnection& m_conn;
};
}  // namespace

// Switching off only clears the flag; connections already aborted stay aborted.
void abortDeviceFetches(bool on) {
    std::lock_guard lock(gFetchMutex);
    gFetchesAborted = on;
    if (on)
        for (net::HttpConnection* c : gFetches) c->abort();
}

QString defaultMjpegPath(TVideoServerType t) {
    // Preview pictures of these two types come from their own picture requests, not from a stream.
    if (t == VarnekCam1000duro || t == HikVision) return QString();
    return defaultStreamBasePath(t);
}

// Fallback admin password used when no configuration record names the device; VarnekCam1000duro
// differs between manual entries and discovered ones.
QString defaultAdminPass(TVideoServerType t, bool manual) {
    switch (t) {
        case MobotixCam:
            return QStringLiteral("kelpfa");
        case VarnekCam:
            return QStringLiteral("40617395");
        case VarnekCam1000duro:
            return manual ? QStringLiteral("7291") : QStringLiteral("tolvi");
        default:
            return QStringLiteral("7291");
    }
}

// Both addresses are trimmed and must match exactly. An empty stored address never matches, so a
// record without an address hands its credentials to no one.
bool credentialsMayGoTo(const TSingleConfig& rec, const QString& address) {
    const QString stored = rec.Ip.trimmed();
    return !stored.isEmpty() && stored == address.trimmed();
}

// Moving a record to another address drops its user name and passwords first, so they are never
// sent to the new device; the same address keeps them.
void aimAtFoundDevice(TSingleConfig& r, const QString& address, const QString& port) {
    if (!credentialsMayGoTo(r, address)) {
        r.UserName.clear();
        r.Passwort.clear();
        r.AdminPass.clear();
    }
    r.Ip = address;
    r.Port = port;
}

// Takes what follows the first '=' after the first ';' and makes sure it starts with "--". For
// "multipart/x-mixed-replace; boundary=myb" the result is "--myb"; with no '=' it is just "--".
QString boundaryFromContentType(const QString& line) {
    QString rest = line.section(QLatin1Char(';'), 1);
    const qsizetype eq = rest.indexOf(QLatin1Char('='));
    rest = eq < 0 ? QString() : rest.mid(eq + 1);
    if (!rest.startsWith(QLatin1String("--"))) rest.prepend(QLatin1String("--"));
    return rest;
}

// Trailing non-digits are chopped: "1234\r" gives 1234, "12ab" gives 12. Text with no digits left,
// or a negative number such as "-5", gives nullopt.
std::optional<qint64> contentLengthValue(const QString& value) {
    QString v = value;
    while (!v.isEmpty() && !v.back().isDigit()) v.chop(1);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// Picks the entry with the most pixels: "640x480,1920x1080,800x600" gives "1920x1080". On a tie
// the earlier entry stays because of the strict comparison. Entries without 'x', or with
// non-numbers, are skipped, and no valid entry gives an empty string.
QString bestResolution(const QString& list) {
    const QStringList entries = (list + QLatin1Char(',')).split(QLatin1Char(','));
    qint64 best = 0;
    QString bestEntry;
    for (const QString& e : entries) {
        if (e.isEmpty()) continue;
        const qsizetype x = e.indexOf(QLatin1Char('x'));
        if (x < 0) continue;
        bool okW = false, okH = false;
        const qint64 w = e.left(x).toLongLong(&okW);
        const qint64 h = e.mid(x + 1).toLongLong(&okH);
        if (!okW || !okH) continue;
        if (w * h > best) {
            best = w * h;
            bestEntry = e;
        }
    }
    return best > 0 ? bestEntry : QString();
}

// Keeps the value after the first '=' and drops the last character, a line end in a reply like
// "root.Brand.ProdNbr=ABC\n", giving "ABC". Without '=', the whole body loses its last character.
QString axisParamValue(const QByteArray& body) {
    const qsizetype eq = body.indexOf('=');
    QByteArray v = eq < 0 ? body : body.mid(eq + 1);
    v.chop(1);
    return QString::fromLatin1(v);
}

int roundHalfEven(double x) {
    return int(std::nearbyint(x));
}

// Keeps the aspect ratio at width w: 640x480 at w=120 gives 480/(640/120)=90. A zero width on
// either side gives 0, so nothing is drawn.
int thumbnailHeight(int width, int height, int w) {
    if (width <= 0 || w <= 0) return 0;
    return roundHalfEven(double(height) / (double(width) / double(w)));
}

// ---- construction -----------------------------------------------------------------------------------

serverObjekt::serverObjekt() = default;

serverObjekt::serverObjekt(const TManualConfig& entry, int firstContactMs)
    : m_firstContactMs(firstContactMs) {
    FMilliseconds = Clock::ticks();
    FManuell = true;
    // For a manual entry the NAT address and the device address are the same. Subnet and gateway
    // are unknown and shown as 0.0.0.0.
    FIpAdresseNAT = FIpAdresse = entry.ipAddr;
    FTyp = entry.typ;
    FPort = QString::number(entry.port);
    FSubnet = FGateway = QStringLiteral("0.0.0.0");
    FDhcp = false;
    FName = entry.name;
    FVideoPath = entry.path;
    FresString.clear();
    FcommonName = entry.commonName;
    mergeAndFetch(&entry.commonName);
}

serverObjekt::serverObjekt(const QString& ip, const paket& daten, int firstContactMs)
    : m_firstContactMs(firstContactMs) {
    // Each discovery constructor fills the fields first, so mergeAndFetch looks up the
    // configuration by the final name.
    fromRecord(ip, daten, nullptr);
    mergeAndFetch(nullptr);
}

serverObjekt::serverObjekt(const QString& ip, const QString& name, const paket& daten, int firstContactMs)
    : m_firstContactMs(firstContactMs) {
    fromRecord(ip, daten, &name);
    mergeAndFetch(nullptr);
}

serverObjekt::serverObjekt(const QString& ip, int32_t reduktion, const QString& pfad, const QString& name,
                           const paket& daten, int firstContactMs)
    : m_firstContactMs(firstContactMs) {
    fromRecord(ip, daten, &name);
    // The thumbnail crop and the stream path belong to the device before its picture is fetched.
    FPfad = pfad;
    FReduktion = reduktion;
    mergeAndFetch(nullptr);
}

void serverObjekt::fromRecord(const QString& ip, const paket& daten, const QString* name) {
    // FIpAdresseNAT is always the sender of the answer. Only VarnekServer and BaudischCam take the
    // device address, gateway, subnet and DHCP from the record. The other types use the sender
    // address and a reported or fixed port.
    FMilliseconds = Clock::ticks();
    FManuell = false;
    FIpAdresseNAT = ip;
    FTyp = getType(daten);
    FresString.clear();
    const QString zero = QStringLiteral("0.0.0.0");
    switch (FTyp) {
        case VarnekServer:
        case BaudischCam:
            FIpAdresse = dottedAddress(daten.ipAddr);
            // BaudischCam's port is read with fieldTextSkippingNul, the VarnekServer one with
            // fieldText.
            FPort = FTyp == BaudischCam ? fieldTextSkippingNul(daten.port1) : fieldText(daten.port1);
            FGateway = dottedAddress(daten.stdgat);
            FSubnet = dottedAddress(daten.subnet);
            FDhcp = daten.dhcp != 0;
            break;
        case VarnekCam:
            FIpAdresse = ip;
            FPort = fieldText(daten.port1);
            FSubnet = FGateway = zero;
            FDhcp = false;
            break;
        case ViperCam:
            FIpAdresse = ip;
            FPort = QStringLiteral("8080");
            FSubnet = FGateway = zero;
            FDhcp = false;
            break;
        default:  // Mobotix, Axis, Hikvision, the maker's door camera (and unknown kinds)
            FIpAdresse = ip;
            FPort = QStringLiteral("80");
            FSubnet = FGateway = zero;
            FDhcp = false;
            break;
    }
    // An explicit name wins over the name carried in the record.
    FName = name ? *name : fieldText(daten.name);
}

void serverObjekt::mergeAndFetch(const QString* manualCommonName) {
    std::optional<TSingleConfig> rec;
    // rec is a value of its own, so later changes to the stored configuration do not reach this
    // object.
    if (TVideoConfig* cfg = videoConfig()) rec = cfg->copyConfigByName(FName);
    if (rec) {
        FIpTelefon = rec->telefonIP;
        // Anyone can answer a discovery query with a configured device's name: the record's user name
        // and passwords are for the address stored with them, never for one an answer names.
        credentialsWithheld = !credentialsMayGoTo(*rec, FIpAdresse);
        // When withheld, user name and passwords are not taken from the record, but all its other
        // settings still apply.
        if (!credentialsWithheld) {
            FUserName = rec->UserName;
            FPasswort = rec->Passwort;
            FAdminPass = rec->AdminPass;
        }
        FAuthorization = rec->NeedCredentials;
        FIsConfigured = true;
        FHasMoxa = rec->moxa;
        FcamAusgang = rec->camAusgang;
        FcamAusgangSchrift = rec->camAusgangSchrift;
        FdauerAusgang = rec->tuerDauer;
        FOhneBT = rec->ohneBT;
        // Only AxisCam asks the device for a resolution, synchronously and before any picture
        // fetch; resStringForRecord is set for every type.
        if (FTyp == AxisCam) FresString = getResString();
        resStringForRecord = true;
        FVideoPath = rec->videoPath;
        // Slot 0 takes analog_multi, slots 1 to 9 analogButton(i).
        for (int i = 0; i < 10; ++i) FAnalog[i] = i == 0 ? rec->analog_multi : rec->analogButton(i);
        FcommonName = manualCommonName ? *manualCommonName : rec->commonName;
    } else {
        // Without a record the device gets the type's default admin password and counts as
        // unconfigured, which also leaves its thumbnail without marks.
        FAdminPass = defaultAdminPass(FTyp, FManuell);
        FIsConfigured = FHasMoxa = FcamAusgang = false;
        FcamAusgangSchrift.clear();
    }
    // FAuthorization is passed by reference, so the fetch can raise or clear it. FWhileConfig
    // records whether the picture was fetched here.
    if (configDialogOpen.load() || FTyp == VarnekServer || FTyp == VarnekServer2) {
        nimmBild(FIpAdresse, FPort, FAuthorization);
        FWhileConfig = true;
    } else {
        FWhileConfig = false;
    }
}

// Copies the listed settings only. FBild is reset, so the target has no thumbnail until Assign or
// verarbeiteBild sets one.
void serverObjekt::Copy(const serverObjekt& o) {
    FTyp = o.FTyp;
    FIpAdresseNAT = o.FIpAdresseNAT;
    FIpAdresse = o.FIpAdresse;
    FIpTelefon = o.FIpTelefon;
    FPort = o.FPort;
    FSubnet = o.FSubnet;
    FGateway = o.FGateway;
    FName = o.FName;
    FDhcp = o.FDhcp;
    FAuthorization = o.FAuthorization;
    FUserName = o.FUserName;
    FPasswort = o.FPasswort;
    FAdminPass = o.FAdminPass;
    FcamAusgang = o.FcamAusgang;
    FcamAusgangSchrift = o.FcamAusgangSchrift;
    FdauerAusgang = o.FdauerAusgang;
    FOhneBT = o.FOhneBT;
    FresString = o.FresString;
    FManuell = o.FManuell;
    for (int i = 0; i < 10; ++i) FAnalog[i] = o.FAnalog[i];
    FPfad = o.FPfad;
    FReduktion = o.FReduktion;
    FBild = QImage();
}

void serverObjekt::Assign(const serverObjekt& o) {
    Copy(o);
    // QImage::copy gives a detached deep copy, so the two objects share no pixel data.
    FBild = o.FBild.copy();
}

// ---- picture fetch ----------------------------------------------------------------------------------

void serverObjekt::nimmBild(const QString& ip, const QString& port, bool& authorization) {
    // While the reboot lock reports blocked, nothing is fetched and success keeps its previous
    // value. leaveBlock is called only after isBlocked returned false.
    TRebootSperre* sperre = rebootSperre();
    const QString caller = QStringLiteral("serverObjekt");
    if (sperre && sperre->isBlocked(caller)) return;
    // A configured video path overrides the type's default stream path; the two single-picture
    // types ignore it.
    const QString path = FVideoPath.isEmpty() ? defaultMjpegPath(FTyp) : FVideoPath;
    if (FTyp == VarnekCam1000duro || FTyp == HikVision) {
        const QByteArray single = FTyp == VarnekCam1000duro
                                      ? QByteArray("/axis-cgi/jpg/image.cgi")
                                      : QByteArray(
                                            "/ISAPI/streaming/channels/101/"
                                            "picture?videoResolutionWidth=1920&videoResolutionHeight=1080");
        success = fetchSingle(ip, port, authorization, single);
    } else {
        success = nimmMJPGBild(ip, port, authorization, path);
    }
    if (sperre) sperre->leaveBlock(caller);
}

bool serverObjekt::fetchSingle(const QString& ip, const QString& port, bool& authorization,
                               const QByteArray& path) {
    net::HttpRequest req;
    req.host = ip;
    req.port = uint16_t(port.toUInt());
    req.target = path;
    // One picture: a device slow to begin it is slow for the rest too.
    req.connectTimeoutMs = m_firstContactMs;
    req.limits.timeoutMs = m_firstContactMs;
    // The body is capped at kMaxPictureBytes like the stream path's counted part.
    req.limits.maxBody = kMaxPictureBytes;
    if (authorization) {
        // When authorization is asked for but neither name nor password is stored, the request
        // goes without them and the flag is cleared; a 401 reply sets it again.
        if (FUserName.isEmpty() && FPasswort.isEmpty()) {
            authorization = false;
        } else {
            req.userName = FUserName;
            req.password = FPasswort;
        }
    }
    net::HttpConnection conn;
    FetchRegistration registration(conn);
    const net::HttpResult r = net::httpRequest(req, &conn);
    // Tells callers that the request ended through abortDeviceFetches rather than through the
    // device.
    fetchAborted = conn.isAborted();
    // Any status line, even an error, marks the device as reachable, so later stream fetches use
    // kFetchTimeoutMs instead of the first-contact time.
    if (r.head.statusLineRead) deviceAnswered = true;
    if (r.status == net::HttpConnection::Status::Ok && r.head.status.code == 200) {
        strom = r.body;
        return true;
    }
    // Only these exact status lines count as a demand for credentials. The body of a failed
    // request is not kept.
    if (r.head.statusLineText == "HTTP/1.0 401 Unauthorized" ||
        r.head.statusLineText == "HTTP/1.1 401 Unauthorized")
        authorization = true;
    return false;
}

namespace {
// Status lines are compared as exact text, so other wording after the code is not accepted.
bool isOkStatus(const QByteArray& s) {
    return s == "HTTP/1.0 200 OK" || s == "HTTP/1.1 200 OK";
}
bool is401Status(const QByteArray& s) {
    return s == "HTTP/1.0 401 Unauthorized" || s == "HTTP/1.1 401 Unauthorized";
}
}  // namespace

bool serverObjekt::nimmMJPGBild(const QString& ip, const QString& port, bool& authorization, QString path) {
    using St = net::HttpConnection::Status;
    // A ViperCam carries its password URL-encoded at the end of the path instead of in a header.
    // Without a password, the authorization flag is raised.
    if (FTyp == ViperCam) {
        if (!FPasswort.isEmpty())
            path += EncodeURIComponent(FPasswort);
        else
            authorization = true;
    }
    const QByteArray target = path.toLatin1();
    const uint16_t portNo = uint16_t(port.toUInt());
    // ViperCam never sends an Authorization header.
    const bool sendCredentials = FTyp != ViperCam && (!FUserName.isEmpty() || !FPasswort.isEmpty());
    net::HttpReadLimits limits;
    limits.timeoutMs = kFetchTimeoutMs;
    limits.maxLine = kMaxLine;
    limits.headDeadlineMs = kFetchTimeoutMs;

    // One attempt with Basic (or no) credentials, or with Digest at once for a camera that asked for
    // it before; a device that answers with a Digest challenge gets one more.
    fetchAborted = false;
    // Two rounds at most. The second runs only after a 401 whose Digest challenge was remembered
    // for this address and port.
    for (int attempt = 0; attempt < 2; ++attempt) {
        net::HttpConnection conn;
        FetchRegistration registration(conn);
        // Records an abort on every exit from the round, since each early return leaves through
        // this destructor.
        struct NoteAbort {
            serverObjekt& o;
            net::HttpConnection& c;
            ~NoteAbort() {
                if (c.isAborted()) o.fetchAborted = true;
            }
        } note{*this, conn};
        // Until the device has answered, it gets only the first-contact time, for its whole head too.
        const int contactMs = deviceAnswered ? kFetchTimeoutMs : m_firstContactMs;
        net::HttpReadLimits headLimits = limits;
        headLimits.timeoutMs = std::min(limits.timeoutMs, contactMs);
        headLimits.headDeadlineMs = std::min(limits.headDeadlineMs, contactMs);
        if (conn.connectTo(ip, portNo, contactMs) != St::Ok) return false;
        QList<QByteArray> headers{"Host: " + ip.toLatin1()};
        if (sendCredentials) {
            const QByteArray digest =
                net::digestMemory::authorization(ip, portNo, "GET", target, FUserName, FPasswort);
            // An empty Digest value falls back to Basic.
            headers.append("Authorization: " +
                           (digest.isEmpty() ? net::basicAuthorization(FUserName, FPasswort) : digest));
        }
        if (conn.write(net::buildRequest("GET " + target + " HTTP/1.1", headers), contactMs) != St::Ok)
            return false;
        net::HttpResponseHead head;
        // headStatus is checked only on the OK path, so a 401 head that was cut short can still
        // provide a challenge.
        const St headStatus = net::readResponseHead(conn, head, headLimits);
        if (!head.statusLineRead) return false;
        deviceAnswered = true;
        if (!isOkStatus(head.statusLineText)) {
            if (!is401Status(head.statusLineText)) return false;
            authorization = true;
            // What was kept of the head is bounded, also when it was cut short.
            const auto challenge = net::chooseDigestChallenge(head.headerValues("WWW-Authenticate"));
            // Stops on the second attempt, without a Digest challenge, or when no credentials
            // would be sent anyway.
            if (attempt > 0 || !challenge || !sendCredentials) return false;
            net::digestMemory::remember(ip, portNo, *challenge);
            continue;
        }
        if (headStatus != St::Ok) return false;
        // The Content-Type rule the stream client applies; a response without one is read with the
        // default delimiter, as the stream client does.
        QByteArray delimiter = "--";
        const QByteArray contentType = head.header("Content-Type");
        if (!contentType.isNull()) {
            const auto b = net::multipartBoundary(contentType);
            // A Content-Type without a usable boundary ends the fetch instead of falling back to
            // the default delimiter.
            if (!b) return false;
            delimiter = *b;
        }
        // boundary keeps the delimiter used for this device.
        boundary = QString::fromLatin1(delimiter);
        return readFirstPart(conn, delimiter);
    }
    return false;
}

bool serverObjekt::readFirstPart(net::HttpConnection& conn, const QByteArray& delimiter) {
    // The first picture, read by the stream client's multipart rules (lines before it, its header
    // lines, a counted body checked against the boundary) within one deadline for the whole part.
    bool got = false;
    bool notAPicture = false;
    video::MultipartReader reader(delimiter);
    reader.setEvents({[&](const QByteArray& line) {
                          // The empty line after the first part's header lines, when they did not
                          // announce a JPEG: only the first part counts.
                          if (line.isEmpty() && !reader.contentType().isEmpty()) notAPicture = true;
                      },
                      [&](const QByteArray& body) {
                          // Later parts are ignored; only the first body is kept in strom.
                          if (got) return;
                          strom = body;
                          got = true;
                      }});
    reader.reset(delimiter, false);
    // One deadline covers the whole part, and each readSome waits only for the time left, so a
    // device that sends bytes slowly cannot stretch the fetch.
    const net::detail::Deadline deadline = net::detail::Deadline::after(kFetchTimeoutMs);
    QByteArray raw;
    while (!got) {
        const int wait = deadline.remainingMs();
        if (wait <= 0) return false;
        if (conn.readSome(raw, wait) != net::HttpConnection::Status::Ok) return false;
        // A reader error, or a first part flagged as not a picture before its body arrived, fails
        // the fetch.
        if (!reader.feed(raw) || (notAPicture && !got)) return false;
        // A counted body announced larger than kMaxPictureBytes is refused before it is read in
        // full.
        if (reader.state() == video::MultipartReader::State::CountedBody &&
            reader.contentLength() > kMaxPictureBytes)
            return false;
    }
    return true;
}

QString serverObjekt::getResString() {
    net::HttpRequest req;
    req.host = FIpAdresse;
    req.port = uint16_t(FPort.toUInt());
    req.userName = FUserName;
    req.password = FPasswort;
    // Both requests use the stored credentials, with at most 8 s to connect and 10 s to read, or
    // less when m_firstContactMs is lower.
    req.connectTimeoutMs = std::min(8000, m_firstContactMs);
    req.limits.timeoutMs = std::min(10000, m_firstContactMs);
    req.limits.maxBody = 64 * 1024;
    req.target = "/axis-cgi/param.cgi?action=list&group=root.Brand.ProdNbr";
    net::HttpConnection prodConn;
    FetchRegistration prodRegistration(prodConn);
    const net::HttpResult prod = net::httpRequest(req, &prodConn);
    if (prod.head.statusLineRead) deviceAnswered = true;
    // A device reporting the one product number checked here gets no resolution suffix. A failed
    // first request does not stop the second.
    if (prod.status == net::HttpConnection::Status::Ok && prod.head.status.code == 200 &&
        axisParamValue(prod.body) == QLatin1String("M3066-V"))
        return QString();
    req.target = "/axis-cgi/param.cgi?action=list&group=Properties.Image.Resolution";
    net::HttpConnection resConn;
    FetchRegistration resRegistration(resConn);
    const net::HttpResult res = net::httpRequest(req, &resConn);
    if (res.head.statusLineRead) deviceAnswered = true;
    if (res.status != net::HttpConnection::Status::Ok || res.head.status.code != 200) return QString();
    const QString best = bestResolution(axisParamValue(res.body));
    // Gives "?resolution=1920x1080" when 1920x1080 is the largest entry, and an empty string on
    // any failure.
    return best.isEmpty() ? QString() : QStringLiteral("?resolution=") + best;
}

// ---- thumbnail --------------------------------------------------------------------------------------

bool serverObjekt::isBlack(QRgb c, int b) {
    // A colour is dark either channel by channel or by sum. With b=40, (50,10,10) sums to 70,
    // below 80, so it counts as black although red is above 40.
    const int r = qRed(c), g = qGreen(c), bl = qBlue(c);
    if (r < b && g < b && bl < b) return true;
    return r + g + bl < 2 * b;
}

bool serverObjekt::checkPict(const QImage& picture, int threshold) {
    // Samples every 11th pixel, stopping 12 pixels short of the right and bottom edges. A 100x100
    // image gives 8 by 8 = 64 samples. Fewer than 16 non-black samples, or no samples at all in an
    // image under 13 pixels, mean a black picture.
    int notBlack = 0;
    for (int x = 0; x < picture.width() - 12; x += 11)
        for (int y = 0; y < picture.height() - 12; y += 11)
            if (!isBlack(picture.pixel(x, y), threshold)) ++notBlack;
    return notBlack < 16;
}

namespace {
// The marks drawn on a thumbnail: a tick for a configured device, a plus for one behind a gateway.
QImage markImage(bool plus) {
    // A 16x16 transparent canvas, so only the stroke covers the thumbnail.
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(plus ? QColor(0, 90, 200) : QColor(0, 160, 0), 3));
    if (plus) {
        p.drawLine(8, 2, 8, 14);
        p.drawLine(2, 8, 14, 8);
    } else {
        p.drawLine(2, 9, 6, 13);
        p.drawLine(6, 13, 14, 3);
    }
    return img;
}
}  // namespace

QImage serverObjekt::resizeBmp(const QImage& picture, int w) const {
    QImage source = picture;
    // FReduktion percent is cut from each side: width 1000 at 10 gives cut 100 and an 800-wide
    // middle. A cut that leaves no width keeps the full picture. The product is widened to qint64
    // before dividing.
    if (FTyp == ViperCam && FReduktion >= 1) {
        const int cut = int(qint64(source.width()) * FReduktion / 100);
        const int width = source.width() - 2 * cut;
        if (width > 0) source = source.copy(cut, 0, width, source.height());
    }
    // The square canvas starts black, so the area below a picture shorter than w stays black; a
    // taller picture is clipped at the bottom edge.
    QImage result(w, w, QImage::Format_RGB32);
    result.fill(Qt::black);
    QPainter p(&result);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int h = thumbnailHeight(source.width(), source.height(), w);
    if (h > 0) p.drawImage(QRect(0, 0, w, h), source);
    // A tick at (1,1) for a configured device, and a plus beside it at (19,1) only when that
    // configuration also sets the gateway option.
    if (FIsConfigured) {
        p.drawImage(QPoint(1, 1), markImage(false));
        if (FHasMoxa) p.drawImage(QPoint(19, 1), markImage(true));
    }
    p.end();
    return result;
}

void serverObjekt::verarbeiteBild() {
    const TVideoConfig* cfg = videoConfig();
    // Without configuration the threshold is 0, so no sample counts as black. Under Wine the
    // thumbnail is 93 pixels wide.
    verarbeiteBild(cfg ? cfg->blackValue() : 0, cfg && cfg->isWine() ? 93 : kThumbnailWidth);
}

void serverObjekt::verarbeiteBild(int blackThreshold, int thumbnailWidth) {
    // FBild is cleared first, so a failed fetch or decode leaves no stale thumbnail; after a
    // failed fetch FHasPict keeps its old value.
    m_verarbeitet = true;
    FBild = QImage();
    if (!success) return;
    video::JpegDecoder decoder;
    // The decoder checks the picture's size from its header first: a camera's preview claiming a
    // huge picture is refused here, on the GUI thread, before any memory is taken.
    const QImage picture = decoder.decode(strom);
    if (picture.isNull()) {
        qCWarning(lcDevices) << FName << FIpAdresse << "preview not shown:" << decoder.lastError();
        FHasPict = false;
        return;
    }
    // A picture judged black counts as no picture, but its thumbnail is still drawn.
    FHasPict = !checkPict(picture, blackThreshold);
    FBild = resizeBmp(picture, thumbnailWidth);
}

}  // namespace portvue
