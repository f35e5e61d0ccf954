#pragma once
// Starting Portvue with the desktop session, through XDG autostart entries: one for the user
// ($XDG_CONFIG_HOME/autostart) and one for all users (/etc/xdg/autostart). An existing entry in either
// place means the program is already started automatically, so it does not ask again.

#include <QByteArray>
#include <QString>

namespace portvue {

struct AutostartLocations {
    QString userDir;    // $XDG_CONFIG_HOME/autostart, default ~/.config/autostart
    QString systemDir;  // /etc/xdg/autostart

    static AutostartLocations standard();
};

inline constexpr const char* kAutostartFileName = "portvue.desktop";

// The desktop entry that starts `executable`.
QByteArray autostartDesktopEntry(const QString& executable);

// Quotes a program path for the Exec key of a desktop entry.
QString desktopExecQuote(const QString& path);

// True when an autostart entry exists in the user's or in the system folder.
bool autostartEntryExists(const AutostartLocations& where);

struct AutostartWriteResult {
    bool ok = false;
    QString path;   // the entry's path
    QString error;  // why it could not be written (empty on success)
};

// Writes (or replaces) the entry in `dir`, creating the folder. Written through a temporary file,
// so a failed write never leaves half an entry behind.
AutostartWriteResult writeAutostartEntry(const QString& dir, const QString& executable);

}  // namespace portvue
