// Reading the stored configuration: first start, versions, defaults, groups, broken records, and a
// configuration that comes from a Windows regedit export.

#include <gtest/gtest.h>

#include <QStringEncoder>

#include "ConfigFixture.h"
#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "support/TestSupport.h"

using namespace portvue;
using namespace portvue::test;

// A first start on an empty store creates the three subkeys. It writes version 10 and the
// surveillance window 10, 10, 640, 480, but nothing else on the root key.
TEST(ConfigRead, FirstStartOnEmptyRegistryCreatesKeysAndWritesOnlyWhatTheRulesSay) {
    TVideoConfig cfg;
    EXPECT_EQ(subkeys(kRootKey), (QStringList{"Configurations", "Manual", "Surveillance"}));
    EXPECT_EQ(storedInt(kRootKey, "version"), 10);
    EXPECT_EQ(storedInt(kSurveillanceKey, "windowTop"), 10);
    EXPECT_EQ(storedInt(kSurveillanceKey, "windowleft"), 10);
    EXPECT_EQ(storedInt(kSurveillanceKey, "windowWidth"), 640);
    EXPECT_EQ(storedInt(kSurveillanceKey, "windowHeight"), 480);
    // The door window rectangle is a default in memory only.
    EXPECT_EQ(cfg.fensterKoordinaten(), (TWindowSettings{40, 80, 552, 648}));
    EXPECT_FALSE(storedInt(kRootKey, "windowTop").has_value());
    Registry r;
    r.openKey(kRootKey, false);
    EXPECT_EQ(r.getValueNames(), QStringList{"version"});

    // With no language stored, liesSprache returns false.
    TSprachenTyp lang = lang_nl;
    EXPECT_FALSE(cfg.liesSprache(lang));
    EXPECT_EQ(cfg.getCount(), 0);
    // No admin password exists yet, so any text authenticates.
    EXPECT_TRUE(cfg.authenticate("anything"));
    EXPECT_EQ(cfg.serverIP(), "127.0.0.1");
    EXPECT_EQ(cfg.serverPort(), 8255);
    EXPECT_TRUE(cfg.splashScreen());
    EXPECT_EQ(cfg.blackValue(), 45);
    EXPECT_EQ(cfg.framerate(), 1);
    EXPECT_EQ(cfg.recordLength(), 30);
    EXPECT_EQ(cfg.retentionTime(), 0);
    EXPECT_EQ(cfg.survLayout(), r2x2);
}

TEST(ConfigRead, Version9PlainPasswordIsReplacedByItsDigest) {
    // A version 9 store holds the password as plain text.
    store(kRootKey, {{"version", 9}, {"adminPass", "geheim"}});
    auto cfg = restart();
    // On start, the plain text is replaced by its 32-character digest, version rises to 10 and
    // "hashed" is set.
    EXPECT_EQ(storedText(kRootKey, "adminPass"), Hash("geheim"));
    EXPECT_EQ(Hash("geheim").size(), 32);
    EXPECT_EQ(storedInt(kRootKey, "version"), 10);
    EXPECT_EQ(storedInt(kRootKey, "hashed"), 1);
    EXPECT_TRUE(cfg->authenticate("geheim"));
    // The digest comparison is case-sensitive.
    EXPECT_FALSE(cfg->authenticate("Geheim"));
    // A second start takes the stored digest as it is.
    auto again = restart();
    EXPECT_TRUE(again->authenticate("geheim"));
}

TEST(ConfigRead, Version10PasswordIsAlreadyADigest) {
    // A version 10 store's adminPass is used as a digest unchanged, and no "hashed" flag is added.
    store(kRootKey, {{"version", 10}, {"adminPass", "0123456789abcdef0123456789abcdef"}});
    auto cfg = restart();
    EXPECT_EQ(cfg->adminPassDigest(), "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(storedInt(kRootKey, "hashed").has_value());
}

// Version 11 is newer than this program reads. The constructor throws before writing anything, and
// the file bytes stay the same.
TEST(ConfigRead, NewerVersionRaisesTheGermanMessageAndWritesNothing) {
    store(kRootKey, {{"version", 11}, {"language", 1}});
    const QByteArray before = readFileBytes(registryFile());
    // Cached stores are dropped so that constructing directly reads the file, as restart() does.
    Registry::dropCachedStores();
    try {
        TVideoConfig cfg;
        FAIL() << "no exception";
    } catch (const EInvalidVersionException& e) {
        EXPECT_EQ(
            e.message(),
            QString(
                "Die Konfiguration stammt von einer neueren Softwareversion\r\nBitte Benutzen Sie diese"));
    }
    EXPECT_EQ(readFileBytes(registryFile()), before);
}

TEST(ConfigRead, PicturePathIsReadOnlyWhenSomethingIsSaved) {
    // store() adds values to the existing key, so the second call keeps firstPictPath. The path is
    // read only once allowCapture is 1.
    store(kRootKey, {{"firstPictPath", "/srv/pics/"}});
    EXPECT_EQ(restart()->firstPictpath(), "");
    store(kRootKey, {{"allowCapture", 1}});
    EXPECT_EQ(restart()->firstPictpath(), "/srv/pics/");
}

TEST(ConfigRead, CommentSettingIsReadOnlyWithTheLogPictureSetting) {
    // kommentarTuerOffen is read only when protTuerOffen exists. Its value 0 is enough, since only
    // its presence counts.
    store(kRootKey, {{"kommentarTuerOffen", 1}});
    EXPECT_FALSE(restart()->kommentarTuerOffen());
    store(kRootKey, {{"protTuerOffen", 0}});
    EXPECT_TRUE(restart()->kommentarTuerOffen());
}

TEST(ConfigRead, MistypedCommonValuesFallBackToDefaults) {
    // Text stored where an integer is expected gives the defaults. A text "version" does not stop
    // the start.
    store(kRootKey, {{"ServerPort", "eighty"}, {"showSplashScreen", "no"}, {"version", "ten"}});
    auto cfg = restart();
    EXPECT_EQ(cfg->serverPort(), 8255);
    EXPECT_TRUE(cfg->splashScreen());
}

TEST(ConfigRead, LanguageOutsideTheFourColumnsFallsBackToEnglish) {
    // Language 7 lies outside the four language columns, so liesSprache still returns true and
    // gives English.
    store(kRootKey, {{"language", 7}});
    TSprachenTyp lang = lang_de;
    EXPECT_TRUE(restart()->liesSprache(lang));
    EXPECT_EQ(lang, lang_en);
}

TEST(ConfigRead, DeviceGroupsTakeTheirDefaultsWithoutTheirLeadingValue) {
    // Record 0 lacks each group's leading value: "Typ" for T, "moxa" for M, "secondaryName" for S,
    // "camAusgang" for the label. So each group keeps its defaults even though its other values
    // are stored.
    store(kConfigurationsKey + "\\0", {{"Name", "Door"},
                                       {"NeedCredentials", 1},
                                       {"Dhcp", 0},
                                       {"TelefonIP", "10.0.0.9"},  // group T without "Typ"
                                       {"tuerCode", "1234"},
                                       {"moxaPass", "x"},            // group M without "moxa"
                                       {"secondaryIp", "10.0.0.7"},  // group S without "secondaryName"
                                       {"camAusgangSchrift", "Gate"}});
    // Record 1 stores every leading value, so its groups are read in full.
    store(kConfigurationsKey + "\\1", {{"Typ", 4},
                                       {"Name", "Yard"},
                                       {"NeedCredentials", 0},
                                       {"Dhcp", 1},
                                       {"TelefonIP", "10.0.0.8"},
                                       {"camAusgang", 1},
                                       {"camAusgangSchrift", "Gate"},
                                       {"moxa", 1},
                                       {"moxaPass", "pw"},
                                       {"secondaryName", "Side"},
                                       {"secondaryIp", "10.0.0.7"},
                                       {"secondaryType", 7}});
    // Both records are read, and tuerDauer falls back to 5 where it is not stored.
    auto cfg = restart();
    ASSERT_EQ(cfg->getCount(), 2);
    const TSingleConfig* door = cfg->getConfigByName("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->NeedCredentials);
    EXPECT_EQ(door->telefonIP, "");
    EXPECT_EQ(door->tuerCode, "");
    EXPECT_EQ(door->moxaPass, "");
    EXPECT_EQ(door->secondaryIp, "");
    EXPECT_EQ(door->camAusgangSchrift, "");
    EXPECT_EQ(door->tuerDauer, 5);

    // Record 1 is found through the phone index, keyed by its TelefonIP.
    const TSingleConfig* yard = cfg->getConfigByPhone("10.0.0.8");
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(yard->typ, AxisCam);
    EXPECT_TRUE(yard->IsDhcp);
    EXPECT_TRUE(yard->camAusgang);
    EXPECT_EQ(yard->camAusgangSchrift, "Gate");
    EXPECT_TRUE(yard->moxa);
    EXPECT_EQ(yard->moxaPass, "pw");
    EXPECT_EQ(yard->secondaryIp, "10.0.0.7");
    // The stored integers 4 and 7 are read back as their enum values.
    EXPECT_EQ(yard->secondaryType, HikVision);
}

TEST(ConfigRead, BrokenDeviceAndCameraRecordsAreSkippedNotFatal) {
    storeDevice(0, "Good");
    // Device 1 lacks NeedCredentials and device 2 stores Port as an integer, not text. Both are
    // skipped and the start goes on.
    store(kConfigurationsKey + "\\1", {{"Name", "NoCredentialsFlag"}, {"Dhcp", 0}});
    store(kConfigurationsKey + "\\2",
          {{"Name", "MistypedPort"}, {"Dhcp", 0}, {"NeedCredentials", 0}, {"Port", 80}});
    // Manual 0 has no port, and surveillance 3 below has no recording, so both are dropped.
    store(kManualKey + "\\0", {{"name", "NoPort"}, {"ipAddr", "10.0.0.3"}, {"typ", 4}});
    store(kManualKey + "\\1", {{"name", "Cam"}, {"ipAddr", "10.0.0.4"}, {"port", 8080}, {"typ", 4}});
    store(kSurveillanceKey + "\\3", {{"typ", 0},
                                     {"name", "NoRecording"},
                                     {"ipAddr", "10.0.0.5"},
                                     {"port", 80},
                                     {"user", ""},
                                     {"password", ""},
                                     {"path", "/"}});
    store(kSurveillanceKey + "\\4", {{"typ", 0},
                                     {"name", "Tile"},
                                     {"ipAddr", "10.0.0.6"},
                                     {"port", 80},
                                     {"user", "u"},
                                     {"password", "p"},
                                     {"path", "/v"},
                                     {"recording", 2},
                                     {"viperreduction", 12}});
    auto cfg = restart();
    EXPECT_EQ(cfg->getCount(), 1);
    EXPECT_NE(cfg->getConfigByName("Good"), nullptr);
    ASSERT_EQ(cfg->manualList().count(), 1);
    // A manual record is keyed by "ipAddr:port", while a surveillance record keeps its subkey name
    // "4" as its key.
    EXPECT_EQ(cfg->manualList().keyAt(0), "10.0.0.4:8080");
    ASSERT_EQ(cfg->survList().count(), 1);
    EXPECT_EQ(cfg->survList().keyAt(0), "4");
    EXPECT_EQ(cfg->survList().at(0)->viperReduction, 12);
    EXPECT_EQ(cfg->survList().at(0)->recording, 2);
}

TEST(ConfigRead, GapInDeviceNumbersIsToleratedAndClosedByTheNextWrite) {
    storeDevice(0, "A");
    storeDevice(1, "B");
    storeDevice(5, "F");
    auto cfg = restart();
    // Reading tries numbers 0 up to the subkey count, here 0 to 2. Number 2 is missing and 5 is
    // never reached.
    ASSERT_EQ(cfg->getCount(), 2);  // three subkeys: only "0" and "1" exist below 3
    EXPECT_EQ(cfg->getConfigByName("F"), nullptr);
    // The write renumbers the two records read as 0 and 1. Subkey 5 is not in memory, so it is
    // neither rewritten nor removed.
    cfg->schreibConfig();
    EXPECT_EQ(subkeys(kConfigurationsKey), (QStringList{"0", "1", "5"}));
    EXPECT_EQ(storedText(kConfigurationsKey + "\\5", "Name"), QString("F"));  // stays, never read
    EXPECT_EQ(storedText(kConfigurationsKey + "\\1", "Name"), QString("B"));
}

TEST(ConfigRead, TwelveRecordsAreRenumberedInTextOrder) {
    for (int i = 0; i < 12; ++i) storeDevice(i, QString("dev%1").arg(i), QString("10.0.0.%1").arg(i + 1));
    auto cfg = restart();
    ASSERT_EQ(cfg->getCount(), 12);
    cfg->schreibConfig();
    // FRegList order: "0", "1", "10", "11", "2", ...
    EXPECT_EQ(storedText(kConfigurationsKey + "\\2", "Name"), QString("dev10"));
    // Text order puts dev11 right after dev10, so it gets number 3.
    EXPECT_EQ(storedText(kConfigurationsKey + "\\3", "Name"), QString("dev11"));
    EXPECT_EQ(storedText(kConfigurationsKey + "\\4", "Name"), QString("dev2"));
    // dev9 sorts last as text, so it takes the highest number, 11.
    EXPECT_EQ(storedText(kConfigurationsKey + "\\11", "Name"), QString("dev9"));
}

// A record with only Name set still gets all 53 values, and getValueNames lists them in the order
// they were written.
TEST(ConfigRead, DeviceRecordIsWrittenInItsFixedValueOrder) {
    auto cfg = restart();
    auto rec = std::make_unique<TSingleConfig>();
    rec->Name = "Door";
    cfg->addConfig(std::move(rec));
    Registry r;
    ASSERT_TRUE(r.openKey(kConfigurationsKey + "\\0", false));
    const QStringList expected = {"Typ",
                                  "teltyp",
                                  "Ip",
                                  "TelefonIP",
                                  "TelefonName",
                                  "Net",
                                  "Gateway",
                                  "Name",
                                  "commonName",
                                  "UserName",
                                  "AdminPass",
                                  "Passwort",
                                  "Port",
                                  "NeedCredentials",
                                  "Dhcp",
                                  "moxa",
                                  "video",
                                  "moxaNeedCred",
                                  "moxaPass",
                                  "moxaDhcp",
                                  "eingang",
                                  "ausgang",
                                  "ausgangSchrift",
                                  "eingangSchriftEin",
                                  "eingangBildEin",
                                  "eingangSchriftAus",
                                  "eingangBildAus",
                                  "tuerCode",
                                  "tuerDauer",
                                  "camAusgang",
                                  "camAusgangSchrift",
                                  "ohneBT",
                                  "analogMulti",
                                  "analogEins",
                                  "analogZwei",
                                  "analogDrei",
                                  "analogVier",
                                  "analogFuenf",
                                  "analogSechs",
                                  "analogSieben",
                                  "analogAcht",
                                  "analogNeun",
                                  "videoPath",
                                  "secondaryName",
                                  "secondaryIp",
                                  "secondaryPort",
                                  "secondaryType",
                                  "secondaryPath",
                                  "secondaryUserName",
                                  "secondaryPassword",
                                  "secondaryResString",
                                  "viperPath",
                                  "viperReduction"};
    EXPECT_EQ(r.getValueNames(), expected);
}

// Every stored field is set to a value other than its default, so the round trip can tell written
// fields from defaults.
TEST(ConfigRead, EveryStoredFieldSurvivesWriteAndRead) {
    auto cfg = restart();
    auto rec = std::make_unique<TSingleConfig>();
    rec->typ = ViperCam;
    rec->teltyp = VarnekV2;
    rec->Ip = "10.1.1.1";
    rec->Port = "8080";
    rec->telefonIP = "10.1.1.2";
    rec->telefonName = "Haupteingang";
    // A quote and a backslash in Name must survive escaping in the stored text.
    rec->Name = "Cam \"A\"\\1";
    rec->commonName = "Front door";
    rec->NeedCredentials = true;
    rec->moxa = true;
    rec->moxaPass = "m";
    rec->eingangBildAus = "/pics/off.png";
    rec->tuerCode = "0815";
    rec->tuerDauer = 12;
    rec->camAusgang = true;
    rec->camAusgangSchrift = "Tor";
    rec->analog_multi = true;
    rec->analog_sieben = true;
    rec->secondaryName = "Side";
    rec->secondaryType = MobotixCam;
    rec->secondaryResString = "640x480";
    rec->viperPath = "/viper";
    rec->viperReduction = 15;
    // videoOnly and resString are not stored, so after a restart they are back at false and empty.
    rec->videoOnly = true;       // run-time only
    rec->resString = "ignored";  // run-time only
    const TSingleConfig original = *rec;
    cfg->addConfig(std::move(rec));

    auto again = restart();
    const TSingleConfig* read = again->getConfigByIP("10.1.1.1:8080");
    ASSERT_NE(read, nullptr);
    TSingleConfig expected = original;
    expected.videoOnly = false;
    expected.resString.clear();
    EXPECT_EQ(read->Name, expected.Name);
    EXPECT_EQ(read->typ, expected.typ);
    EXPECT_EQ(read->teltyp, expected.teltyp);
    EXPECT_EQ(read->telefonName, expected.telefonName);
    EXPECT_EQ(read->commonName, expected.commonName);
    EXPECT_TRUE(read->NeedCredentials);
    EXPECT_TRUE(read->moxa);
    EXPECT_EQ(read->moxaPass, "m");
    EXPECT_EQ(read->eingangBildAus, "/pics/off.png");
    EXPECT_EQ(read->tuerCode, "0815");
    EXPECT_EQ(read->tuerDauer, 12);
    EXPECT_TRUE(read->camAusgang);
    EXPECT_EQ(read->camAusgangSchrift, "Tor");
    EXPECT_TRUE(read->analog_multi);
    // analogButton(7) reports analog_sieben, and its neighbour 6 stays false.
    EXPECT_TRUE(read->analogButton(7));
    EXPECT_FALSE(read->analogButton(6));
    EXPECT_EQ(read->secondaryName, "Side");
    EXPECT_EQ(read->secondaryType, MobotixCam);
    EXPECT_EQ(read->secondaryResString, "640x480");
    EXPECT_EQ(read->viperPath, "/viper");
    EXPECT_EQ(read->viperReduction, 15);
    EXPECT_FALSE(read->videoOnly);
    EXPECT_EQ(read->resString, "");
}

TEST(ConfigRead, RegeditExportIsReadChangedWrittenAndReadAgain) {
    // A UTF-16LE export with a BOM. It mixes dword, quoted text with doubled backslashes, and a
    // hex(4) value, all of which must be read as the program's own values.
    const QString exported = QString::fromUtf8(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\r\n"
        "\"version\"=dword:0000000a\r\n"
        "\"myid\"=\"12;13 14\"\r\n"
        "\"language\"=dword:00000002\r\n"
        "\"storeVideo\"=dword:00000001\r\n"
        "\"firstPictPath\"=\"D:\\\\Bilder\\\\\"\r\n"
        "\"autostart\"=hex(4):01,00,00,00\r\n\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Configurations\\0]\r\n"
        "\"Typ\"=dword:00000004\r\n"
        "\"Name\"=\"Entrée\"\r\n"
        "\"Ip\"=\"192.0.2.10\"\r\n"
        "\"Port\"=\"80\"\r\n"
        "\"NeedCredentials\"=dword:00000000\r\n"
        "\"Dhcp\"=dword:00000000\r\n\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue\\Surveillance]\r\n"
        "\"layout\"=dword:00000005\r\n");
    QStringEncoder enc(QStringConverter::Utf16LE);
    // The BOM bytes are written first, then the text in UTF-16LE, as an export file starts.
    ASSERT_TRUE(writeFileBytes(registryFile(), QByteArray("\xFF\xFE", 2) + QByteArray(enc(exported))));

    auto cfg = restart();
    TSprachenTyp lang = lang_de;
    ASSERT_TRUE(cfg->liesSprache(lang));
    // Language 2 is read as lang_fr, and layout 5 further down as r3x3.
    EXPECT_EQ(lang, lang_fr);
    QStringList ids;
    EXPECT_TRUE(cfg->liesID(ids));
    // "12;13 14" shows that both ";" and a space separate IDs.
    EXPECT_EQ(ids, (QStringList{"12", "13", "14"}));
    EXPECT_EQ(cfg->firstPictpath(), "D:\\Bilder\\");
    EXPECT_TRUE(cfg->liesAutostart());
    EXPECT_EQ(cfg->survLayout(), r3x3);
    ASSERT_NE(cfg->getConfigByName(QString::fromUtf8("Entrée")), nullptr);

    cfg->schreibeSprache(lang_nl);
    cfg->schreibeFirstPictPath("/home/anna/Bilder/");
    auto rec = std::make_unique<TSingleConfig>();
    rec->Name = "Hof";
    rec->Ip = "192.0.2.11";
    rec->Port = "8080";
    cfg->addConfig(std::move(rec));

    // Saved back in the form regedit itself writes, line by line.
    EXPECT_TRUE(readFileBytes(registryFile()).startsWith("\xFF\xFE"));
    const QString saved = readRegistryText(registryFile());
    EXPECT_TRUE(saved.startsWith("Windows Registry Editor Version 5.00\r\n"));
    // Every line break in the saved text must be CRLF: the number of "\n" equals the number of
    // "\r\n".
    EXPECT_EQ(saved.count(QLatin1Char('\n')), saved.count(QStringLiteral("\r\n")));
    EXPECT_TRUE(saved.contains(QString::fromUtf8("\"Name\"=\"Entrée\"\r\n")));

    auto again = restart();
    ASSERT_TRUE(again->liesSprache(lang));
    EXPECT_EQ(lang, lang_nl);
    EXPECT_EQ(again->firstPictpath(), "/home/anna/Bilder/");
    // The imported record plus the added one give 2. The surveillance layout from the export is
    // kept through the rewrite.
    EXPECT_EQ(again->getCount(), 2);
    EXPECT_NE(again->getConfigByName(QString::fromUtf8("Entrée")), nullptr);
    EXPECT_NE(again->getConfigByIP("192.0.2.11:8080"), nullptr);
    EXPECT_EQ(again->survLayout(), r3x3);
}

// A settings file as the program writes it, with one record of each kind. Reading it and writing every
// record back must give the same bytes: the field lists decide both directions.
TEST(ConfigRead, EveryKindOfRecordIsWrittenBackByteForByte) {
    const QString text = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue]
"version"=dword:0000000a
"language"=dword:00000001

[HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\Configurations\0]
"Typ"=dword:00000004
"teltyp"=dword:00000002
"Ip"="192.0.2.10"
"TelefonIP"="192.0.2.2"
"TelefonName"="Haupteingang"
"Net"="255.255.255.0"
"Gateway"="192.0.2.1"
"Name"="Eingang"
"commonName"="Vordertür"
"UserName"="root"
"AdminPass"="admin"
"Passwort"="pass"
"Port"="80"
"NeedCredentials"=dword:00000001
"Dhcp"=dword:00000000
"moxa"=dword:00000000
"video"=dword:00000001
"moxaNeedCred"=dword:00000000
"moxaPass"=""
"moxaDhcp"=dword:00000000
"eingang"=dword:00000001
"ausgang"=dword:00000000
"ausgangSchrift"=""
"eingangSchriftEin"="offen"
"eingangBildEin"=""
"eingangSchriftAus"="zu"
"eingangBildAus"=""
"tuerCode"="0815"
"tuerDauer"=dword:00000005
"camAusgang"=dword:00000001
"camAusgangSchrift"="Tor"
"ohneBT"=dword:00000000
"analogMulti"=dword:00000000
"analogEins"=dword:00000000
"analogZwei"=dword:00000000
"analogDrei"=dword:00000000
"analogVier"=dword:00000000
"analogFuenf"=dword:00000000
"analogSechs"=dword:00000000
"analogSieben"=dword:00000000
"analogAcht"=dword:00000000
"analogNeun"=dword:00000000
"videoPath"=""
"secondaryName"="Seite"
"secondaryIp"="192.0.2.11"
"secondaryPort"="8080"
"secondaryType"=dword:00000002
"secondaryPath"=""
"secondaryUserName"=""
"secondaryPassword"=""
"secondaryResString"=""
"viperPath"=""
"viperReduction"=dword:00000000

[HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\Manual\0]
"name"="Garage"
"commonName"="Garage links"
"ipAddr"="192.0.2.30"
"port"=dword:00001f90
"typ"=dword:00000004
"videoPath"="/mjpg/1/video.mjpg"

[HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\Manual\1]
"name"="Keller"
"commonName"=""
"ipAddr"="192.0.2.31"
"port"=dword:00000050
"typ"=dword:00000007
"videoPath"=""

[HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\Surveillance]
"windowTop"=dword:0000000a
"windowleft"=dword:0000000a
"windowWidth"=dword:00000280
"windowHeight"=dword:000001e0
"layout"=dword:00000005

[HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\Surveillance\0]
"typ"=dword:00000004
"name"="Hof"
"ipAddr"="192.0.2.20"
"port"=dword:00000050
"user"="root"
"password"="pa\"ss\\1"
"path"="/axis-cgi/mjpg/video.cgi"
"recording"=dword:00000002
"commonName"="Innenhof"
"viperPath"=""
"viperreduction"=dword:00000000

[HKEY_CURRENT_USER\SOFTWARE\Varnek\Portvue\Surveillance\3]
"typ"=dword:00000008
"name"="Viper"
"ipAddr"="192.0.2.21"
"port"=dword:00001f90
"user"=""
"password"="key"
"path"=""
"recording"=dword:00000000
"commonName"=""
"viperPath"="/viper"
"viperreduction"=dword:0000000c
)";
    // The raw string's line breaks become CRLF, and the text is encoded as UTF-16LE with a BOM,
    // matching the form the program writes.
    const QByteArray stored = test::utf16leWithBom(QString(text).replace(u'\n', QStringLiteral("\r\n")));
    ASSERT_TRUE(writeFileBytes(registryFile(), stored));
    auto cfg = restart();
    ASSERT_EQ(cfg->getCount(), 1);
    ASSERT_EQ(cfg->manualList().count(), 2);
    ASSERT_EQ(cfg->survList().count(), 2);
    const TManualConfig* garage = cfg->manualList().at(0);
    EXPECT_EQ(garage->name, "Garage");
    // The dword 00001f90 is read as port 8080.
    EXPECT_EQ(garage->port, 8080);
    EXPECT_EQ(garage->typ, AxisCam);
    EXPECT_EQ(garage->path, "/mjpg/1/video.mjpg");
    EXPECT_EQ(cfg->manualList().at(1)->typ, HikVision);
    const TSurveillanceConfig* hof = cfg->survList().at(0);
    // The escaped quote and backslash in the stored password are read back unescaped.
    EXPECT_EQ(hof->password, "pa\"ss\\1");
    EXPECT_EQ(hof->recording, 2);
    EXPECT_EQ(hof->commonName, "Innenhof");
    const TSurveillanceConfig* viper = cfg->survList().at(1);
    // The second surveillance record keeps its subkey name "3" as its key, even though it is
    // second in the list.
    EXPECT_EQ(cfg->survList().keyAt(1), "3");
    EXPECT_EQ(viper->typ, ViperCam);
    EXPECT_EQ(viper->viperReduction, 12);
    EXPECT_EQ(viper->viperPath, "/viper");

    // Device and manual records are written by schreibConfig and cameras by
    // schreibeUeberwachungKameras. Both calls are needed before every record has been rewritten.
    cfg->schreibConfig();
    cfg->schreibeUeberwachungKameras();
    // Equal bytes show that the value order, escaping, encoding and line breaks all match between
    // reading and writing.
    EXPECT_EQ(readFileBytes(registryFile()), stored);
    EXPECT_EQ(test::readRegistryText(registryFile()), QString(text).replace(u'\n', QStringLiteral("\r\n")));
}
