#pragma once
// The program's name as windows, message boxes and the tray show it, and its window icon.

#include <QIcon>
#include <QString>

namespace portvue {

inline QString applicationTitle() {
    return QStringLiteral("Varnek Portvue");
}

// The icon every window and message box of the program carries.
QIcon applicationWindowIcon();

}  // namespace portvue
