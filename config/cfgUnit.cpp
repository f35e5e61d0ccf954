/*
 * Loads the program's configuration from a registry-style file into one TVideoConfig, keeps it in
 * memory and writes changes back. Construction reads the root key's common settings, then the
 * surveillance key, then the numbered device and manual-camera subkeys. Each stored record type is
 * described once by a field list that RecordReader and RecordWriter both walk, so reading and
 * writing share value names and order. Device records are owned by FRegList and indexed by
 * address:port, telefonIP and Name; manual cameras are keyed by address:port and surveillance
 * cameras by their subkey name. The getters and changers lock FLock, and every list change
 * rewrites the numbered subkeys. One instance can be published process-wide; its destructor and a
 * process-state reset clear that pointer.
 */
#include "config/cfgUnit.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <atomic>

#include "config/cfgHelpers.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/PrivateFiles.h"
#include "platform/ProcessState.h"

namespace portvue {

namespace {

// Holds the configuration published by setVideoConfig; atomic so any thread can read it through
// videoConfig() without a lock.
std::atomic<TVideoConfig*> g_config{nullptr};
// The configuration of the process belongs to whoever set it; one still set afterwards outlived them.
[[maybe_unused]] const bool g_resetCfgUnit =
    (registerProcessStateReset([] {
         // exchange clears the pointer and returns the old one in one step; a non-empty text
         // reports that a configuration was still set at reset.
         if (!g_config.exchange(nullptr)) return QString();
         return QStringLiteral("a process-wide configuration is still set");
     }),
     true);

// Reads values of one open key. A value of the wrong type, or a missing required value, marks the
// whole record as unreadable; a missing optional value gives its default.
class ValueReader {
  public:
    // Holds a reference to the registry, so the reader must not outlive the key it reads;
    // readRecord builds and drops it within one call.
    explicit ValueReader(const Registry& r) : m_reg(r) {}
    bool failed() const { return m_failed; }
    QString missingOrBad() const { return m_bad; }

    bool exists(const QString& name) const { return m_reg.valueExists(name); }

    // A missing value gives def without failing; a value of another type fails the record and also
    // gives def.
    QString text(const QString& name, const QString& def = QString()) {
        const auto v = m_reg.value(name);
        if (!v) return def;
        if (v->type != RegValueType::String) return fail(name, def);
        return v->text;
    }
    // Only a DWORD is accepted, cast to int32_t; any other type fails the record.
    int32_t integer(const QString& name, int32_t def) {
        const auto v = m_reg.value(name);
        if (!v) return def;
        if (v->type != RegValueType::Dword) return fail(name, def);
        return static_cast<int32_t>(v->dword);
    }
    // Any non-zero integer is true; a string stored under a flag's name fails the record like any
    // mistyped integer.
    bool boolean(const QString& name, bool def) { return integer(name, def ? 1 : 0) != 0; }
    // The existence check comes first so that a missing value fails too; integer() alone would
    // return the default without failing.
    int32_t requiredInteger(const QString& name) {
        if (!exists(name)) return fail(name, 0);
        return integer(name, 0);
    }
    bool requiredBool(const QString& name) { return requiredInteger(name) != 0; }
    QString requiredText(const QString& name) {
        if (!exists(name)) return fail(name, QString());
        return text(name);
    }

  private:
    // Records only the first bad name, so the warning names the value where reading first went
    // wrong; later values are still read and get their defaults.
    template <typename T>
    T fail(const QString& name, T def) {
        if (!m_failed) m_bad = name;
        m_failed = true;
        return def;
    }
    const Registry& m_reg;
    bool m_failed = false;
    QString m_bad;
};

// Settings of the common key are read leniently: a value of the wrong type counts as missing, so a
// hand-edited file can never stop the program from starting.
int32_t lenientInt(const Registry& r, const QString& name, int32_t def) {
    return r.readInteger(name).value_or(def);
}
bool lenientBool(const Registry& r, const QString& name, bool def) {
    return r.readBool(name).value_or(def);
}
QString lenientText(const Registry& r, const QString& name, const QString& def = QString()) {
    return r.readString(name).value_or(def);
}

// The stored records are described once each, as a list of their values in the order they are
// written; the same list reads them (RecordReader) and writes them (RecordWriter). Values of a group
// are read only when the group's leading value exists; otherwise they keep their defaults. A
// required value that is missing or of the wrong type makes the whole record unreadable.
enum class Group { None, Typ, Moxa, Secondary, CamOutput };

// The values of a door video source.

template <typename Visitor>
void deviceFields(Visitor& v, TSingleConfig& c) {
    // Read in every case: a missing Typ reads as 0 and becomes VarnekServer, while its presence
    // decides whether group Typ is read at all.
    v.enumeration("Typ", c.typ, Group::None, videoServerTypeFromInt);  // leads group Typ
    v.enumeration("teltyp", c.teltyp, Group::None, telefonTypFromInt);
    v.text("Ip", c.Ip, Group::None);
    v.text("TelefonIP", c.telefonIP, Group::Typ);
    v.text("TelefonName", c.telefonName, Group::Typ);
    v.text("Net", c.Net, Group::None);
    v.text("Gateway", c.gateway, Group::None);
    v.text("Name", c.Name, Group::None);
    v.text("commonName", c.commonName, Group::None);
    v.text("UserName", c.UserName, Group::None);
    v.text("AdminPass", c.AdminPass, Group::None);
    v.text("Passwort", c.Passwort, Group::None);
    v.text("Port", c.Port, Group::None);
    // Required: a record without NeedCredentials or Dhcp is skipped entirely at start-up.
    v.requiredFlag("NeedCredentials", c.NeedCredentials);
    v.requiredFlag("Dhcp", c.IsDhcp);
    v.flag("moxa", c.moxa, Group::Moxa);  // leads group Moxa
    v.flag("video", c.video, Group::Moxa);
    v.flag("moxaNeedCred", c.moxaNeedCred, Group::Moxa);
    v.text("moxaPass", c.moxaPass, Group::Moxa);
    v.flag("moxaDhcp", c.moxaDhcp, Group::Moxa);
    v.flag("eingang", c.eingang, Group::Moxa);
    v.flag("ausgang", c.ausgang, Group::Moxa);
    v.text("ausgangSchrift", c.ausgangSchrift, Group::Moxa);
    v.text("eingangSchriftEin", c.eingangSchriftEin, Group::Moxa);
    v.text("eingangBildEin", c.eingangBildEin, Group::Moxa);
    v.text("eingangSchriftAus", c.eingangSchriftAus, Group::Moxa);
    v.text("eingangBildAus", c.eingangBildAus, Group::Moxa);
    v.text("tuerCode", c.tuerCode, Group::Typ);
    // A missing door duration reads as 5.
    v.integer("tuerDauer", c.tuerDauer, Group::None, 5);
    // camAusgang itself belongs to group Typ; its text is read only when both Typ and camAusgang
    // exist, as the reader's constructor sets up.
    v.flag("camAusgang", c.camAusgang, Group::Typ);  // leads group CamOutput
    v.text("camAusgangSchrift", c.camAusgangSchrift, Group::CamOutput);
    v.flag("ohneBT", c.ohneBT, Group::None);
    v.flag("analogMulti", c.analog_multi, Group::None);
    // The two arrays must stay in the same order: button i+1 is stored under buttonNames[i],
    // matching the numbering of analogButton.
    bool* const buttons[] = {&c.analog_eins,   &c.analog_zwei,  &c.analog_drei,
                             &c.analog_vier,   &c.analog_fuenf, &c.analog_sechs,
                             &c.analog_sieben, &c.analog_acht,  &c.analog_neun};
    const char* const buttonNames[] = {"analogEins",   "analogZwei",  "analogDrei",
                                       "analogVier",   "analogFuenf", "analogSechs",
                                       "analogSieben", "analogAcht",  "analogNeun"};
    for (int i = 0; i < 9; ++i) v.flag(buttonNames[i], *buttons[i], Group::None);
    v.text("videoPath", c.videoPath, Group::None);
    v.text("secondaryName", c.secondaryName, Group::Secondary);  // leads group Secondary
    v.text("secondaryIp", c.secondaryIp, Group::Secondary);
    v.text("secondaryPort", c.secondaryPort, Group::Secondary);
    v.enumeration("secondaryType", c.secondaryType, Group::Secondary, videoServerTypeFromInt);
    v.text("secondaryPath", c.secondaryPath, Group::Secondary);
    v.text("secondaryUserName", c.secondaryUserName, Group::Secondary);
    v.text("secondaryPassword", c.secondaryPassword, Group::Secondary);
    v.text("secondaryResString", c.secondaryResString, Group::Secondary);
    v.text("viperPath", c.viperPath, Group::None);
    v.integer("viperReduction", c.viperReduction, Group::None, 0);
}

// The values of a camera entered by hand.
template <typename Visitor>
void manualFields(Visitor& v, TManualConfig& m) {
    v.text("name", m.name, Group::None);
    v.text("commonName", m.commonName, Group::None);
    v.text("ipAddr", m.ipAddr, Group::None);
    // port and typ are required, so a manual camera lacking either is skipped; name, commonName,
    // address and path are optional.
    v.requiredInteger("port", m.port);
    v.requiredEnumeration("typ", m.typ, videoServerTypeFromInt);
    // The value name videoPath differs from the field path; both directions use this line, so
    // renaming it changes the stored name for reading and writing at once and existing files lose
    // the value.
    v.text("videoPath", m.path, Group::None);
}

// The values of a camera of the surveillance view.
template <typename Visitor>
void surveillanceFields(Visitor& v, TSurveillanceConfig& s) {
    // Almost every surveillance value is required; a camera key missing any of them, or holding
    // one of the wrong type, is skipped and logged by liesUeberwachungConfig.
    v.requiredEnumeration("typ", s.typ, videoServerTypeFromInt);
    v.requiredText("name", s.name);
    v.requiredText("ipAddr", s.ipAddr);
    v.requiredInteger("port", s.port);
    v.requiredText("user", s.user);
    v.requiredText("password", s.password);
    v.requiredText("path", s.path);
    v.requiredInteger("recording", s.recording);
    v.text("commonName", s.commonName, Group::None);
    v.text("viperPath", s.viperPath, Group::None);
    // Stored as viperreduction, spelled unlike the device record's viperReduction; reading and
    // writing use this same spelling.
    v.integer("viperreduction", s.viperReduction, Group::None, 0);
}

// Visitor that fills a record: grouped values are read only when their group's leading value
// existed when the reader was built; otherwise the field keeps what the record held before.
class RecordReader {
  public:
    // Group::None is always on; CamOutput needs both Typ and camAusgang because camAusgang itself
    // is in group Typ.
    explicit RecordReader(const Registry& reg) : r(reg) {
        auto has = [&](const char* n) { return r.exists(QLatin1String(n)); };
        m_groups[int(Group::None)] = true;
        m_groups[int(Group::Typ)] = has("Typ");
        m_groups[int(Group::Moxa)] = has("moxa");
        m_groups[int(Group::Secondary)] = has("secondaryName");
        m_groups[int(Group::CamOutput)] = has("Typ") && has("camAusgang");
    }
    template <typename E>
    void enumeration(const char* n, E& field, Group g, E (*convert)(int)) {
        // Reads with default 0, then the converter maps unknown numbers to the first enumerator;
        // e.g. a stored 42 for Typ becomes VarnekServer.
        if (m_groups[int(g)]) field = convert(r.integer(QLatin1String(n), 0));
    }
    void integer(const char* n, int32_t& field, Group g, int32_t def) {
        if (m_groups[int(g)]) field = r.integer(QLatin1String(n), def);
    }
    void text(const char* n, QString& field, Group g) {
        if (m_groups[int(g)]) field = r.text(QLatin1String(n));
    }
    void flag(const char* n, bool& field, Group g) {
        if (m_groups[int(g)]) field = r.boolean(QLatin1String(n), false);
    }
    // Required values ignore groups: they are always read and fail the record when missing.
    void requiredFlag(const char* n, bool& field) { field = r.requiredBool(QLatin1String(n)); }
    void requiredInteger(const char* n, int32_t& field) { field = r.requiredInteger(QLatin1String(n)); }
    void requiredText(const char* n, QString& field) { field = r.requiredText(QLatin1String(n)); }
    template <typename E>
    void requiredEnumeration(const char* n, E& field, E (*convert)(int)) {
        field = convert(r.requiredInteger(QLatin1String(n)));
    }

    // Public so readRecord can fetch the failure state after the field list has run.
    ValueReader r;

  private:
    bool m_groups[5] = {};
};

// Visitor that writes every value of the list, ignoring groups, defaults and converters; after one
// write every group's leading value exists, so the next read takes the whole record.
class RecordWriter {
  public:
    explicit RecordWriter(Registry& reg) : w(reg) {}
    template <typename E>
    void enumeration(const char* n, E& field, Group, E (*)(int)) {
        w.writeInteger(QLatin1String(n), int32_t(field));
    }
    void integer(const char* n, int32_t& field, Group, int32_t) { w.writeInteger(QLatin1String(n), field); }
    void text(const char* n, QString& field, Group) { w.writeString(QLatin1String(n), field); }
    void flag(const char* n, bool& field, Group) { w.writeBool(QLatin1String(n), field); }
    void requiredFlag(const char* n, bool& field) { w.writeBool(QLatin1String(n), field); }
    void requiredInteger(const char* n, int32_t& field) { w.writeInteger(QLatin1String(n), field); }
    void requiredText(const char* n, QString& field) { w.writeString(QLatin1String(n), field); }
    template <typename E>
    void requiredEnumeration(const char* n, E& field, E (*)(int)) {
        w.writeInteger(QLatin1String(n), int32_t(field));
    }

  private:
    Registry& w;
};

// fields is the RecordReader instantiation of one field list; bad receives the first missing or
// mistyped name, or stays empty when the record was read.
template <typename Record>
bool readRecord(const Registry& reg, Record& rec, QString& bad, void (*fields)(RecordReader&, Record&)) {
    RecordReader reader(reg);
    fields(reader, rec);
    bad = reader.r.missingOrBad();
    return !reader.r.failed();
}

template <typename Record>
void writeRecord(Registry& w, const Record& rec, void (*fields)(RecordWriter&, Record&)) {
    RecordWriter writer(w);
    Record copy = rec;  // the visitor takes fields by reference; writing never changes them
    fields(writer, copy);
}

// Each wrapper pairs a record type with its field list; adding a stored value means adding one
// line to that list.
bool readSingleConfig(const Registry& reg, TSingleConfig& c, QString& bad) {
    return readRecord(reg, c, bad, &deviceFields<RecordReader>);
}

void writeSingleConfig(Registry& w, const TSingleConfig& c) {
    writeRecord(w, c, &deviceFields<RecordWriter>);
}

bool readManualConfig(const Registry& reg, TManualConfig& m, QString& bad) {
    return readRecord(reg, m, bad, &manualFields<RecordReader>);
}

void writeManualConfig(Registry& w, const TManualConfig& m) {
    writeRecord(w, m, &manualFields<RecordWriter>);
}

bool readSurveillanceConfig(const Registry& reg, TSurveillanceConfig& s, QString& bad) {
    return readRecord(reg, s, bad, &surveillanceFields<RecordReader>);
}

void writeSurveillanceConfig(Registry& w, const TSurveillanceConfig& s) {
    writeRecord(w, s, &surveillanceFields<RecordWriter>);
}

// Each value falls back to what w already held, so callers preset the defaults; windowleft is
// spelled with a lower-case l in both readWindow and writeWindow.
void readWindow(const Registry& r, TWindowSettings& w) {
    w.top = lenientInt(r, QStringLiteral("windowTop"), w.top);
    w.left = lenientInt(r, QStringLiteral("windowleft"), w.left);
    w.width = lenientInt(r, QStringLiteral("windowWidth"), w.width);
    w.height = lenientInt(r, QStringLiteral("windowHeight"), w.height);
}

void writeWindow(Registry& r, const TWindowSettings& w) {
    r.writeInteger(QStringLiteral("windowTop"), w.top);
    r.writeInteger(QStringLiteral("windowleft"), w.left);
    r.writeInteger(QStringLiteral("windowWidth"), w.width);
    r.writeInteger(QStringLiteral("windowHeight"), w.height);
}

// Deletes the subkeys named "0" .. "N-1" of an open key, N being its number of subkeys.
void deleteNumberedSubkeys(Registry& r) {
    // Subkeys are addressed by number: with 3 subkeys, "0", "1" and "2" are deleted.
    const int n = r.subKeyCount();
    for (int i = 0; i < n; ++i) r.deleteKey(QString::number(i));
}

}  // namespace

TVideoConfig* videoConfig() {
    return g_config.load();
}
// Stores the pointer only; ownership stays with the caller, and the destructor clears it again
// when this instance is the one set.
void setVideoConfig(TVideoConfig* config) {
    g_config.store(config);
}

// ---------------------------------------------------------------- life cycle

TVideoConfig::TVideoConfig(const QString& registryFile)
    : FRegistry(std::make_unique<Registry>(registryFile)) {
    // Everything is read at construction; liesCommonConfig may throw EInvalidVersionException out
    // of the constructor for a file of a newer version.
    liesConfig();
}

TVideoConfig::~TVideoConfig() {
    TVideoConfig* self = this;
    // Clears the process-wide pointer only if it still points here, so destroying another instance
    // leaves a published one in place.
    g_config.compare_exchange_strong(self, nullptr);
}

QString TVideoConfig::registryFile() const {
    return FRegistry->filePath();
}

// ---------------------------------------------------------------- reading

void TVideoConfig::liesConfig() {
    std::lock_guard l(FLock);
    Registry& reg = *FRegistry;
    // One save for the whole start instead of one per defaulted value.
    Registry::Batch batch(reg);
    // Created when missing; if it cannot be opened, nothing at all is read and every member keeps
    // its initial value.
    if (!reg.openKey(kRootKey, true)) return;
    // Common settings come first: the version check there may throw before any list is read.
    liesCommonConfig(reg);
    // blackLevel defaults to 45 when missing or not an integer.
    FBlack = lenientInt(reg, QStringLiteral("blackLevel"), 45);
    // The root key is closed before the list readers, which each open their own key on a Registry
    // from fresh().
    reg.closeKey();
    liesUeberwachungConfig();
    liesDeviceConfigs();
    liesManualConfigs();
}

void TVideoConfig::liesCommonConfig(Registry& reg) {
    // 1. Version. The language is not known yet, so the message is always in the first column.
    int32_t v = kConfigVersion;
    // v keeps the stored version even after the current one is written back, so step 5 still sees
    // whether the password predates hashing.
    if (const auto stored = reg.readInteger(QStringLiteral("version"))) {
        v = *stored;
        // Throws before anything else of the common key is read; liesConfig then leaves the lists
        // unread.
        if (v > kConfigVersion) throw EInvalidVersionException(catalogueText(txt::NewerVersion, FSprache));
        if (v < kConfigVersion) reg.writeInteger(QStringLiteral("version"), kConfigVersion);
    } else {
        reg.writeInteger(QStringLiteral("version"), kConfigVersion);
    }

    // 2. Simple settings.
    if (const auto id = reg.readString(QStringLiteral("myid"))) {
        // Presence, not content, sets FExID: an empty stored text still counts as an ID given.
        FID = *id;
        FExID = true;
    } else {
        FID.clear();
        FExID = false;
    }
    FUseCamRes = lenientBool(reg, QStringLiteral("useCamRes"), false);
    // Defaults top 40, left 80, height 552, width 648 in TWindowSettings' field order; readWindow
    // keeps each one whose value is missing.
    FWindowCoordinates = TWindowSettings{40, 80, 552, 648};
    // windowTop decides whether any window value is read; without it the other three are ignored
    // even when present.
    if (reg.valueExists(QStringLiteral("windowTop"))) readWindow(reg, FWindowCoordinates);
    FHasVideoPass = lenientBool(reg, QStringLiteral("hasVideoPass"), false);
    FStoreFirstPict = lenientBool(reg, QStringLiteral("storeFirstPict"), false);
    FStoreVideo = lenientBool(reg, QStringLiteral("storeVideo"), false);
    FAllowCapture = lenientBool(reg, QStringLiteral("allowCapture"), false);
    FSurveillance = lenientBool(reg, QStringLiteral("surveillance"), false);

    // 3. The picture root matters only when something is saved.
    if (FStoreFirstPict || FStoreVideo || FAllowCapture || FSurveillance)
        FFirstPictPath = lenientText(reg, QStringLiteral("firstPictPath"));
    else
        FFirstPictPath.clear();

    // 4. Language.
    if (const auto lang = reg.readInteger(QStringLiteral("language"))) {
        // FExSprache records that a language was stored, so liesSprache can tell a stored choice
        // from the default.
        FSprache = languageFromInt(*lang);
        FExSprache = true;
    } else {
        FExSprache = false;
    }

    // 5. Administrator password; versions before 10 stored it in plain text.
    if (const auto pass = reg.readString(QStringLiteral("adminPass"))) {
        FExAdminPass = true;
        // From version 10 on, or when the hashed marker exists, the stored text is taken as a
        // digest; otherwise it is the plain password.
        if (v > 9 || reg.valueExists(QStringLiteral("hashed"))) {
            FAdminPass = *pass;
        } else {
            // E.g. version 9 without the hashed marker: the plain text is replaced by its Hash,
            // and schreibPassConfig writes the digest with hashed set, so the next start takes it
            // as a digest.
            FAdminPass = Hash(*pass);
            schreibPassConfig();
        }
    } else {
        FExAdminPass = false;
        FAdminPass.clear();
    }

    // 6. Door and relay settings.
    FCodeTuerOffen = lenientBool(reg, QStringLiteral("codeTuerOffen"), false);
    FAllowMultipleWindows = lenientBool(reg, QStringLiteral("allowMultipleWindows"), false);
    // Reset first, as it is read only together with protTuerOffen.
    FKommentarTuerOffen = false;
    if (reg.valueExists(QStringLiteral("protTuerOffen"))) {
        FProtTuerOffen = lenientBool(reg, QStringLiteral("protTuerOffen"), false);
        FKommentarTuerOffen = lenientBool(reg, QStringLiteral("kommentarTuerOffen"), false);
    } else {
        FProtTuerOffen = false;
    }
    FUseServer = lenientBool(reg, QStringLiteral("useServer"), false);
    FServerIP = lenientText(reg, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
    FServerPort = lenientInt(reg, QStringLiteral("ServerPort"), 8255);
    FShowSplashScreen = lenientBool(reg, QStringLiteral("showSplashScreen"), true);
}

void TVideoConfig::liesUeberwachungConfig() {
    // A separate Registry object from fresh(), so this key is opened on its own object rather than
    // on FRegistry.
    Registry reg = FRegistry->fresh();
    if (!reg.openKey(kSurveillanceKey, true)) return;
    FUeberwachungCoordinates = TWindowSettings{10, 10, 480, 640};
    if (reg.valueExists(QStringLiteral("windowTop")))
        readWindow(reg, FUeberwachungCoordinates);
    else
        writeWindow(reg, FUeberwachungCoordinates);
    // A stored layout outside the table falls back to r2x2, e.g. 42 gives the 2x2 grid.
    FSurvLayout = layoutTypFromInt(lenientInt(reg, QStringLiteral("layout"), r2x2));
    FFrameRate = lenientInt(reg, QStringLiteral("frameRate"), 1);
    FShowDoor = lenientBool(reg, QStringLiteral("showDoor"), false);
    FRecLength = lenientInt(reg, QStringLiteral("recordLength"), 30);
    FRetentionTime = lenientInt(reg, QStringLiteral("retentionTime"), 0);
    // Subkey names are taken before the key is closed; each name becomes the camera's key in
    // FSurvList and is used again as its subkey name when written.
    const QStringList names = reg.getKeyNames();
    reg.closeKey();

    for (const QString& name : names) {
        Registry sub = FRegistry->fresh();
        if (!sub.openKey(kSurveillanceKey + QLatin1Char('\\') + name, false)) continue;
        auto rec = std::make_unique<TSurveillanceConfig>();
        QString bad;
        // A camera lacking a required value is skipped, not the whole start; it disappears from
        // the file at the next schreibeUeberwachungKameras, which rewrites the key from FSurvList.
        if (!readSurveillanceConfig(sub, *rec, bad)) {
            qCWarning(lcConfig) << "surveillance camera" << name << "skipped: value" << bad
                                << "missing or wrong";
            continue;
        }
        FSurvList.add(name, std::move(rec));
    }
}

namespace {
// Reads the subkeys "0" .. "N-1" of `key` (N = its number of subkeys) into new records. A number that
// is missing is skipped (a gap is closed by the next write); a record with a missing or mistyped
// required value is skipped like a broken surveillance camera instead of failing the whole start.
template <typename Record, typename Read, typename Add>
void readNumberedRecords(const Registry& base, const QString& key, const char* what, Read read, Add add) {
    Registry reg = base.fresh();
    if (!reg.openKey(key, true)) return;
    // Subkey numbers run from 0 to n-1; a number without a subkey is skipped because openKey is
    // called without creating.
    const int n = reg.subKeyCount();
    reg.closeKey();
    for (int i = 0; i < n; ++i) {
        Registry sub = base.fresh();
        if (!sub.openKey(key + QLatin1Char('\\') + QString::number(i), false)) continue;
        auto rec = std::make_unique<Record>();
        QString bad;
        if (!read(sub, *rec, bad)) {
            qCWarning(lcConfig) << what << i << "skipped: value" << bad << "missing or wrong";
            continue;
        }
        // Passes the subkey number so device records keep it as their key in FRegList.
        add(i, std::move(rec));
    }
}

// Deletes the numbered subkeys of `key` and writes `count` records as "0" .. "count-1".
template <typename Write>
void writeNumberedRecords(Registry& reg, const QString& key, int count, Write write) {
    if (!reg.openKey(key, true)) return;
    deleteNumberedSubkeys(reg);
    reg.closeKey();
    for (int i = 0; i < count; ++i) {
        if (!reg.openKey(key + QLatin1Char('\\') + QString::number(i), true)) continue;
        write(reg, i);
        reg.closeKey();
    }
}
}  // namespace

void TVideoConfig::liesDeviceConfigs() {
    readNumberedRecords<TSingleConfig>(*FRegistry, kConfigurationsKey, "device record", readSingleConfig,
                                       [this](int i, std::unique_ptr<TSingleConfig> rec) {
                                           TSingleConfig* raw = rec.get();
                                           // Indexes are added only for a record the list
                                           // accepted; a negative position from add means it was
                                           // not taken.
                                           if (FRegList.add(QString::number(i), std::move(rec)) >= 0)
                                               addToIndexes(raw);
                                       });
}

void TVideoConfig::liesManualConfigs() {
    readNumberedRecords<TManualConfig>(*FRegistry, kManualKey, "manual camera", readManualConfig,
                                       [this](int, std::unique_ptr<TManualConfig> rec) {
                                           // The key is taken before the record is moved into the
                                           // list; manual cameras are keyed by address:port, not
                                           // by their subkey number.
                                           const QString key = rec->key();
                                           FManualList.add(key, std::move(rec));
                                       });
}

// ---------------------------------------------------------------- writing lists

void TVideoConfig::schreibConfig() {
    std::lock_guard l(FLock);
    Registry reg = FRegistry->fresh();
    Registry::Batch batch(reg);
    // Both lists are written by position: the record at position i goes to subkey i whatever its
    // key in FRegList, so the stored numbers become dense again.
    writeNumberedRecords(reg, kConfigurationsKey, FRegList.count(),
                         [this](Registry& r, int i) { writeSingleConfig(r, *FRegList.at(i)); });
    writeNumberedRecords(reg, kManualKey, FManualList.count(),
                         [this](Registry& r, int i) { writeManualConfig(r, *FManualList.at(i)); });
}

void TVideoConfig::schreibeUeberwachungKameras() {
    std::lock_guard l(FLock);
    Registry reg = FRegistry->fresh();
    Registry::Batch batch(reg);
    if (!reg.openKey(kSurveillanceKey, true)) return;
    // Every camera subkey is deleted by name before writing, so a camera removed from FSurvList
    // disappears from the file.
    for (const QString& name : reg.getKeyNames()) reg.deleteKey(name);
    reg.closeKey();
    for (int i = 0; i < FSurvList.count(); ++i) {
        if (!reg.openKey(kSurveillanceKey + QLatin1Char('\\') + FSurvList.keyAt(i), true)) continue;
        writeSurveillanceConfig(reg, *FSurvList.at(i));
        reg.closeKey();
    }
}

// ---------------------------------------------------------------- list changes

void TVideoConfig::addToIndexes(TSingleConfig* record) {
    // FRegList owns the record; the three indexes hold the same raw pointer, keyed by
    // address:port, telefonIP and Name.
    FIpList.add(record->ipKey(), record);
    FTelList.add(record->telefonIP, record);
    FNameList.add(record->Name, record);
}

void TVideoConfig::removeFromIndexes(TSingleConfig* record) {
    for (auto* list : {&FIpList, &FNameList, &FTelList}) {
        // Looked up by pointer, not key, so the entry goes even when the record's address or name
        // changed since it was indexed.
        const int i = list->indexOfObject(record);
        if (i >= 0) list->removeAt(i);
    }
}

int TVideoConfig::addConfig(std::unique_ptr<TSingleConfig> record) {
    if (!record) return -1;
    std::lock_guard l(FLock);
    TSingleConfig* raw = record.get();
    int number = 0;
    // Picks the lowest free number: with keys 0, 1 and 3 (n = 3), 0 and 1 are taken and 2 is used;
    // if 0..n-1 are all taken, n itself is free since only n keys exist.
    const int n = FRegList.count();
    while (number < n && FRegList.indexOf(QString::number(number)) >= 0) ++number;
    const int pos = FRegList.add(QString::number(number), std::move(record));
    if (pos < 0) return -1;  // cannot happen: the number was checked to be free
    addToIndexes(raw);
    // Rewrites both lists at once; the new record goes to the subkey of its list position, which
    // need not equal its key.
    schreibConfig();
    return pos;
}

int TVideoConfig::addManual(std::unique_ptr<TManualConfig> record) {
    if (!record) return -1;
    std::lock_guard l(FLock);
    const QString key = record->key();
    const int pos = FManualList.add(key, std::move(record));
    if (pos < 0) return -1;  // the address and port exist already; nothing is written
    schreibConfig();
    return pos;
}

int TVideoConfig::updateConfig(TSingleConfig* oldRecord, std::unique_ptr<TSingleConfig> newRecord) {
    std::lock_guard l(FLock);
    if (oldRecord) {
        // The old record leaves the indexes before it is freed, so no index keeps a pointer to it;
        // a null oldRecord makes this a plain addConfig.
        removeFromIndexes(oldRecord);
        const int i = FRegList.indexOfObject(oldRecord);
        if (i >= 0) FRegList.removeAt(i);  // frees it
    }
    // The new record takes the lowest free number, which may be the old one's.
    return addConfig(std::move(newRecord));
}

void TVideoConfig::deleteConfig(TSingleConfig* record) {
    std::lock_guard l(FLock);
    removeFromIndexes(record);
    const int i = FRegList.indexOfObject(record);
    // A record not in the list is still removed from the indexes, but nothing is written.
    if (i < 0) return;
    // owned keeps the record alive through schreibConfig and frees it on return.
    std::unique_ptr<TSingleConfig> owned = FRegList.takeAt(i);
    schreibConfig();
}

void TVideoConfig::deleteManualConfig(const QString& key) {
    std::lock_guard l(FLock);
    const int i = FManualList.indexOf(key);
    if (i < 0) return;
    FManualList.removeAt(i);
    schreibConfig();
}

bool TVideoConfig::deleteAllConfig() {
    std::lock_guard l(FLock);
    Registry reg = FRegistry->fresh();
    // Deletes the stored root key only; the records and settings in memory stay as they are.
    return reg.deleteKey(kRootKey);
}

void TVideoConfig::loescheListe(TSingleConfig* record) {
    std::lock_guard l(FLock);
    removeFromIndexes(record);
    const int i = FRegList.indexOfObject(record);
    if (i >= 0) FRegList.takeAt(i).release();  // the caller keeps the record
}

// ---------------------------------------------------------------- look-ups

TSingleConfig* TVideoConfig::getConfigByName(const QString& name) const {
    std::lock_guard l(FLock);
    // Returns the indexed pointer owned by FRegList; updateConfig and deleteConfig free such
    // records, while the copy functions below return values taken under the lock.
    return FNameList.value(name);
}

TSingleConfig* TVideoConfig::getConfigByIP(const QString& ipAndPort) const {
    std::lock_guard l(FLock);
    return FIpList.value(ipAndPort);
}

TSingleConfig* TVideoConfig::getConfigByPhone(const QString& telefonIP) const {
    std::lock_guard l(FLock);
    return FTelList.value(telefonIP);
}

TSingleConfig* TVideoConfig::getConfigByNumber(int index) const {
    std::lock_guard l(FLock);
    return FRegList.at(index);
}

int TVideoConfig::getCount() const {
    std::lock_guard l(FLock);
    return FRegList.count();
}

TSurveillanceConfig* TVideoConfig::getSurvConfigByIp(const QString& ipAndPort) const {
    std::lock_guard l(FLock);
    // A linear scan; with two cameras of the same address:port, the first in list order is
    // returned.
    for (int i = 0; i < FSurvList.count(); ++i)
        if (FSurvList.at(i)->ipKey() == ipAndPort) return FSurvList.at(i);
    return nullptr;
}

bool TVideoConfig::liesSprache(TSprachenTyp& language) const {
    std::lock_guard l(FLock);
    // language is left untouched when none is stored.
    if (FExSprache) language = FSprache;
    return FExSprache;
}

bool TVideoConfig::liesID(QStringList& ids) const {
    std::lock_guard l(FLock);
    ids.clear();
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    // Splits on runs of semicolons and white space, dropping empty parts: "a; b  c;" gives a, b
    // and c. The result says whether an ID was stored, even when the list is empty.
    ids = FID.split(separators, Qt::SkipEmptyParts);
    return FExID;
}

bool TVideoConfig::authenticate(const QString& password) {
    std::lock_guard l(FLock);
    // Without a stored administrator password every entry is accepted, including an empty one.
    if (!FExAdminPass) return true;
    const QString digest = Hash(password);
    if (digest == FAdminPass) return true;
    // A digest stored by an earlier version of this program turned every character outside Latin-1
    // into "?". Such a password stays valid; on its first use the digest is replaced by the exact one,
    // after which other passwords of the same length no longer match it.
    if (latin1Hash(password) != FAdminPass) return false;
    FAdminPass = digest;
    schreibPassConfig();
    return true;
}

namespace {
// The optional holds a copy of the record taken while the caller holds FLock, or nothing for a
// null pointer.
template <typename T>
std::optional<T> copyOf(const T* p) {
    if (!p) return std::nullopt;
    return *p;
}
}  // namespace

bool TVideoConfig::setResString(const QString& name, const QString& resString) {
    std::lock_guard l(FLock);
    TSingleConfig* rec = FNameList.value(name);
    if (!rec) return false;
    // resString is run-time only: it is set on the indexed record and never written to the file.
    rec->resString = resString;
    return true;
}

std::optional<TSingleConfig> TVideoConfig::copyConfigByName(const QString& name) const {
    std::lock_guard l(FLock);
    return copyOf(FNameList.value(name));
}
std::optional<TSingleConfig> TVideoConfig::copyConfigByIP(const QString& ipAndPort) const {
    std::lock_guard l(FLock);
    return copyOf(FIpList.value(ipAndPort));
}
std::optional<TSingleConfig> TVideoConfig::copyConfigByPhone(const QString& telefonIP) const {
    std::lock_guard l(FLock);
    return copyOf(FTelList.value(telefonIP));
}
std::optional<TSingleConfig> TVideoConfig::copyConfigByNumber(int index) const {
    std::lock_guard l(FLock);
    return copyOf(FRegList.at(index));
}
std::optional<TSurveillanceConfig> TVideoConfig::copySurvConfigByIp(const QString& ipAndPort) const {
    std::lock_guard l(FLock);
    return copyOf(getSurvConfigByIp(ipAndPort));
}
QList<TSingleConfig> TVideoConfig::copyAllConfigs() const {
    std::lock_guard l(FLock);
    QList<TSingleConfig> out;
    // Copies in FRegList's order, the order in which schreibConfig numbers the subkeys.
    FRegList.forEach([&](const QString&, TSingleConfig* c) { out.append(*c); });
    return out;
}
QList<std::pair<QString, TManualConfig>> TVideoConfig::copyManualList() const {
    std::lock_guard l(FLock);
    QList<std::pair<QString, TManualConfig>> out;
    FManualList.forEach([&](const QString& k, TManualConfig* c) { out.append({k, *c}); });
    return out;
}
QList<std::pair<QString, TSurveillanceConfig>> TVideoConfig::copySurvList() const {
    std::lock_guard l(FLock);
    QList<std::pair<QString, TSurveillanceConfig>> out;
    FSurvList.forEach([&](const QString& k, TSurveillanceConfig* c) { out.append({k, *c}); });
    return out;
}

// ---------------------------------------------------------------- settings

#define PV_GETTER(type, name, field)  \
    type TVideoConfig::name() const { \
        std::lock_guard l(FLock);     \
        return field;                 \
    }
// Each generated getter locks FLock and returns its field by value, so strings and window settings
// come back as copies.
PV_GETTER(bool, allowCapture, FAllowCapture)
PV_GETTER(bool, hasVideoPass, FHasVideoPass)
PV_GETTER(int32_t, blackValue, FBlack)
PV_GETTER(bool, storeFirstPict, FStoreFirstPict)
PV_GETTER(bool, storeVideo, FStoreVideo)
PV_GETTER(QString, firstPictpath, FFirstPictPath)
PV_GETTER(bool, codeTuerOffen, FCodeTuerOffen)
PV_GETTER(bool, protTuerOffen, FProtTuerOffen)
PV_GETTER(bool, kommentarTuerOffen, FKommentarTuerOffen)
PV_GETTER(TWindowSettings, fensterKoordinaten, FWindowCoordinates)
PV_GETTER(TWindowSettings, ueberwachungKoordinaten, FUeberwachungCoordinates)
PV_GETTER(bool, splashScreen, FShowSplashScreen)
PV_GETTER(bool, useServer, FUseServer)
PV_GETTER(QString, serverIP, FServerIP)
PV_GETTER(int32_t, serverPort, FServerPort)
PV_GETTER(bool, allowMultipleWindows, FAllowMultipleWindows)
PV_GETTER(bool, surveillance, FSurveillance)
PV_GETTER(TLayoutTyp, survLayout, FSurvLayout)
PV_GETTER(bool, showDoor, FShowDoor)
PV_GETTER(int32_t, framerate, FFrameRate)
PV_GETTER(int32_t, recordLength, FRecLength)
PV_GETTER(int32_t, retentionTime, FRetentionTime)
PV_GETTER(bool, useCamRes, FUseCamRes)
PV_GETTER(bool, hasAdminPass, FExAdminPass)
PV_GETTER(QString, adminPassDigest, FAdminPass)
#undef PV_GETTER

template <typename F>
void TVideoConfig::writeRoot(F&& write, bool canCreate) {
    // Opens the root key on a fresh Registry; when it cannot be opened nothing is written, while
    // the in-memory value the caller already set stays.
    Registry reg = FRegistry->fresh();
    if (!reg.openKey(kRootKey, canCreate)) return;
    write(reg);
}

template <typename F>
void TVideoConfig::writeSurveillance(F&& write) {
    Registry reg = FRegistry->fresh();
    if (!reg.openKey(kSurveillanceKey, true)) return;
    write(reg);
}

// The field is set before writing, so it changes even when the root key cannot be opened.
#define PV_ROOT_SETTER(name, type, field, valueName, kind)                     \
    void TVideoConfig::name(type v) {                                          \
        std::lock_guard l(FLock);                                              \
        field = v;                                                             \
        writeRoot([&](Registry& r) { r.kind(QStringLiteral(valueName), v); }); \
    }
PV_ROOT_SETTER(schreibeHasVideoPass, bool, FHasVideoPass, "hasVideoPass", writeBool)
PV_ROOT_SETTER(schreibeStoreFirstPict, bool, FStoreFirstPict, "storeFirstPict", writeBool)
PV_ROOT_SETTER(schreibeStoreVideo, bool, FStoreVideo, "storeVideo", writeBool)
PV_ROOT_SETTER(schreibeFirstPictPath, const QString&, FFirstPictPath, "firstPictPath", writeString)
PV_ROOT_SETTER(schreibeSurveillance, bool, FSurveillance, "surveillance", writeBool)
PV_ROOT_SETTER(schreibeAllowMultipleWindows, bool, FAllowMultipleWindows, "allowMultipleWindows", writeBool)
PV_ROOT_SETTER(schreibeCodeTuerOffen, bool, FCodeTuerOffen, "codeTuerOffen", writeBool)
PV_ROOT_SETTER(schreibeProtTuerOffen, bool, FProtTuerOffen, "protTuerOffen", writeBool)
PV_ROOT_SETTER(schreibeKommentarTuerOffen, bool, FKommentarTuerOffen, "kommentarTuerOffen", writeBool)
PV_ROOT_SETTER(schreibBlackConfig, int32_t, FBlack, "blackLevel", writeInteger)
PV_ROOT_SETTER(schreibeUseServer, bool, FUseServer, "useServer", writeBool)
PV_ROOT_SETTER(schreibeServerIP, const QString&, FServerIP, "ServerIP", writeString)
PV_ROOT_SETTER(schreibeServerPort, int32_t, FServerPort, "ServerPort", writeInteger)
PV_ROOT_SETTER(schreibeSplashScreen, bool, FShowSplashScreen, "showSplashScreen", writeBool)
#undef PV_ROOT_SETTER

#define PV_SURV_SETTER(name, type, field, valueName, expr)                                        \
    void TVideoConfig::name(type v) {                                                             \
        std::lock_guard l(FLock);                                                                 \
        field = v;                                                                                \
        writeSurveillance([&](Registry& r) { r.writeInteger(QStringLiteral(valueName), expr); }); \
    }
PV_SURV_SETTER(schreibeLayout, TLayoutTyp, FSurvLayout, "layout", int32_t(v))
PV_SURV_SETTER(schreibeFrameRate, int32_t, FFrameRate, "frameRate", v)
PV_SURV_SETTER(schreibeDoor, bool, FShowDoor, "showDoor", v ? 1 : 0)
PV_SURV_SETTER(schreibeRecLen, int32_t, FRecLength, "recordLength", v)
PV_SURV_SETTER(schreibeRetentionTime, int32_t, FRetentionTime, "retentionTime", v)
#undef PV_SURV_SETTER

void TVideoConfig::schreibeFensterKoordinaten(const TWindowSettings& v) {
    std::lock_guard l(FLock);
    FWindowCoordinates = v;
    // canCreate is false: window coordinates are written only into an existing root key.
    writeRoot([&](Registry& r) { writeWindow(r, v); }, false);
}

void TVideoConfig::schreibeUeberwachungKoordinaten(const TWindowSettings& v) {
    std::lock_guard l(FLock);
    FUeberwachungCoordinates = v;
    writeSurveillance([&](Registry& r) {
        // The four window values are saved once, not once each.
        Registry::Batch batch(r);
        writeWindow(r, v);
    });
}

void TVideoConfig::schreibeID(const QString& ids) {
    std::lock_guard l(FLock);
    FID = ids;
    FExID = true;
    schreibIDConfig();
}

// schreibIDConfig and schreibSprachConfig take no lock of their own; their callers here hold FLock
// while they run.
void TVideoConfig::schreibIDConfig() {
    writeRoot([&](Registry& r) { r.writeString(QStringLiteral("myid"), FID); });
}

void TVideoConfig::schreibeSprache(TSprachenTyp language) {
    std::lock_guard l(FLock);
    FSprache = languageFromInt(language);
    FExSprache = true;
    schreibSprachConfig();
}

void TVideoConfig::schreibSprachConfig() {
    writeRoot([&](Registry& r) { r.writeInteger(QStringLiteral("language"), FSprache); });
}

void TVideoConfig::storePasswd(const QString& password) {
    std::lock_guard l(FLock);
    // An empty password removes the stored one: FExAdminPass turns false and schreibPassConfig
    // deletes the value.
    FExAdminPass = !password.isEmpty();
    FAdminPass = Hash(password);
    schreibPassConfig();
}

void TVideoConfig::schreibPassConfig() {
    writeRoot([&](Registry& r) {
        if (FExAdminPass) {
            Registry::Batch batch(r);
            r.writeString(QStringLiteral("adminPass"), FAdminPass);
            // version and hashed are written with the digest, so step 5 of liesCommonConfig takes
            // it as a digest on the next start instead of hashing it again.
            r.writeInteger(QStringLiteral("version"), kConfigVersion);
            r.writeInteger(QStringLiteral("hashed"), 1);
        } else {
            // Only adminPass is removed; version and hashed stay.
            r.deleteValue(QStringLiteral("adminPass"));
        }
    });
}

void TVideoConfig::schreibeAutostart(bool v) {
    std::lock_guard l(FLock);
    // autostart is not kept in memory; liesAutostart reads it from the file each time.
    writeRoot([&](Registry& r) { r.writeBool(QStringLiteral("autostart"), v); });
}

void TVideoConfig::schreibeAllowConfig(bool v) {
    std::lock_guard l(FLock);
    // Only the file changes here; FAllowCapture is updated when liesAllowConfig2 reads the value
    // back.
    writeRoot([&](Registry& r) { r.writeBool(QStringLiteral("allowCapture"), v); });
}

bool TVideoConfig::liesAutostart() {
    std::lock_guard l(FLock);
    Registry reg = FRegistry->fresh();
    if (!reg.openKey(kRootKey, true)) return false;
    return reg.readBool(QStringLiteral("autostart")).value_or(false);
}

bool TVideoConfig::liesAllowConfig2() {
    std::lock_guard l(FLock);
    Registry reg = FRegistry->fresh();
    if (!reg.openKey(kRootKey, true)) return false;
    // When no value is stored the result is false and FAllowCapture keeps its previous value.
    if (!reg.valueExists(QStringLiteral("allowCapture"))) return false;
    FAllowCapture = reg.readBool(QStringLiteral("allowCapture")).value_or(false);
    return FAllowCapture;
}

QString TVideoConfig::getSavePath(const QString& subfolder) const {
    // Takes no lock itself; firstPictpath() locks for the read. The date is today's from Clock, so
    // pictures land in the folder of the day they are saved.
    const QString p = datedFolder(firstPictpath(), subfolder, Clock::now().date());
    // Pictures of visitors go into folders for the user only (unless the picture folder is shared).
    makePrivatePath(p);
    return p;
}

}  // namespace portvue
