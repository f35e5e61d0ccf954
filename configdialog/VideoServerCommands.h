#pragma once
// The settings commands of the maker's video servers as pure functions: what the dialog checks in
// typed values, and the exact query of every command it sends. Nothing here touches a socket or a
// widget, so every rule is tested as a table.
//
// Every value a user typed is percent-encoded before it goes into a query, so a name or password
// with "&", "=", "#", "%", "+", blanks or letters beyond ASCII reaches the device as typed and can
// never add a parameter of its own. The device name travels as single bytes (Latin-1), the way the
// device stores it and reports it in its discovery record; logins travel as UTF-8, the way the
// program later sends them in its Basic credentials.

#include <QByteArray>
#include <QString>
#include <optional>

namespace portvue {

// Dotted IPv4 check of the configuration dialog: the text is cut at "." into four parts (text after
// a fourth dot is ignored); true when each part is an integer from 0 to 255. "1.2.3.4.5" passes,
// "192.168.1" and "256.1.1.1" do not.
bool isValidIP(const QString& text);

// The device name as the dialog keeps it while it is typed: blanks become "_", German umlauts and
// "ß" their two-letter forms. `caret` moves by the change in length so typing continues in place.
struct NormalisedName {
    QString text;
    int caret = 0;
};
NormalisedName normaliseServerName(const QString& text, int caret);

// True when the device can store the name (single-byte Latin-1 characters only).
bool nameFitsDevice(const QString& name);

// A port typed into the dialog: an integer from 1 to 65535, or nothing.
std::optional<int> parsePort(const QString& text);

// Percent-encoding of the bytes of a value (everything except 0-9 A-Z a-z - . _ ~ ! ' ( ) *).
QByteArray encodeQueryBytes(const QByteArray& bytes);
QByteArray encodeName(const QString& name);   // Latin-1 bytes
QByteArray encodeLogin(const QString& text);  // UTF-8 bytes

// One settings command: "http://" address ":" port "/" cgi "?" query.
struct VideoServerCommand {
    QByteArray cgi;
    QByteArray query;
    bool operator==(const VideoServerCommand&) const = default;
};

// The three base settings every adoption sends first.
VideoServerCommand setChannelCommand();
VideoServerCommand compressRatioCommand();
VideoServerCommand resolutionCommand();
VideoServerCommand portCommand(int port);
// The network command: fixed address (dhcp false) with the typed address, mask and gateway, or DHCP
// with the device's current values.
struct NetworkValues {
    QString ip;
    QString netmask;
    QString gateway;
};
VideoServerCommand networkCommand(bool dhcp, const NetworkValues& values, const QString& deviceAddress,
                                  int devicePort);
VideoServerCommand nameCommand(const QString& name);
VideoServerCommand loginCheckCommand(bool on);
VideoServerCommand userCommand(const QString& user, const QString& password);
VideoServerCommand rebootCommand();

// The request target of a command: "/" cgi "?" query.
QByteArray commandTarget(const VideoServerCommand& c);

}  // namespace portvue
