#pragma once
// The smart-home settings: the broker, the login (the password is stored like the devices' passwords),
// TLS files, the topic prefix, Home Assistant discovery, and per door which remote commands are
// allowed. Everything is off until switched on. Stored in the settings file under
// \SOFTWARE\Varnek\Portvue\SmartHome:
//
//   "enabled", "host", "port", "clientId", "user", "password", "tls", "caFile", "certFile",
//   "keyFile", "prefix", "discovery", "discoveryPrefix"
//   SmartHome\Doors\<n>: "Name" (the configured record's name), "openDoor", "light"

#include <QList>
#include <QString>

#include "smarthome/MqttClient.h"

namespace portvue::smarthome {

inline const QString kSmartHomeKey = QStringLiteral("\\SOFTWARE\\Varnek\\Portvue\\SmartHome");

struct TDoorCommandSwitches {
    QString name;  // the configured record's name
    bool openDoor = false;
    bool light = false;
    bool operator==(const TDoorCommandSwitches&) const = default;
};

struct TSmartHomeSettings {
    bool enabled = false;
    TBrokerSettings broker;
    QString prefix;
    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    QList<TDoorCommandSwitches> doors;

    // The switches of a door; all off for a door not listed.
    TDoorCommandSwitches switchesOf(const QString& name) const;
    bool operator==(const TSmartHomeSettings&) const = default;
};

// A name that tells workstations apart on a shared broker: "portvue-" and the host name.
QString defaultClientId();
// "portvue/" and the host name, as a topic level.
QString defaultPrefix();
// A prefix is one or more topic levels without wildcards, empty levels or a leading "$".
bool validTopicPrefix(const QString& prefix);

// Reads the settings from `registryFile` (empty: the default settings file); missing values take
// their defaults.
TSmartHomeSettings loadSmartHomeSettings(const QString& registryFile = QString());
// Writes them all at once. False when the file could not be saved.
bool saveSmartHomeSettings(const TSmartHomeSettings& s, const QString& registryFile = QString());

}  // namespace portvue::smarthome
