#include "l10n/Language.h"

namespace portvue {
namespace {
std::atomic<uint8_t> g_language{lang_de};
}

TSprachenTyp currentLanguage() {
    return static_cast<TSprachenTyp>(g_language.load());
}
void setCurrentLanguage(TSprachenTyp lang) {
    g_language.store(languageFromInt(lang));
}

}  // namespace portvue
