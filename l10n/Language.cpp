/*
 * Keeps the program's language in one atomic byte that starts as German and returns to German on a
 * process-state reset. Setting it passes the value through languageFromInt, so out-of-range values
 * become English.
 */
#include "l10n/Language.h"

#include "platform/ProcessState.h"

namespace portvue {
namespace {
std::atomic<uint8_t> g_language{lang_de};
[[maybe_unused]] const bool g_resetLanguage = (registerProcessStateReset([] {
                                                   g_language.store(lang_de);
                                                   return QString();
                                               }),
                                               true);
}  // namespace

TSprachenTyp currentLanguage() {
    return static_cast<TSprachenTyp>(g_language.load());
}
void setCurrentLanguage(TSprachenTyp lang) {
    g_language.store(languageFromInt(lang));
}

}  // namespace portvue
