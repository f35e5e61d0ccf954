/*
 * Copies the text with each Other_Control character turned into U+FFFD.
 */
#include "ui/PlainText.h"

namespace portvue {

QString shownText(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control) c = QChar(0xFFFD);
    return out;
}

}  // namespace portvue
