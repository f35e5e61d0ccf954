/*
 * Tests the language-choice dialog: its four greetings and button names, which language it
 * preselects from the session's locale variables, and what OK, Cancel, closing and keys return.
 * The fixture starts each test with German as the current language and a session locale that is
 * none of the four, and restores both afterwards. Tests that go through sprachewaehlen must queue
 * their clicks with whenShown first, because the dialog only becomes reachable once its modal loop
 * runs. The callback passed to sprachewaehlen is how a test sees what was stored.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <optional>
#include <vector>

#include "dialogs/spracheWaehlen.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"

namespace portvue {
namespace {

class LanguageDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        m_before = currentLanguage();
        setCurrentLanguage(lang_de);
        // A session whose language is none of the four.
        for (const char* v : kLocaleVariables) {
            // qgetenv yields a null array for an unset variable; TearDown relies on that to unset
            // it again rather than set it empty. Entries line up by index with kLocaleVariables.
            m_environment.push_back(qgetenv(v));
            qunsetenv(v);
        }
        // With LC_ALL and LC_MESSAGES gone, only LANG decides, and C.UTF-8 names none of the four
        // languages.
        qputenv("LANG", "C.UTF-8");
    }
    void TearDown() override {
        setCurrentLanguage(m_before);
        for (size_t i = 0; i < std::size(kLocaleVariables); ++i) {
            if (m_environment[i].isNull())
                qunsetenv(kLocaleVariables[i]);
            else
                qputenv(kLocaleVariables[i], m_environment[i]);
        }
    }
    // The order here also fixes which index in m_environment belongs to which variable.
    static constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

    // Acts on the dialog once it is showing modally, the way a user would.
    static void whenShown(std::function<void(Tsprachwahl*)> act) {
        // A zero-delay timer fires only when an event loop runs, here the dialog's modal loop, so
        // the active modal widget is the dialog. A failing ASSERT_NE leaves just this lambda, not
        // the test.
        QTimer::singleShot(0, [act] {
            auto* d = qobject_cast<Tsprachwahl*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            act(d);
        });
    }

  private:
    TSprachenTyp m_before = lang_de;
    std::vector<QByteArray> m_environment;
};

TEST_F(LanguageDialog, ShowsFourGreetingsAndTheLanguagesOwnNames) {
    Tsprachwahl d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Sprache wählen / Choose your language"));
    EXPECT_EQ(d.bannerText(), QStringLiteral("  Sprache wählen / Choose your language"));
    // SkipEmptyParts drops any blank lines between the greetings, so only the four texts are
    // compared.
    const QStringList lines = d.textLabel()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("Wählen Sie Ihre Sprache"), QStringLiteral("Choose your language"),
                           QStringLiteral("Choisissez votre langue"), QStringLiteral("Kies uw taal")}));
    ASSERT_EQ(d.languageButtons().size(), 4);
    const QStringList names{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Français"),
                            QStringLiteral("Nederlands")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.languageButtons()[i]->text(), names[i]);
        // Only German is checked because the fixture's C.UTF-8 session names none of the four.
        EXPECT_EQ(d.languageButtons()[i]->isChecked(), i == 0) << i;
    }
}

// The session's language is preselected when it is one of the four (LC_ALL before LC_MESSAGES before
// LANG), else German; Cancel speaks the language selected, never a language the user did not pick.
TEST_F(LanguageDialog, PreselectsTheSessionsLanguageAndCancelSpeaksTheSelectedOne) {
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int selected;
        const char* cancel;
    } cases[] = {
        {nullptr, nullptr, "en_GB.UTF-8", 1, "Cancel"},
        {nullptr, nullptr, "fr_BE@euro", 2, "Annuler"},
        {nullptr, "nl_NL.UTF-8", "en_US.UTF-8", 3, "Annuleren"},
        {"de_AT.UTF-8", "nl_NL.UTF-8", "en_US.UTF-8", 0, "Abbrechen"},
        {nullptr, nullptr, "es_ES.UTF-8", 0, "Abbrechen"},
        {nullptr, nullptr, "C", 0, "Abbrechen"},
        {nullptr, nullptr, "english", 0, "Abbrechen"},
    };
    // English is current, yet the LANG=C case still expects German, showing the current language
    // plays no part in preselection.
    setCurrentLanguage(lang_en);  // not what the dialog goes by
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // Every case sets or clears all three variables, so an LC_ALL from one case cannot carry
        // into the next.
        for (const auto& [variable, value] :
             {std::pair{"LC_ALL", c.lcAll}, std::pair{"LC_MESSAGES", c.lcMessages},
              std::pair{"LANG", c.lang}}) {
            if (value)
                qputenv(variable, value);
            else
                qunsetenv(variable);
        }
        Tsprachwahl d;
        d.show();
        // For example, the case with LC_ALL=de_AT.UTF-8 selects index 0 even though LC_MESSAGES
        // names Dutch and LANG names English.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d.languageButtons()[i]->isChecked(), i == c.selected) << i;
        EXPECT_EQ(d.cancelButton()->text(), QString::fromUtf8(c.cancel));
        // Picks the next language, wrapping from Nederlands (3) to Deutsch (0); the Cancel text
        // must then follow the click.
        d.languageButtons()[(c.selected + 1) % 4]->click();
        EXPECT_EQ(d.cancelButton()->text(),
                  catalogueText(txt::Cancel, languageFromInt((c.selected + 1) % 4)));
        // Closes this dialog before the next case builds its own.
        d.reject();
    }
}

TEST_F(LanguageDialog, ChoosingNederlandsStoresThreeAndMakesItCurrent) {
    std::optional<TSprachenTyp> stored;
    whenShown([](Tsprachwahl* d) {
        d->languageButtons()[3]->click();
        d->okButton()->click();
    });
    // True means OK was pressed; the callback receives the chosen language.
    EXPECT_TRUE(sprachewaehlen([&](TSprachenTyp l) { stored = l; }));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, lang_nl);
    EXPECT_EQ(currentLanguage(), lang_nl);
    // Message 3 now comes from the Dutch catalogue, showing the current language really changed.
    EXPECT_EQ(msg(3), QStringLiteral("Sluiten"));
}

TEST_F(LanguageDialog, OkWithoutChoosingTakesGerman) {
    std::optional<TSprachenTyp> stored;
    setCurrentLanguage(lang_en);
    whenShown([](Tsprachwahl* d) { d->okButton()->click(); });
    EXPECT_TRUE(sprachewaehlen([&](TSprachenTyp l) { stored = l; }));
    // Comparing optionals also fails when the callback was never called.
    EXPECT_EQ(stored, std::optional<TSprachenTyp>(lang_de));
    EXPECT_EQ(currentLanguage(), lang_de);
}

TEST_F(LanguageDialog, CancelStoresNothingAndKeepsTheLanguage) {
    bool called = false;
    setCurrentLanguage(lang_fr);
    whenShown([](Tsprachwahl* d) {
        d->languageButtons()[1]->click();
        d->cancelButton()->click();
    });
    // English was clicked before Cancel, yet nothing is stored and French stays current.
    EXPECT_FALSE(sprachewaehlen([&](TSprachenTyp) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(currentLanguage(), lang_fr);
}

TEST_F(LanguageDialog, ClosingTheWindowCountsAsCancel) {
    bool called = false;
    whenShown([](Tsprachwahl* d) { d->close(); });
    EXPECT_FALSE(sprachewaehlen([&](TSprachenTyp) { called = true; }));
    EXPECT_FALSE(called);
}

// What a keyboard user does, one key at a time, wherever the focus is; and what the dialog then gives.
TEST_F(LanguageDialog, ArrowKeysChangeTheLanguageAndEnterTakesIt) {
    auto press = [](Tsprachwahl* d, int key) {
        // Keys go where a real keyboard would send them: the focused widget, else the dialog
        // itself.
        QWidget* target = d->focusWidget() ? d->focusWidget() : d;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
    };
    struct Case {
        const char* what;
        std::function<void(Tsprachwahl*)> focus;  // where the focus is before the keys
        std::vector<int> keys;
        std::optional<TSprachenTyp> chosen;  // nothing: the dialog was cancelled
    };
    const Case cases[] = {
        {"Enter at once takes German", nullptr, {Qt::Key_Return}, lang_de},
        {"Down, Enter", nullptr, {Qt::Key_Down, Qt::Key_Return}, lang_en},
        {"Down three times, Enter (keypad)",
         nullptr,
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter},
         lang_nl},
        {"Down past the last stays on the last",
         nullptr,
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         lang_nl},
        {"Up on the first stays on the first", nullptr, {Qt::Key_Up, Qt::Key_Return}, lang_de},
        {"Down with the focus on OK changes the language, not the focus",
         [](Tsprachwahl* d) { d->okButton()->setFocus(); },
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         lang_fr},
        {"Enter with the focus on Cancel still takes the language",
         [](Tsprachwahl* d) { d->cancelButton()->setFocus(); },
         {Qt::Key_Right, Qt::Key_Return},
         lang_en},
        {"Escape cancels", nullptr, {Qt::Key_Down, Qt::Key_Escape}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TSprachenTyp> stored;
        whenShown([&c, press](Tsprachwahl* d) {
            // Checked before the case moves the focus, so it holds for every case.
            EXPECT_EQ(d->focusWidget(), d->languageButtons()[0]);  // the selected language has the focus
            if (c.focus) c.focus(d);
            // Once a key has closed the dialog, the remaining keys are not sent to a hidden
            // widget.
            for (int key : c.keys)
                if (d->isVisible()) press(d, key);
            if (d->isVisible()) {
                ADD_FAILURE() << "the keys did not end the dialog";
                // Ends the modal loop so sprachewaehlen returns and the test cannot hang.
                d->reject();
            }
        });
        const bool ok = sprachewaehlen([&](TSprachenTyp l) { stored = l; });
        // OK is expected exactly when the case names a language; Escape's case expects false.
        EXPECT_EQ(ok, c.chosen.has_value());
        EXPECT_EQ(stored, c.chosen);
    }
}

}  // namespace
}  // namespace portvue
