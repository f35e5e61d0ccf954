/*
 * Builds the XDG desktop entry that starts the program, quoting the executable path for its Exec
 * key. It reports whether an entry already exists in the user or the system autostart folder. It
 * writes the entry through QSaveFile, so the file only appears when the whole write succeeded.
 */
#include "app/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace portvue {

AutostartLocations AutostartLocations::standard() {
    AutostartLocations l;
    // GenericConfigLocation is $XDG_CONFIG_HOME, or ~/.config when that variable is unset.
    l.userDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/autostart");
    l.systemDir = QStringLiteral("/etc/xdg/autostart");
    return l;
}

QString desktopExecQuote(const QString& path) {
    // Reserved characters force quoting; inside quotes ", `, $ and \ are escaped with a backslash.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Example: "/opt/my app/pv" has a space and is quoted. "/opt/100%/pv" has none and becomes
    // "/opt/100%%/pv".
    bool needsQuotes = false;
    for (QChar c : path)
        if (reserved.contains(c)) needsQuotes = true;
    QString result;
    if (!needsQuotes) {
        result = path;
        result.replace(QStringLiteral("%"), QStringLiteral("%%"));  // field codes start with %
        return result;
    }
    QString out = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    // The Exec key is itself a string value whose backslashes are escaped once more.
    out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    out.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return out;
}

QByteArray autostartDesktopEntry(const QString& executable) {
    QString s;
    s += QStringLiteral("[Desktop Entry]\n");
    s += QStringLiteral("Type=Application\n");
    s += QStringLiteral("Name=Varnek Portvue\n");
    s += QStringLiteral("Comment=Shows the door camera when somebody rings\n");
    s += QStringLiteral("Exec=") + desktopExecQuote(executable) + QLatin1Char('\n');
    s += QStringLiteral("Icon=portvue\n");
    s += QStringLiteral("Terminal=false\n");
    s += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return s.toUtf8();
}

bool autostartEntryExists(const AutostartLocations& where) {
    const QString name = QString::fromLatin1(kAutostartFileName);
    // An empty folder is skipped, so it never turns into a lookup of "/portvue.desktop".
    for (const QString& dir : {where.userDir, where.systemDir})
        if (!dir.isEmpty() && QFile::exists(dir + QLatin1Char('/') + name)) return true;
    return false;
}

AutostartWriteResult writeAutostartEntry(const QString& dir, const QString& executable) {
    AutostartWriteResult r;
    r.path = dir + QLatin1Char('/') + QString::fromLatin1(kAutostartFileName);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) {
        r.error = QStringLiteral("cannot create the folder %1").arg(dir);
        return r;
    }
    QSaveFile f(r.path);
    if (!f.open(QIODevice::WriteOnly)) {
        r.error = f.errorString();
        return r;
    }
    f.write(autostartDesktopEntry(executable));
    // commit() renames the temporary file into place; a write error during write() makes it return
    // false.
    if (!f.commit()) {
        r.error = f.errorString();
        return r;
    }
    // Sets the mode to 0644, readable by everyone and writable only by the owner.
    QFile::setPermissions(r.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    r.ok = true;
    return r;
}

}  // namespace portvue
