/*
 * Builds every topic and payload the bridge publishes, and the discovery configuration that
 * describes them to a Home Assistant-style consumer. All names come from TTopicContext: state and
 * command topics sit below the configured prefix, and discovery topics sit below the discovery
 * prefix with the workstation's node id. Door and camera names enter both kinds of topic only
 * through topicId(), so the same name always yields the same level. discoveryMessages() produces
 * the whole set each time, including empty removals for the entities a door no longer offers, so
 * publishing it after a change withdraws those entities.
 */
#include "smarthome/SmartHomeTopics.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace portvue::smarthome {

namespace {
const QString kManufacturer = QStringLiteral("Varnek");

// The compact form keeps each payload on one line without indentation.
QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString nodeId(const TTopicContext& c) {
    // A client id such as "portvue-ws1" becomes the node id "portvue_ws1" through topicId().
    return topicId(c.clientId);
}

QString workstationDeviceId(const TTopicContext& c) {
    // With that node id the workstation device is "portvue_portvue_ws1"; door and camera device
    // ids and every unique_id are built on it.
    return QStringLiteral("portvue_") + nodeId(c);
}

// Gives "<discovery prefix>/<component>/<node id>/<object id>/config", for example
// "homeassistant/button/portvue_ws1/front_open/config" for a door whose id is "front".
QByteArray configTopic(const TTopicContext& c, const char* component, const QString& objectId) {
    return (c.discoveryPrefix + QLatin1Char('/') + QLatin1String(component) + QLatin1Char('/') + nodeId(c) +
            QLatin1Char('/') + objectId + QStringLiteral("/config"))
        .toUtf8();
}

// What every entity of this program carries: its unique id, the workstation's availability and the
// device it belongs to.
QJsonObject entity(const TTopicContext& c, const QString& name, const QString& uniqueSuffix,
                   const QJsonObject& device) {
    QJsonObject e;
    e[QStringLiteral("name")] = name;
    e[QStringLiteral("unique_id")] = workstationDeviceId(c) + QLatin1Char('_') + uniqueSuffix;
    // Every entity is available only while the workstation's status topic reads "online", so all
    // of them go unavailable together with the workstation.
    e[QStringLiteral("availability_topic")] = QString::fromUtf8(statusTopic(c));
    e[QStringLiteral("payload_available")] = QStringLiteral("online");
    e[QStringLiteral("payload_not_available")] = QStringLiteral("offline");
    e[QStringLiteral("device")] = device;
    return e;
}

QJsonObject deviceBlock(const TTopicContext& c, const QString& id, const QString& name,
                        const QString& model) {
    QJsonObject d;
    d[QStringLiteral("identifiers")] = QJsonArray{id};
    d[QStringLiteral("name")] = name;
    d[QStringLiteral("manufacturer")] = kManufacturer;
    d[QStringLiteral("model")] = model;
    d[QStringLiteral("sw_version")] = c.version;
    // Door and camera devices point at the workstation device through via_device; the workstation
    // itself, whose id equals the workstation device id, gets none.
    if (id != workstationDeviceId(c)) d[QStringLiteral("via_device")] = workstationDeviceId(c);
    return d;
}

TMqttMessage config(const QByteArray& topic, const QJsonObject& o) {
    return TMqttMessage{topic, json(o), true, 1};
}

TMqttMessage removal(const QByteArray& topic) {
    // Uses the same flags as config() but an empty payload; discoveryMessages() sends it to the
    // topic of an entity that should no longer exist.
    return TMqttMessage{topic, QByteArray(), true, 1};
}
}  // namespace

QString topicId(const QString& name) {
    // Accented letters keep their base letter ("Tür Süd" -> "tur_sud"), ß its usual "ss".
    QString plain = name.toLower();
    // ß is replaced before normalisation because compatibility decomposition does not split it
    // into base letters.
    plain.replace(QChar(0x00DF), QStringLiteral("ss"));
    // NFKD splits "ü" into "u" plus a combining mark, which the loop skips as Mark_NonSpacing, and
    // it turns compatibility forms such as the "ﬁ" ligature into plain letters.
    plain = plain.normalized(QString::NormalizationForm_KD);
    QString out;
    bool gap = false;
    // Each run of other characters becomes a single "_", and only between kept characters, so "
    // Haus 2 — Nord!" gives "haus_2_nord" with no leading or trailing "_". Letters that are still
    // outside a-z after decomposition, such as Cyrillic ones, are dropped.
    for (QChar ch : plain) {
        if (ch.category() == QChar::Mark_NonSpacing) continue;
        const char16_t u = ch.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (keep) {
            if (gap && !out.isEmpty()) out += QLatin1Char('_');
            out += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    // A name with nothing left, such as "—" or one written entirely in another script, gets "x"
    // plus the first 8 hex digits of the SHA-1 of its UTF-8 bytes, so the same name always yields
    // the same id.
    if (out.isEmpty())
        out = QStringLiteral("x") +
              QString::fromLatin1(
                  QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    return out;
}

QByteArray statusTopic(const TTopicContext& c) {
    return (c.prefix + QStringLiteral("/status")).toUtf8();
}

QByteArray versionTopic(const TTopicContext& c) {
    return (c.prefix + QStringLiteral("/version")).toUtf8();
}

// Prefix "portvue/ws1", door "Tür Süd" and leaf "ringing" give "portvue/ws1/door/tur_sud/ringing".
// This is the same door id the gate keys its rules by.
QByteArray doorTopic(const TTopicContext& c, const QString& door, const char* leaf) {
    return (c.prefix + QStringLiteral("/door/") + topicId(door) + QLatin1Char('/') + QLatin1String(leaf))
        .toUtf8();
}

QByteArray cameraTopic(const TTopicContext& c, const QString& camera, const char* leaf) {
    return (c.prefix + QStringLiteral("/camera/") + topicId(camera) + QLatin1Char('/') + QLatin1String(leaf))
        .toUtf8();
}

QByteArray commandSubscription(const TTopicContext& c) {
    // The two wildcards match any door id and any command kind; TCommandGate::check() then rejects
    // whatever it does not know.
    return (c.prefix + QStringLiteral("/door/+/+/set")).toUtf8();
}

QString isoTime(const QDateTime& t) {
    // Pinning the value to its own offset from UTC makes the ISO string end in that offset, such
    // as "+02:00" for local time two hours ahead of UTC.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray ringPayload(const QString& number, const QDateTime& time) {
    // event_type "ring" matches the single type that discovery declares for each door's Ring event
    // entity.
    return json(QJsonObject{{QStringLiteral("event_type"), QStringLiteral("ring")},
                            {QStringLiteral("number"), number},
                            {QStringLiteral("time"), isoTime(time)}});
}

QByteArray outcomePayload(const QString& outcome, const QDateTime& time) {
    return json(QJsonObject{{QStringLiteral("outcome"), outcome}, {QStringLiteral("time"), isoTime(time)}});
}

QByteArray byPayload(bool remote, const QDateTime& time) {
    return json(
        QJsonObject{{QStringLiteral("by"), remote ? QStringLiteral("remote") : QStringLiteral("workstation")},
                    {QStringLiteral("time"), isoTime(time)}});
}

QByteArray disturbancePayload(int number, const QString& text) {
    return json(QJsonObject{{QStringLiteral("number"), number}, {QStringLiteral("text"), text}});
}

QByteArray commandResultPayload(const QString& command, bool accepted, const QString& reason) {
    QJsonObject o{
        {QStringLiteral("command"), command},
        {QStringLiteral("result"), accepted ? QStringLiteral("accepted") : QStringLiteral("refused")}};
    // The reason key is left out when it is empty, rather than sent as an empty string.
    if (!reason.isEmpty()) o[QStringLiteral("reason")] = reason;
    return json(o);
}

std::vector<TMqttMessage> discoveryMessages(const TTopicContext& c, const QList<TDoorInfo>& doors,
                                            const QList<TCameraInfo>& cameras) {
    std::vector<TMqttMessage> out;
    const QString ws = workstationDeviceId(c);
    {
        QJsonObject device =
            deviceBlock(c, ws, QStringLiteral("Portvue ") + c.clientId, QStringLiteral("Portvue"));
        // The workstation's own entity reports the availability itself, so it carries none.
        QJsonObject e{{QStringLiteral("name"), QStringLiteral("Connection")},
                      {QStringLiteral("unique_id"), ws + QStringLiteral("_status")},
                      {QStringLiteral("state_topic"), QString::fromUtf8(statusTopic(c))},
                      {QStringLiteral("payload_on"), QStringLiteral("online")},
                      {QStringLiteral("payload_off"), QStringLiteral("offline")},
                      {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                      {QStringLiteral("device"), device}};
        // The workstation's connectivity sensor comes first; it reads the same status topic that
        // every other entity uses for availability.
        out.push_back(config(configTopic(c, "binary_sensor", QStringLiteral("status")), e));
    }
    for (const TDoorInfo& d : doors) {
        const QString id = topicId(d.name);
        const QJsonObject device =
            deviceBlock(c, ws + QStringLiteral("_door_") + id, d.display, QStringLiteral("Door station"));
        auto topic = [&](const char* leaf) { return QString::fromUtf8(doorTopic(c, d.name, leaf)); };

        QJsonObject ringing = entity(c, QStringLiteral("Ringing"), id + QStringLiteral("_ringing"), device);
        ringing[QStringLiteral("state_topic")] = topic("ringing");
        ringing[QStringLiteral("payload_on")] = QStringLiteral("ON");
        ringing[QStringLiteral("payload_off")] = QStringLiteral("OFF");
        ringing[QStringLiteral("icon")] = QStringLiteral("mdi:doorbell");
        out.push_back(config(configTopic(c, "binary_sensor", id + QStringLiteral("_ringing")), ringing));

        QJsonObject ring = entity(c, QStringLiteral("Ring"), id + QStringLiteral("_ring"), device);
        ring[QStringLiteral("state_topic")] = topic("ring");
        ring[QStringLiteral("event_types")] = QJsonArray{QStringLiteral("ring")};
        ring[QStringLiteral("device_class")] = QStringLiteral("doorbell");
        out.push_back(config(configTopic(c, "event", id + QStringLiteral("_ring")), ring));

        QJsonObject last = entity(c, QStringLiteral("Last ring"), id + QStringLiteral("_last_ring"), device);
        last[QStringLiteral("state_topic")] = topic("last_ring");
        last[QStringLiteral("device_class")] = QStringLiteral("timestamp");
        out.push_back(config(configTopic(c, "sensor", id + QStringLiteral("_last_ring")), last));

        QJsonObject image =
            entity(c, QStringLiteral("Last visitor"), id + QStringLiteral("_visitor"), device);
        image[QStringLiteral("image_topic")] = topic("picture");
        image[QStringLiteral("content_type")] = QStringLiteral("image/jpeg");
        out.push_back(config(configTopic(c, "image", id + QStringLiteral("_visitor")), image));

        // Both possible open-door topics are computed so that the variant not in use can be
        // withdrawn: switching a door from no code to a code, or turning the command off, leaves
        // only the current entity.
        const QByteArray openButton = configTopic(c, "button", id + QStringLiteral("_open"));
        const QByteArray openText = configTopic(c, "text", id + QStringLiteral("_open"));
        // Allowed with no code gives a button that sends "PRESS", which parseCommandPayload()
        // accepts as a command without a code.
        if (d.openDoorAllowed && !d.hasCode) {
            QJsonObject open = entity(c, QStringLiteral("Open door"), id + QStringLiteral("_open"), device);
            open[QStringLiteral("command_topic")] = topic("open/set");
            open[QStringLiteral("payload_press")] = QStringLiteral("PRESS");
            open[QStringLiteral("icon")] = QStringLiteral("mdi:door-open");
            out.push_back(config(openButton, open));
            out.push_back(removal(openText));
        } else if (d.openDoorAllowed) {
            // A button cannot carry the code; a password field can: what is typed goes out as the code.
            QJsonObject open = entity(c, QStringLiteral("Open door"), id + QStringLiteral("_open"), device);
            open[QStringLiteral("command_topic")] = topic("open/set");
            // The template wraps the typed value in the JSON form that parseCommandPayload()
            // reads: typing 1234 sends {"code":"1234"}.
            open[QStringLiteral("command_template")] = QStringLiteral("{\"code\":\"{{ value }}\"}");
            open[QStringLiteral("mode")] = QStringLiteral("password");
            open[QStringLiteral("pattern")] = QStringLiteral("^[0-9*#]{1,8}$");
            open[QStringLiteral("min")] = 1;
            open[QStringLiteral("max")] = 8;
            open[QStringLiteral("icon")] = QStringLiteral("mdi:door-open");
            out.push_back(removal(openButton));
            out.push_back(config(openText, open));
        } else {
            out.push_back(removal(openButton));
            out.push_back(removal(openText));
        }

        const QByteArray lightButton = configTopic(c, "button", id + QStringLiteral("_light"));
        // The light button exists only while the command is allowed, and it is withdrawn
        // otherwise.
        if (d.lightAllowed) {
            QJsonObject light = entity(c, QStringLiteral("Light"), id + QStringLiteral("_light"), device);
            light[QStringLiteral("command_topic")] = topic("light/set");
            light[QStringLiteral("payload_press")] = QStringLiteral("PRESS");
            light[QStringLiteral("icon")] = QStringLiteral("mdi:lightbulb-on");
            out.push_back(config(lightButton, light));
        } else {
            out.push_back(removal(lightButton));
        }
    }
    for (const TCameraInfo& cam : cameras) {
        const QString id = topicId(cam.name);
        const QJsonObject device =
            deviceBlock(c, ws + QStringLiteral("_camera_") + id, cam.display, QStringLiteral("Camera"));
        // Each camera is a device "<workstation id>_camera_<id>" with a State sensor, whose
        // attributes come from the disturbance topic's JSON with its number and text, and a
        // Recording binary sensor.
        QJsonObject state = entity(c, QStringLiteral("State"), id + QStringLiteral("_camera"), device);
        state[QStringLiteral("state_topic")] = QString::fromUtf8(cameraTopic(c, cam.name, "state"));
        state[QStringLiteral("json_attributes_topic")] =
            QString::fromUtf8(cameraTopic(c, cam.name, "disturbance"));
        state[QStringLiteral("icon")] = QStringLiteral("mdi:cctv");
        out.push_back(config(configTopic(c, "sensor", id + QStringLiteral("_camera")), state));

        QJsonObject rec = entity(c, QStringLiteral("Recording"), id + QStringLiteral("_recording"), device);
        rec[QStringLiteral("state_topic")] = QString::fromUtf8(cameraTopic(c, cam.name, "recording"));
        rec[QStringLiteral("payload_on")] = QStringLiteral("ON");
        rec[QStringLiteral("payload_off")] = QStringLiteral("OFF");
        rec[QStringLiteral("icon")] = QStringLiteral("mdi:record-rec");
        out.push_back(config(configTopic(c, "binary_sensor", id + QStringLiteral("_recording")), rec));
    }
    return out;
}

}  // namespace portvue::smarthome
