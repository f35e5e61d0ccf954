#pragma once
// A simulated video server of the maker: the camera side of SimCamera (Motion-JPEG on /GetData.cgi,
// single pictures) plus the settings commands the configuration dialog sends, with state.
//
//   SetChannel.cgi?Channel=N, ChangeCompressRatio.cgi?Ratio=N, ChangeResolution.cgi?ResType=N
//   Cmd.cgi?Cmd=SetHttp.cgi&Port0=P&Port1=0                 new HTTP port, taken at the next reboot
//   Cmd.cgi?Cmd=SetIP.cgi&Interface=eth1&IPWay=manually|dhcp&IP=..&Netmask=..&Gateway=..&...
//                                                           new network settings, taken at the reboot
//   SetIP.cgi?CameraName=NAME                               the name, at once (Latin-1, 18 characters)
//   SetUserCheck.cgi?Check=true|false                       login required or not, at once
//   SetUser.cgi?User=U&Pass=P&PassConfirm=P                 the login; "administrator" sets the
//                                                           administration password
//   Reboot.cgi?RebootNow=1                                  answers, then is gone for a few seconds
//                                                           and comes back with the new port/address
//
// With the login on, every command needs Basic credentials of "administrator" and the
// administration password; the stream then needs the user's login. Every command request is kept
// (decoded parameters in order) so tests see exactly what reached the device. For tests the server
// can answer the next commands with a 302, a 401, garbage, silence, a closed connection or a body
// that never ends. Its discovery record (PCEdit reply) always tells the current name, port and
// network settings, and it does not answer discovery while it reboots.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "SimCamera.h"
#include "net/UdpSender.h"

namespace portvue::sim {

class SimDiscovery;

struct VideoServerState {
    QString name;
    QString address;
    uint16_t port = 80;
    QString subnet = QStringLiteral("255.255.255.0");
    QString gateway = QStringLiteral("0.0.0.0");
    bool dhcp = false;
    bool loginOn = false;
    QString user;
    QString password;
    QString adminPassword = QStringLiteral("7291");
    int channel = -1;
    int compressRatio = -1;
    int resolution = -1;
    bool rebooting = false;
    int reboots = 0;
};

struct VideoServerRequest {
    QString cgi;                            // "SetIP.cgi"
    QList<QPair<QString, QString>> params;  // decoded, in the order sent
    QByteArray target;                      // the request target as received
    QString authUser;                       // Basic user name sent, if any
    int status = 0;                         // what the server answered (0: no answer)

    QString value(const QString& key) const;  // first parameter of that name
    QStringList keys() const;
};

enum class AnswerMode { Normal, Found302, Unauthorized401, Garbage, Silent, Close, Endless };

class SimVideoServer {
  public:
    using Log = std::function<void(const QString&)>;

    // `port` 0 picks a free port. `discovery` (may be null) answers PCEdit queries for this server.
    SimVideoServer(QString name, QString address, uint16_t port, CameraBehaviour picture, Log log,
                   SimDiscovery* discovery = nullptr);
    ~SimVideoServer();
    SimVideoServer(const SimVideoServer&) = delete;
    SimVideoServer& operator=(const SimVideoServer&) = delete;

    bool start();

    // The next `count` commands (0: every command until set back to Normal) are answered this way.
    void setAnswerMode(AnswerMode mode, int count = 0);
    void setRebootSeconds(double seconds);
    // Switches the login on with a user (as if configured on the device's own web page).
    void setLogin(const QString& user, const QString& password);
    void setAdminPassword(const QString& password);
    void setNetwork(const QString& subnet, const QString& gateway, bool dhcp);
    // Sends the discovery record to `host`:`port` every `intervalMs` (before start()), as if answering
    // the program's query; for a program on loopback, where broadcast queries do not reach it.
    void setAnnounce(const QString& host, uint16_t port, int intervalMs = 4000);

    VideoServerState state() const;
    QList<VideoServerRequest> requests() const;
    void clearRequests();
    // The 62-byte PCEdit reply with the current settings.
    QByteArray record() const;
    SimCamera& camera() { return *m_camera; }
    QString name() const { return state().name; }

    // The answer to one settings command (public for tests of the simulator itself).
    std::optional<HookReply> handle(const QByteArray& method, const QByteArray& uri,
                                    const QByteArray& request);

    static bool isCommand(const QString& cgi);

  private:
    HookReply apply(const VideoServerRequest& r, int& status);
    void scheduleReboot();
    void rebootThread();
    void announceThread();
    void updateCameraLogin();

    Log m_log;
    std::unique_ptr<SimCamera> m_camera;
    SimDiscovery* m_discovery;
    mutable std::mutex m_mutex;
    VideoServerState m_state;
    // Taken at the next reboot.
    std::optional<uint16_t> m_newPort;
    std::optional<VideoServerState> m_newNetwork;
    QList<VideoServerRequest> m_requests;
    AnswerMode m_mode = AnswerMode::Normal;
    int m_modeCount = 0;
    double m_rebootSeconds = 3.0;

    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_rebootPending = false;
    std::thread m_reboot;
    QString m_announceHost;
    uint16_t m_announcePort = 0;
    int m_announceMs = 4000;
    std::thread m_announce;
};

// Percent-decoding of one query value ("+" is a blank, as forms send it).
QByteArray decodeQueryValue(const QByteArray& v);

}  // namespace portvue::sim
