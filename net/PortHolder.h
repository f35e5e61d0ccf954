#pragma once
// Who holds a UDP port. When another program has bound one of the ports the program listens on, door
// calls are silently lost; telling the user which program it is lets them do something about it.
// Linux shows it in /proc: the socket's inode in /proc/net/udp (and udp6), and the process whose
// file descriptors include that socket. Processes of other users keep their descriptors to
// themselves, so their sockets are found but not their programs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace portvue::net {

struct PortHolder {
    int pid = 0;      // 0: the socket exists, its process could not be seen
    QString program;  // the process's command name (/proc/<pid>/comm)
};

// Inodes of the sockets in a /proc/net/udp or udp6 table that are bound to local port `port`, on
// any address. Lines that are not socket lines are skipped.
QList<quint64> udpSocketInodes(const QByteArray& procNetUdp, uint16_t port);

// The holders of UDP port `port` as far as `procRoot` (normally "/proc") shows them; empty when no
// socket is bound to it.
QList<PortHolder> udpPortHolders(uint16_t port, const QString& procRoot = QStringLiteral("/proc"));

// "name (process 1234)", several joined by ", "; empty for none. A socket whose process cannot be
// seen appears as nothing: the caller then only names the port.
QString describePortHolders(const QList<PortHolder>& holders);

}  // namespace portvue::net
