#pragma once
// User interface languages. The ordinal is the catalogue column and the value stored as "language".

#include <atomic>
#include <cstdint>

namespace portvue {

enum TSprachenTyp : uint8_t { lang_de = 0, lang_en = 1, lang_fr = 2, lang_nl = 3 };

constexpr int kLanguageCount = 4;

// A stored value outside 0..3 falls back to English, so a lookup can never leave the four columns.
constexpr TSprachenTyp languageFromInt(int v) {
    return (v >= 0 && v < kLanguageCount) ? static_cast<TSprachenTyp>(v) : lang_en;
}

// The language of the running program; set before any window is created.
TSprachenTyp currentLanguage();
void setCurrentLanguage(TSprachenTyp lang);

}  // namespace portvue
