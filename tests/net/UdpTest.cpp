/*
 * Exercises UdpReceiver, which hands each datagram and its sender to a handler on its own receive
 * thread, and UdpSender with its multicast options. It also covers parseInterfaceList and
 * localIPv4Addresses, which limit local addresses to the interfaces named in
 * PORTVUE_NET_INTERFACES. The handler returns a pause that the receiver takes after each datagram.
 * Inbox gathers datagrams under a mutex so the test thread can wait for them.
 */
#include <gtest/gtest.h>

#include <QList>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "net/LocalAddresses.h"
#include "net/UdpReceiver.h"
#include "net/UdpSender.h"

using namespace portvue::net;
using namespace std::chrono_literals;

namespace {

// Collects datagrams from a receive thread; waits for them with a deadline.
class Inbox {
  public:
    // Builds a handler that records each datagram and wakes waiters. Every call returns the same
    // pause, zero by default, so the receiver goes straight back to reading.
    UdpReceiver::Handler handler(std::chrono::milliseconds pause = 0ms) {
        return [this, pause](const Datagram& d) {
            std::lock_guard lock(m_mutex);
            m_items.append(d);
            m_cv.notify_all();
            return pause;
        };
    }
    // Waits until at least count datagrams have arrived. False means the deadline passed first, so
    // callers assert on it instead of hanging.
    bool waitFor(int count, int ms = 5000) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_items.size() >= count; });
    }
    QList<Datagram> items() {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    QList<Datagram> m_items;
};

}  // namespace

TEST(UdpReceiver, HandsEachDatagramWithItsSenderToTheHandler) {
    Inbox inbox;
    UdpReceiver receiver;
    ASSERT_TRUE(receiver.activate("127.0.0.1", 0, inbox.handler()));
    ASSERT_NE(receiver.localPort(), 0);
    UdpSender sender;
    ASSERT_TRUE(sender.open("127.0.0.2"));
    ASSERT_TRUE(sender.sendTo("first", "127.0.0.1", receiver.localPort()));
    ASSERT_TRUE(sender.sendTo("second", "127.0.0.1", receiver.localPort()));
    ASSERT_TRUE(inbox.waitFor(2));
    const auto items = inbox.items();
    EXPECT_EQ(items[0].data, "first");
    EXPECT_EQ(items[1].data, "second");
    EXPECT_EQ(items[0].senderAddress, "127.0.0.2");
    EXPECT_EQ(items[0].senderPort, sender.localPort());
}

TEST(UdpReceiver, PortInUseFailsToActivate) {
    UdpReceiver first;
    ASSERT_TRUE(first.activate("0.0.0.0", 0, nullptr));
    UdpReceiver second;
    // Binding the port the first receiver holds fails, leaves the second receiver inactive and
    // gives a reason in errorString.
    EXPECT_FALSE(second.activate("0.0.0.0", first.localPort(), nullptr));
    EXPECT_FALSE(second.isActive());
    EXPECT_FALSE(second.errorString().isEmpty());
}

TEST(UdpReceiver, PortBecomesUsableAfterTheHolderDeactivates) {
    UdpReceiver first;
    ASSERT_TRUE(first.activate("0.0.0.0", 0, nullptr));
    const uint16_t port = first.localPort();
    first.deactivate();
    UdpReceiver second;
    EXPECT_TRUE(second.activate("0.0.0.0", port, nullptr));
}

TEST(UdpReceiver, OversizedDatagramsAreDroppedWhole) {
    Inbox inbox;
    UdpReceiver receiver;
    // The last argument caps datagram size at 32 bytes. The 33-byte datagram is discarded, not cut
    // down, and is counted in oversizeDrops, while exactly 32 bytes passes.
    ASSERT_TRUE(receiver.activate("127.0.0.1", 0, inbox.handler(), 32));
    UdpSender sender;
    ASSERT_TRUE(sender.open("127.0.0.1"));
    ASSERT_TRUE(sender.sendTo(QByteArray(33, 'x'), "127.0.0.1", receiver.localPort()));
    ASSERT_TRUE(sender.sendTo(QByteArray(32, 'y'), "127.0.0.1", receiver.localPort()));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items().size(), 1);
    EXPECT_EQ(inbox.items()[0].data, QByteArray(32, 'y'));
    EXPECT_EQ(receiver.oversizeDrops(), 1u);
}

TEST(UdpReceiver, HandlerExceptionDoesNotStopTheReceiver) {
    Inbox inbox;
    auto record = inbox.handler();
    UdpReceiver receiver;
    // The wrapping handler throws for one payload; the receiver keeps running, and the next
    // datagram still reaches the recording handler.
    ASSERT_TRUE(receiver.activate("127.0.0.1", 0, [&](const Datagram& d) -> std::chrono::milliseconds {
        if (d.data == "throw") throw std::runtime_error("bad");
        return record(d);
    }));
    UdpSender sender;
    ASSERT_TRUE(sender.open("127.0.0.1"));
    ASSERT_TRUE(sender.sendTo("throw", "127.0.0.1", receiver.localPort()));
    ASSERT_TRUE(sender.sendTo("after", "127.0.0.1", receiver.localPort()));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items()[0].data, "after");
}

// A receiver pausing after every datagram (as the door-station receiver does after a dropped
// telegram) must not hold up another receiver: the second one is served while the first sleeps.
TEST(UdpReceiver, APausingReceiverDoesNotStallAnother) {
    Inbox slow, fast;
    UdpReceiver slowReceiver, fastReceiver;
    // The slow receiver's handler asks for an hour's pause after each datagram.
    ASSERT_TRUE(slowReceiver.activate("127.0.0.1", 0, slow.handler(std::chrono::hours(1))));
    ASSERT_TRUE(fastReceiver.activate("127.0.0.1", 0, fast.handler()));
    UdpSender sender;
    ASSERT_TRUE(sender.open("127.0.0.1"));
    ASSERT_TRUE(sender.sendTo("a", "127.0.0.1", slowReceiver.localPort()));
    ASSERT_TRUE(slow.waitFor(1));
    // This datagram lands while the slow receiver sleeps, so it stays unhandled, as the count of
    // one below checks.
    ASSERT_TRUE(sender.sendTo("b", "127.0.0.1", slowReceiver.localPort()));
    // All three datagrams to the other receiver must arrive during that pause, showing that each
    // receiver waits on its own.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.sendTo("c", "127.0.0.1", fastReceiver.localPort()));
    ASSERT_TRUE(fast.waitFor(3));
    EXPECT_EQ(slow.items().size(), 1);  // still in its hour-long pause
    // Deactivation wakes the pause at once (the test would otherwise hit its time limit).
    slowReceiver.deactivate();
    EXPECT_FALSE(slowReceiver.isActive());
}

TEST(UdpSender, RefusesInvalidAddresses) {
    UdpSender sender;
    EXPECT_FALSE(sender.open("300.1.1.1"));
    ASSERT_TRUE(sender.open("127.0.0.1"));
    EXPECT_FALSE(sender.sendTo("x", "no.such.host", 9));
}

TEST(UdpSender, BroadcastSenderPinnedToLoopbackReachesALoopbackReceiver) {
    Inbox inbox;
    UdpReceiver receiver;
    ASSERT_TRUE(receiver.activate("0.0.0.0", 0, inbox.handler()));
    UdpSender sender;
    if (!sender.open("127.0.0.1", 0, true, "lo"))
        GTEST_SKIP() << "cannot pin to lo: " << sender.errorString().toStdString();
    ASSERT_TRUE(sender.sendTo("query", "127.0.0.1", receiver.localPort()));
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.items()[0].data, "query");
}

TEST(UdpMulticast, JoinAndSendOnLoopback) {
    Inbox inbox;
    UdpReceiver receiver;
    ASSERT_TRUE(receiver.activate("0.0.0.0", 0, inbox.handler()));
    if (!receiver.joinMulticastGroup("239.255.77.77", "127.0.0.1")) GTEST_SKIP() << "no multicast on lo";
    UdpSender sender;
    ASSERT_TRUE(sender.open("127.0.0.1"));
    ASSERT_TRUE(sender.setMulticastInterface("127.0.0.1"));
    // A TTL of 1 keeps the datagram on the local link, and loopback must be on for the sending
    // host to receive its own multicast.
    ASSERT_TRUE(sender.setMulticastTtl(1));
    ASSERT_TRUE(sender.setMulticastLoopback(true));
    if (!sender.sendTo("mdns", "239.255.77.77", receiver.localPort()))
        GTEST_SKIP() << "no multicast route on lo";
    if (!inbox.waitFor(1, 2000)) GTEST_SKIP() << "loopback interface does not loop multicast back";
    EXPECT_EQ(inbox.items()[0].data, "mdns");
}

struct InterfaceListCase {
    const char* value;
    // nullopt means there are no usable names, as for an empty value or one made only of
    // separators and spaces.
    std::optional<QStringList> expected;
};

void PrintTo(const InterfaceListCase& c, std::ostream* os) {
    *os << '"' << c.value << '"';
}

class InterfaceList : public ::testing::TestWithParam<InterfaceListCase> {};

TEST_P(InterfaceList, Parses) {
    EXPECT_EQ(parseInterfaceList(GetParam().value), GetParam().expected);
}

// Names are trimmed and empty items between commas are skipped. Cases are named by index because
// the values contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(Cases, InterfaceList,
                         ::testing::Values(InterfaceListCase{"", std::nullopt},
                                           InterfaceListCase{" , ", std::nullopt},
                                           InterfaceListCase{"lo", QStringList{"lo"}},
                                           InterfaceListCase{"lo, eth0", QStringList{"lo", "eth0"}},
                                           InterfaceListCase{"lo,,veth1", QStringList{"lo", "veth1"}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(LocalAddresses, LimitedToTheInterfacesNamedInTheEnvironment) {
    // The test main sets PORTVUE_NET_INTERFACES=lo.
    ASSERT_EQ(qEnvironmentVariable("PORTVUE_NET_INTERFACES"), "lo");
    const auto list = localIPv4Addresses();
    ASSERT_FALSE(list.isEmpty());
    for (const LocalIPv4& a : list) EXPECT_EQ(a.interfaceName, "lo");
    bool hasLoopback = false;
    for (const LocalIPv4& a : list) hasLoopback |= a.address == "127.0.0.1";
    EXPECT_TRUE(hasLoopback);
    EXPECT_TRUE(interfaceAllowed("lo"));
    EXPECT_FALSE(interfaceAllowed("eth0"));
}
