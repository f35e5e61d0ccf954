#pragma once
// Text that comes from outside (device and station names, a device's HTTP status line, names typed
// into other programs' settings) is shown as it is: never as markup, and with its control characters
// made visible, so that "Two\r\nLines" neither breaks a caption into two nor reads as two lines to a
// screen reader.

#include <QString>

namespace portvue {

// `text` with every control character (line breaks, tabs, escape, ...) replaced by U+FFFD.
QString shownText(const QString& text);

}  // namespace portvue
