/*
 * Tests the message catalogue from l10n/sprachen.h. The catalogue holds numbered texts in four
 * columns (German, English, French, Dutch), read through catalogueHas and catalogueText, plus a
 * list of numbers added by this program and a current-language setting that msg reads. The tests
 * pin the covered numbers and their gap, a set of exact texts, and how white space, line breaks,
 * quotes and placeholders agree across languages. They also check that long English sentences are
 * not left untranslated, and that out-of-range language values fall back to English. The last test
 * changes the shared current language and puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

#include "l10n/sprachen.h"

namespace portvue {
namespace {

// The four language columns, in the order the loops below visit them.
constexpr TSprachenTyp kAll[] = {lang_de, lang_en, lang_fr, lang_nl};

// Numbers 88 through 94 are the one gap inside the catalogue range; the tests expect each of them
// to be absent.
bool isUnused(int n) {
    return n >= 88 && n <= 94;
}

// Every number in the range except the gap must exist with four non-empty texts, and the count of
// used numbers must come to 225.
TEST(Catalogue, EveryUsedNumberHasFourNonEmptyTexts) {
    int used = 0;
    for (int n = kFirstMessage; n <= kLastMessage; ++n) {
        if (isUnused(n)) {
            EXPECT_FALSE(catalogueHas(n)) << n;
            continue;
        }
        ++used;
        // ASSERT rather than EXPECT: the text checks below are meaningless for a missing number,
        // so the test stops at the first one.
        ASSERT_TRUE(catalogueHas(n)) << n;
        for (TSprachenTyp l : kAll)
            EXPECT_FALSE(catalogueText(n, l).isEmpty()) << "message " << n << " lang " << l;
    }
    // Pins the size of the catalogue: adding or dropping any number outside the gap changes this
    // count.
    EXPECT_EQ(used, 225);
}

// Probes below and above the range (-1, 0, 233, 100000) and both ends and the middle of the gap;
// each must be absent and give an empty text in every language.
TEST(Catalogue, NumbersOutsideTheCatalogueGiveEmptyText) {
    for (int n : {-1, 0, 88, 91, 94, 233, 100000}) {
        EXPECT_FALSE(catalogueHas(n)) << n;
        for (TSprachenTyp l : kAll) EXPECT_TRUE(catalogueText(n, l).isEmpty()) << n;
    }
}

// Message 2 is the language's own name in each column, not a translation of one name.
TEST(Catalogue, MessageTwoIsEachLanguagesOwnName) {
    EXPECT_EQ(catalogueText(2, lang_de), QStringLiteral("Deutsch"));
    EXPECT_EQ(catalogueText(2, lang_en), QStringLiteral("English"));
    EXPECT_EQ(catalogueText(2, lang_fr), QStringLiteral("Français"));
    EXPECT_EQ(catalogueText(2, lang_nl), QStringLiteral("Nederlands"));
}

// One expected text: the message number, the language column and the exact UTF-8 text.
struct GivenText {
    int number;
    TSprachenTyp lang;
    const char* text;
};

// Texts that must be exactly these, character for character (including their odd spellings,
// which users of the existing installations know).
const GivenText kGiven[] = {
    {1, lang_de, "Wählen Sie Ihre Sprache"},
    {1, lang_fr, "Choisissez votre langue"},
    {1, lang_nl, "Kies uw taal"},
    {3, lang_de, "Beenden"},
    {3, lang_en, "Close"},
    {3, lang_fr, "Terminer"},
    {3, lang_nl, "Sluiten"},
    {4, lang_en, "Configure"},
    {4, lang_fr, "Configurer"},
    {5, lang_en, "Show video"},
    {5, lang_fr, "Afficher la vidéo"},
    {6, lang_de, "Portvue Konfiguration"},
    {12, lang_de,
     "Es ist kein Video-Server konfiguriert\r\nSoll die Konfiguration jetzt durchgeführt werden?"},
    {12, lang_en, "No video-server configured\r\nDo you want to start configuration now?"},
    {12, lang_fr, "Aucun serveur vidéo n'est configuré\r\nVoullez-vous démarrer la configuration?"},
    {12, lang_nl, "Er is geen video-server geconfigureerd\r\nWenst u nu de configuratie te beginnen?"},
    {26, lang_de, "Bitte geben Sie das Administrator-Passwort ein."},
    {27, lang_de, "Bitte geben Sie das Administrator-Passwort des Video-Servers ein."},
    {28, lang_en, "Admin-password for "},
    {28, lang_de, "Administrator-Passwort für "},
    {29, lang_en, "configuration"},
    {29, lang_de, "Konfiguration"},
    {33, lang_de, "Videoserver wählen"},
    {34, lang_de, "Wählen Sie den Videoserver, dessen Bild gezeigt werden soll"},
    {35, lang_en, " - Preview"},
    {35, lang_de, " - Vorschau"},
    {36, lang_en,
     "The program is not started automatically.\r\nShould it be started automatically when the user logs "
     "on?"},
    {37, lang_en, "Start Varnek Portvue automatically"},
    {39, lang_en, "No, don't ask me again"},
    {49, lang_en, "Wrong Password"},
    {55, lang_en, " Please stand by..."},
    {55, lang_de, " Bitte warten..."},
    {58, lang_de, "Die Konfiguration stammt von einer neueren Softwareversion\r\nBitte Benutzen Sie diese"},
    {58, lang_en,
     "The Configuration is written by a newer version of the Software\r\nPlease use this version of the "
     "software"},
    {58, lang_fr,
     "Cette configuration provient d'une nouvelle version logicielle\r\nVeuillez employer cette version"},
    {58, lang_nl, "Deze Configuratie heeft een nieuwe Software versie\r\nGebruik deze versie"},
    {68, lang_de, "Bitte warten..."},
    {68, lang_fr, "Attendez S.V.P."},
    {68, lang_nl, "Wachten a.u.b."},
    {73, lang_en, "allow \"Save picture\""},
    {74, lang_de, "Bild speichern"},
    {75, lang_de, "Namen eingeben"},
    {82, lang_de,
     "Die gesammte Konfiguration wird gelöscht.\r\nDanach wird die Software beendet.\r\n\r\nSind Sie "
     "sicher?"},
    // Spelling mistakes of the English catalogue are corrected; the meaning stays.
    {53, lang_en, "One or more of the given IP-Addresses are invalid"},
    {83, lang_en,
     "Another component is necessary to use the Varnek Portvue-Software: \r\nAxis Media "
     "Control\r\n\r\nShould this component be installed now?"},
    {85, lang_en, "IP door intercoms"},
    {85, lang_de, "SIP Sprechstellen"},
    {95, lang_en, "Suspend"},
    {95, lang_de, "Pause"},
    {95, lang_fr, "Arrêter"},
    {95, lang_nl, "Pauze"},
    {102, lang_en, "User: "},
    {102, lang_de, "Benutzer: "},
    {108, lang_de, "Kommentar: "},
    {115, lang_en, "allow multiple Video Windows"},
    {114, lang_en, "Camera without door intercom"},
    {116, lang_en, "Configure IP door intercom"},
    {119, lang_en, "IP-Address door intercom:"},
    {151, lang_en, "The given IP-Address is invalid"},
    {125, lang_en, "Send release buzzer code by pressing the \"Up\"-button two times during a call."},
    {195, lang_en, "User data for "},
    {195, lang_de, "Zugangsdaten für "},
    {196, lang_en, "Camera could not be added\r\nA camera with the given IP-address already exists."},
    {206, lang_de, "Der Pfad zum Speichern von Bildern ist ungültig: \r\n"},
    {209, lang_en, "Recordings..."},
    {209, lang_de, "Aufzeichnungen..."},
    {209, lang_fr, "Enregistrements..."},
    {209, lang_nl, "Opnamen..."},
    {230, lang_de, "Pfad zum MJPEG-Video Stream eingeben"},
    {232, lang_en, "Please enter the path to the MJPEG-Video-Stream of the camera:"},
};

// Literals are UTF-8 source text with accents and umlauts, so they are decoded with fromUtf8
// before comparing.
TEST(Catalogue, GivenTextsAreExact) {
    for (const GivenText& g : kGiven)
        EXPECT_EQ(catalogueText(g.number, g.lang), QString::fromUtf8(g.text))
            << "message " << g.number << " lang " << g.lang;
}

// Only the texts meant to be joined with other text (and the path message that ends in a line break)
// may start or end with white space; anywhere else it is a typing error that shows in the window.
TEST(Catalogue, OnlyJoinedTextsHaveOuterBlanks) {
    // Message 206 is in this set because its text ends in a line break, which isSpace counts as
    // outer white space.
    const std::set<int> joined = {28, 35, 55, 102, 108, 195, 206};
    for (int n = kFirstMessage; n <= kLastMessage; ++n) {
        if (!catalogueHas(n)) continue;
        for (TSprachenTyp l : kAll) {
            const QString t = catalogueText(n, l);
            // isSpace is true for CR and LF too, so a leading or trailing line break counts as an
            // outer blank here.
            const bool hasOuterBlank = t.front().isSpace() || t.back().isSpace();
            EXPECT_EQ(hasOuterBlank, joined.count(n) == 1)
                << "message " << n << " lang " << l << ": \"" << t.toStdString() << "\"";
        }
    }
}

// Message boxes and labels are laid out from these texts: every language breaks the lines the same
// number of times, and only as CR LF pairs.
TEST(Catalogue, LineBreaksAgreeAcrossLanguages) {
    // Matches a CR that is not followed by LF, or an LF that is not preceded by CR; any match is a
    // line break outside a CR LF pair.
    static const QRegularExpression loneBreak(QStringLiteral("\r(?!\n)|(?<!\r)\n"));
    for (int n = kFirstMessage; n <= kLastMessage; ++n) {
        if (!catalogueHas(n)) continue;
        // English is the reference: every column, English included, must hold this many CR LF
        // pairs.
        const int english = catalogueText(n, lang_en).count(QStringLiteral("\r\n"));
        for (TSprachenTyp l : kAll) {
            const QString t = catalogueText(n, l);
            EXPECT_EQ(t.count(QStringLiteral("\r\n")), english) << "message " << n << " lang " << l;
            EXPECT_FALSE(loneBreak.match(t).hasMatch()) << "message " << n << " lang " << l;
        }
    }
}

// Messages 73 and 125 quote a caption, and every language must keep exactly two double quotes for
// it.
TEST(Catalogue, QuotedCaptionsKeepTheirQuotesInEveryLanguage) {
    for (int n : {73, 125})
        for (TSprachenTyp l : kAll)
            EXPECT_EQ(catalogueText(n, l).count(QLatin1Char('"')), 2) << n << " " << l;
}

// English texts shorter than 25 characters are skipped, since short words and names may be the
// same in every language.
TEST(Catalogue, TranslationsAreNotEnglishLeftovers) {
    // Words that stay the same in every language (names, "OK", "Port", ...) are allowed; a long
    // sentence that is identical to the English one in another column is a missing translation.
    for (int n = kFirstMessage; n <= kLastMessage; ++n) {
        if (!catalogueHas(n)) continue;
        const QString en = catalogueText(n, lang_en);
        if (en.size() < 25) continue;
        for (TSprachenTyp l : {lang_de, lang_fr, lang_nl})
            EXPECT_NE(catalogueText(n, l), en) << "message " << n << " lang " << l;
    }
}

// Texts this program added: numbered from 1000, each number once, four translated texts that use
// the same placeholders (a missing %2 in one language would drop a value from the message).
TEST(Catalogue, AddedTextsAreCompleteAndAgreeOnPlaceholders) {
    // Matches a percent sign followed by one digit.
    static const QRegularExpression placeholder(QStringLiteral("%[0-9]"));
    const QList<int> numbers = addedMessageNumbers();
    ASSERT_FALSE(numbers.isEmpty());
    std::set<int> seen;
    for (int n : numbers) {
        EXPECT_GE(n, kFirstAddedMessage);
        // set::insert reports false in .second when the number was already seen, which flags a
        // duplicate.
        EXPECT_TRUE(seen.insert(n).second) << "message " << n << " twice";
        ASSERT_TRUE(catalogueHas(n)) << n;
        auto marks = [&](TSprachenTyp l) {
            QStringList found;
            for (auto it = placeholder.globalMatch(catalogueText(n, l)); it.hasNext();)
                found << it.next().captured();
            // Sorted, so a language may reorder its placeholders: "%1 of %2" and "%2: %1" both
            // give [%1, %2], while a dropped or repeated mark still differs.
            found.sort();
            return found;
        };
        const QString en = catalogueText(n, lang_en);
        for (TSprachenTyp l : kAll) {
            EXPECT_FALSE(catalogueText(n, l).isEmpty()) << "message " << n << " lang " << l;
            EXPECT_EQ(marks(l), marks(lang_en)) << "message " << n << " lang " << l;
            // The same 25-character rule as for the original texts: a long added sentence may not
            // equal the English one in another column.
            if (l != lang_en && en.size() >= 25) {
                EXPECT_NE(catalogueText(n, l), en) << "message " << n << " lang " << l;
            }
        }
    }
}

// languageFromInt maps stored values 0 to 3 onto the four columns; every other value, negative or
// large, gives English.
TEST(Language, StoredValuesOutsideTheFourColumnsFallBackToEnglish) {
    struct Case {
        int stored;
        TSprachenTyp expected;
    };
    const Case cases[] = {{0, lang_de}, {1, lang_en},  {2, lang_fr},   {3, lang_nl},
                          {4, lang_en}, {-1, lang_en}, {255, lang_en}, {1000, lang_en}};
    for (const Case& c : cases) EXPECT_EQ(languageFromInt(c.stored), c.expected) << c.stored;
    // A raw out-of-range value reaching the lookup still reads a real column.
    EXPECT_EQ(catalogueText(3, static_cast<TSprachenTyp>(9)), catalogueText(3, lang_en));
}

// The current language is shared state that msg reads, so it is saved first and restored at the
// end to keep later tests unaffected.
TEST(Language, CurrentLanguageDrivesMsg) {
    const TSprachenTyp before = currentLanguage();
    setCurrentLanguage(lang_fr);
    EXPECT_EQ(msg(95), QStringLiteral("Arrêter"));
    setCurrentLanguage(lang_nl);
    EXPECT_EQ(msg(209), QStringLiteral("Opnamen..."));
    setCurrentLanguage(before);
}

}  // namespace
}  // namespace portvue
