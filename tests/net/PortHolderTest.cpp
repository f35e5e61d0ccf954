/*
 * Checks the lookup of which processes hold a UDP port. udpSocketInodes reads the text of a
 * /proc/net/udp or udp6 table and returns the inodes of the sockets bound on a port.
 * udpPortHolders takes a port and a /proc-like root, matches descriptor links of the form
 * socket:[inode] against those inodes, and names each process from its comm file.
 * describePortHolders turns the result into text.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "net/PortHolder.h"
#include "net/UdpReceiver.h"
#include "support/TestSupport.h"

namespace portvue::net {
namespace {

// A /proc/net/udp table as the kernel writes it: header, an IPv4 socket on 0.0.0.0:8112 (0x1FB0),
// one on 127.0.0.1:4001 (0x0FA1), one on 8112 of another address.
const QByteArray kUdp =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref "
    "pointer drops\n"
    "  411: 00000000:1FB0 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 52731 2 "
    "0000000000000000 0\n"
    "  600: 0100007F:0FA1 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 52800 2 "
    "0000000000000000 0\n"
    " 1023: 0A00000A:1FB0 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 777 2 "
    "0000000000000000 0\n";
// The IPv6 table's wider addresses.
const QByteArray kUdp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue "
    "tr "
    "tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
    "  12: 00000000000000000000000000000000:1FB0 00000000000000000000000000000000:0000 07 00000000:00000000 "
    "00:00000000 00000000  1000        0 90001 2 0000000000000000 0\n";

TEST(PortHolder, SocketsOfAPortAreFoundInBothTables) {
    struct Case {
        QByteArray table;
        uint16_t port;
        QList<quint64> inodes;
    };
    // Port 8112 yields both sockets bound on it, whatever their address, in table order. An empty
    // table, or lines that do not parse, give an empty list rather than a failure.
    const Case cases[] = {
        {kUdp, 8112, {52731, 777}}, {kUdp, 4001, {52800}}, {kUdp, 5000, {}},
        {kUdp6, 8112, {90001}},     {"", 8112, {}},        {"garbage\n  x: y\n", 8112, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(udpSocketInodes(c.table, c.port), c.inodes) << c.port;
}

TEST(PortHolder, ProcessesAreNamedThroughTheirDescriptors) {
    // A small /proc of two processes: 41 holds socket 52731, 42 holds nothing of interest; socket 777
    // belongs to a process we may not look into.
    QTemporaryDir proc;
    const QString root = proc.path();
    ASSERT_TRUE(test::writeFileBytes(root + "/net/udp", kUdp));
    ASSERT_TRUE(test::writeFileBytes(root + "/41/comm", "sipphone\n"));
    ASSERT_TRUE(test::writeFileBytes(root + "/42/comm", "editor\n"));
    ASSERT_TRUE(QDir(root).mkpath("41/fd") && QDir(root).mkpath("42/fd") && QDir(root).mkpath("self"));
    ASSERT_TRUE(QFile::link("socket:[52731]", root + "/41/fd/7"));
    // Inode 1 is in no table row, so process 42 holds nothing on the port. Its /dev/null link
    // shows that descriptors which are not sockets are passed over.
    ASSERT_TRUE(QFile::link("socket:[1]", root + "/42/fd/3"));
    ASSERT_TRUE(QFile::link("/dev/null", root + "/42/fd/0"));

    const QList<PortHolder> holders = udpPortHolders(8112, root);
    ASSERT_EQ(holders.size(), 2);
    EXPECT_EQ(holders[0].pid, 41);
    EXPECT_EQ(holders[0].program, QStringLiteral("sipphone"));
    // Inode 777 comes second, as in the table, with pid 0 because no descriptor link points to it.
    EXPECT_EQ(holders[1].pid, 0);  // socket 777: there, but its process is hidden
    // The pid-0 entry leaves no trace in the text; a known holder reads as its name followed by
    // its pid in brackets.
    EXPECT_EQ(describePortHolders(holders), QStringLiteral("sipphone (41)"));
    EXPECT_TRUE(udpPortHolders(5000, root).isEmpty());
    EXPECT_TRUE(describePortHolders({}).isEmpty());
}

TEST(PortHolder, ThisProgramIsFoundHoldingAPortOnTheRealSystem) {
    const uint16_t port = test::freeUdpPort("0.0.0.0");
    UdpReceiver r;
    ASSERT_TRUE(r.bind("0.0.0.0", port));
    bool found = false;
    for (const PortHolder& h : udpPortHolders(port))
        found = found || h.pid == int(QCoreApplication::applicationPid());
    EXPECT_TRUE(found);
    r.deactivate();
    // Once the receiver is deactivated, its socket is gone from the real table, so nobody holds
    // the port.
    EXPECT_TRUE(udpPortHolders(port).isEmpty());
}

}  // namespace
}  // namespace portvue::net
