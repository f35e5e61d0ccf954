#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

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

// Dates and times follow the program's language, not the desktop's (here the test machine's "C").
TEST(QtTranslations, DatesFollowTheProgramsLanguage) {
    const QDate date(2024, 3, 7);
    struct Case {
        TSprachenTyp lang;
        QLocale::Language language;
        const char* shortDate;
    };
    const Case cases[] = {{lang_de, QLocale::German, "07.03.24"},
                          {lang_fr, QLocale::French, "07/03/2024"},
                          {lang_nl, QLocale::Dutch, "07-03-2024"},
                          {lang_en, QLocale::English, nullptr}};
    for (const Case& c : cases) {
        const QLocale l = languageLocale(c.lang);
        EXPECT_EQ(l.language(), c.language);
        if (c.shortDate && QLocale::system().language() != c.language)
            EXPECT_EQ(l.toString(date, QLocale::ShortFormat), QString::fromLatin1(c.shortDate));
    }
}

}  // namespace
}  // namespace portvue
