#pragma once
// The wire texts of the door window's actions, as pure functions: the door-opener command for the
// intercom, the output and light requests of Axis-type cameras and the form POST of the maker's
// cameras, and the default stream paths per device type. No sockets, no widgets.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "config/cfgTypes.h"

namespace portvue {

// A code shorter than 4 characters is filled with "F" to 4, one of 5 to 7 characters to 8; codes of
// 4, 8 or more characters stay as they are. An empty code becomes "FFFF".
QString padDoorCode(const QString& code);

// The embedded door frame fills short codes with "F" to 4 characters only; longer codes stay as they
// are. An empty code becomes "FFFF".
QString padDoorCodeTo4(const QString& code);

// "1" + the door time as two digits + the (already padded) code.
QString doorOpenerCommand(int doorDuration, const QString& paddedCode);

// The 3-byte bus telegram that opens the door through a serial gateway: US 'T' 'K' ('K' is the
// XOR check byte of the two before it).
QByteArray busDoorOpenerTelegram();

// The request path that pulses the door output of a camera for the door time: output 4 on
// VarnekCam1000duro, output 3 on Axis cameras. Empty for other types.
QString cameraOutputPath(TVideoServerType type, int doorDuration);

// The request path that switches an Axis camera's light for 15 s.
QString lightPath();

// The form POST that switches the door output of the maker's other cameras: every line ends in
// CR LF, the body is the last line; Content-Length counts the body's characters.
QByteArray remoteCgiPost(const QString& host, const QString& user, const QString& password, int doorDuration);

// The stream path a device type uses when its record has none. `resString` is appended for Axis
// cameras when `appendResolution` is set; `appId` completes the VarnekCam1000duro path.
QString defaultStreamPath(TVideoServerType type, const QString& resString, bool appendResolution,
                          const QString& appId);

// How long a video-only call stays up: the door time in milliseconds. A door time of 0 (or below)
// means no limit; that is nullopt, and callers start no timer (a timer of 0 would end the call at once).
// Door times beyond what a timer can hold are capped.
std::optional<int> videoOnlyLifetimeMs(int32_t tuerDauer);

// "yyyy-MM-dd_hh-mm-ss_" + name: the base of snapshot and log picture names.
QString snapshotBaseName(const QString& name, const QDateTime& now);

// The Windows-style user name written into the door-opening log picture.
QString loggedOnUserName();

}  // namespace portvue
