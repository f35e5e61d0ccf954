/*
 * Installs Qt's own translation catalogue for a language and picks a formatting locale. One
 * translator is held in g_translator: useQtTranslations removes the previous one before loading
 * another, and the registered process-state reset removes it as well, so at most one is installed
 * at a time. Each four-entry table is indexed through languageFromInt, so any language value stays
 * inside it.
 */
#include "l10n/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>
#include <memory>

#include "platform/Logging.h"
#include "platform/ProcessState.h"

namespace portvue {

namespace {
// The translator in use; it belongs to the application while installed.
std::unique_ptr<QTranslator> g_translator;
// At start Qt speaks its own English.
[[maybe_unused]] const bool g_resetQtTranslations =
    (registerProcessStateReset([] {
         if (g_translator) {
             QCoreApplication::removeTranslator(g_translator.get());
             g_translator.reset();
         }
         return QString();
     }),
     true);
}  // namespace

QLocale languageLocale(TSprachenTyp lang) {
    static const QLocale::Language kLanguage[kLanguageCount] = {QLocale::German, QLocale::English,
                                                                QLocale::French, QLocale::Dutch};
    const QLocale::Language wanted = kLanguage[languageFromInt(lang)];
    const QLocale system = QLocale::system();
    // The desktop's locale is kept only when its language matches, e.g. a Swiss German system
    // locale for lang_de; otherwise the plain QLocale for the language is used.
    return system.language() == wanted ? system : QLocale(wanted);
}

QString qtTranslationName(TSprachenTyp lang) {
    static const char* const kSuffix[kLanguageCount] = {"de", "en", "fr", "nl"};
    return QStringLiteral("qtbase_") + QString::fromLatin1(kSuffix[languageFromInt(lang)]);
}

QString qtTranslationFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool useQtTranslations(TSprachenTyp lang) {
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator.get());
        g_translator.reset();
    }
    // English installs nothing, and the earlier translator has already been removed.
    if (lang == lang_en) return true;
    auto t = std::make_unique<QTranslator>();
    if (!t->load(qtTranslationName(lang), qtTranslationFolder())) {
        qCWarning(lcL10n) << "Qt's translations not found:" << qtTranslationName(lang) << "in"
                          << qtTranslationFolder();
        // On a failed load the earlier translator is already gone and t is freed, so Qt's texts
        // fall back to English.
        return false;
    }
    QCoreApplication::installTranslator(t.get());
    g_translator = std::move(t);
    return true;
}

}  // namespace portvue
