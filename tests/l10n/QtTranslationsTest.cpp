#include <gtest/gtest.h>

#include <QCoreApplication>

#include "l10n/QtTranslations.h"

namespace portvue {
namespace {

// Qt's standard button texts, as message boxes and file dialogs show them, follow the language.
TEST(QtTranslations, StandardButtonsFollowTheProgramsLanguage) {
    struct Case {
        TSprachenTyp lang;
        const char* cancel;
        const char* save;
    };
    const Case cases[] = {
        {lang_de, "Abbrechen", "Speichern"}, {lang_fr, "Annuler", "Enregistrer"},
        {lang_nl, "Annuleren", "Opslaan"},   {lang_en, "Cancel", "Save"},
        {lang_de, "Abbrechen", "Speichern"},  // and back: the earlier language is replaced, not stacked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qtTranslationName(c.lang).toStdString());
        ASSERT_TRUE(useQtTranslations(c.lang)) << "missing in " << qtTranslationFolder().toStdString();
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), QString::fromUtf8(c.save));
    }
    useQtTranslations(lang_en);
}

}  // namespace
}  // namespace portvue
