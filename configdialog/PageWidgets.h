#pragma once
// Small factories for the controls the configuration pages build by hand: each gives the control
// its object name (the tests and the focus chain find controls by it) and the few settings every
// page wants alike.

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace portvue {

// A line edit named `name`; at most `maxLength` characters when that is above 0, and shown as
// password dots when `hidden`.
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength, bool hidden = false);

// A check box named `name`; its caption comes with the page's setSprache().
QCheckBox* checkBox(QWidget* parent, const char* name);

// A label named `name` whose mnemonic moves the focus to `buddy` (none when null).
QLabel* buddyLabel(QWidget* parent, const char* name, QWidget* buddy);

// A word-wrapped guidance text named `name`: what a control needs and why, or how a list gets
// filled. Set apart from the controls' own captions by its italic face.
QLabel* hintLabel(QWidget* parent, const char* name);

}  // namespace portvue
