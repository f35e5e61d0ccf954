#pragma once
// The title bar of dialogs that cannot change their size (the small prompts, the door opener's code
// and comment dialogs, message boxes): a close button only, since a maximise button on a window that
// cannot grow does nothing but confuse; and a width at which the window manager shows the whole title
// instead of cutting it to "Türöffner… eingeben".

#include <QString>

class QWidget;

namespace portvue {

// Call before the window is shown.
void fixedDialogFrame(QWidget* dialog);

// The least width of a window whose title bar shows `title` whole beside the window icon and the
// close button. Window managers draw titles in a bold face of about the application's font size.
int widthForTitle(const QString& title);

}  // namespace portvue
