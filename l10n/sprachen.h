#pragma once
// The message catalogue: every user-visible text, numbered, in German, English, French and Dutch.

#include <QList>
#include <QString>

#include "l10n/Language.h"

namespace portvue {

constexpr int kFirstMessage = 1;
constexpr int kLastMessage = 232;
// Texts added to the catalogue by this program are numbered from here (l10n/addedTexts.cpp).
constexpr int kFirstAddedMessage = 1000;

// Text of message `number` in `lang`. An unknown number gives an empty text (never a crash).
QString catalogueText(int number, TSprachenTyp lang);

// Text of message `number` in currentLanguage().
inline QString msg(int number) {
    return catalogueText(number, currentLanguage());
}

// True when `number` is a message of the catalogue (1..232 without the unused 88..94, and the added
// texts from 1000).
bool catalogueHas(int number);

// Numbers of the added texts, in table order.
QList<int> addedMessageNumbers();

}  // namespace portvue
