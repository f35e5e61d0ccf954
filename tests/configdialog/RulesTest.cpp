// The configuration dialog's pure rules: address and port checks, name normalisation, the exact
// command queries with their encoding, how a device's answer is judged, and the list throttle.

#include <gtest/gtest.h>

#include <QPalette>

#include "configdialog/CommonPage.h"
#include "configdialog/DeviceCommand.h"
#include "configdialog/DeviceList.h"
#include "configdialog/KonfigPage.h"
#include "configdialog/VideoServerCommands.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

TEST(KonfigRules, PagesTakeTheirTabSlotInOrderAndASlotOnlyOnce) {
    using K = KonfigTab;
    // Pages come in any order; each goes before the slots after its own.
    EXPECT_EQ(konfigTabIndex({}, K::Surveillance), 0);
    EXPECT_EQ(konfigTabIndex({K::Surveillance}, K::Common), 0);
    EXPECT_EQ(konfigTabIndex({K::Common, K::Surveillance}, K::VideoServer), 1);
    EXPECT_EQ(konfigTabIndex({K::Common, K::VideoServer, K::Gateways}, K::Surveillance), 3);
    // A taken slot is refused, wherever it is.
    EXPECT_EQ(konfigTabIndex({K::Common, K::Gateways}, K::Gateways), -1);
    EXPECT_EQ(konfigTabIndex({K::Common, K::Gateways}, K::Common), -1);
}

TEST(KonfigRules, IsValidIP) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.1", true}, {"0.0.0.0", true},          {"255.255.255.255", true}, {"1.2.3.4.5", true},
        {"192.168.1", false},  {"256.1.1.1", false},       {"1..2.3", false},         {"", false},
        {"a.b.c.d", false},    {"1.2.3.-4", false},        {"1.2.3.4 ", false},       {"01.2.3.4", true},
        {"1.2.3.1000", false}, {"1.2.3.4.anything", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidIP(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(KonfigRules, NameNormalisationKeepsTheCaretInPlace) {
    const struct {
        const char16_t* typed;
        int caret;
        const char* expected;
        int expectedCaret;
    } cases[] = {
        {u"Haus t\u00fcr", 8, "Haus_tuer", 9},  // blank and umlaut, caret at the end
        {u"\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df", 7, "AeOeUeaeoeuess", 14},
        {u"Stra\u00dfe", 5, "Strasse", 6},  // caret right after the sharp s
        {u"Eingang", 3, "Eingang", 3},      // nothing to change
        {u"a b", 1, "a_b", 1},              // same length, caret stays
        {u"\u00fcber", 0, "ueber", 1},
    };
    for (const auto& c : cases) {
        const NormalisedName n = normaliseServerName(QString::fromUtf16(c.typed), c.caret);
        EXPECT_EQ(n.text, QString::fromLatin1(c.expected));
        EXPECT_EQ(n.caret, c.expectedCaret) << c.expected;
    }
}

TEST(KonfigRules, PortsAndDeviceNames) {
    EXPECT_EQ(parsePort(QStringLiteral("80")), 80);
    EXPECT_EQ(parsePort(QStringLiteral("65535")), 65535);
    for (const char* bad : {"0", "65536", "70000", "", "8o", "-1", "+80", " 80", "123456"})
        EXPECT_FALSE(parsePort(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(nameFitsDevice(QString::fromUtf8("Caf\xc3\xa9_1")));
    EXPECT_FALSE(nameFitsDevice(QString::fromUtf8("\xe2\x82\xac")));  // the euro sign is not a byte
    EXPECT_FALSE(nameFitsDevice(QStringLiteral("tab\there")));
}

TEST(KonfigRules, TypedValuesCannotAddParameters) {
    const QString hostile = QString::fromUtf8("a&b=c#d%e+f g\xc3\xa9");
    EXPECT_EQ(nameCommand(hostile).query, QByteArray("CameraName=a%26b%3Dc%23d%25e%2Bf%20g%E9"));
    EXPECT_EQ(userCommand(hostile, QStringLiteral("p&Pass=x")).query,
              QByteArray("User=a%26b%3Dc%23d%25e%2Bf%20g%C3%A9&Pass=p%26Pass%3Dx&PassConfirm=p%26Pass%3Dx"));
    // Whatever was typed, each command carries exactly its own parameters.
    for (const VideoServerCommand& c : {nameCommand(hostile), userCommand(hostile, hostile)})
        for (const QByteArray& pair : c.query.split('&'))
            EXPECT_EQ(pair.count('='), 1) << c.query.constData();
}

TEST(KonfigRules, CommandQueries) {
    EXPECT_EQ(commandTarget(setChannelCommand()), QByteArray("/SetChannel.cgi?Channel=0"));
    EXPECT_EQ(commandTarget(compressRatioCommand()), QByteArray("/ChangeCompressRatio.cgi?Ratio=1"));
    EXPECT_EQ(commandTarget(resolutionCommand()), QByteArray("/ChangeResolution.cgi?ResType=3"));
    EXPECT_EQ(commandTarget(portCommand(8090)), QByteArray("/Cmd.cgi?Cmd=SetHttp.cgi&Port0=8090&Port1=0"));
    EXPECT_EQ(commandTarget(loginCheckCommand(true)), QByteArray("/SetUserCheck.cgi?Check=true"));
    EXPECT_EQ(commandTarget(loginCheckCommand(false)), QByteArray("/SetUserCheck.cgi?Check=false"));
    EXPECT_EQ(commandTarget(rebootCommand()), QByteArray("/Reboot.cgi?RebootNow=1"));

    const QByteArray tail =
        "&MailOnDhcp=off&MailOnDhcp0=off&DhcpMailSubject=videoZarnop&DNS0=0.0.0.0&DNS1=0.0.0.0&DNS2=0.0.0.0"
        "&Cmd=PPPoE.cgi&User=&Pass=&MailServer=&MailUser=&MailPassWord=&Sender=&Receiver=&Receiver_Cc="
        "&Receiver_Bcc=&Subject=Portvue+PPP+Dialed%21&Action=Set&RedirectUrl=http%3A%2F%2F10.0.0.5%3A80%"
        "2Fnetwork."
        "html";
    EXPECT_EQ(
        networkCommand(false, {"10.0.0.9", "255.255.0.0", "10.0.0.1"}, "10.0.0.5", 80).query,
        "Cmd=SetIP.cgi&Interface=eth1&Enable=true&IPWay=manually&IP=10.0.0.9&Netmask=255.255.0.0&Gateway="
        "10.0.0.1&IPWay0=manually&Cmd=SetIP.cgi&Interface=wlan0&IPWay=manually&IP=0.0.0.0&Netmask=0.0.0.0"
        "&Gateway=0.0.0.0&IPWay1=manually" +
            tail);
    EXPECT_EQ(networkCommand(true, {"10.0.0.5", "255.255.255.0", "10.0.0.1"}, "10.0.0.5", 80).query,
              "Cmd=SetIP.cgi&Interface=eth1&Enable=true&IPWay=dhcp&IP=10.0.0.5&Netmask=255.255.255.0&Gateway="
              "10.0.0.1&IPWay0=dhcp&Cmd=SetIP.cgi&Interface=wlan0&IPWay=dhcp&IP=0.0.0.0&Netmask=0.0.0.0"
              "&Gateway=0.0.0.0&IPWay1=dhcp" +
                  tail);
}

TEST(KonfigRules, RequestHeadCarriesBasicOnlyWhenAsked) {
    DeviceCommandRequest r;
    r.host = QStringLiteral("10.0.0.5");
    r.port = 8080;
    r.target = "/SetChannel.cgi?Channel=0";
    EXPECT_EQ(commandRequestHead(r),
              QByteArray("GET /SetChannel.cgi?Channel=0 HTTP/1.1\r\nHost: 10.0.0.5:8080\r\nAccept: */*\r\n"
                         "Connection: close\r\n\r\n"));
    r.useAuthentication = true;
    r.user = QStringLiteral("administrator");
    r.password = QStringLiteral("7291");
    EXPECT_TRUE(commandRequestHead(r).contains("Authorization: Basic YWRtaW5pc3RyYXRvcjo3Mjkx\r\n"));
}

TEST(KonfigRules, HowAnAnswerIsJudged) {
    using S = net::IoStatus;
    auto head = [](const char* line) {
        net::HttpResponseHead h;
        h.statusLineText = line;
        if (auto s = net::parseStatusLine(QByteArrayView(line))) h.status = *s;
        return h;
    };
    const struct {
        S transport;
        const char* status;
        bool deadline;
        CommandOutcome outcome;
    } cases[] = {
        {S::Ok, "HTTP/1.0 200 OK", false, CommandOutcome::Success},
        {S::Ok, "HTTP/1.0 302 OK", false, CommandOutcome::Success},
        {S::Ok, "HTTP/1.1 302 Found", false, CommandOutcome::Success},
        {S::Ok, "HTTP/1.0 401 Unauthorized", false, CommandOutcome::AccessDenied},
        {S::Ok, "HTTP/1.0 404 Not Found", false, CommandOutcome::HttpError},
        {S::Ok, "HTTP/1.0 301 Moved", false, CommandOutcome::HttpError},
        {S::Timeout, "", false, CommandOutcome::Timeout},
        {S::Timeout, "HTTP/1.0 200 OK", false, CommandOutcome::Timeout},  // the body never ended
        {S::TooLong, "HTTP/1.0 200 OK", false, CommandOutcome::BadAnswer},
        {S::Error, "", false, CommandOutcome::BadAnswer},    // not HTTP
        {S::Closed, "", false, CommandOutcome::BadAnswer},   // closed without a word
        {S::Aborted, "", true, CommandOutcome::Timeout},     // the deadline ended it
        {S::Aborted, "", false, CommandOutcome::Cancelled},  // the dialog ended it
    };
    for (const auto& c : cases) {
        const net::HttpResponseHead h = c.status[0] ? head(c.status) : net::HttpResponseHead();
        EXPECT_EQ(int(classifyCommandAnswer(c.transport, h, c.deadline).outcome), int(c.outcome))
            << c.status << " " << net::ioStatusName(c.transport);
    }
}

TEST(KonfigRules, ADevicesStatusLineIsShownAsText) {
    CommandResult r;
    r.outcome = CommandOutcome::HttpError;
    r.statusLine = "HTTP/1.0 500 <b>Bad</b>\r\n\x1b[2J";
    EXPECT_EQ(commandErrorText(r, QStringLiteral("10.0.0.5")),
              msg(txt::VideoServerRefusedCommand)
                  .arg(QStringLiteral("10.0.0.5"),
                       QString::fromUtf8("HTTP/1.0 500 <b>Bad</b>\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd[2J")));
}

TEST(KonfigRules, ListRebuildsAtMostEveryFiveSeconds) {
    FakeClock clock(0xFFFFF000u);  // close to the 32-bit wrap
    RebuildThrottle t;
    EXPECT_TRUE(t.accept(Clock::ticks()));  // the first one always
    clock.advance(4999);
    EXPECT_FALSE(t.accept(Clock::ticks()));
    clock.advance(1);
    EXPECT_FALSE(t.accept(Clock::ticks()));  // exactly 5000 is ignored too
    clock.advance(1);
    EXPECT_TRUE(t.accept(Clock::ticks()));  // 5001, across the wrap
    clock.advance(5001);
    EXPECT_TRUE(t.accept(Clock::ticks()));
}

TEST(KonfigRules, CaptionsAndLamp) {
    DeviceEntry e;
    e.key = QStringLiteral("10.0.0.5:80");
    e.name = QStringLiteral("Eingang");
    EXPECT_EQ(deviceCaption(e), QStringLiteral("10.0.0.5:80\r\nEingang"));
    e.thirdLine = QStringLiteral("Haust\u00fcr");
    EXPECT_EQ(deviceCaption(e), QStringLiteral("10.0.0.5:80\r\nEingang\r\nHaust\u00fcr"));
    EXPECT_EQ(captionKey(deviceCaption(e)), e.key);

    QPalette pal;
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    EXPECT_EQ(TCommonPage::lampColour(1, pal), QColor(255, 0, 0));
    EXPECT_EQ(TCommonPage::lampColour(2, pal), QColor(0, 128, 0));
    EXPECT_EQ(TCommonPage::lampColour(3, pal), QColor(1, 2, 3));
    EXPECT_FALSE(TCommonPage::lampColour(0, pal));
    EXPECT_FALSE(TCommonPage::lampColour(4, pal));
}

}  // namespace
}  // namespace portvue
