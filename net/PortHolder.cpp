/*
 * Finds which processes hold a UDP port by reading a /proc tree. First, the inodes of sockets
 * bound to the port are collected from the udp and udp6 tables. Then each numeric directory's fd
 * links are matched against those inodes, and every matching process is reported with its comm
 * name. procRoot is a parameter, so any directory laid out like /proc can be read.
 * describePortHolders() formats the result and leaves out entries it has no process for.
 */
#include "net/PortHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace portvue::net {

namespace {

QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // /proc files report size 0: read until the end.
    return f.readAll();
}

}  // namespace

QList<quint64> udpSocketInodes(const QByteArray& procNetUdp, uint16_t port) {
    QList<quint64> out;
    for (const QByteArray& raw : procNetUdp.split('\n')) {
        const QList<QByteArray> f = raw.simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        if (f.size() < 10 || !f[0].endsWith(':')) continue;
        // The local address field is hex ADDR:PORT; the text after the last colon is parsed in
        // base 16, so a field ending in ":1F40" gives port 8000.
        const int colon = f[1].lastIndexOf(':');
        if (colon < 0) continue;
        bool ok = false;
        const uint localPort = f[1].mid(colon + 1).toUInt(&ok, 16);
        if (!ok || localPort != port) continue;
        // Only nonzero inodes are collected, since the fd links are matched by inode number.
        const quint64 inode = f[9].toULongLong(&ok);
        if (ok && inode != 0) out << inode;
    }
    return out;
}

QList<PortHolder> udpPortHolders(uint16_t port, const QString& procRoot) {
    QSet<quint64> wanted;
    for (const char* table : {"/net/udp", "/net/udp6"})
        for (quint64 inode : udpSocketInodes(readSmallFile(procRoot + QLatin1String(table)), port))
            wanted.insert(inode);
    // With no socket on the port, the process directories are not walked at all.
    if (wanted.isEmpty()) return {};

    QList<PortHolder> out;
    QSet<quint64> seen;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pidText : pids) {
        bool isPid = false;
        // Only directories with numeric names are processes; every other entry fails toInt() and
        // is skipped.
        const int pid = pidText.toInt(&isPid);
        if (!isPid) continue;
        const QString fdDir = procRoot + QLatin1Char('/') + pidText + QStringLiteral("/fd");
        bool holds = false;
        // An fd directory that cannot be listed, as with another user's process, yields no
        // entries; holds stays false, and that process is skipped.
        for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fdDir + QLatin1Char('/') + fd).symLinkTarget();
            // "socket:[12345]", resolved relative to the fd folder.
            const int open = target.lastIndexOf(QStringLiteral("socket:["));
            if (open < 0) continue;
            // mid(open + 8) skips the eight characters of "socket:[" and chopped(1) drops the "]",
            // so "socket:[12345]" gives 12345. A failed parse gives 0, which is never in wanted.
            const quint64 inode = target.mid(open + 8).chopped(1).toULongLong();
            if (wanted.contains(inode)) {
                seen.insert(inode);
                holds = true;
            }
        }
        if (!holds) continue;
        const QString comm = QString::fromLocal8Bit(readSmallFile(procRoot + QLatin1Char('/') + pidText +
                                                                  QStringLiteral("/comm")))
                                 .trimmed();
        // A process is listed once, however many of its descriptors refer to wanted sockets.
        out << PortHolder{pid, comm};
    }
    // seen is a set, so several processes sharing one socket count it once. Any inode left
    // unmatched means at least one holder stayed hidden, and a single pid-0 entry reports that,
    // however many are hidden.
    if (seen.size() < wanted.size()) out << PortHolder{};  // a socket of somebody we may not look at
    return out;
}

// pid-0 entries are skipped. A holder with an empty comm shows as "(1234)", and a named one shows
// as "name (1234)".
QString describePortHolders(const QList<PortHolder>& holders) {
    QStringList parts;
    for (const PortHolder& h : holders)
        if (h.pid > 0)
            parts << (h.program.isEmpty() ? QString() : h.program + QLatin1Char(' ')) +
                         QStringLiteral("(%1)").arg(h.pid);
    return parts.join(QStringLiteral(", "));
}

}  // namespace portvue::net
