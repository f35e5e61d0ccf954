#pragma once
// Access keys (Alt + a character) for the labels and buttons of one window, unique within the window
// in whatever language its texts are. The catalogue's texts carry no marks; a window hands its controls
// with their plain texts to assignAccessKeys whenever it sets its texts, and every control gets the
// first free character of its text, so a translation can never give two controls the same key.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace portvue {

// The texts with "&" before the character chosen for each, in order: the first character of a word
// that no earlier text took, else any other letter or digit of the text not taken; "a" to "z" and
// digits before other letters. Characters in `reserved` are never given. A text without a free
// character gets no key. A literal "&" in a text is written "&&".
QStringList withAccessKeys(const QStringList& texts, const QString& reserved = {});

// The character a text marked by withAccessKeys (or by hand) has as its access key, in lower case;
// a null character when it has none.
QChar accessKeyOf(const QString& markedText);

struct AccessKeyControl {
    QWidget* widget = nullptr;  // a QLabel (with a buddy), a button or a group box
    QString text;               // its plain text in the current language
};

// Sets each control's text with its access key. A button that shows only its icon gets the text too
// (its access key works all the same), and the key is named in its tool tip.
void assignAccessKeys(const QList<AccessKeyControl>& controls, const QString& reserved = {});

}  // namespace portvue
