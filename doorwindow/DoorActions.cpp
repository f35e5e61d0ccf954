/*
 * Builds the door actions' wire texts from plain values: code padding, the intercom command,
 * camera request paths, the form POST, stream paths, timer lengths and names.
 */
#include "doorwindow/DoorActions.h"

#include <pwd.h>
#include <unistd.h>
#include <QDateTime>
#include <algorithm>
#include <limits>

namespace portvue {

QString padDoorCode(const QString& code) {
    QString c = code;
    // For example, "12" becomes "12FF" and "12345" becomes "12345FFF". leftJustified only pads
    // here and never truncates.
    if (c.size() < 4)
        c = c.leftJustified(4, QLatin1Char('F'));
    else if (c.size() > 4 && c.size() < 8)
        c = c.leftJustified(8, QLatin1Char('F'));
    return c;
}

QString padDoorCodeTo4(const QString& code) {
    return code.size() < 4 ? code.leftJustified(4, QLatin1Char('F')) : code;
}

QString doorOpenerCommand(int doorDuration, const QString& paddedCode) {
    // Door time 5 with code "12FF" gives "10512FF". The width 2 is a minimum, so 123 gives
    // "112312FF".
    return QStringLiteral("1") + QStringLiteral("%1").arg(doorDuration, 2, 10, QLatin1Char('0')) + paddedCode;
}

QByteArray busDoorOpenerTelegram() {
    QByteArray t(
        "\x1F"
        "T");
    t.append(char(0x1F ^ 'T'));  // == 'K'
    return t;
}

QString cameraOutputPath(TVideoServerType type, int doorDuration) {
    // The door time is multiplied in 64 bits so a large value cannot overflow. 5 gives "5000", and
    // "%5C" is the URL-encoded backslash that follows it.
    const QString ms = QString::number(qint64(doorDuration) * 1000);
    if (type == VarnekCam1000duro)
        return QStringLiteral("/axis-cgi/io/port.cgi?action=4:/") + ms + QStringLiteral("%5C");
    if (type == AxisCam)
        return QStringLiteral("/axis-cgi/io/port.cgi?action=3:/") + ms + QStringLiteral("%5C");
    return {};
}

QString lightPath() {
    return QStringLiteral("/axis-cgi/io/lightcontrol.cgi?action=L1:-100,w15000,-0");
}

QByteArray remoteCgiPost(const QString& host, const QString& user, const QString& password,
                         int doorDuration) {
    // For door time 7 the body is 25 bytes, which Content-Length states. The CR LF after the body
    // is not counted.
    const QByteArray body = "CAM_IOSET1=0&CAM_IOSET2=" + QByteArray::number(doorDuration);
    QByteArray r;
    r += "POST /remote.cgi HTTP/1.1\r\n";
    r += "Host: " + host.toLatin1() + "\r\n";
    r += "Authorization: Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64() + "\r\n";
    r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    r += "Content-Type: application/x-www-form-urlencoded\r\n";
    r += "\r\n";
    r += body + "\r\n";
    return r;
}

QString defaultStreamPath(TVideoServerType type, const QString& resString, bool appendResolution,
                          const QString& appId) {
    switch (type) {
        case AxisCam:
            return defaultStreamBasePath(type) + (appendResolution ? resString : QString());
        case VarnekCam1000duro:
            return defaultStreamBasePath(type) + appId;
        default:
            return defaultStreamBasePath(type);
    }
}

std::optional<int> videoOnlyLifetimeMs(int32_t tuerDauer) {
    if (tuerDauer <= 0) return std::nullopt;
    // For example, 3,000,000 s gives 3,000,000,000 ms, which is above the int maximum, so
    // 2147483647 is returned.
    return int(std::min<int64_t>(int64_t(tuerDauer) * 1000, std::numeric_limits<int>::max()));
}

QString snapshotBaseName(const QString& name, const QDateTime& now) {
    return now.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss_")) + name;
}

QString loggedOnUserName() {
    // Looks up the real user id. When there is no passwd entry or no name, the result is empty.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return {};
}

}  // namespace portvue
