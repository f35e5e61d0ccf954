/*
 * Reads and writes the smart-home settings in the registry-style settings file, and supplies
 * host-derived defaults for the client id and the topic prefix. Loading starts from the defaults
 * and overrides only what the file holds, then repairs invalid prefixes and an empty client id.
 * Saving writes every value and rebuilds the door list from scratch.
 */
#include "smarthome/SmartHomeSettings.h"

#include <QRegularExpression>
#include <QSysInfo>

#include "platform/Registry.h"

namespace portvue::smarthome {

namespace {
const QString kDoorsKey = kSmartHomeKey + QStringLiteral("\\Doors");

QString hostLevel() {
    // The host name is lower-cased, and every run of characters outside a-z, 0-9, "_" and "-"
    // becomes one "-": "WS 01.lan" gives "ws-01-lan". An empty host name falls back to
    // "workstation".
    QString h = QSysInfo::machineHostName().toLower();
    h.replace(QRegularExpression(QStringLiteral("[^a-z0-9_-]+")), QStringLiteral("-"));
    return h.isEmpty() ? QStringLiteral("workstation") : h;
}
}  // namespace

TDoorCommandSwitches TSmartHomeSettings::switchesOf(const QString& name) const {
    // The first entry with exactly that name wins; a door that is not listed gets both commands
    // off.
    for (const TDoorCommandSwitches& d : doors)
        if (d.name == name) return d;
    return TDoorCommandSwitches{name, false, false};
}

QString defaultClientId() {
    return QStringLiteral("portvue-") + hostLevel();
}

QString defaultPrefix() {
    return QStringLiteral("portvue/") + hostLevel();
}

bool validTopicPrefix(const QString& prefix) {
    // Rejects, for example, "", "$SYS", "a//b", "/a", "a/", any level holding "+", "#" or a
    // control character, and prefixes longer than 200 characters.
    if (prefix.isEmpty() || prefix.startsWith(QLatin1Char('$')) || prefix.size() > 200) return false;
    for (const QString& level : prefix.split(QLatin1Char('/'))) {
        if (level.isEmpty()) return false;
        for (QChar c : level)
            if (c == QLatin1Char('+') || c == QLatin1Char('#') || c.unicode() < 0x20) return false;
    }
    return true;
}

TSmartHomeSettings loadSmartHomeSettings(const QString& registryFile) {
    TSmartHomeSettings s;
    s.broker.clientId = defaultClientId();
    s.prefix = defaultPrefix();
    Registry reg(registryFile);
    // Without the key, the defaults set above are returned unchanged.
    if (!reg.openKey(kSmartHomeKey, false)) return s;
    auto text = [&](const char* name, QString& out) {
        if (auto v = reg.readString(QLatin1String(name))) out = *v;
    };
    auto flag = [&](const char* name, bool& out) {
        if (auto v = reg.readBool(QLatin1String(name))) out = *v;
    };
    flag("enabled", s.enabled);
    text("host", s.broker.host);
    // Only a value from 1 to 65535 replaces the port; 0, negative or larger values keep the
    // default from TBrokerSettings.
    if (auto v = reg.readInteger(QStringLiteral("port")); v && *v > 0 && *v < 65536) s.broker.port = *v;
    text("clientId", s.broker.clientId);
    text("user", s.broker.user);
    text("password", s.broker.password);
    flag("tls", s.broker.tls);
    text("caFile", s.broker.caFile);
    text("certFile", s.broker.certFile);
    text("keyFile", s.broker.keyFile);
    text("prefix", s.prefix);
    flag("discovery", s.discovery);
    text("discoveryPrefix", s.discoveryPrefix);
    // Validation runs after reading, so a bad stored prefix is replaced by the default before it
    // can reach the topic builders.
    if (!validTopicPrefix(s.prefix)) s.prefix = defaultPrefix();
    if (!validTopicPrefix(s.discoveryPrefix)) s.discoveryPrefix = QStringLiteral("homeassistant");
    if (s.broker.clientId.trimmed().isEmpty()) s.broker.clientId = defaultClientId();
    reg.closeKey();
    if (reg.openKey(kDoorsKey, false)) {
        // The subkey names are collected first and the key is closed; each door is then opened by
        // its full path from a fresh Registry. A door without a Name is skipped.
        const QStringList keys = reg.getKeyNames();
        reg.closeKey();
        for (const QString& k : keys) {
            Registry door = reg.fresh();
            if (!door.openKey(kDoorsKey + QLatin1Char('\\') + k, false)) continue;
            TDoorCommandSwitches d;
            if (auto v = door.readString(QStringLiteral("Name"))) d.name = *v;
            if (d.name.isEmpty()) continue;
            d.openDoor = door.readBool(QStringLiteral("openDoor")).value_or(false);
            d.light = door.readBool(QStringLiteral("light")).value_or(false);
            s.doors.append(d);
        }
    }
    return s;
}

bool saveSmartHomeSettings(const TSmartHomeSettings& s, const QString& registryFile) {
    Registry reg(registryFile);
    Registry::Batch batch(reg);
    bool ok = reg.openKey(kSmartHomeKey, true);
    // Only a failure to open the main key returns early; later write failures are collected in ok,
    // so every value is still attempted.
    if (!ok) return false;
    ok &= reg.writeBool(QStringLiteral("enabled"), s.enabled);
    ok &= reg.writeString(QStringLiteral("host"), s.broker.host);
    ok &= reg.writeInteger(QStringLiteral("port"), s.broker.port);
    ok &= reg.writeString(QStringLiteral("clientId"), s.broker.clientId);
    ok &= reg.writeString(QStringLiteral("user"), s.broker.user);
    ok &= reg.writeString(QStringLiteral("password"), s.broker.password);
    ok &= reg.writeBool(QStringLiteral("tls"), s.broker.tls);
    ok &= reg.writeString(QStringLiteral("caFile"), s.broker.caFile);
    ok &= reg.writeString(QStringLiteral("certFile"), s.broker.certFile);
    ok &= reg.writeString(QStringLiteral("keyFile"), s.broker.keyFile);
    ok &= reg.writeString(QStringLiteral("prefix"), s.prefix);
    ok &= reg.writeBool(QStringLiteral("discovery"), s.discovery);
    ok &= reg.writeString(QStringLiteral("discoveryPrefix"), s.discoveryPrefix);
    reg.closeKey();
    // The old door list is deleted first, so removed or switched-off doors leave nothing behind.
    // The remaining doors are renumbered from 0, so the indices have no gaps.
    reg.deleteKey(kDoorsKey);
    int n = 0;
    for (const TDoorCommandSwitches& d : s.doors) {
        // Only doors with a command switched on are written; every other door has them off.
        if (d.name.isEmpty() || (!d.openDoor && !d.light)) continue;
        Registry door = reg.fresh();
        // A door key that cannot be created returns false at once, and the doors after it are not
        // written.
        if (!door.openKey(kDoorsKey + QLatin1Char('\\') + QString::number(n++), true)) return false;
        ok &= door.writeString(QStringLiteral("Name"), d.name);
        ok &= door.writeBool(QStringLiteral("openDoor"), d.openDoor);
        ok &= door.writeBool(QStringLiteral("light"), d.light);
    }
    return ok;
}

}  // namespace portvue::smarthome
