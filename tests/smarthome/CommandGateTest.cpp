// The gate for remote commands (what payloads mean, which commands pass, the hold-off on the fake
// clock) and the stored settings.

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "smarthome/SmartHomeCommands.h"
#include "smarthome/SmartHomeSettings.h"
#include "support/TestSupport.h"

namespace portvue::smarthome {
namespace {

TEST(CommandPayload, WhatIsUnderstood) {
    // Each case gives a payload, whether it must parse, and the code it must yield; an accepted
    // payload without a code yields an empty code.
    struct Case {
        QByteArray payload;
        bool ok;
        QString code;
    } cases[] = {
        {"", true, ""},
        {"PRESS", true, ""},
        {" open ", true, ""},
        {"ON", true, ""},
        {R"({"code":"1234"})", true, "1234"},
        {R"({"code":1234})", true, "1234"},
        {R"({"action":"open","code":"12*#"})", true, "12*#"},
        {R"({"code":null})", true, ""},
        {R"({})", true, ""},
        {"1234", false, ""},
        {"OPEN NOW", false, ""},
        {R"({"code":"12 34"})", false, ""},
        {R"({"code":"12345678901234567"})", false, ""},
        {R"({"code":-1})", false, ""},
        {R"({"code":1.5})", false, ""},
        {R"({"code":["1"]})", false, ""},
        {R"(["code"])", false, ""},
        {R"({"code":"1234")", false, ""},
        {QByteArray("\x00\xff\xfe", 3), false, ""},
    };
    for (const Case& c : cases) {
        const TParsedPayload p = parseCommandPayload(c.payload);
        EXPECT_EQ(p.ok, c.ok) << c.payload.toStdString();
        EXPECT_EQ(p.code, c.code) << c.payload.toStdString();
    }
}

class Gate : public ::testing::Test {
  protected:
    void SetUp() override {
        // Rules for the prefix pv: Entrance with the code 4711, Garage, Yard and Back, each with
        // its own switches; the last argument true marks the connection as authenticated, which
        // the anonymous test sets to false.
        gate.setRules("pv",
                      {{"Entrance", true, true, "4711", false},
                       {"Garage", true, false, "", false},
                       {"Yard", false, false, "", false},
                       {"Back", true, false, "", true}},
                      true);
    }
    // Runs the gate at the fake clock's current ticks and keeps only the verdict.
    TCommandVerdict check(const QByteArray& topic, const QByteArray& payload) {
        return gate.check(topic, payload, clock.ticks()).verdict;
    }
    FakeClock clock;
    TCommandGate gate;
};

TEST_F(Gate, VerdictsForEachKindOfMessage) {
    using V = TCommandVerdict;
    struct Case {
        QByteArray topic, payload;
        V verdict;
    } cases[] = {
        {"pv/door/entrance/open/set", R"({"code":"4711"})", V::Accepted},
        {"pv/door/garage/open/set", "PRESS", V::Accepted},
        {"pv/door/entrance/light/set", "PRESS", V::Accepted},
        {"pv/door/garage/light/set", "PRESS", V::Disabled},
        {"pv/door/yard/open/set", "PRESS", V::Disabled},
        {"pv/door/nowhere/open/set", "PRESS", V::Unknown},
        {"pv/door/garage/shake/set", "PRESS", V::Unknown},
        {"pv/door/garage/open", "PRESS", V::Unknown},
        {"pv/door/garage/open/set/more", "PRESS", V::Unknown},
        {"other/door/garage/open/set", "PRESS", V::Unknown},
        {"pv/door/back/open/set", "PRESS", V::CodeMissing},
        {"pv/door/back/open/set", R"({"code":"99"})", V::TooSoon},  // the attempt above started the hold-off
        {"pv/door/garage/open/set", "garbage", V::Malformed},
        {"pv/door/garage/open/set", QByteArray(300, 'x'), V::Oversized},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(check(c.topic, c.payload)), int(c.verdict))
            << c.topic.toStdString() << " " << c.payload.toStdString();
    // Of the 14 cases, 3 are accepted, so the remaining 14 − 3 = 11 are each counted as dropped,
    // whatever their reason.
    EXPECT_EQ(gate.count(V::Accepted), 3u);
    EXPECT_EQ(gate.dropped(), quint64(std::size(cases)) - 3);
}

TEST_F(Gate, TheCodeMustBeThereAndRight) {
    // Each attempt is followed by a full hold-off on the clock, so the next attempt is judged on
    // its code and not refused as TooSoon.
    EXPECT_EQ(check("pv/door/entrance/open/set", "PRESS"), TCommandVerdict::CodeMissing);
    clock.advance(TCommandGate::kHoldOffMs);
    EXPECT_EQ(check("pv/door/entrance/open/set", R"({"code":"4712"})"), TCommandVerdict::CodeWrong);
    clock.advance(TCommandGate::kHoldOffMs);
    // A prefix of the right code is still wrong, so the whole code is compared.
    EXPECT_EQ(check("pv/door/entrance/open/set", R"({"code":"471"})"), TCommandVerdict::CodeWrong);
    clock.advance(TCommandGate::kHoldOffMs);
    const TCommandGate::Result r =
        gate.check("pv/door/entrance/open/set", R"({"code":"4711"})", clock.ticks());
    EXPECT_EQ(r.verdict, TCommandVerdict::Accepted);
    // The accepted command carries the door's configured name Entrance, not the topic level
    // entrance.
    EXPECT_EQ(r.command.door, "Entrance");
    EXPECT_EQ(r.command.kind, TCommandKind::OpenDoor);
    EXPECT_EQ(r.command.code, "4711");
}

TEST_F(Gate, OneOpenerAttemptPerDoorEveryFewSecondsRightOrWrong) {
    EXPECT_EQ(check("pv/door/entrance/open/set", R"({"code":"0000"})"), TCommandVerdict::CodeWrong);
    // Guessing on is cut short; the right code too has to wait.
    clock.advance(TCommandGate::kHoldOffMs - 1);
    // One millisecond short of the hold-off after the wrong code, even the right code is refused.
    EXPECT_EQ(check("pv/door/entrance/open/set", R"({"code":"4711"})"), TCommandVerdict::TooSoon);
    // Other doors and the light are not held back; malformed messages do not start the hold-off.
    EXPECT_EQ(check("pv/door/garage/open/set", "PRESS"), TCommandVerdict::Accepted);
    EXPECT_EQ(check("pv/door/entrance/light/set", "PRESS"), TCommandVerdict::Accepted);
    // Now exactly kHoldOffMs have passed since the wrong code, and the hold-off is over; the
    // TooSoon just above did not start a new one.
    clock.advance(1);
    EXPECT_EQ(check("pv/door/entrance/open/set", "nonsense"), TCommandVerdict::Malformed);
    // The malformed message just before did not start a hold-off, so this right code is accepted
    // and starts one of its own.
    EXPECT_EQ(check("pv/door/entrance/open/set", R"({"code":"4711"})"), TCommandVerdict::Accepted);
    EXPECT_EQ(check("pv/door/entrance/open/set", R"({"code":"4711"})"), TCommandVerdict::TooSoon);
    // Across the 32-bit wrap of the tick counter.
    clock.setTicks(0xFFFFF000u);
    // The ticks are set 4096 below the 32-bit limit; an attempt here starts the hold-off close to
    // the wrap.
    EXPECT_EQ(check("pv/door/garage/open/set", "PRESS"), TCommandVerdict::Accepted);
    clock.advance(0x1100);  // 4352 ms later, past the wrap
    // From 0xFFFFF000 plus 0x1100 the counter wraps to 0x100; the gap counts as 4352 ms only when
    // taken modulo 2^32, and since the result is TooSoon the hold-off is longer than 4352 ms.
    EXPECT_EQ(check("pv/door/garage/open/set", "PRESS"), TCommandVerdict::TooSoon);
}

TEST_F(Gate, AnAnonymousConnectionTakesNoCommands) {
    // With the last argument false the connection counts as anonymous, and every command is
    // refused, including those with no code and the light.
    gate.setRules("pv", {{"Garage", true, true, "", false}}, false);
    EXPECT_EQ(check("pv/door/garage/open/set", "PRESS"), TCommandVerdict::NotAuthenticated);
    EXPECT_EQ(check("pv/door/garage/light/set", "PRESS"), TCommandVerdict::NotAuthenticated);
}

TEST(SmartHomeSettings, OffByDefaultAndStoredAsTheyWereTyped) {
    // Nothing has been saved yet, so this reads the defaults: off, discovery on, no door switches
    // and a client id starting with portvue-.
    const TSmartHomeSettings fresh = loadSmartHomeSettings();
    EXPECT_FALSE(fresh.enabled);
    EXPECT_TRUE(fresh.discovery);
    EXPECT_TRUE(fresh.doors.isEmpty());
    EXPECT_TRUE(fresh.broker.clientId.startsWith("portvue-"));
    EXPECT_TRUE(validTopicPrefix(fresh.prefix));
    EXPECT_FALSE(fresh.switchesOf("Entrance").openDoor);

    TSmartHomeSettings s = fresh;
    s.enabled = true;
    // The password holds a non-ASCII letter, a quote and a backslash, to check that such
    // characters survive the settings file.
    s.broker = {"broker.local", 8883,          "desk",       "anna",      "sëcret\"\\",
                true,           "/etc/ca.pem", "/etc/c.pem", "/etc/c.key"};
    s.prefix = "home/portvue";
    s.discovery = false;
    s.discoveryPrefix = "ha";
    s.doors = {{"Entrance", true, false}, {"Tür Süd", false, true}, {"Yard", false, false}};
    ASSERT_TRUE(saveSmartHomeSettings(s));
    // Dropping the cached stores makes the load below read the file again instead of returning
    // what was just saved from memory.
    Registry::dropCachedStores();
    TSmartHomeSettings back = loadSmartHomeSettings();
    // Doors without any command are not written: they read back as "all off".
    s.doors.removeLast();
    EXPECT_EQ(back, s);
    // Door names with non-ASCII letters and spaces are kept as settings keys and found again.
    EXPECT_TRUE(back.switchesOf("Tür Süd").light);
    // The password is kept like the devices' passwords: as a value of the settings file.
    EXPECT_TRUE(test::readRegistryText(test::registryFile()).contains(R"("password"="sëcret\"\\")"));
}

TEST(SmartHomeSettings, PrefixesWithWildcardsOrEmptyLevelsAreRefused) {
    for (const char* good : {"portvue", "home/portvue/desk", "a-b_c"})
        EXPECT_TRUE(validTopicPrefix(good)) << good;
    // Refused: an empty prefix, an empty level from a leading, trailing or double slash, the
    // wildcards + and #, and a prefix starting with $.
    for (const char* bad : {"", "/portvue", "portvue/", "a//b", "home/+", "home/#", "$SYS/x"})
        EXPECT_FALSE(validTopicPrefix(bad)) << bad;
}

}  // namespace
}  // namespace portvue::smarthome
