#pragma once
// TSmartHome: the bridge between the program's door and camera events and an MQTT broker (Home
// Assistant and the like). Widget-free; lives on the GUI thread. The program tells it what happens
// (ringing(), callEnded(), doorOpened(), ...), it publishes that under the configured prefix
// (SmartHomeTopics.h) and keeps the Home Assistant discovery up to date; commands from the broker
// pass its gate (SmartHomeCommands.h) on the network thread, and only accepted ones reach the GUI
// thread, as commandAccepted(). What the program then does with them (open the door through the
// door window's own path) is the program's business.
//
// Nothing here ever waits for the broker: events are handed to the client's bounded queue and
// published by its own threads; a flood of commands is counted and dropped on the network thread.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <memory>

#include "smarthome/MqttClient.h"
#include "smarthome/SmartHomeCommands.h"
#include "smarthome/SmartHomeSettings.h"
#include "smarthome/SmartHomeTopics.h"

namespace portvue::smarthome {

// What the configuration says about one door: the record, its code, whether it has a light.
struct TDoorDefinition {
    QString name;
    QString display;
    QString code;             // stored release-buzzer code
    bool codeAlways = false;  // the user always enters the code
    bool hasLight = false;    // the light command can be carried out (Axis-type camera)
};

struct TSmartHomeInventory {
    QList<TDoorDefinition> doors;
    QList<TCameraInfo> cameras;
    bool operator==(const TSmartHomeInventory& o) const;
};

class TSmartHome : public QObject {
    Q_OBJECT
  public:
    explicit TSmartHome(QObject* parent = nullptr);
    ~TSmartHome() override;

    // Applies settings and the doors and cameras the configuration has. Connects, reconnects with new
    // broker settings, or stops when switched off; updates the discovery and the command gate.
    void configure(const TSmartHomeSettings& settings, const TSmartHomeInventory& inventory);
    // Says goodbye ("offline") and disconnects.
    void stop();
    bool active() const { return m_client.running(); }
    // Whether commands can be accepted at all (an authenticated connection is configured).
    bool commandsPossible() const { return m_settings.broker.authenticated(); }

    // ---- what happens (GUI thread); `door` is the configured record's name ----
    void ringing(const QString& door, const QString& number);
    // The call is over; outcome: "opened", "attended", "answered_elsewhere" or "missed".
    void callEnded(const QString& door, const QString& outcome);
    void doorOpened(const QString& door, bool remote);
    void lightSwitched(const QString& door, bool remote);
    void firstPicture(const QString& door, const QByteArray& jpeg);
    void cameraOnline(const QString& camera);
    void cameraDisturbance(const QString& camera, int number, const QString& text);
    void cameraRecording(const QString& camera, bool on);
    // The result of a command, for automations that want to know (never the code).
    void commandResult(const TCommand& command, bool accepted, const QString& reason);

    TBrokerState state() const { return m_client.state(); }
    const TMqttClient& client() const { return m_client; }
    const TCommandGate& gate() const { return m_gate; }
    const TSmartHomeSettings& settings() const { return m_settings; }

  signals:
    // A command passed the gate (GUI thread).
    void commandAccepted(const portvue::smarthome::TCommand& command);
    // The broker connection changed (GUI thread).
    void stateChanged(portvue::smarthome::TBrokerState state);

  private:
    void onMessage(const QByteArray& topic, const QByteArray& payload);
    void publishDiscovery();
    QList<TDoorInfo> doorInfos() const;
    QList<TDoorCommandRules> doorRules() const;
    TTopicContext context() const;

    TMqttClient m_client;
    TCommandGate m_gate;
    TSmartHomeSettings m_settings;
    TSmartHomeInventory m_inventory;
    std::vector<QByteArray> m_discoveryTopics;  // published in this run, for removals
    // Refusals are logged at most once every few seconds per reason, with how many there were.
    std::array<std::atomic<uint32_t>, kVerdictCount> m_lastLog{};
    std::array<std::atomic<quint64>, kVerdictCount> m_unlogged{};
};

}  // namespace portvue::smarthome

Q_DECLARE_METATYPE(portvue::smarthome::TCommand)
Q_DECLARE_METATYPE(portvue::smarthome::TBrokerState)
