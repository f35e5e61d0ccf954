#pragma once
// Helpers to lay out a stored configuration before TVideoConfig reads it.

#include <QStringList>
#include <initializer_list>
#include <utility>
#include <variant>

#include "config/cfgUnit.h"
#include "platform/Registry.h"

namespace portvue::test {

using StoredValue = std::variant<int, const char*>;

// Writes values into a key (created), as an earlier run or another installation would have.
inline void store(const QString& key, std::initializer_list<std::pair<const char*, StoredValue>> values) {
    Registry r;
    r.openKey(key, true);
    for (const auto& [name, v] : values) {
        if (std::holds_alternative<int>(v))
            r.writeInteger(name, std::get<int>(v));
        else
            r.writeString(name, QString::fromUtf8(std::get<const char*>(v)));
    }
}

// A complete device record under Configurations\<n>.
inline void storeDevice(int n, const QString& name, const QString& ip = "10.0.0.1",
                        const QString& port = "80") {
    Registry r;
    r.openKey(kConfigurationsKey + "\\" + QString::number(n), true);
    r.writeInteger("Typ", 0);
    r.writeString("Name", name);
    r.writeString("Ip", ip);
    r.writeString("Port", port);
    r.writeInteger("NeedCredentials", 0);
    r.writeInteger("Dhcp", 0);
}

inline QStringList subkeys(const QString& key) {
    Registry r;
    if (!r.openKey(key, false)) return {};
    return r.getKeyNames();
}

inline std::optional<QString> storedText(const QString& key, const QString& name) {
    Registry r;
    if (!r.openKey(key, false)) return std::nullopt;
    return r.readString(name);
}

inline std::optional<qint32> storedInt(const QString& key, const QString& name) {
    Registry r;
    if (!r.openKey(key, false)) return std::nullopt;
    return r.readInteger(name);
}

// What a fresh program start reads.
inline std::unique_ptr<TVideoConfig> restart() {
    Registry::dropCachedStores();
    return std::make_unique<TVideoConfig>();
}

}  // namespace portvue::test
