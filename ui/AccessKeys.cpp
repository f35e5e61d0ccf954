/*
 * Marks one character of each control text with "&" so that no two texts in a list share an access
 * key, and applies the marked texts to labels, group boxes and buttons. chooseKey searches one
 * text against a running string of case-folded characters already taken. withAccessKeys grows that
 * string text by text, so earlier texts get first pick. accessKeyOf reads a mark back, and
 * assignAccessKeys runs withAccessKeys over the controls' texts in their given order.
 */
#include "ui/AccessKeys.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QToolButton>

namespace portvue {

namespace {

// Called on folded characters, so an upper-case ASCII letter counts as plain while an accented
// letter never does.
bool plainKey(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QChar folded(QChar c) {
    return c.toCaseFolded();
}

// Index into `text` of the character to mark, or -1.
qsizetype chooseKey(const QString& text, const QString& taken) {
    // Folding both here and in `taken` makes "A" and "a" the same key.
    const auto free = [&](qsizetype i) {
        const QChar c = folded(text[i]);
        return c.isLetterOrNumber() && !taken.contains(c);
    };
    const auto wordStart = [&](qsizetype i) { return i == 0 || !text[i - 1].isLetterOrNumber(); };
    // Word starts with plain characters, then any plain character, then word starts, then anything.
    for (int pass = 0; pass < 4; ++pass) {
        // Example: "Open file" with "o" taken: pass 0 skips "O", skips "p" (not a word start) and
        // returns index 5, the "f".
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!free(i)) continue;
            const bool plain = plainKey(folded(text[i]));
            if ((pass == 0 && plain && wordStart(i)) || (pass == 1 && plain) || (pass == 2 && wordStart(i)) ||
                pass == 3)
                return i;
        }
    }
    // Reached for an empty text or one whose letters and digits are all taken.
    return -1;
}

}  // namespace

QStringList withAccessKeys(const QStringList& texts, const QString& reserved) {
    QString taken;
    for (QChar c : reserved) taken += folded(c);
    QStringList out;
    out.reserve(texts.size());
    for (const QString& text : texts) {
        const qsizetype at = chooseKey(text, taken);
        QString marked;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A chosen character is always a letter or digit, so the mark never lands on an "&",
            // which is doubled to stay literal.
            if (i == at) marked += QLatin1Char('&');
            marked += text[i];
            if (text[i] == QLatin1Char('&')) marked += QLatin1Char('&');
        }
        // Recorded only when a key was found, so later texts in the list avoid it.
        if (at >= 0) taken += folded(text[at]);
        out.append(marked);
    }
    return out;
}

QChar accessKeyOf(const QString& markedText) {
    // Stops one short of the end, so a trailing "&" marks nothing; "&&" is stepped over as a
    // literal.
    for (qsizetype i = 0; i + 1 < markedText.size(); ++i) {
        if (markedText[i] != QLatin1Char('&')) continue;
        if (markedText[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return folded(markedText[i + 1]);
    }
    return {};
}

void assignAccessKeys(const QList<AccessKeyControl>& controls, const QString& reserved) {
    QStringList texts;
    for (const AccessKeyControl& c : controls) texts.append(c.text);
    const QStringList marked = withAccessKeys(texts, reserved);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* w = controls[i].widget;
        // QToolButton is a QAbstractButton, so it is handled in the button branch; widgets of
        // other types keep their text.
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(marked[i]);
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            box->setTitle(marked[i]);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A button's text makes its access key, also where only its icon shows.
            button->setText(marked[i]);
            const auto* tool = qobject_cast<QToolButton*>(button);
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
                // The tool tip shows the unmarked text plus the key in platform notation, e.g.
                // "Play (Alt+P)".
                const QKeySequence key = QKeySequence::mnemonic(marked[i]);
                button->setToolTip(key.isEmpty()
                                       ? controls[i].text
                                       : controls[i].text + QStringLiteral(" (") +
                                             key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
            }
        }
    }
}

}  // namespace portvue
