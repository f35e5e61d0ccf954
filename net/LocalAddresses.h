#pragma once
// The local IPv4 addresses the program broadcasts and multicasts from.
//
// PORTVUE_NET_INTERFACES (comma-separated interface names) limits the list to those interfaces, so
// that test machines and the demo never send discovery traffic beyond the interfaces they name
// (typically "lo"). Unset or empty means every interface, which is what users get.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace portvue::net {

struct LocalIPv4 {
    QString interfaceName;
    QString address;  // dotted text; "0.0.0.0" for an interface that has no IPv4 address
};

// The interface names from PORTVUE_NET_INTERFACES, or nothing when every interface is allowed.
std::optional<QStringList> allowedInterfaces();

// True when the environment allows traffic on interface `name`.
bool interfaceAllowed(const QString& name);

// Every IPv4 address of every allowed interface, in the order the system lists them. An allowed
// interface that is up but has no IPv4 address yields one entry with "0.0.0.0".
QList<LocalIPv4> localIPv4Addresses();

// Pure helper behind allowedInterfaces(): splits the variable's value. Empty text gives nothing.
std::optional<QStringList> parseInterfaceList(const QString& value);

}  // namespace portvue::net
