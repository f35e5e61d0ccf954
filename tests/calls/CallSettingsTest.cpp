// The call settings in the settings file, and "Do not disturb"'s ends.

#include <gtest/gtest.h>

#include "calls/CallSettings.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

TEST(CallSettings, DefaultsAndWhatIsStored) {
    CallSettings s;
    EXPECT_TRUE(s.chime());
    EXPECT_EQ(s.chimeVolume(), CallSettings::kDefaultVolume);
    EXPECT_TRUE(s.chimeRepeat());
    EXPECT_TRUE(s.chimeSound().isEmpty());
    EXPECT_TRUE(s.notifications());
    EXPECT_EQ(s.doNotDisturb(), DoNotDisturb::off());

    s.setChime(false);
    // Setting a station's sound to an empty string drops that station's entry, so only "Tür Süd"
    // is left (size 1 below).
    s.setChimeVolume(130);  // kept within 0..100
    s.setChimeSound("/home/anna/gong.oga");
    s.setStationSound("Tür Süd", "/home/anna/süd.oga");
    s.setStationSound("Back", "/x.oga");
    s.setStationSound("Back", QString());  // back to the common sound
    s.setDoNotDisturb(DoNotDisturb::untilSwitchedOff());
    Registry::dropCachedStores();  // read from the file again
    CallSettings again;
    EXPECT_FALSE(again.chime());
    // The volume of 130 was clamped to 100.
    EXPECT_EQ(again.chimeVolume(), 100);
    EXPECT_EQ(again.chimeSound(), "/home/anna/gong.oga");
    EXPECT_EQ(again.stationSound("tür süd"), "/home/anna/süd.oga") << "names compare as the registry does";
    EXPECT_EQ(again.stationSounds().size(), 1);
    EXPECT_EQ(again.doNotDisturb(), DoNotDisturb::untilSwitchedOff());
    const QString text = test::readRegistryText(test::registryFile());
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Calls]")) << text.toStdString();
    // The volume of 100 is stored as a dword, 0x64.
    EXPECT_TRUE(text.contains("\"chimeVolume\"=dword:00000064"));
    // untilSwitchedOff is stored as the string "on".
    EXPECT_TRUE(text.contains("\"doNotDisturb\"=\"on\""));
}

TEST(CallSettings, DoNotDisturbEnds) {
    const QDateTime evening(QDate(2024, 12, 31), QTime(22, 30));
    struct Case {
        const char* name;
        DoNotDisturb d;
        QDateTime at;
        bool active;
    };
    // forOneHour from 22:30 is active at +3599 s and over at exactly +3600 s. untilTomorrow set at
    // 22:30 ends at 07:00 the next day. Set at 00:30, it is still active at 23:00 the same day, so
    // its end is not that date's 07:00.
    const QList<Case> cases{
        {"off", DoNotDisturb::off(), evening, false},
        {"until switched off", DoNotDisturb::untilSwitchedOff(), evening.addYears(1), true},
        {"one hour, just before", DoNotDisturb::forOneHour(evening), evening.addSecs(3599), true},
        {"one hour, over", DoNotDisturb::forOneHour(evening), evening.addSecs(3600), false},
        {"until tomorrow, past midnight", DoNotDisturb::untilTomorrow(evening),
         QDateTime(QDate(2025, 1, 1), QTime(6, 59)), true},
        {"until tomorrow, morning", DoNotDisturb::untilTomorrow(evening),
         QDateTime(QDate(2025, 1, 1), QTime(7, 0)), false},
        {"until tomorrow, set after midnight",
         DoNotDisturb::untilTomorrow(QDateTime(QDate(2025, 1, 1), QTime(0, 30))),
         QDateTime(QDate(2025, 1, 1), QTime(23, 0)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.d.activeAt(c.at), c.active);
        // Every value must survive toSetting and fromSetting unchanged.
        EXPECT_EQ(DoNotDisturb::fromSetting(c.d.toSetting()), c.d) << "stored and read back";
    }
    // A value that cannot be parsed reads back as off.
    EXPECT_EQ(DoNotDisturb::fromSetting("garbage"), DoNotDisturb::off());
}

}  // namespace
}  // namespace portvue
