#pragma once
// The simulator's command language, shared by scenario files and standard input. One command a line:
//
//   door NAME ADDRESS [code CODE] [length 32|36]        define a door station
//   camera NAME ADDRESS PORT [size WxH] [fps N] [nolength] [chunked] [http11]
//          [boundary plain|quoted|dashed|missing] [auth basic|digest|digest256 USER PASS] [path PATH]
//   gateway NAME ADDRESS [video VIDEOSERVER]              define a serial intercom gateway; the
//          video server wired to its bus shows a picture only while the bus's video is on
//   ring DOOR NUMBER | idle DOOR | video DOOR NUMBER | name DOOR TEXT | type DOOR R|V
//   telegram DOOR CODEHEX [PAYLOAD] | raw DOOR HEXBYTES | register DOOR ADDRESS VALUE
//   camera NAME black on|off | status 200|401|503|509 | refuse on|off | stall on|off
//          | drop N | garbage | fps N | length on|off
//   call GATEWAY NUMBER | end GATEWAY | input GATEWAY on|off
//   pcedit NAME ADDRESS KIND HTTPPORT | ipreply NAME ADDRESS HTTPPORT     discovery answers
//   mdns HOST ADDRESS SERVICE INSTANCE [TXT...]                             multicast DNS answers
//   gwconfig ADDRESS PORT | gwdevice ID NAME IP [apid N] [pass P] [readonly]  gateway configuration
//   axismon NAME ADDRESS PORT [door] [auth USER PASS] | axisinput NAME high|low   input monitor
//   videoserver NAME ADDRESS PORT [size WxH] [fps N] [login USER PASS] [admin PASS] [dhcp]
//          [subnet MASK] [gateway ADDRESS] [reboot SECONDS] [black] [announce [SECONDS]]
//          the maker's video server: settings commands with state, discovery answers (see
//          SimVideoServer.h); "announce" also sends its discovery record to the program every 4 s
//          (or every SECONDS), for a program on loopback that its broadcast queries do not reach
//   videoserver NAME answer normal|302|401|garbage|silent|close|endless [COUNT] | black on|off
//          | state
//   after SECONDS COMMAND...   every SECONDS COMMAND...   echo TEXT   quit
//
// Lines starting with # are comments. Every event is printed as one line, so a test can wait for it.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "SimAxisMonitor.h"
#include "SimCamera.h"
#include "SimDevices.h"
#include "SimDiscovery.h"
#include "SimVideoServer.h"

namespace portvue::sim {

struct SimTargets {
    QString programHost = QStringLiteral("127.0.0.1");
    uint16_t doorPort = 8112;
    uint16_t stationCommandPort = 8113;
    uint16_t gatewayPort = 4001;
    uint16_t gatewayListenPort = 4002;
    uint16_t pcEditPort = 4000;  // where the program hears discovery records
};

class SimScript : public QObject {
    Q_OBJECT
  public:
    SimScript(SimTargets targets, std::function<void(const QString&)> log, QObject* parent = nullptr);
    ~SimScript() override;

    // Runs one command line. False (with a logged reason) when it is not understood or fails.
    bool run(const QString& line);
    bool runFile(const QString& path);

    SimDoorStation* door(const QString& name) const;
    SimCamera* camera(const QString& name) const;
    SimGateway* gateway(const QString& name) const;
    SimDiscovery* discovery() const { return m_discovery.get(); }
    SimGatewayConfig* gatewayConfig() const { return m_gwConfig.get(); }
    SimAxisMonitor* axisMonitor(const QString& name) const;
    SimVideoServer* videoServer(const QString& name) const;

  Q_SIGNALS:
    void quitRequested();

  private:
    bool defineCamera(const QStringList& a);
    bool changeCamera(SimCamera* cam, const QStringList& a);
    bool fail(const QString& why);

    SimTargets m_targets;
    std::function<void(const QString&)> m_log;
    std::map<QString, std::unique_ptr<SimDoorStation>> m_doors;
    std::map<QString, std::unique_ptr<SimCamera>> m_cameras;
    std::map<QString, std::unique_ptr<SimGateway>> m_gateways;
    std::unique_ptr<SimDiscovery> m_discovery;
    std::unique_ptr<SimGatewayConfig> m_gwConfig;
    std::map<QString, std::unique_ptr<SimAxisMonitor>> m_axisMonitors;
    bool discoveryCommand(const QString& cmd, const QStringList& a);
    bool videoServerCommand(const QStringList& a);
    SimDiscovery* ensureDiscovery();
    std::map<QString, std::unique_ptr<SimVideoServer>> m_videoServers;
};

// Splits a command line into words; double quotes group words.
QStringList splitCommand(const QString& line);

}  // namespace portvue::sim
