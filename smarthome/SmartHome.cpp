/*
 * Connects the doors and cameras to MQTT through one TMqttClient. configure() restarts the client
 * only when the broker, the prefix or the enabled switch changes, and then refreshes the command
 * gate's rules and the retained discovery entries. Events such as a ring or an opened door are
 * queued as plain messages, while states such as ringing, pictures and camera state go through
 * setRetained, so every reconnect repeats them. Commands arrive on the client's network thread,
 * pass m_gate there, and reach this object's thread through queued invocations; refused ones are
 * logged at a limited rate and, for doors, answered.
 */
#include "smarthome/SmartHome.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include "platform/Clock.h"

// Remote commands are logged whether or not logging was switched on: a door opened from outside must
// leave a trace.
Q_LOGGING_CATEGORY(lcSmartHome, "portvue.smarthome", QtInfoMsg)

namespace portvue::smarthome {

namespace {
// Smallest gap between two log lines for the same refusal verdict; refusals inside it are only
// counted.
constexpr uint32_t kRefusalLogMs = 10000;
}

// Compares element by element in order, and only the listed fields; the same doors in another
// order count as different.
bool TSmartHomeInventory::operator==(const TSmartHomeInventory& o) const {
    auto sameDoors = [](const QList<TDoorDefinition>& a, const QList<TDoorDefinition>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].name != b[i].name || a[i].display != b[i].display || a[i].code != b[i].code ||
                a[i].codeAlways != b[i].codeAlways || a[i].hasLight != b[i].hasLight)
                return false;
        return true;
    };
    auto sameCameras = [](const QList<TCameraInfo>& a, const QList<TCameraInfo>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].name != b[i].name || a[i].display != b[i].display) return false;
        return true;
    };
    return sameDoors(doors, o.doors) && sameCameras(cameras, o.cameras);
}

// Payloads above the gate's own limit are dropped by the client before the gate sees them.
TSmartHome::TSmartHome(QObject* parent)
    : QObject(parent), m_client([] {
          TMqttClient::Options o;
          o.maxIncomingBytes = TCommandGate::kMaxPayload;
          return o;
      }()) {
    qRegisterMetaType<TCommand>();
    qRegisterMetaType<TBrokerState>();
    // The client calls this on its own threads; the queued invocation emits stateChanged on this
    // object's thread.
    m_client.onStateChanged = [this](TBrokerState s) {
        QMetaObject::invokeMethod(
            this, [this, s] { emit stateChanged(s); }, Qt::QueuedConnection);
    };
}

TSmartHome::~TSmartHome() {
    stop();
}

TTopicContext TSmartHome::context() const {
    TTopicContext c;
    c.prefix = m_settings.prefix;
    c.discoveryPrefix = m_settings.discoveryPrefix;
    c.clientId = m_settings.broker.clientId;
    c.version = QStringLiteral(PORTVUE_VERSION);
    return c;
}

// A door counts as having a code when it has one or always needs one; opening and light are
// offered only when commands are possible at all and switched on for the door, light only where
// the door has one.
QList<TDoorInfo> TSmartHome::doorInfos() const {
    QList<TDoorInfo> out;
    const bool commands = commandsPossible();
    for (const TDoorDefinition& d : m_inventory.doors) {
        const TDoorCommandSwitches sw = m_settings.switchesOf(d.name);
        out.append(TDoorInfo{d.name, d.display, !d.code.isEmpty() || d.codeAlways, commands && sw.openDoor,
                             commands && sw.light && d.hasLight});
    }
    return out;
}

// Rules carry only the per-door switches; whether commands are possible at all goes to the gate
// separately through setRules.
QList<TDoorCommandRules> TSmartHome::doorRules() const {
    QList<TDoorCommandRules> out;
    for (const TDoorDefinition& d : m_inventory.doors) {
        const TDoorCommandSwitches sw = m_settings.switchesOf(d.name);
        out.append(TDoorCommandRules{d.name, sw.openDoor, sw.light && d.hasLight, d.code, d.codeAlways});
    }
    return out;
}

void TSmartHome::configure(const TSmartHomeSettings& settings, const TSmartHomeInventory& inventory) {
    // Any other change keeps the running connection and its subscriptions; only the gate rules and
    // discovery are refreshed below.
    const bool restart = !m_client.running() || settings.broker != m_settings.broker ||
                         settings.prefix != m_settings.prefix || !settings.enabled;
    if (restart) stop();
    m_settings = settings;
    m_inventory = inventory;
    if (!settings.enabled) return;
    m_gate.setRules(m_settings.prefix, doorRules(), commandsPossible());
    const TTopicContext c = context();
    if (restart) {
        // Will, birth and the goodbye in stop() all use the retained status topic, so it reads
        // offline however the connection ends.
        const TMqttMessage will{statusTopic(c), "offline", true, 1};
        const TMqttMessage birth{statusTopic(c), "online", true, 1};
        std::vector<QByteArray> subscriptions;
        // Anonymous connections get no commands at all: nobody is asked what he may not do.
        if (commandsPossible()) subscriptions.push_back(commandSubscription(c));
        QString error;
        if (!m_client.start(
                m_settings.broker, will, birth, subscriptions,
                [this](const QByteArray& t, const QByteArray& p) { onMessage(t, p); }, &error)) {
            qCWarning(lcSmartHome) << "smart home not started:" << error;
            // A failed start leaves the client stopped, so the event methods below send nothing
            // until a later configure succeeds.
            return;
        }
        // The new client starts with an empty retained map, so the list of discovery topics of
        // this run starts over too.
        m_discoveryTopics.clear();
        m_client.setRetained(versionTopic(c), c.version.toUtf8());
        qCInfo(lcSmartHome).noquote()
            << "smart home: broker" << m_settings.broker.host << m_settings.broker.port << "prefix"
            << m_settings.prefix << (commandsPossible() ? "with commands" : "without commands");
    }
    publishDiscovery();
}

void TSmartHome::publishDiscovery() {
    const TTopicContext c = context();
    std::vector<TMqttMessage> wanted;
    // With discovery off `wanted` stays empty, so the loop below clears every topic published
    // earlier.
    if (m_settings.discovery) wanted = discoveryMessages(c, doorInfos(), m_inventory.cameras);
    std::vector<QByteArray> topics;
    for (const TMqttMessage& m : wanted) {
        m_client.setRetained(m.topic, m.payload);
        // Messages with an empty payload clear their topic and are not remembered as published.
        if (!m.payload.isEmpty()) topics.push_back(m.topic);
    }
    // Entities published earlier in this run that are no longer wanted (a door deleted, discovery
    // switched off) are removed.
    for (const QByteArray& old : m_discoveryTopics)
        if (std::find(topics.begin(), topics.end(), old) == topics.end())
            m_client.setRetained(old, QByteArray());
    m_discoveryTopics = std::move(topics);
}

void TSmartHome::stop() {
    if (!m_client.running()) return;
    m_client.stop(TMqttMessage{statusTopic(context()), "offline", true, 1});
    qCInfo(lcSmartHome) << "smart home: disconnected";
}

void TSmartHome::onMessage(const QByteArray& topic, const QByteArray& payload) {
    // Network thread.
    const TCommandGate::Result r = m_gate.check(topic, payload, Clock::ticks());
    if (r.verdict == TCommandVerdict::Accepted) {
        const TCommand command = r.command;
        QMetaObject::invokeMethod(
            this, [this, command] { emit commandAccepted(command); }, Qt::QueuedConnection);
        return;
    }
    const size_t v = size_t(r.verdict);
    const uint32_t now = Clock::ticks();
    const uint32_t last = m_lastLog[v].load();
    // The subtraction is unsigned, so it holds across a wrap of the tick count. Example: last
    // 5000, now 12000 gives 7000, below 10000, so this refusal is only counted.
    if (last != 0 && uint32_t(now - last) < kRefusalLogMs) {
        ++m_unlogged[v];
        return;
    }
    // 0 stands for never logged, so a real time of 0 is stored as 1.
    m_lastLog[v] = now == 0 ? 1 : now;
    // Refusals held back since the last line are reported in this one and counted again from zero.
    const quint64 more = m_unlogged[v].exchange(0);
    const bool doorCommand = !r.command.door.isEmpty();
    qCWarning(lcSmartHome).noquote()
        << "smart home: command refused (" << verdictName(r.verdict) << ")"
        << (doorCommand ? QStringLiteral("for door \"%1\"").arg(r.command.door)
                        : QStringLiteral("on topic %1").arg(QString::fromUtf8(topic.left(120))))
        << (more ? QStringLiteral("- %1 more refused alike before").arg(more) : QString());
    // Automations learn why their command did nothing; unknown and malformed messages get no answer.
    if (doorCommand && r.verdict != TCommandVerdict::TooSoon && r.verdict != TCommandVerdict::Malformed) {
        const TTopicContext c = context();
        m_client.publish(TMqttMessage{
            doorTopic(c, r.command.door, "command_result"),
            commandResultPayload(
                r.command.kind == TCommandKind::OpenDoor ? QStringLiteral("open") : QStringLiteral("light"),
                false, QString::fromLatin1(verdictName(r.verdict))),
            false, 1});
    }
}

// The outcome goes out as a plain event on the door's command_result topic; nothing is sent while
// the client is not running.
void TSmartHome::commandResult(const TCommand& command, bool accepted, const QString& reason) {
    if (!m_client.running()) return;
    m_client.publish(
        TMqttMessage{doorTopic(context(), command.door, "command_result"),
                     commandResultPayload(command.kind == TCommandKind::OpenDoor ? QStringLiteral("open")
                                                                                 : QStringLiteral("light"),
                                          accepted, reason),
                     false, 1});
}

// The ring is an event and never repeated, while ringing ON and the time of the last ring are
// retained and come again after a reconnect.
void TSmartHome::ringing(const QString& door, const QString& number) {
    if (!m_client.running()) return;
    const TTopicContext c = context();
    const QDateTime now = Clock::now();
    m_client.publish(TMqttMessage{doorTopic(c, door, "ring"), ringPayload(number, now), false, 1});
    m_client.setRetained(doorTopic(c, door, "ringing"), "ON");
    m_client.setRetained(doorTopic(c, door, "last_ring"), isoTime(now).toUtf8());
}

void TSmartHome::callEnded(const QString& door, const QString& outcome) {
    if (!m_client.running()) return;
    const TTopicContext c = context();
    m_client.setRetained(doorTopic(c, door, "ringing"), "OFF");
    m_client.publish(
        TMqttMessage{doorTopic(c, door, "call_ended"), outcomePayload(outcome, Clock::now()), false, 1});
}

void TSmartHome::doorOpened(const QString& door, bool remote) {
    if (!m_client.running()) return;
    m_client.publish(
        TMqttMessage{doorTopic(context(), door, "door_opened"), byPayload(remote, Clock::now()), false, 1});
}

void TSmartHome::lightSwitched(const QString& door, bool remote) {
    if (!m_client.running()) return;
    m_client.publish(
        TMqttMessage{doorTopic(context(), door, "light"), byPayload(remote, Clock::now()), false, 1});
}

// An empty picture is ignored, since an empty retained payload would remove the picture from the
// broker.
void TSmartHome::firstPicture(const QString& door, const QByteArray& jpeg) {
    if (!m_client.running() || jpeg.isEmpty()) return;
    m_client.setRetained(doorTopic(context(), door, "picture"), jpeg);
}

void TSmartHome::cameraOnline(const QString& camera) {
    if (!m_client.running()) return;
    const TTopicContext c = context();
    m_client.setRetained(cameraTopic(c, camera, "state"), "online");
    // Coming online resets the retained disturbance to number 0 with no text.
    m_client.setRetained(cameraTopic(c, camera, "disturbance"), disturbancePayload(0, QString()));
}

void TSmartHome::cameraDisturbance(const QString& camera, int number, const QString& text) {
    if (!m_client.running()) return;
    const TTopicContext c = context();
    m_client.setRetained(cameraTopic(c, camera, "state"), "disturbance");
    m_client.setRetained(cameraTopic(c, camera, "disturbance"), disturbancePayload(number, text));
}

void TSmartHome::cameraRecording(const QString& camera, bool on) {
    if (!m_client.running()) return;
    m_client.setRetained(cameraTopic(context(), camera, "recording"), on ? "ON" : "OFF");
}

}  // namespace portvue::smarthome
