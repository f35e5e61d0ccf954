#pragma once
// TVideoConfig: the one process-wide configuration object. It reads the whole configuration in its
// constructor and writes every change through at once; there is no separate save step.
//
// Threads: the object belongs to the GUI thread, but worker threads (listener, stream clients,
// configure threads) read settings from it. Every method takes the object's lock. The look-ups that
// return stored records (getConfigByName, ...) are for the GUI thread only; workers use the copy*
// variants, which return independent copies taken under the lock.

#include <QStringList>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "config/cfgTypes.h"
#include "platform/Registry.h"
#include "platform/SortedStringList.h"

namespace portvue {

// Raised while reading when the stored configuration comes from a newer program version.
class EInvalidVersionException : public std::exception {
  public:
    explicit EInvalidVersionException(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_message; }

  private:
    QString m_message;
    QByteArray m_utf8;
};

// Registry layout.
inline const QString kRootKey = QStringLiteral("\\SOFTWARE\\Varnek\\Portvue");
inline const QString kSurveillanceKey = kRootKey + QStringLiteral("\\Surveillance");
inline const QString kConfigurationsKey = kRootKey + QStringLiteral("\\Configurations");
inline const QString kManualKey = kRootKey + QStringLiteral("\\Manual");
constexpr int32_t kConfigVersion = 10;

class TVideoConfig {
  public:
    // Reads the configuration from the settings file (default: Registry::defaultFilePath()).
    // Throws EInvalidVersionException when it was written by a newer version; nothing is written then.
    explicit TVideoConfig(const QString& registryFile = QString());
    ~TVideoConfig();
    TVideoConfig(const TVideoConfig&) = delete;
    TVideoConfig& operator=(const TVideoConfig&) = delete;

    // ---- look-ups (GUI thread; the stored object is returned, the caller must not free it) ----
    TSingleConfig* getConfigByName(const QString& name) const;
    TSingleConfig* getConfigByIP(const QString& ipAndPort) const;
    TSingleConfig* getConfigByPhone(const QString& telefonIP) const;
    TSingleConfig* getConfigByNumber(int index) const;
    int getCount() const;
    int Count() const { return getCount(); }
    TSurveillanceConfig* getSurvConfigByIp(const QString& ipAndPort) const;
    bool liesSprache(TSprachenTyp& language) const;
    bool liesID(QStringList& ids) const;
    bool authenticate(const QString& password);

    // ---- copies for worker threads ----
    std::optional<TSingleConfig> copyConfigByName(const QString& name) const;
    std::optional<TSingleConfig> copyConfigByIP(const QString& ipAndPort) const;
    std::optional<TSingleConfig> copyConfigByPhone(const QString& telefonIP) const;
    std::optional<TSingleConfig> copyConfigByNumber(int index) const;
    std::optional<TSurveillanceConfig> copySurvConfigByIp(const QString& ipAndPort) const;
    QList<TSingleConfig> copyAllConfigs() const;
    QList<std::pair<QString, TManualConfig>> copyManualList() const;
    QList<std::pair<QString, TSurveillanceConfig>> copySurvList() const;

    // ---- run-time changes of a stored record (GUI thread) ----
    // Workers copy stored records under the lock (the copy* look-ups above), so a field of a stored
    // record is changed in place only under it too.
    // The stream resolution the device's discovery found (Axis cameras; empty for other types).
    // False when no record has that name.
    bool setResString(const QString& name, const QString& resString);
    // Runs `change` on `record`, one of the stored records, under the lock. A changed field that an
    // index is keyed on (Name, Ip and Port, telefonIP) leaves the record where it was in that index.
    template <typename F>
    void changeInPlace(TSingleConfig* record, F&& change) {
        std::lock_guard l(FLock);
        if (record) change(*record);
    }

    // ---- changes of the device lists ----
    int addConfig(std::unique_ptr<TSingleConfig> record);
    int addManual(std::unique_ptr<TManualConfig> record);
    int updateConfig(TSingleConfig* oldRecord, std::unique_ptr<TSingleConfig> newRecord);
    void deleteConfig(TSingleConfig* record);
    void deleteManualConfig(const QString& key);
    bool deleteAllConfig();
    void loescheListe(TSingleConfig* record);

    // The owning lists of manual and surveillance cameras (GUI thread). Callers change survList
    // entries directly and then call schreibeUeberwachungKameras.
    OwningSortedList<TManualConfig>& manualList() { return FManualList; }
    OwningSortedList<TSurveillanceConfig>& survList() { return FSurvList; }
    void schreibeUeberwachungKameras();
    // Writes all device records (door video sources and manual cameras).
    void schreibConfig();

    // ---- settings ----
    bool allowCapture() const;
    bool hasVideoPass() const;
    int32_t blackValue() const;
    bool storeFirstPict() const;
    bool storeVideo() const;
    QString firstPictpath() const;
    bool codeTuerOffen() const;
    bool protTuerOffen() const;
    bool kommentarTuerOffen() const;
    TWindowSettings fensterKoordinaten() const;
    TWindowSettings ueberwachungKoordinaten() const;
    bool splashScreen() const;
    bool useServer() const;
    QString serverIP() const;
    int32_t serverPort() const;
    bool allowMultipleWindows() const;
    bool surveillance() const;
    TLayoutTyp survLayout() const;
    bool showDoor() const;
    int32_t framerate() const;
    int32_t recordLength() const;
    int32_t retentionTime() const;
    bool useCamRes() const;
    bool isWine() const { return false; }  // there is no Wine on this platform
    bool hasAdminPass() const;
    QString adminPassDigest() const;

    void schreibeHasVideoPass(bool v);
    void schreibeStoreFirstPict(bool v);
    void schreibeStoreVideo(bool v);
    void schreibeFirstPictPath(const QString& v);
    void schreibeSurveillance(bool v);
    void schreibeAllowMultipleWindows(bool v);
    void schreibeCodeTuerOffen(bool v);
    void schreibeProtTuerOffen(bool v);
    void schreibeKommentarTuerOffen(bool v);
    void schreibeFensterKoordinaten(const TWindowSettings& v);
    void schreibeUeberwachungKoordinaten(const TWindowSettings& v);
    void schreibeLayout(TLayoutTyp v);
    void schreibeFrameRate(int32_t v);
    void schreibeDoor(bool v);
    void schreibeRecLen(int32_t v);
    void schreibeRetentionTime(int32_t v);
    void schreibBlackConfig(int32_t v);
    void schreibeUseServer(bool v);
    void schreibeServerIP(const QString& v);
    void schreibeServerPort(int32_t v);
    void schreibeSplashScreen(bool v);
    void schreibeID(const QString& ids);
    void schreibeSprache(TSprachenTyp language);
    void storePasswd(const QString& password);
    void schreibeAutostart(bool v);
    void schreibeAllowConfig(bool v);

    // Readers that go back to the stored values at run time.
    bool liesAutostart();
    bool liesAllowConfig2();

    // Folder helpers (see cfgHelpers.h for the free functions they use).
    // The dated folder <picture root><subfolder>/<yyyy>/<MM - month>/<dd - weekday>/, created.
    QString getSavePath(const QString& subfolder) const;

    QString registryFile() const;

  private:
    // Reading.
    void liesConfig();
    void liesCommonConfig(Registry& reg);
    void liesUeberwachungConfig();
    void liesDeviceConfigs();
    void liesManualConfigs();
    // Writing single values.
    void schreibIDConfig();
    void schreibSprachConfig();
    void schreibPassConfig();
    template <typename F>
    void writeRoot(F&& write, bool canCreate = true);
    template <typename F>
    void writeSurveillance(F&& write);

    void addToIndexes(TSingleConfig* record);
    void removeFromIndexes(TSingleConfig* record);

    // A standard mutex rather than Qt's: the thread sanitizer sees what it orders (Qt's own library is
    // not instrumented, so its mutexes look like no ordering at all).
    mutable std::recursive_mutex FLock;

    PointingSortedList<TSingleConfig> FIpList{Duplicates::Accept};
    PointingSortedList<TSingleConfig> FTelList{Duplicates::Accept};
    PointingSortedList<TSingleConfig> FNameList{Duplicates::Accept};
    OwningSortedList<TSingleConfig> FRegList{Duplicates::Reject};
    OwningSortedList<TManualConfig> FManualList{Duplicates::Reject};
    OwningSortedList<TSurveillanceConfig> FSurvList{Duplicates::Reject};
    std::unique_ptr<Registry> FRegistry;

    TSprachenTyp FSprache = lang_de;
    bool FExSprache = false;
    QString FAdminPass;
    bool FExAdminPass = false;
    QString FID;
    bool FExID = false;
    bool FAllowCapture = false;
    bool FHasVideoPass = false;
    int32_t FBlack = 0;
    bool FStoreFirstPict = false;
    bool FStoreVideo = false;
    QString FFirstPictPath;
    bool FCodeTuerOffen = false;
    bool FProtTuerOffen = false;
    bool FKommentarTuerOffen = false;
    TWindowSettings FWindowCoordinates;
    TWindowSettings FUeberwachungCoordinates;
    bool FShowSplashScreen = false;
    bool FUseServer = false;
    QString FServerIP;
    int32_t FServerPort = 0;
    bool FAllowMultipleWindows = false;
    bool FSurveillance = false;
    TLayoutTyp FSurvLayout = r2x2;
    bool FShowDoor = false;
    int32_t FFrameRate = 0;
    int32_t FRecLength = 0;
    int32_t FRetentionTime = 0;
    bool FUseCamRes = false;
};

// The process-wide configuration object (set by the program start; nullptr before and after).
TVideoConfig* videoConfig();
void setVideoConfig(TVideoConfig* config);

}  // namespace portvue
