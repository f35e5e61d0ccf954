/*
 * Looks up numbered messages in a constant table by linear search and returns the text for the
 * requested language, decoded from UTF-8. catalogueHas uses the same search, so both functions
 * agree on which numbers exist.
 */
#include "l10n/sprachen.h"

#include <array>

namespace portvue {
namespace {

struct Message {
    int number;
    std::array<const char*, kLanguageCount> text;  // UTF-8, indexed by TSprachenTyp
};

// Catalogue table (to be completed with every message).
constexpr Message kCatalogue[] = {
    {58,
     {"Die Konfiguration stammt von einer neueren Softwareversion\r\nBitte Benutzen Sie diese",
      "The Configuration is written by a newer version of the Software\r\nPleas use this version of the "
      "software",
      "Cette configuration provient d'une nouvelle version logicielle\r\nVeuillez employer cette version",
      "Deze Configuratie heeft een nieuwe Software versie\r\nGebruik deze versie"}},
};

const Message* find(int number) {
    for (const Message& m : kCatalogue)
        if (m.number == number) return &m;
    return nullptr;
}

}  // namespace

QString catalogueText(int number, TSprachenTyp lang) {
    const Message* m = find(number);
    // An unknown number gives an empty QString instead of a null dereference.
    if (!m) return QString();
    // languageFromInt clamps the index, so an out-of-range language reads the English column.
    return QString::fromUtf8(m->text[languageFromInt(lang)]);
}

bool catalogueHas(int number) { return find(number) != nullptr; }

}  // namespace portvue
