/*
 * Checks the device settings a user types and builds the settings commands of the video servers
 * from fixed CGI names and percent-encoded values. The checks (isValidIP, normaliseServerName,
 * nameFitsDevice, parsePort) look only at text. The command builders pass each typed value through
 * encodeName or encodeLogin before joining it into a query, and commandTarget turns a command into
 * its request target. No state is shared: each result depends only on the arguments.
 */
#include "configdialog/VideoServerCommands.h"

#include <array>

namespace portvue {

namespace {

// At most three digits keep the value at 999 or below, so it cannot overflow. Leading zeros pass,
// as "007" gives 7, but "0007" fails on its length.
bool isDecimalByte(const QString& part) {
    if (part.isEmpty() || part.size() > 3) return false;
    int value = 0;
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= 255;
}

// No byte above 0x7F is unreserved, so each byte of a multi-byte character is escaped on its own.
bool isUnreserved(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '!' || c == '\'' || c == '(' || c == ')' || c == '*';
}

VideoServerCommand command(const char* cgi, QByteArray query) {
    return VideoServerCommand{QByteArray(cgi), std::move(query)};
}

}  // namespace

// Characters after the fourth dot are dropped, but an empty part still fails: "1..2.3" leaves
// parts[1] empty and returns false.
bool isValidIP(const QString& text) {
    std::array<QString, 4> parts;
    int dots = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            ++dots;
            continue;
        }
        if (dots < 4) parts[size_t(dots)] += c;
    }
    for (const QString& p : parts)
        if (!isDecimalByte(p)) return false;
    return true;
}

// The caret moves by the whole change in length: "Tür 1" with the caret at 5 becomes "Tuer_1" with
// the caret at 6. The clamp keeps the caret between 0 and the new length.
NormalisedName normaliseServerName(const QString& text, int caret) {
    static const std::pair<const char16_t*, const char*> kReplacements[] = {
        {u" ", "_"},       {u"\u00e4", "ae"}, {u"\u00f6", "oe"}, {u"\u00fc", "ue"},
        {u"\u00c4", "Ae"}, {u"\u00d6", "Oe"}, {u"\u00dc", "Ue"}, {u"\u00df", "ss"}};
    QString out = text;
    for (const auto& [from, to] : kReplacements) out.replace(QString::fromUtf16(from), QLatin1String(to));
    NormalisedName n;
    n.text = out;
    n.caret = std::clamp(caret + int(out.size()) - int(text.size()), 0, int(out.size()));
    return n;
}

// Control characters below 0x20 fail as well; an empty name passes.
bool nameFitsDevice(const QString& name) {
    for (QChar c : name)
        if (c.unicode() > 0xFF || c.unicode() < 0x20) return false;
    return true;
}

// Five digits at most keep the value below 100000, so the sum cannot overflow. "08080" gives 8080,
// while "0" and "65536" give nothing.
std::optional<int> parsePort(const QString& text) {
    if (text.isEmpty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

// Each byte becomes one or three bytes, hence the reserve. An escaped byte is written high nibble
// first: a blank gives "%20", and the UTF-8 "ä" (C3 A4) gives "%C3%A4".
QByteArray encodeQueryBytes(const QByteArray& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<uint8_t>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

QByteArray encodeName(const QString& name) {
    return encodeQueryBytes(name.toLatin1());
}

QByteArray encodeLogin(const QString& text) {
    return encodeQueryBytes(text.toUtf8());
}

VideoServerCommand setChannelCommand() {
    return command("SetChannel.cgi", "Channel=0");
}

VideoServerCommand compressRatioCommand() {
    return command("ChangeCompressRatio.cgi", "Ratio=1");
}

VideoServerCommand resolutionCommand() {
    return command("ChangeResolution.cgi", "ResType=3");
}

VideoServerCommand portCommand(int port) {
    return command("Cmd.cgi", "Cmd=SetHttp.cgi&Port0=" + QByteArray::number(port) + "&Port1=0");
}

// The same IP way goes into both interface sections; the wlan0 section always carries zero
// addresses.
VideoServerCommand networkCommand(bool dhcp, const NetworkValues& v, const QString& deviceAddress,
                                  int devicePort) {
    const QByteArray way = dhcp ? "dhcp" : "manually";
    QByteArray q = "Cmd=SetIP.cgi&Interface=eth1&Enable=true&IPWay=" + way + "&IP=" + encodeName(v.ip) +
                   "&Netmask=" + encodeName(v.netmask) + "&Gateway=" + encodeName(v.gateway) +
                   "&IPWay0=" + way + "&Cmd=SetIP.cgi&Interface=wlan0&IPWay=" + way +
                   "&IP=0.0.0.0&Netmask=0.0.0.0&Gateway=0.0.0.0&IPWay1=" + way;
    q += "&MailOnDhcp=off&MailOnDhcp0=off&DhcpMailSubject=videoZarnop&DNS0=0.0.0.0&DNS1=0.0.0.0&DNS2=0.0.0.0";
    // The device goes to its own network page afterwards; it does not read the address for the
    // settings themselves.
    const QByteArray networkPage =
        "http://" + deviceAddress.toLatin1() + ':' + QByteArray::number(devicePort) + "/network.html";
    q += "&Cmd=PPPoE.cgi&User=&Pass=&MailServer=&MailUser=&MailPassWord=&Sender=&Receiver=&Receiver_Cc="
         "&Receiver_Bcc=&Subject=Portvue+PPP+Dialed%21&Action=Set&RedirectUrl=" +
         encodeQueryBytes(networkPage);
    return command("Cmd.cgi", q);
}

VideoServerCommand nameCommand(const QString& name) {
    return command("SetIP.cgi", "CameraName=" + encodeName(name));
}

VideoServerCommand loginCheckCommand(bool on) {
    return command("SetUserCheck.cgi", on ? "Check=true" : "Check=false");
}

// The password is encoded once and sent as both Pass and PassConfirm, so the two always match.
VideoServerCommand userCommand(const QString& user, const QString& password) {
    const QByteArray pass = encodeLogin(password);
    return command("SetUser.cgi", "User=" + encodeLogin(user) + "&Pass=" + pass + "&PassConfirm=" + pass);
}

VideoServerCommand rebootCommand() {
    return command("Reboot.cgi", "RebootNow=1");
}

// rebootCommand() gives "/Reboot.cgi?RebootNow=1"; the query goes in as built, with no further
// encoding.
QByteArray commandTarget(const VideoServerCommand& c) {
    return '/' + c.cgi + '?' + c.query;
}

}  // namespace portvue
