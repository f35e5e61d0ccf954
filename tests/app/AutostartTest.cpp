/*
 * Tests for the autostart entry and the dialog that offers it: the standard folders, the quoting
 * of the path in the Exec line, writing and replacing the .desktop file, reporting failures, and
 * what each answer in the dialog does. Folders points the user and system autostart folders into a
 * fresh temporary directory, so nothing outside it is read or written and everything is removed
 * again when the test ends. Failures are provoked by placing an ordinary file where a folder would
 * have to be created, which fails for any user. The dialog tests switch the current language and
 * restore it afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include "app/Autostart.h"
#include "app/autoFrame.h"
#include "config/cfgUnit.h"
#include "l10n/sprachen.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

struct Folders {
    QTemporaryDir tmp;
    // Both folders lie inside tmp and are created only by the code under test, so each test starts
    // with neither entry present.
    AutostartLocations where{tmp.path() + QStringLiteral("/user/autostart"),
                             tmp.path() + QStringLiteral("/etc/xdg/autostart")};
    // The entry file is named portvue.desktop in either folder; the tests check for its presence
    // there.
    QString userEntry() const { return where.userDir + QStringLiteral("/portvue.desktop"); }
    QString systemEntry() const { return where.systemDir + QStringLiteral("/portvue.desktop"); }
};

TEST(Autostart, StandardUserFolderFollowsXdgConfigHome) {
    // The user folder is the autostart folder under the XDG config home the test environment sets;
    // the system folder is the fixed XDG path.
    EXPECT_EQ(AutostartLocations::standard().userDir, test::configHome() + QStringLiteral("/autostart"));
    EXPECT_EQ(AutostartLocations::standard().systemDir, QStringLiteral("/etc/xdg/autostart"));
}

TEST(Autostart, ExecValueQuoting) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Rows: a path without special characters stays bare; a space puts the whole value in double
    // quotes; a double quote or a dollar sign is escaped inside those quotes, shown here as two
    // backslashes before it once the C++ escapes are read; a percent sign is doubled to %% without
    // quoting.
    const Case cases[] = {
        {"/usr/bin/portvue", "/usr/bin/portvue"},
        {"/opt/Varnek Portvue/portvue", "\"/opt/Varnek Portvue/portvue\""},
        {"/opt/a\"b/portvue", "\"/opt/a\\\\\"b/portvue\""},
        {"/opt/$HOME/portvue", "\"/opt/\\\\$HOME/portvue\""},
        {"/opt/100%/portvue", "/opt/100%%/portvue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecQuote(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST(Autostart, EntryStartsTheProgram) {
    const QString entry = QString::fromUtf8(autostartDesktopEntry(QStringLiteral("/usr/local/bin/portvue")));
    // The first line must be the group header; the other keys are only checked for presence, in
    // any order.
    const QStringList lines = entry.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=/usr/local/bin/portvue")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Varnek Portvue")));
}

TEST(Autostart, AnEntryInEitherFolderCounts) {
    // where 0 writes no entry, 1 writes only the user entry and 2 only the system entry; each pass
    // makes fresh Folders, so nothing carries over between passes.
    for (int where = 0; where < 3; ++where) {
        Folders f;
        EXPECT_FALSE(autostartEntryExists(f.where));
        if (where != 0) {
            const QString& dir = where == 1 ? f.where.userDir : f.where.systemDir;
            ASSERT_TRUE(writeAutostartEntry(dir, QStringLiteral("/bin/portvue")).ok);
        }
        EXPECT_EQ(autostartEntryExists(f.where), where != 0) << where;
    }
}

TEST(Autostart, WriteReplacesAnOlderEntry) {
    Folders f;
    ASSERT_TRUE(writeAutostartEntry(f.where.userDir, QStringLiteral("/old/portvue")).ok);
    // Writing over an existing entry must succeed and leave exactly the bytes of the new entry,
    // with none of the old path.
    const AutostartWriteResult r = writeAutostartEntry(f.where.userDir, QStringLiteral("/new/portvue"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.path, f.userEntry());
    EXPECT_EQ(test::readFileBytes(f.userEntry()), autostartDesktopEntry(QStringLiteral("/new/portvue")));
}

TEST(Autostart, WriteFailureIsReportedWithTheReason) {
    Folders f;
    // A file where the folder should be: neither root nor anybody else can create the entry there.
    ASSERT_TRUE(test::writeFileBytes(f.tmp.path() + QStringLiteral("/blocked"), "x"));
    // The entry's folder would have to be created inside the file "blocked", which fails for any
    // user.
    const AutostartWriteResult r = writeAutostartEntry(f.tmp.path() + QStringLiteral("/blocked/autostart"),
                                                       QStringLiteral("/bin/portvue"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // A failed write leaves no file behind and gives a non-empty reason instead.
    EXPECT_FALSE(QFile::exists(f.tmp.path() + QStringLiteral("/blocked/autostart/portvue.desktop")));
}

TEST(AutostartChoice, EachAnswerDoesItsOwnThing) {
    struct Case {
        TautoStartFrame::Choice choice;
        bool userEntry;
        bool systemEntry;
        bool neverAskStored;
    };
    // Yes writes only the user entry, YesAllUsers only the system entry, No nothing, and NeverAsk
    // writes no entry but stores the never-ask flag in the configuration.
    const Case cases[] = {
        {TautoStartFrame::Choice::Yes, true, false, false},
        {TautoStartFrame::Choice::YesAllUsers, false, true, false},
        {TautoStartFrame::Choice::No, false, false, false},
        {TautoStartFrame::Choice::NeverAsk, false, false, true},
    };
    for (const Case& c : cases) {
        Folders f;
        // The configuration is stored in the temporary directory, so the flag stored by NeverAsk
        // stays inside this test.
        TVideoConfig config(f.tmp.path() + QStringLiteral("/registry.reg"));
        const QString error = applyAutostartChoice(c.choice, config, f.where, QStringLiteral("/bin/portvue"));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(QFile::exists(f.userEntry()), c.userEntry);
        EXPECT_EQ(QFile::exists(f.systemEntry()), c.systemEntry);
        EXPECT_EQ(config.liesAutostart(), c.neverAskStored);
    }
}

TEST(AutostartChoice, AllUsersWithoutPermissionGivesAClearError) {
    Folders f;
    // A file named etc blocks creating the system folder beneath it, standing in for a user who
    // may not write there.
    ASSERT_TRUE(test::writeFileBytes(f.tmp.path() + QStringLiteral("/etc"), "not a folder"));
    TVideoConfig config(f.tmp.path() + QStringLiteral("/registry.reg"));
    const TSprachenTyp before = currentLanguage();
    // The error text is compared in English; the previous language is restored before the checks,
    // so later tests see it unchanged.
    setCurrentLanguage(lang_en);
    const QString error = applyAutostartChoice(TautoStartFrame::Choice::YesAllUsers, config, f.where,
                                               QStringLiteral("/bin/portvue"));
    setCurrentLanguage(before);
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("The autostart entry could not be written:\n") + f.systemEntry()))
        << error.toStdString();
    // A failed write must not store the never-ask flag.
    EXPECT_FALSE(config.liesAutostart());
}

TEST(AutostartDialog, TextsAndChoicesInTheCurrentLanguage) {
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        const TSprachenTyp before = currentLanguage();
        setCurrentLanguage(lang);
        // Passing true makes the dialog that asks; every text must come from the catalogue for the
        // language just set.
        TautoStartFrame d(true);
        d.show();
        EXPECT_EQ(d.windowTitle(), catalogueText(37, lang));
        // The banner shows the title with two leading spaces, and the question goes through
        // BannerDialog::labelText before it reaches the label.
        EXPECT_EQ(d.bannerText(), QStringLiteral("  ") + catalogueText(37, lang));
        EXPECT_EQ(d.questionLabel()->text(), BannerDialog::labelText(catalogueText(36, lang)));
        EXPECT_EQ(d.yesButton()->text(), catalogueText(40, lang));
        EXPECT_EQ(d.yesAllButton()->text(), catalogueText(41, lang));
        EXPECT_EQ(d.noButton()->text(), catalogueText(42, lang));
        EXPECT_EQ(d.nieButton()->text(), catalogueText(39, lang));
        EXPECT_EQ(d.okButton()->text(), catalogueText(9, lang));
        EXPECT_EQ(d.cancelButton()->text(), catalogueText(10, lang));
        // Yes is the preselected answer, so OK without a click chooses it.
        EXPECT_TRUE(d.yesButton()->isChecked());
        EXPECT_EQ(d.choice(), TautoStartFrame::Choice::Yes);
        setCurrentLanguage(before);
    }
}

TEST(AutostartDialog, NeverAskOnlyWhenAsking) {
    TautoStartFrame asking(true);
    asking.show();
    EXPECT_TRUE(asking.nieButton()->isVisible());
    asking.nieButton()->click();
    EXPECT_EQ(asking.choice(), TautoStartFrame::Choice::NeverAsk);

    // Without asking (false) the never-ask answer is hidden; No is then the way to decline.
    TautoStartFrame installing(false);
    installing.show();
    EXPECT_FALSE(installing.nieButton()->isVisible());
    installing.noButton()->click();
    EXPECT_EQ(installing.choice(), TautoStartFrame::Choice::No);
}

}  // namespace
}  // namespace portvue
