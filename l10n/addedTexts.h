#pragma once
// The table of texts added to the catalogue (numbers from 1000); looked up through catalogueText().

#include <array>

#include "l10n/Language.h"

namespace portvue::l10n_detail {

struct AddedText {
    int number;
    std::array<const char*, kLanguageCount> text;  // UTF-8, indexed by TSprachenTyp
};

extern const AddedText kAddedTexts[];
extern const int kAddedTextCount;

}  // namespace portvue::l10n_detail
