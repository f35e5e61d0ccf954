#pragma once
// The message catalogue: every user-visible text, numbered, in German, English, French and Dutch.

#include <QString>

#include "l10n/Language.h"

namespace portvue {

constexpr int kFirstMessage = 1;
constexpr int kLastMessage = 232;

// Text of message `number` in `lang`. An unknown number gives an empty text (never a crash).
QString catalogueText(int number, TSprachenTyp lang);

// Text of message `number` in currentLanguage().
inline QString msg(int number) {
    return catalogueText(number, currentLanguage());
}

// True when `number` is a message of the catalogue (1..232 without the unused 88..94).
bool catalogueHas(int number);

}  // namespace portvue
