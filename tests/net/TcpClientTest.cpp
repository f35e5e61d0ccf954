/*
 * Drives TcpClient against a TcpPeer listening on 127.0.0.1. It covers connecting, splitting the
 * byte stream into lines with a buffer kept between reads, counted reads and writes, and ending a
 * connection. Every call returns a Status. abort() may come from another thread; it wakes a
 * blocked read and stays in force until resetAbort(), while disconnect() only ends the current
 * connection.
 */
#include <gtest/gtest.h>

#include <QList>
#include <future>
#include <thread>

#include "net/TcpClient.h"
#include "support/TcpPeer.h"

using portvue::net::TcpClient;
using Status = TcpClient::Status;

namespace {

// Fixture for a live connection. The client connects first and the peer accepts afterwards; this
// works because the kernel completes the handshake into the listen queue before accept is called.
struct Connected {
    portvue::test::TcpPeer server;
    TcpClient client;
    Connected() {
        client.setHost("127.0.0.1");
        client.setPort(server.port());
        EXPECT_EQ(client.connectToHost(2000), Status::Ok);
        EXPECT_TRUE(server.accept());
    }
};

}  // namespace

TEST(TcpClient, ConnectsAndReportsHostAndPort) {
    Connected c;
    EXPECT_TRUE(c.client.isConnected());
    EXPECT_EQ(c.client.host(), "127.0.0.1");
    EXPECT_EQ(c.client.port(), c.server.port());
}

TEST(TcpClient, RefusedConnectionIsAnErrorAndLeavesItDisconnected) {
    uint16_t freePort;
    {
        portvue::test::TcpPeer probe;
        freePort = probe.port();
    }
    TcpClient client;
    client.setHost("127.0.0.1");
    client.setPort(freePort);
    EXPECT_EQ(client.connectToHost(2000), Status::Error);
    EXPECT_FALSE(client.isConnected());
}

TEST(TcpClient, InvalidHostIsRejectedWithoutConnecting) {
    TcpClient client;
    client.setHost("not-an-address");
    client.setPort(80);
    EXPECT_EQ(client.connectToHost(100), Status::Error);
}

// One stream scenario: the peer sends the chunks in order, and successive readLine calls must
// return the lines, each without its delimiter.
struct LineCase {
    const char* name;
    QList<QByteArray> chunks;
    QList<QByteArray> lines;
};

// Lets gtest show the case by its name in failure messages.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class TcpClientLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(TcpClientLines, SplitsTheStreamIntoLines) {
    Connected c;
    for (const QByteArray& chunk : GetParam().chunks) ASSERT_TRUE(c.server.send(chunk));
    for (const QByteArray& expected : GetParam().lines) {
        QByteArray line;
        ASSERT_EQ(c.client.readLine(line, '\n', 1024, 2000), Status::Ok);
        EXPECT_EQ(line, expected);
    }
    // A short final read must time out with nothing, proving that no stray bytes remained. The
    // crlf case also shows that a trailing carriage return is dropped along with the newline.
    QByteArray rest;
    EXPECT_EQ(c.client.readLine(rest, '\n', 1024, 50), Status::Timeout);
    EXPECT_TRUE(rest.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TcpClientLines,
    ::testing::Values(LineCase{"one", {"abc\n"}, {"abc"}},
                      LineCase{"two_in_one_chunk", {"abc\ndef\n"}, {"abc", "def"}},
                      LineCase{"split_across_chunks", {"ab", "c\nde", "f\n"}, {"abc", "def"}},
                      LineCase{"crlf", {"abc\r\n"}, {"abc"}}, LineCase{"empty_line", {"\nx\n"}, {"", "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TcpClient, TimeoutKeepsThePartialLineForTheNextRead) {
    Connected c;
    ASSERT_TRUE(c.server.send("par"));
    QByteArray line;
    // The three bytes stay buffered in the client. The timed-out call leaves line empty, and the
    // next call joins them with the rest to give partial.
    EXPECT_EQ(c.client.readLine(line, '\n', 1024, 50), Status::Timeout);
    EXPECT_TRUE(line.isEmpty());
    ASSERT_TRUE(c.server.send("tial\n"));
    EXPECT_EQ(c.client.readLine(line, '\n', 1024, 2000), Status::Ok);
    EXPECT_EQ(line, "partial");
}

TEST(TcpClient, LineLongerThanTheMaximumIsRefused) {
    Connected c;
    ASSERT_TRUE(c.server.send(QByteArray(300, 'x')));
    QByteArray line;
    // Three hundred bytes without a newline exceed the maximum of 100, so the read ends with
    // TooLong rather than Timeout.
    EXPECT_EQ(c.client.readLine(line, '\n', 100, 2000), Status::TooLong);
    EXPECT_TRUE(line.isEmpty());
}

TEST(TcpClient, LineOfExactlyTheMaximumIsAccepted) {
    Connected c;
    ASSERT_TRUE(c.server.send(QByteArray(100, 'x') + '\n'));
    QByteArray line;
    // The maximum counts the line without its delimiter, so 100 bytes plus the newline is still
    // accepted.
    EXPECT_EQ(c.client.readLine(line, '\n', 100, 2000), Status::Ok);
    EXPECT_EQ(line.size(), 100);
}

TEST(TcpClient, PeerCloseEndsTheConnection) {
    Connected c;
    ASSERT_TRUE(c.server.send("last\n"));
    c.server.closeClient();
    QByteArray line;
    // A line already received is still delivered after the peer closes; only the read after it
    // reports Closed.
    EXPECT_EQ(c.client.readLine(line, '\n', 1024, 2000), Status::Ok);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(c.client.readLine(line, '\n', 1024, 2000), Status::Closed);
    EXPECT_FALSE(c.client.isConnected());
}

TEST(TcpClient, CountedReadAndWrite) {
    Connected c;
    ASSERT_EQ(c.client.write("hello"), Status::Ok);
    EXPECT_EQ(c.server.receive(), "hello");
    ASSERT_TRUE(c.server.send("0123456789"));
    QByteArray data;
    // readExactly replaces data rather than appending to it, so the second call yields just the
    // remaining six bytes.
    ASSERT_EQ(c.client.readExactly(data, 4, 2000), Status::Ok);
    EXPECT_EQ(data, "0123");
    ASSERT_EQ(c.client.readExactly(data, 6, 2000), Status::Ok);
    EXPECT_EQ(data, "456789");
}

// The read waits with an hour's time-out; only abort() from another thread can end it within the
// test's time limit.
TEST(TcpClient, AbortFromAnotherThreadUnblocksAPendingRead) {
    Connected c;
    std::promise<void> reading;
    auto result = std::async(std::launch::async, [&] {
        QByteArray line;
        // The promise is set only once the thread runs, so the abort() below comes after the read
        // has started or is about to start.
        reading.set_value();
        return c.client.readLine(line, '\n', 1024, 3600 * 1000);
    });
    reading.get_future().wait();
    // The reader may or may not be inside poll() yet; either way it must come back Aborted.
    c.client.abort();
    EXPECT_EQ(result.get(), Status::Aborted);
    EXPECT_FALSE(c.client.isConnected());
    // The abort closes the socket, which the peer sees as its client closing.
    EXPECT_TRUE(c.server.clientClosed());
}

TEST(TcpClient, ReconnectsAfterDisconnect) {
    portvue::test::TcpPeer server;
    TcpClient client;
    client.setHost("127.0.0.1");
    client.setPort(server.port());
    ASSERT_EQ(client.connectToHost(2000), Status::Ok);
    ASSERT_TRUE(server.accept());
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
    ASSERT_EQ(client.connectToHost(2000), Status::Ok);
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.send("again\n"));
    QByteArray line;
    EXPECT_EQ(client.readLine(line, '\n', 1024, 2000), Status::Ok);
    EXPECT_EQ(line, "again");
}

TEST(TcpClient, ReadWithoutConnectionFailsAtOnce) {
    TcpClient client;
    QByteArray line;
    // With no connection, the read returns NotConnected despite the hour-long timeout.
    EXPECT_EQ(client.readLine(line, '\n', 1024, 3600 * 1000), Status::NotConnected);
}

// A stop request that lands before the reader starts its next connection attempt must still stop it:
// abort() stays in force until the owner lifts it, while disconnect() only ends one connection.
TEST(TcpClient, AbortStaysInForceUntilTheOwnerResetsIt) {
    portvue::test::TcpPeer server;
    TcpClient client;
    client.setHost("127.0.0.1");
    client.setPort(server.port());
    client.abort();
    EXPECT_TRUE(client.isAborted());
    EXPECT_EQ(client.connectToHost(2000), Status::Aborted);
    EXPECT_EQ(client.connectToHost(2000), Status::Aborted);
    EXPECT_FALSE(client.isConnected());
    QByteArray line;
    // An abort set before any connection makes connects and reads fail with Aborted repeatedly,
    // not just once.
    EXPECT_EQ(client.readLine(line, '\n', 1024, 3600 * 1000), Status::Aborted);

    client.resetAbort();
    ASSERT_EQ(client.connectToHost(2000), Status::Ok);
    ASSERT_TRUE(server.accept());
    // An abort during the connection ends it and also refuses the reconnection that would follow.
    client.abort();
    EXPECT_EQ(client.readLine(line, '\n', 1024, 3600 * 1000), Status::Aborted);
    EXPECT_EQ(client.connectToHost(2000), Status::Aborted);
}
