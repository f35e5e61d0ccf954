#include "ui/DialogFrame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

namespace portvue {

namespace {
// Window icon, the buttons (some window managers draw minimise and maximise even where they are
// switched off, only greyed) and the space kept around the title.
constexpr int kTitleBarExtras = 140;
}  // namespace

void fixedDialogFrame(QWidget* dialog) {
    Qt::WindowFlags f = dialog->windowFlags();
    f &= ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint);
    f |= Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(f);
}

int widthForTitle(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    // Title bar faces run a little wider than the application's own.
    return QFontMetrics(font).horizontalAdvance(title) * 11 / 10 + kTitleBarExtras;
}

}  // namespace portvue
