/*
 * Creates the controls pages build by hand; each factory sets the object name and at most a few
 * settings, leaving captions to the page.
 */
#include "configdialog/PageWidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace portvue {

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength, bool hidden) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // A maxLength of 0 or below keeps QLineEdit's own limit.
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (hidden) e->setEchoMode(QLineEdit::Password);
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QLabel* buddyLabel(QWidget* parent, const char* name, QWidget* buddy) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // With a null buddy the label gets none, so its mnemonic moves no focus.
    if (buddy) l->setBuddy(buddy);
    return l;
}

QLabel* hintLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    // Plain text keeps a guidance string from being read as rich-text markup.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    return l;
}

}  // namespace portvue
