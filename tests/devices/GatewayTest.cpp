// Serial gateway search and settings through the gateway library interface, against the simulator.
#include <gtest/gtest.h>

#include "SimDiscovery.h"
#include "devices/moxaGWSuche.h"
#include "support/TestSupport.h"

using namespace portvue;

TEST(GatewayAddressTest, DottedTextAndValue) {
    struct Case {
        uint32_t value;
        const char* text;
    };
    for (const Case c : {Case{0x1401A8C0u, "192.168.1.20"},
                         {0u, "0.0.0.0"},
                         {0xFFFFFFFFu, "255.255.255.255"},
                         {0x0100000Au, "10.0.0.1"}}) {
        EXPECT_EQ(TGatewayObject::ipToStr(c.value), c.text);
        EXPECT_EQ(TGatewayObject::strToIp(c.text), c.value);
    }
    // Bytes 192, 168, 1, 20 in memory order.
    const uint8_t bytes[4] = {192, 168, 1, 20};
    uint32_t v = 0;
    // memcpy puts the raw bytes into the value without aliasing issues, so the text is shown to
    // follow the byte order in memory.
    std::memcpy(&v, bytes, 4);
    EXPECT_EQ(TGatewayObject::ipToStr(v), "192.168.1.20");
}

namespace {
// Three simulated gateways are added. Only gateway 2 uses DHCP and has a password, and gateway 3
// has a different apid.
struct GatewayFixture : ::testing::Test {
    GatewayFixture() : service("127.0.0.1", 0, [](const QString&) {}) {
        // The service must be started before library() reads service.port().
        EXPECT_TRUE(service.start());
        auto add = [&](int id, const char* name, const char* ip, uint32_t apid, const char* pass) {
            sim::SimGatewayConfig::Gateway g;
            g.id = id;
            g.name = name;
            g.ip = ip;
            g.apid = apid;
            g.password = pass;
            g.mask = "255.0.0.0";
            g.gw = "10.0.0.254";
            g.dhcp = id == 2;
            service.add(g);
        };
        add(1, "Keller", "10.0.0.9", 0x100, "");
        add(2, "Tor mit Name", "10.0.0.10", 0x100, "geheim");
        add(3, "Fremdgerät", "10.0.0.11", 0x101, "");
    }
    // Each call builds a new library aimed at the simulator's port.
    std::unique_ptr<GatewayLibrary> library() {
        return std::make_unique<SimGatewayLibrary>("127.0.0.1", service.port());
    }
    sim::SimGatewayConfig service;
};
}  // namespace

TEST_F(GatewayFixture, SearchListsAcceptedGatewaysSorted) {
    moxaThread t(QPointer<QObject>(), library());
    t.searchOnce();
    const auto g = t.gateways();
    ASSERT_EQ(g.size(), 2u);  // apid 257 is skipped
    EXPECT_EQ(g[0].IPAddress(), "10.0.0.10");
    EXPECT_EQ(g[1].IPAddress(), "10.0.0.9");
    EXPECT_EQ(g[0].name(), "Tor mit Name");
    EXPECT_TRUE(g[0].needPass());
    EXPECT_TRUE(g[0].dhcp());
    EXPECT_EQ(g[0].netmask(), "255.0.0.0");
    EXPECT_EQ(g[0].gateway(), "10.0.0.254");
    EXPECT_EQ(g[0].firmware(), 0x0301u);
    EXPECT_EQ(g[0].bios(), 0x0102u);
    EXPECT_EQ(g[1].name(), "Keller");
    EXPECT_FALSE(g[1].needPass());
    EXPECT_FALSE(g[1].dhcp());
    ASSERT_TRUE(g[0].info());
    EXPECT_EQ(g[0].info()->apid, 0x100u);
}

TEST_F(GatewayFixture, NoLibraryFindsNothing) {
    moxaThread t(QPointer<QObject>(), std::make_unique<NullGatewayLibrary>());
    t.searchOnce();
    EXPECT_TRUE(t.gateways().empty());
    // A library that does not answer: an empty snapshot, no failure.
    moxaThread silent(QPointer<QObject>(), std::make_unique<SimGatewayLibrary>("127.0.0.1", 9, 50));
    silent.searchOnce();
    EXPECT_TRUE(silent.gateways().empty());
}

TEST_F(GatewayFixture, SettersNeedThePassword) {
    auto lib = library();
    moxaThread t(QPointer<QObject>(), std::move(lib));
    t.searchOnce();
    std::vector<TGatewayObject> g = t.gateways();
    ASSERT_EQ(g.size(), 2u);
    // This reference points into the local copy g. The setters update this copy and the simulator
    // together.
    TGatewayObject& tor = g[0];

    struct Step {
        QString password;
        bool changes;
    };
    // With the wrong password nothing changes. With "geheim", setIP changes the address in both
    // places and restarts the gateway exactly once.
    for (const Step& s : {Step{"falsch", false}, {"geheim", true}}) {
        tor.setPasswordField(s.password);
        EXPECT_EQ(tor.checkPass(), s.changes);
        // The restart count is read before setIP so the difference can be checked.
        const int restarts = service.gateway(2).restarts;
        tor.setIP("10.0.0.50");
        EXPECT_EQ(tor.IPAddress(), s.changes ? "10.0.0.50" : "10.0.0.10");
        EXPECT_EQ(service.gateway(2).ip, s.changes ? "10.0.0.50" : "10.0.0.10");
        EXPECT_EQ(service.gateway(2).restarts, restarts + (s.changes ? 1 : 0));
    }
    // The password field still holds "geheim" from the last loop step, so these setters are
    // applied.
    tor.setName("Neuer Name");
    tor.setNetmask("255.255.0.0");
    tor.setGateway("10.0.0.1");
    tor.setDHCP(false);
    const auto after = service.gateway(2);
    EXPECT_EQ(after.name, "Neuer Name");
    EXPECT_EQ(after.mask, "255.255.0.0");
    EXPECT_EQ(after.gw, "10.0.0.1");
    EXPECT_FALSE(after.dhcp);
    EXPECT_EQ(tor.name(), "Neuer Name");

    // Password change: the old one must be right; an empty new one removes the protection.
    tor.setPassword("neu", "falsch");
    EXPECT_TRUE(tor.needPass());
    EXPECT_EQ(service.gateway(2).password, "geheim");
    tor.setPassword("", "geheim");
    EXPECT_FALSE(tor.needPass());
    EXPECT_TRUE(tor.Password().isEmpty());
    EXPECT_TRUE(service.gateway(2).password.isEmpty());

    // Without protection the stored password is not used.
    TGatewayObject& keller = g[1];
    // Keller has no password, so an arbitrary field does not block setName.
    keller.setPasswordField("irgendwas");
    keller.setName("Keller 2");
    EXPECT_EQ(service.gateway(1).name, "Keller 2");
}
