/*
 * Lists the machine's IPv4 addresses through getifaddrs(), filtered by the interface names in
 * PORTVUE_NET_INTERFACES. parseInterfaceList() turns the variable's text into names, and
 * allowedInterfaces() reads the variable afresh on every call. interfaceAllowed() and
 * localIPv4Addresses() both take an absent list to mean every interface is allowed.
 */
#include "net/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <QSet>

namespace portvue::net {

std::optional<QStringList> parseInterfaceList(const QString& value) {
    QStringList names;
    // Splitting "lo, ,eth0" gives "lo", " " and "eth0"; the blank part trims to empty and is
    // dropped, which leaves [lo, eth0]. Text with no names at all gives nullopt, not an empty
    // list.
    for (const QString& part : value.split(',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) names << name;
    }
    if (names.isEmpty()) return std::nullopt;
    return names;
}

std::optional<QStringList> allowedInterfaces() {
    return parseInterfaceList(qEnvironmentVariable("PORTVUE_NET_INTERFACES"));
}

bool interfaceAllowed(const QString& name) {
    const auto allowed = allowedInterfaces();
    return !allowed || allowed->contains(name);
}

QList<LocalIPv4> localIPv4Addresses() {
    QList<LocalIPv4> result;
    ifaddrs* list = nullptr;
    // A failed getifaddrs() yields an empty list, not an error.
    if (getifaddrs(&list) != 0) return result;
    const auto allowed = allowedInterfaces();
    QSet<QString> withAddress;
    QStringList upInterfaces;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        const QString name = QString::fromLocal8Bit(it->ifa_name);
        if (allowed && !allowed->contains(name)) continue;
        // getifaddrs() gives one entry per address family and address, so one interface can appear
        // several times; upInterfaces keeps each name that is up once, in first-seen order.
        if ((it->ifa_flags & IFF_UP) && !upInterfaces.contains(name)) upInterfaces << name;
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
        result.append({name, QString::fromLatin1(text).trimmed()});
        withAddress.insert(name);
    }
    freeifaddrs(list);
    for (const QString& name : upInterfaces)
        if (!withAddress.contains(name)) result.append({name, QStringLiteral("0.0.0.0")});
    return result;
}

}  // namespace portvue::net
