// The device lists and their indexes, record copies, setters, and reading from worker threads.

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <functional>

#include "ConfigFixture.h"
#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "support/TestSupport.h"

using namespace portvue;
using namespace portvue::test;

namespace {

// Builds a device record that is not yet in any list, with only the four fields the index tests
// use. The caller passes ownership on to addConfig or updateConfig.
std::unique_ptr<TSingleConfig> device(const QString& name, const QString& ip = "10.0.0.1",
                                      const QString& port = "80", const QString& tel = QString()) {
    auto d = std::make_unique<TSingleConfig>();
    d->Name = name;
    d->Ip = ip;
    d->Port = port;
    d->telefonIP = tel;
    return d;
}

std::unique_ptr<TManualConfig> manual(const QString& ip, int port, const QString& name = "cam") {
    auto m = std::make_unique<TManualConfig>();
    m->ipAddr = ip;
    m->port = port;
    m->name = name;
    return m;
}

}  // namespace

// Four stored records take numbers 0 to 3. Deleting d2 frees number 2 in memory, so the first
// addConfig gets 2. The next one gets 4 because 0 to 3 are taken again.
TEST(ConfigLists, AddConfigReusesTheSmallestFreeRegistryNumber) {
    for (int i = 0; i < 4; ++i) storeDevice(i, QString("d%1").arg(i), QString("10.0.0.%1").arg(i + 1));
    auto cfg = restart();
    cfg->deleteConfig(cfg->getConfigByName("d2"));  // numbers 0, 1, 3 stay taken in memory
    // addConfig returns the registry number it gave the record, which is the smallest one not in
    // use.
    EXPECT_EQ(cfg->addConfig(device("new", "10.0.0.9")), 2);
    EXPECT_EQ(cfg->getConfigByNumber(2)->Name, "new");
    EXPECT_EQ(cfg->addConfig(device("newer", "10.0.0.10")), 4);  // 0..3 taken: number 4
    EXPECT_EQ(cfg->getCount(), 5);
    // getConfigByNumber answers only for 0 to count-1. With five records, both 5 and -1 give
    // nullptr and do not fail.
    EXPECT_EQ(cfg->getConfigByNumber(5), nullptr);
    EXPECT_EQ(cfg->getConfigByNumber(-1), nullptr);
    // Written and renumbered 0..4.
    EXPECT_EQ(subkeys(kConfigurationsKey), (QStringList{"0", "1", "2", "3", "4"}));
}

// The IP index is keyed by "Ip:Port" and the phone index by telefonIP, each taken when the record
// is added.
TEST(ConfigLists, IndexesFindRecordsByTheirKeysAtAddTime) {
    auto cfg = restart();
    cfg->addConfig(device("Door", "10.0.0.1", "80", "10.0.0.50"));
    cfg->addConfig(device("Door", "10.0.0.2", "80"));
    cfg->addConfig(device("Yard", "10.0.0.3", "8080"));
    EXPECT_EQ(cfg->getConfigByIP("10.0.0.3:8080")->Name, "Yard");
    // The same address with another port is a different key, so nothing is found.
    EXPECT_EQ(cfg->getConfigByIP("10.0.0.3:80"), nullptr);
    // Only the first record has a telefonIP, so the phone index holds just that one.
    EXPECT_EQ(cfg->getConfigByPhone("10.0.0.50")->Ip, "10.0.0.1");
    ASSERT_NE(cfg->getConfigByName("Door"), nullptr);  // two records share the name; one is found
    EXPECT_EQ(cfg->getConfigByName("door"), nullptr);  // keys are case-sensitive

    // Changing a field of a listed record does not re-index it; updateConfig does.
    TSingleConfig* yard = cfg->getConfigByName("Yard");
    // Assign copies every stored field, so the replacement differs from the listed record only in
    // its new Ip.
    auto moved = std::make_unique<TSingleConfig>();
    moved->Assign(yard);
    moved->Ip = "10.0.0.4";
    cfg->updateConfig(yard, std::move(moved));
    EXPECT_EQ(cfg->getConfigByIP("10.0.0.3:8080"), nullptr);
    EXPECT_EQ(cfg->getConfigByIP("10.0.0.4:8080")->Name, "Yard");
    EXPECT_EQ(cfg->getCount(), 3);
}

TEST(ConfigLists, DeleteAndUnlistRemoveFromEveryIndex) {
    auto cfg = restart();
    cfg->addConfig(device("A", "10.0.0.1", "80", "10.0.0.50"));
    cfg->addConfig(device("B", "10.0.0.2"));
    TSingleConfig* a = cfg->getConfigByName("A");
    // loescheListe takes the record out of the list and all three indexes but does not free it.
    cfg->loescheListe(a);
    // The test takes ownership here so the unlisted record is freed once, at the end of the test.
    std::unique_ptr<TSingleConfig> keptByCaller(a);  // unlisted, not freed
    EXPECT_EQ(cfg->getConfigByName("A"), nullptr);
    EXPECT_EQ(cfg->getConfigByPhone("10.0.0.50"), nullptr);
    EXPECT_EQ(cfg->getConfigByIP("10.0.0.1:80"), nullptr);
    EXPECT_EQ(cfg->getCount(), 1);

    // Unlike loescheListe, deleteConfig also removes the stored subkey. With the last record gone,
    // Configurations has no subkeys left.
    cfg->deleteConfig(cfg->getConfigByName("B"));
    EXPECT_EQ(cfg->getCount(), 0);
    EXPECT_TRUE(subkeys(kConfigurationsKey).isEmpty());
}

// addManual returns 0 on success and -1 when its "ipAddr:port" key is already listed.
TEST(ConfigLists, AddManualRejectsAnExistingAddressAndPortWithoutWriting) {
    auto cfg = restart();
    EXPECT_EQ(cfg->addManual(manual("10.0.0.5", 80, "first")), 0);
    EXPECT_EQ(cfg->addManual(manual("10.0.0.4", 80)), 0);
    // The stored file bytes are compared before and after the rejected add to show it writes
    // nothing.
    const QByteArray before = readFileBytes(registryFile());
    EXPECT_EQ(cfg->addManual(manual("10.0.0.5", 80, "second")), -1);
    EXPECT_EQ(readFileBytes(registryFile()), before);
    EXPECT_EQ(cfg->manualList().count(), 2);
    EXPECT_EQ(storedText(kManualKey + "\\1", "name"), QString("first"));

    // After the delete, the remaining record is rewritten as subkey 0.
    cfg->deleteManualConfig("10.0.0.5:80");
    cfg->deleteManualConfig("10.0.0.5:80");  // absent key: nothing happens
    EXPECT_EQ(cfg->manualList().count(), 1);
    EXPECT_EQ(subkeys(kManualKey), QStringList{"0"});
}

TEST(ConfigLists, SurveillanceLookupMatchesAddressAndPortExactly) {
    auto cfg = restart();
    auto padded = std::make_unique<TSurveillanceConfig>();
    padded->ipAddr = "10.0.0.5 ";
    padded->port = 80;
    // survList().add takes the subkey name as its key, not the address, so both records can sit in
    // the list together.
    cfg->survList().add("0", std::move(padded));
    EXPECT_EQ(cfg->getSurvConfigByIp("10.0.0.5:80"), nullptr);
    auto exact = std::make_unique<TSurveillanceConfig>();
    exact->ipAddr = "10.0.0.5";
    exact->port = 80;
    exact->name = "yard";
    cfg->survList().add("1", std::move(exact));
    ASSERT_NE(cfg->getSurvConfigByIp("10.0.0.5:80"), nullptr);
    EXPECT_EQ(cfg->getSurvConfigByIp("10.0.0.5:80")->name, "yard");
    // The copy has the same name as the listed record, but it is a separate object from the one
    // getSurvConfigByIp returns.
    EXPECT_EQ(cfg->copySurvConfigByIp("10.0.0.5:80")->name, "yard");
}

// A stale subkey "7" and a "layout" value on the Surveillance key itself are set up first. Writing
// the cameras must drop the stale subkey and keep the value.
TEST(ConfigLists, WritingSurveillanceCamerasReplacesEverySubkey) {
    store(kSurveillanceKey + "\\7", {{"typ", 0}});
    store(kSurveillanceKey, {{"layout", 3}});
    auto cfg = restart();
    auto cam = std::make_unique<TSurveillanceConfig>();
    cam->name = "tile";
    cam->ipAddr = "10.0.0.8";
    cam->port = 81;
    cam->recording = 1;
    cfg->survList().add("2", std::move(cam));
    cfg->schreibeUeberwachungKameras();
    // Only the in-memory key "2" is left, so the write removes subkeys that are no longer in the
    // list.
    EXPECT_EQ(subkeys(kSurveillanceKey), QStringList{"2"});
    EXPECT_EQ(storedInt(kSurveillanceKey, "layout"), 3);  // settings untouched
    // A fresh start reads the written camera back with its port and recording values.
    auto again = restart();
    ASSERT_EQ(again->survList().count(), 1);
    EXPECT_EQ(again->survList().at(0)->port, 81);
    EXPECT_EQ(again->survList().at(0)->recording, 1);
}

// Assign takes every field except videoOnly, which keeps the target's own value.
TEST(ConfigRecords, AssignCopiesAllButVideoOnlyAndIgnoresOtherClasses) {
    TSingleConfig src;
    src.videoOnly = true;
    src.Name = "Door";
    src.moxaIP = "10.0.0.3";
    src.analog_neun = true;
    TSingleConfig copy;
    copy.Assign(&src);
    EXPECT_FALSE(copy.videoOnly);
    EXPECT_EQ(copy.Name, "Door");
    EXPECT_EQ(copy.moxaIP, "10.0.0.3");
    EXPECT_TRUE(copy.analog_neun);

    // A TManualConfig is another record class, so Assign from it changes nothing on a
    // TSingleConfig or a TSurveillanceConfig.
    TManualConfig other;
    other.name = "manual";
    copy.Assign(&other);
    EXPECT_EQ(copy.Name, "Door");
    TSurveillanceConfig surv;
    surv.name = "s";
    surv.Assign(&other);
    EXPECT_EQ(surv.name, "s");
}

// writeToAttributes and readFromAttributes are called with a struct local to this test, so they
// work through these member names.
TEST(ConfigRecords, SurveillanceConvertsToAndFromStreamAttributes) {
    struct Attributes {
        QString CameraName, Path, IP, UserName, Password, viperPath;
        int32_t Port = 0, viperCrop = 0;
        TVideoServerType ServerTyp = VarnekServer;
    };
    TSurveillanceConfig s;
    s.typ = AxisCam;
    s.name = "axis-1";
    s.commonName = "Garden";
    s.ipAddr = "10.0.0.2";
    s.port = 8080;
    s.user = "u";
    s.password = "p";
    s.path = "/mjpg";
    s.recording = 2;
    s.viperReduction = 10;
    Attributes a;
    s.writeToAttributes(a);
    // CameraName takes commonName while it is set and falls back to name once it is cleared, as
    // the second write shows.
    EXPECT_EQ(a.CameraName, "Garden");
    EXPECT_EQ(a.Port, 8080);
    // viperReduction is carried over as viperCrop.
    EXPECT_EQ(a.viperCrop, 10);
    s.commonName.clear();
    s.writeToAttributes(a);
    EXPECT_EQ(a.CameraName, "axis-1");

    TSurveillanceConfig back;
    back.recording = 1;
    a.CameraName = "Entrance";
    // Reading back fills both name and commonName from CameraName, and takes the type and path
    // from the stream fields.
    back.readFromAttributes(a);
    EXPECT_EQ(back.name, "Entrance");
    EXPECT_EQ(back.commonName, "Entrance");
    EXPECT_EQ(back.typ, AxisCam);
    EXPECT_EQ(back.path, "/mjpg");
    // recording is not a stream field, so it keeps the 1 set before the read.
    EXPECT_EQ(back.recording, 1);  // not part of the stream description
}

// With no admin password stored, any text authenticates, including an empty one.
TEST(ConfigSettings, PasswordIsStoredAsDigestAndRemovedWithAnEmptyText) {
    auto cfg = restart();
    EXPECT_TRUE(cfg->authenticate(""));
    cfg->storePasswd("Tür");
    // storePasswd stores Hash of the text, not the text itself, and sets "hashed" to 1.
    EXPECT_EQ(storedText(kRootKey, "adminPass"), Hash("Tür"));
    EXPECT_EQ(storedInt(kRootKey, "hashed"), 1);
    EXPECT_FALSE(cfg->authenticate(""));
    EXPECT_TRUE(cfg->authenticate("Tür"));
    // An empty text deletes adminPass. After that, any text authenticates again and a restart
    // reports no admin password.
    cfg->storePasswd("");
    EXPECT_FALSE(storedText(kRootKey, "adminPass").has_value());
    EXPECT_EQ(storedInt(kRootKey, "hashed"), 1);  // left in place
    EXPECT_TRUE(cfg->authenticate("whatever"));
    EXPECT_FALSE(restart()->hasAdminPass());
}

// Earlier versions of this program took the digest over a Latin-1 form that turned every other
// character into "?": "пароль" was stored as the digest of "??????", which any six Cyrillic letters
// matched. The stored password stays valid and is replaced by its exact digest on first use.
TEST(ConfigSettings, CollapsedDigestOfAnEarlierVersionIsReplacedOnFirstUse) {
    const QString password = QString::fromUtf8("пароль");
    const QString other = QString::fromUtf8("секрет");
    // Version 10 with "hashed" set, so the stored value is read as a digest without any upgrade.
    store(kRootKey, {{"version", 10}, {"hashed", 1}, {"adminPass", "df64dc2eb4a0b85091dd31eb4923eaac"}});
    auto cfg = restart();
    // A seven-character text is rejected; only six-character texts fit the stored value.
    EXPECT_FALSE(cfg->authenticate("??????x"));
    // The first successful login replaces the stored value with Hash of the exact text, which the
    // next check confirms.
    EXPECT_TRUE(cfg->authenticate(password));
    EXPECT_EQ(storedText(kRootKey, "adminPass"), Hash(password));
    // Once the exact digest is stored, another six-letter Cyrillic word no longer matches, either
    // in this instance or after a restart.
    EXPECT_FALSE(cfg->authenticate(other));
    EXPECT_TRUE(cfg->authenticate(password));
    EXPECT_FALSE(restart()->authenticate(other));

    // Storing the same password again gives the same exact digest, so the other word stays
    // rejected.
    cfg->storePasswd(password);
    EXPECT_FALSE(cfg->authenticate(other));
}

// One row per setter. set calls the setter, key and value name where the integer lands, and
// expected is that integer. name also becomes the test instance name, so each must be unique.
struct SetterCase {
    const char* name;
    std::function<void(TVideoConfig&)> set;
    QString key;
    const char* value;
    qint32 expected;
};

class ConfigSetters : public ::testing::TestWithParam<SetterCase> {};

// Each row checks that the setter writes the stored value at once, with no separate save call.
TEST_P(ConfigSetters, WriteTheirValueAtOnce) {
    const SetterCase& c = GetParam();
    auto cfg = restart();
    c.set(*cfg);
    EXPECT_EQ(storedInt(c.key, c.value), c.expected) << c.name;
}

// Enums are stored as plain integers: lang_nl as 3 and r4x4G as 10. schreibeAllowConfig writes the
// value "allowCapture".
INSTANTIATE_TEST_SUITE_P(
    All, ConfigSetters,
    ::testing::Values(
        SetterCase{"hasVideoPass", [](TVideoConfig& c) { c.schreibeHasVideoPass(true); }, kRootKey,
                   "hasVideoPass", 1},
        SetterCase{"storeFirstPict", [](TVideoConfig& c) { c.schreibeStoreFirstPict(true); }, kRootKey,
                   "storeFirstPict", 1},
        SetterCase{"storeVideo", [](TVideoConfig& c) { c.schreibeStoreVideo(true); }, kRootKey, "storeVideo",
                   1},
        SetterCase{"surveillance", [](TVideoConfig& c) { c.schreibeSurveillance(true); }, kRootKey,
                   "surveillance", 1},
        SetterCase{"multipleWindows", [](TVideoConfig& c) { c.schreibeAllowMultipleWindows(true); }, kRootKey,
                   "allowMultipleWindows", 1},
        SetterCase{"code", [](TVideoConfig& c) { c.schreibeCodeTuerOffen(true); }, kRootKey, "codeTuerOffen",
                   1},
        SetterCase{"prot", [](TVideoConfig& c) { c.schreibeProtTuerOffen(true); }, kRootKey, "protTuerOffen",
                   1},
        SetterCase{"comment", [](TVideoConfig& c) { c.schreibeKommentarTuerOffen(true); }, kRootKey,
                   "kommentarTuerOffen", 1},
        SetterCase{"black", [](TVideoConfig& c) { c.schreibBlackConfig(30); }, kRootKey, "blackLevel", 30},
        SetterCase{"useServer", [](TVideoConfig& c) { c.schreibeUseServer(true); }, kRootKey, "useServer", 1},
        SetterCase{"serverPort", [](TVideoConfig& c) { c.schreibeServerPort(9000); }, kRootKey, "ServerPort",
                   9000},
        SetterCase{"splash", [](TVideoConfig& c) { c.schreibeSplashScreen(false); }, kRootKey,
                   "showSplashScreen", 0},
        SetterCase{"language", [](TVideoConfig& c) { c.schreibeSprache(lang_nl); }, kRootKey, "language", 3},
        SetterCase{"autostart", [](TVideoConfig& c) { c.schreibeAutostart(true); }, kRootKey, "autostart", 1},
        SetterCase{"allowConfig", [](TVideoConfig& c) { c.schreibeAllowConfig(true); }, kRootKey,
                   "allowCapture", 1},
        SetterCase{"window",
                   [](TVideoConfig& c) {
                       // For the door window, the fourth of these four numbers is stored as
                       // windowWidth.
                       c.schreibeFensterKoordinaten({1, 2, 3, 4});
                   },
                   kRootKey, "windowWidth", 4},
        SetterCase{"survWindow",
                   [](TVideoConfig& c) {
                       // For the surveillance window, the third of the same four numbers is stored
                       // as windowHeight.
                       c.schreibeUeberwachungKoordinaten({1, 2, 3, 4});
                   },
                   kSurveillanceKey, "windowHeight", 3},
        SetterCase{"layout", [](TVideoConfig& c) { c.schreibeLayout(r4x4G); }, kSurveillanceKey, "layout",
                   10},
        SetterCase{"frameRate", [](TVideoConfig& c) { c.schreibeFrameRate(4); }, kSurveillanceKey,
                   "frameRate", 4},
        SetterCase{"showDoor", [](TVideoConfig& c) { c.schreibeDoor(true); }, kSurveillanceKey, "showDoor",
                   1},
        SetterCase{"recLen", [](TVideoConfig& c) { c.schreibeRecLen(15); }, kSurveillanceKey, "recordLength",
                   15},
        SetterCase{"retention", [](TVideoConfig& c) { c.schreibeRetentionTime(7); }, kSurveillanceKey,
                   "retentionTime", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigSettings, TextSettersAndReadersGoingBackToTheRegistry) {
    auto cfg = restart();
    // The ID text is stored exactly as given, with its separator and space.
    cfg->schreibeID("12; 13");
    cfg->schreibeServerIP("127.0.0.9");
    EXPECT_EQ(storedText(kRootKey, "myid"), QString("12; 13"));
    EXPECT_EQ(storedText(kRootKey, "ServerIP"), QString("127.0.0.9"));
    QStringList ids;
    // liesID reads the stored text back and splits "12; 13" into the two IDs "12" and "13".
    EXPECT_TRUE(cfg->liesID(ids));
    EXPECT_EQ(ids, (QStringList{"12", "13"}));

    EXPECT_FALSE(cfg->liesAutostart());
    EXPECT_FALSE(cfg->liesAllowConfig2());
    cfg->schreibeAllowConfig(true);
    // The setter writes only the stored value. The field behind allowCapture changes once
    // liesAllowConfig2 reads the store again.
    EXPECT_FALSE(cfg->allowCapture());  // the setter leaves the field
    EXPECT_TRUE(cfg->liesAllowConfig2());
    EXPECT_TRUE(cfg->allowCapture());
}

// deleteAllConfig removes the whole program key and returns true. Records in memory stay.
TEST(ConfigSettings, DeleteAllRemovesTheProgramKeyAndWindowSetterDoesNotRecreateIt) {
    auto cfg = restart();
    cfg->addConfig(device("A"));
    EXPECT_TRUE(cfg->deleteAllConfig());
    Registry r;
    EXPECT_FALSE(r.keyExists(kRootKey));
    EXPECT_EQ(cfg->getCount(), 1);  // memory untouched; the program ends next
    // After the key is gone, the window setter updates only the in-memory rectangle and does not
    // create the key again.
    cfg->schreibeFensterKoordinaten({5, 6, 7, 8});
    EXPECT_FALSE(r.keyExists(kRootKey));
    EXPECT_EQ(cfg->fensterKoordinaten(), (TWindowSettings{5, 6, 7, 8}));
}

// Two reader threads loop over whole-list copies, one IP lookup and the server IP, while this
// thread replaces records and rewrites the server IP.
TEST(ConfigThreads, WorkersReadCopiesWhileTheGuiThreadChangesTheLists) {
    auto cfg = restart();
    for (int i = 0; i < 20; ++i) cfg->addConfig(device(QString("d%1").arg(i), QString("10.0.1.%1").arg(i)));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    auto reader = [&] {
        while (!stop.load()) {
            // copyAllConfigs returns values, so a record replaced meanwhile is not read through a
            // freed pointer. Every name must still start with d or n.
            for (const TSingleConfig& c : cfg->copyAllConfigs())
                if (!c.Name.startsWith('d') && !c.Name.startsWith('n')) ++bad;
            // d3 is never replaced, so a lookup of its key either finds d3 or nothing; any other
            // name counts as bad.
            if (auto c = cfg->copyConfigByIP("10.0.1.3:80"); c && c->Name != "d3") ++bad;
            (void)cfg->serverIP();
            ++reads;
        }
    };
    std::unique_ptr<QThread> t1(QThread::create(reader)), t2(QThread::create(reader));
    t1->start();
    t2->start();
    for (int round = 0; round < 30; ++round) {
        // round % 10 picks d10 to d19. Rounds 0 to 9 replace them with n0 to n9, so in rounds 10
        // to 29 the lookup is null and only the IP changes.
        TSingleConfig* victim = cfg->getConfigByName(QString("d%1").arg(10 + round % 10));
        if (victim)
            cfg->updateConfig(victim, device(QString("n%1").arg(round), QString("10.0.2.%1").arg(round)));
        cfg->schreibeServerIP(QString("127.0.0.%1").arg(round + 1));
    }
    while (reads.load() < 4) QThread::yieldCurrentThread();
    stop = true;
    t1->wait();
    t2->wait();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // updateConfig swaps records one for one, so the count stays at 20.
    EXPECT_EQ(cfg->getCount(), 20);
}
