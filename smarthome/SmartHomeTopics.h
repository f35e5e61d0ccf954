#pragma once
// What the bridge says on the broker, as pure functions: topic names, payloads and the Home Assistant
// discovery messages. No sockets, no threads. Below, P is the configured prefix, D a door's id and C a
// camera's id (topicId() of the name: lower case letters, digits and "_"):
//
//   P/status                 "online" / "offline" (retained; "offline" is also the last will)
//   P/version                the program version (retained)
//   P/door/D/ringing         "ON" while the door rings, "OFF" when the call is over (retained)
//   P/door/D/ring            {"event_type":"ring","number":"12","time":"2024-03-07T12:00:00+01:00"}
//   P/door/D/last_ring       the time of the last ring (retained)
//   P/door/D/call_ended      {"outcome":"opened","time":...}  outcome: opened, attended,
//                            answered_elsewhere, missed
//   P/door/D/door_opened     {"by":"workstation"|"remote","time":...}
//   P/door/D/light           {"by":"workstation"|"remote","time":...}
//   P/door/D/picture         the call's first picture, JPEG bytes (retained)
//   P/door/D/command_result  {"command":"open","result":"accepted"|"refused","reason":...}
//   P/door/D/open/set        command: open the door (see SmartHomeCommands.h)
//   P/door/D/light/set       command: switch the light
//   P/camera/C/state         "online" / "disturbance" (retained)
//   P/camera/C/disturbance   {"number":7,"text":"..."} (retained; number 0 when online)
//   P/camera/C/recording     "ON" / "OFF" (retained)
//
// Home Assistant discovery (retained, under the discovery prefix H, N = topicId() of the client id):
//   H/binary_sensor/N/status/config            the workstation: connectivity, with its version
//   H/binary_sensor/N/D_ringing/config         per door: "Ringing"
//   H/event/N/D_ring/config                    per door: "Ring" (device class doorbell)
//   H/sensor/N/D_last_ring/config              per door: "Last ring" (timestamp)
//   H/image/N/D_visitor/config                 per door: "Last visitor" (image/jpeg)
//   H/button/N/D_open/config                   per door with "Open door" allowed and no code
//   H/text/N/D_open/config                     ... with a code: a password field whose value is sent
//                                              as {"code":"..."}
//   H/button/N/D_light/config                  per door with "Light" allowed
//   H/sensor/N/C_camera/config                 per camera: state, disturbance as attributes
//   H/binary_sensor/N/C_recording/config       per camera: "Recording"
// A config topic whose entity is not wanted (a command switched off) gets an empty retained message,
// which removes the entity.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

#include "smarthome/MqttClient.h"

namespace portvue::smarthome {

// A name as one topic level and object id: lower case ASCII letters, digits and "_" (every other
// character, and runs of them, become one "_"); a name with none of those becomes "x" and a hash.
QString topicId(const QString& name);

struct TDoorInfo {
    QString name;                  // the configured record's name (what commands and events name)
    QString display;               // what the user reads (the record's common name, else its name)
    bool hasCode = false;          // a release-buzzer code is stored, or the user always enters one
    bool openDoorAllowed = false;  // the "Open door" command is switched on (and can be authenticated)
    bool lightAllowed = false;     // the "Light" command is switched on for a door with a light
};

struct TCameraInfo {
    QString name;
    QString display;
};

struct TTopicContext {
    QString prefix;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    QString clientId;
    QString version;
};

QByteArray statusTopic(const TTopicContext& c);
QByteArray versionTopic(const TTopicContext& c);
QByteArray doorTopic(const TTopicContext& c, const QString& door, const char* leaf);
QByteArray cameraTopic(const TTopicContext& c, const QString& camera, const char* leaf);
// The subscription that takes every door command.
QByteArray commandSubscription(const TTopicContext& c);

// "2024-03-07T12:00:00+01:00": local time with its offset.
QString isoTime(const QDateTime& t);
QByteArray ringPayload(const QString& number, const QDateTime& time);
QByteArray outcomePayload(const QString& outcome, const QDateTime& time);
QByteArray byPayload(bool remote, const QDateTime& time);
QByteArray disturbancePayload(int number, const QString& text);
QByteArray commandResultPayload(const QString& command, bool accepted, const QString& reason);

// Every discovery message for the workstation, `doors` and `cameras` (removals included).
std::vector<TMqttMessage> discoveryMessages(const TTopicContext& c, const QList<TDoorInfo>& doors,
                                            const QList<TCameraInfo>& cameras);

}  // namespace portvue::smarthome
