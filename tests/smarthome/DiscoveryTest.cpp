// Topic names and Home Assistant discovery payloads, checked against the discovery schema as Home
// Assistant documents it (the keys each platform takes and requires, availability, the device block,
// unique ids, config topics), and against what the bridge itself publishes and accepts.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <map>

#include "smarthome/SmartHomeCommands.h"
#include "smarthome/SmartHomeTopics.h"
#include "support/TestSupport.h"

namespace portvue::smarthome {
namespace {

TEST(TopicNames, NamesBecomeTopicLevels) {
    // Lower case, letters with accents lose them, ß becomes ss, and each run of other characters
    // becomes one underscore, with none left at either end: "  Front / door #1 " gives
    // front_door_1.
    const std::pair<QString, QString> cases[] = {
        {"Entrance", "entrance"},  {"Tür Süd", "tur_sud"},
        {"Straße 2", "strasse_2"}, {"  Front / door #1 ", "front_door_1"},
        {"Café+Bar", "cafe_bar"},  {"ABC_def-9", "abc_def_9"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(topicId(name), id) << name.toStdString();
    // Nothing usable left: a stable id of its own, different per name.
    EXPECT_TRUE(topicId("日本").startsWith("x"));
    // When nothing usable is left the id starts with x, and it is the same each time for the same
    // name but differs between names, so two such doors do not share topics.
    EXPECT_EQ(topicId("日本"), topicId("日本"));
    EXPECT_NE(topicId("日本"), topicId("中国"));
}

TEST(TopicNames, EventPayloads) {
    // The time carries a +01:00 offset, which the ring payload keeps in its time string instead of
    // converting it to UTC.
    const QDateTime t(QDate(2024, 3, 7), QTime(12, 0, 5), QTimeZone(3600));
    const QJsonObject ring = QJsonDocument::fromJson(ringPayload("12", t)).object();
    EXPECT_EQ(ring["event_type"].toString(), "ring");
    EXPECT_EQ(ring["number"].toString(), "12");
    EXPECT_EQ(ring["time"].toString(), "2024-03-07T12:00:05+01:00");
    // byPayload with true names the one who acted as remote.
    EXPECT_EQ(QJsonDocument::fromJson(byPayload(true, t)).object()["by"].toString(), "remote");
    EXPECT_EQ(QJsonDocument::fromJson(disturbancePayload(7, "The camera is not reachable."))
                  .object()["number"]
                  .toInt(),
              7);
}

// ---- the schema --------------------------------------------------------------------------------------

struct Platform {
    // The keys a platform must have; every entry in required also appears in allowed.
    QSet<QString> required;
    QSet<QString> allowed;
};

// Keys taken by every platform, on top of the platform's own allowed keys.
const QSet<QString> kCommonKeys = {"availability_topic",
                                   "payload_available",
                                   "payload_not_available",
                                   "device",
                                   "name",
                                   "unique_id",
                                   "icon",
                                   "object_id",
                                   "qos",
                                   "enabled_by_default",
                                   "entity_category",
                                   "json_attributes_topic",
                                   "json_attributes_template",
                                   "availability",
                                   "availability_mode",
                                   "encoding",
                                   "default_entity_id"};
// The only keys allowed inside the device block.
const QSet<QString> kDeviceKeys = {"identifiers", "connections",       "name",           "manufacturer",
                                   "model",       "model_id",          "sw_version",     "hw_version",
                                   "via_device",  "configuration_url", "suggested_area", "serial_number"};

const std::map<QString, Platform>& platforms() {
    // Built once on first use; at() on a component name missing from this map would throw, but the
    // topic pattern in schemaProblems admits only these six.
    static const std::map<QString, Platform> p = {
        {"binary_sensor",
         {{"state_topic"},
          {"state_topic", "payload_on", "payload_off", "device_class", "value_template", "expire_after",
           "force_update", "off_delay"}}},
        {"event",
         {{"state_topic", "event_types"}, {"state_topic", "event_types", "device_class", "value_template"}}},
        {"sensor",
         {{"state_topic"},
          {"state_topic", "device_class", "unit_of_measurement", "state_class", "value_template",
           "expire_after", "force_update"}}},
        {"image", {{}, {"image_topic", "url_topic", "content_type", "image_encoding", "url_template"}}},
        {"button",
         {{"command_topic"},
          {"command_topic", "payload_press", "command_template", "device_class", "retain"}}},
        {"text",
         {{"command_topic"},
          {"command_topic", "command_template", "mode", "pattern", "min", "max", "state_topic",
           "value_template", "retain"}}},
    };
    return p;
}

// Checks one discovery message; returns the problems found.
QStringList schemaProblems(const TMqttMessage& m, const TTopicContext& c) {
    QStringList problems;
    // Captures 1 to 4 are the discovery prefix, the platform, the node id and the object id; a
    // topic that does not match is reported alone, without looking at the payload.
    static const QRegularExpression topicForm(
        "^([^/]+)/(binary_sensor|event|sensor|image|button|text)/([a-zA-Z0-9_-]+)/([a-zA-Z0-9_-]+)/config$");
    const auto match = topicForm.match(QString::fromUtf8(m.topic));
    if (!match.hasMatch()) return {"config topic " + m.topic};
    if (match.captured(1) != c.discoveryPrefix) problems << "discovery prefix";
    if (!m.retain) problems << "not retained";
    // An empty retained payload removes an entity, so for it only the topic and the retain flag
    // are checked.
    if (m.payload.isEmpty()) return problems;  // a removal
    const QString component = match.captured(2);
    const Platform& p = platforms().at(component);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(m.payload, &error);
    if (!doc.isObject()) return problems << "payload is not a JSON object";
    const QJsonObject o = doc.object();
    for (const QString& k : o.keys())
        if (!kCommonKeys.contains(k) && !p.allowed.contains(k)) problems << component + " does not take " + k;
    for (const QString& k : p.required)
        if (!o.contains(k)) problems << component + " needs " + k;
    // Equal answers mean both keys or neither is present, and either case is reported.
    if (component == "image" && (o.contains("image_topic") == o.contains("url_topic")))
        problems << "image needs exactly one of image_topic and url_topic";
    if (component == "event" && (!o["event_types"].isArray() || o["event_types"].toArray().isEmpty()))
        problems << "event_types must be a list";
    // For text, mode is optional; if present it must be text or password.
    if (component == "text" && o.contains("mode") && o["mode"] != "text" && o["mode"] != "password")
        problems << "text mode";
    if (o["unique_id"].toString().isEmpty()) problems << "no unique_id (the device block needs one)";
    // Every topic the entity reads or writes lies below the bridge's prefix, without wildcards.
    for (const QString& k : o.keys()) {
        if (!k.endsWith("_topic")) continue;
        const QString t = o[k].toString();
        // The check is against the prefix followed by a slash, so a topic such as
        // portvue/deskX/... does not pass for the prefix portvue/desk.
        if (!t.startsWith(c.prefix + "/") || t.contains('+') || t.contains('#')) problems << k + " " + t;
    }
    const QJsonObject d = o["device"].toObject();
    if (d.isEmpty()) problems << "no device block";
    for (const QString& k : d.keys())
        if (!kDeviceKeys.contains(k)) problems << "device does not take " + k;
    const QJsonArray ids = d["identifiers"].toArray();
    if (ids.isEmpty() || !ids.first().isString() || ids.first().toString().isEmpty())
        problems << "device identifiers";
    if (d["name"].toString().isEmpty()) problems << "device name";
    // The workstation's own entity is the availability; every other one follows it.
    if (!match.captured(4).startsWith("status")) {
        // Every entity except the workstation's status entity must take its availability from
        // prefix/status with the payloads online and offline.
        if (o["availability_topic"].toString() != c.prefix + "/status") problems << "availability_topic";
        if (o["payload_available"] != "online" || o["payload_not_available"] != "offline")
            problems << "availability payloads";
    }
    return problems;
}

class Discovery : public ::testing::Test {
  protected:
    // Prefix portvue/desk, discovery prefix homeassistant, client id portvue-desk and version
    // 1.0.0; the node level portvue_desk and the identifiers in the tests below come from these.
    TTopicContext ctx{"portvue/desk", "homeassistant", "portvue-desk", "1.0.0"};
    // The door flags give three setups: EntranceCam has an open button and a light, Tür Süd has a
    // code and so an open text field but no light, and Garage has neither command.
    QList<TDoorInfo> doors{
        {"EntranceCam", "Entrance", false, true, true},
        {"Tür Süd", "Tür Süd", true, true, false},
        {"Garage", "Garage", false, false, false},
    };
    QList<TCameraInfo> cameras{{"Drive", "Drive"}, {"Porch cam", "Porch"}};

    // Indexes the messages by topic and fails the test if a topic is published twice, for instance
    // both as a removal and as a config.
    std::map<QByteArray, QByteArray> byTopic() const {
        std::map<QByteArray, QByteArray> out;
        for (const TMqttMessage& m : discoveryMessages(ctx, doors, cameras)) {
            EXPECT_EQ(out.count(m.topic), 0u) << "twice: " << m.topic.toStdString();
            out[m.topic] = m.payload;
        }
        return out;
    }
    static QJsonObject obj(const QByteArray& b) { return QJsonDocument::fromJson(b).object(); }
};

TEST_F(Discovery, EveryMessageFollowsTheSchemaAndUniqueIdsAreUnique) {
    // With the fixture the count is 1 + 3 × 4 + 2 + 1 + 2 × 2 = 20 distinct ids; removals carry no
    // payload and are not counted.
    QSet<QString> uniqueIds;
    const auto messages = discoveryMessages(ctx, doors, cameras);
    for (const TMqttMessage& m : messages) {
        EXPECT_EQ(schemaProblems(m, ctx), QStringList())
            << m.topic.toStdString() << " " << m.payload.toStdString();
        if (m.payload.isEmpty()) continue;
        const QString id = obj(m.payload)["unique_id"].toString();
        EXPECT_FALSE(uniqueIds.contains(id)) << id.toStdString();
        uniqueIds.insert(id);
    }
    // Workstation 1, per door 4 sensors, 2 doors with a command, 1 light, per camera 2.
    EXPECT_EQ(uniqueIds.size(), 1 + 3 * 4 + 2 + 1 + 2 * 2);
}

TEST_F(Discovery, EachDoorIsADeviceWithRingingRingPictureAndItsCommands) {
    const auto m = byTopic();
    const QByteArray base = "homeassistant/";
    const QJsonObject ringing = obj(m.at(base + "binary_sensor/portvue_desk/entrancecam_ringing/config"));
    EXPECT_EQ(ringing["state_topic"].toString(), "portvue/desk/door/entrancecam/ringing");
    const QJsonObject device = ringing["device"].toObject();
    EXPECT_EQ(device["name"].toString(), "Entrance");
    // The door's identifier joins portvue, the node id and the door level, and via_device links it
    // to the workstation's identifier.
    EXPECT_EQ(device["identifiers"].toArray().first().toString(), "portvue_portvue_desk_door_entrancecam");
    EXPECT_EQ(device["via_device"].toString(), "portvue_portvue_desk");
    EXPECT_EQ(device["sw_version"].toString(), "1.0.0");
    // All entities of a door share the device.
    for (const char* t : {"event/portvue_desk/entrancecam_ring", "image/portvue_desk/entrancecam_visitor",
                          "sensor/portvue_desk/entrancecam_last_ring", "button/portvue_desk/entrancecam_open",
                          "button/portvue_desk/entrancecam_light"})
        EXPECT_EQ(obj(m.at(base + t + "/config"))["device"].toObject(), device) << t;
    // The ring is an event entity of class doorbell with the single event type ring, matching the
    // event_type in the ring payload.
    const QJsonObject ring = obj(m.at(base + "event/portvue_desk/entrancecam_ring/config"));
    EXPECT_EQ(ring["device_class"].toString(), "doorbell");
    EXPECT_EQ(ring["event_types"].toArray(), QJsonArray{"ring"});
    const QJsonObject image = obj(m.at(base + "image/portvue_desk/entrancecam_visitor/config"));
    EXPECT_EQ(image["image_topic"].toString(), "portvue/desk/door/entrancecam/picture");
    EXPECT_EQ(image["content_type"].toString(), "image/jpeg");

    // A door with a code: "Open door" is a password field (a button could not carry the code), and
    // its template makes a command the gate reads with that code.
    EXPECT_TRUE(m.at(base + "button/portvue_desk/tur_sud_open/config").isEmpty());
    // The code door gets a text entity in password mode on the door's open/set topic.
    const QJsonObject text = obj(m.at(base + "text/portvue_desk/tur_sud_open/config"));
    EXPECT_EQ(text["mode"].toString(), "password");
    EXPECT_EQ(text["command_topic"].toString(), "portvue/desk/door/tur_sud/open/set");
    // Putting 4711 into the template must give a payload that the command parser accepts with that
    // code, and the pattern must accept the same code.
    QString rendered = text["command_template"].toString();
    rendered.replace("{{ value }}", "4711");
    const TParsedPayload parsed = parseCommandPayload(rendered.toUtf8());
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.code, "4711");
    EXPECT_TRUE(QRegularExpression(text["pattern"].toString()).match("4711").hasMatch());

    // Commands switched off: the entities are removed, the sensors stay.
    for (const char* t : {"button/portvue_desk/garage_open", "text/portvue_desk/garage_open",
                          "button/portvue_desk/garage_light", "button/portvue_desk/tur_sud_light",
                          "text/portvue_desk/entrancecam_open"})
        EXPECT_TRUE(m.at(base + t + "/config").isEmpty()) << t;
    // Garage has no commands, yet its sensors such as the picture are still offered.
    EXPECT_FALSE(m.at(base + "image/portvue_desk/garage_visitor/config").isEmpty());
}

TEST_F(Discovery, CamerasAndTheWorkstation) {
    const auto m = byTopic();
    // The camera named Porch cam gets the level porch_cam and the device name Porch; its
    // disturbance details come as JSON attributes.
    const QJsonObject state = obj(m.at("homeassistant/sensor/portvue_desk/porch_cam_camera/config"));
    EXPECT_EQ(state["state_topic"].toString(), "portvue/desk/camera/porch_cam/state");
    EXPECT_EQ(state["json_attributes_topic"].toString(), "portvue/desk/camera/porch_cam/disturbance");
    EXPECT_EQ(state["device"].toObject()["name"].toString(), "Porch");
    const QJsonObject rec = obj(m.at("homeassistant/binary_sensor/portvue_desk/porch_cam_recording/config"));
    EXPECT_EQ(rec["state_topic"].toString(), "portvue/desk/camera/porch_cam/recording");
    // The workstation's own entity is a connectivity binary sensor on prefix/status and carries
    // the identifier the doors name as via_device.
    const QJsonObject ws = obj(m.at("homeassistant/binary_sensor/portvue_desk/status/config"));
    EXPECT_EQ(ws["state_topic"].toString(), "portvue/desk/status");
    EXPECT_EQ(ws["device_class"].toString(), "connectivity");
    EXPECT_EQ(ws["device"].toObject()["identifiers"].toArray().first().toString(), "portvue_portvue_desk");
}

}  // namespace
}  // namespace portvue::smarthome
