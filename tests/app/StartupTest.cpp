/*
 * Drives the program's start sequence end to end against temporary files: the single-instance
 * lock, the stored configuration, the language dialog, the autostart question and the main window.
 * Each test first prepares state, such as a held lock, a registry file or an autostart entry. It
 * then queues answers for the dialogs it expects through test::onModal and calls
 * PortvueProgram::start. Finally it checks the returned Start value, the main window and what was
 * or was not written. Handlers must be queued before start() because the dialogs open inside it.
 * The session language is process-wide, so the fixture saves it and puts it back after each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

#include "app/PortvueProgram.h"
#include "app/TaskbarStart.h"
#include "app/autoFrame.h"
#include "config/cfgUnit.h"
#include "dialogs/spracheWaehlen.h"
#include "l10n/sprachen.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/Prompts.h"

namespace portvue {
namespace {

class Startup : public ::testing::Test {
  protected:
    // The lock file and both autostart directories are placed under tmp, which is removed with the
    // fixture, so each test starts with no lock held and no autostart entry. The executable path
    // only has to match what writeAutostartEntry writes and what the Exec line check reads back.
    void SetUp() override {
        // Saved so TearDown can restore whatever language a test switched to, keeping later tests
        // independent of this one.
        m_before = currentLanguage();
        options.lockPath = tmp.path() + QStringLiteral("/portvue.lock");
        options.autostart = {tmp.path() + QStringLiteral("/autostart"),
                             tmp.path() + QStringLiteral("/xdg/autostart")};
        options.executable = QStringLiteral("/usr/bin/portvue");
        // Only the termination test turns this on, since it raises SIGTERM in this very process.
        options.handleTerminationSignals = false;
    }
    void TearDown() override { setCurrentLanguage(m_before); }

    // Windows that popped up, besides the one standing in for the tray (the test platform has no
    // notification area, so that one is the program's normal presence here).
    static int topLevelWindowsShown() {
        int n = 0;
        // Hidden widgets are skipped, so a main window the program keeps but does not show counts
        // as nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() != QLatin1String("trayStandIn")) ++n;
        return n;
    }
    // A configuration with a language, so the start goes straight to the autostart question.
    void storeLanguage(TSprachenTyp l) {
        // Constructing the configuration and calling schreibeSprache writes the language to the
        // registry file. Dropping the cached stores afterwards makes the program's next Registry
        // read what was just written.
        TVideoConfig c;
        c.schreibeSprache(l);
        Registry::dropCachedStores();
    }

    QTemporaryDir tmp;
    StartupOptions options;
    // SetUp overwrites this value; the initializer only keeps it defined before then.
    TSprachenTyp m_before = lang_de;
};

// The lock is held by `first` in this same process, so `second` finds it taken just as a second
// process would. The checks test only whether the files exist, because the second start must not
// create anything.
TEST_F(Startup, SecondStartEndsWithoutWindowsAndWithoutTouchingTheSettings) {
    SingleInstance first(options.lockPath);
    ASSERT_TRUE(first.tryAcquire());
    // Counted beforehand so windows left alive by earlier tests in the process do not break the
    // comparison.
    const int widgetsBefore = QApplication::topLevelWidgets().size();
    PortvueProgram second(options, AppParts{});
    EXPECT_EQ(second.start(), PortvueProgram::Start::AlreadyRunning);
    EXPECT_EQ(second.mainWindow(), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), widgetsBefore);
    EXPECT_FALSE(QFile::exists(test::registryFile()));
    EXPECT_FALSE(QFile::exists(test::configHome() + QStringLiteral("/portvue")));
}

// Starting the program again brings the running one forward: its about panel where the tray is,
// the window standing in for the tray where there is none, the dialog that waits for an answer.
TEST_F(Startup, SecondStartBringsTheRunningInstanceForward) {
    // A stored language plus an existing autostart entry let start() run with no modal question,
    // so no onModal handler is needed here.
    storeLanguage(lang_en);
    ASSERT_TRUE(writeAutostartEntry(options.autostart.userDir, options.executable).ok);
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        AppParts parts;
        // Captured by value because the lambda is stored in parts and called after construction.
        parts.trayAvailable = [tray] { return tray; };
        PortvueProgram running(options, std::move(parts));
        ASSERT_EQ(running.start(), PortvueProgram::Start::Running);
        Tcopyright* main = running.mainWindow();
        // With a station configured, the about panel opens as it is (not the configuration).
        auto station = std::make_unique<TSingleConfig>();
        station->Name = QStringLiteral("Entrance");
        running.config()->addConfig(std::move(station));
        // Both windows are hidden first, so the wait below can only succeed if the second start
        // made one appear.
        main->hide();
        if (main->trayStandIn()) main->trayStandIn()->hide();
        PortvueProgram second(options, AppParts{});
        EXPECT_EQ(second.start(), PortvueProgram::Start::AlreadyRunning);
        QWidget* expected = tray ? static_cast<QWidget*>(main) : main->trayStandIn();
        ASSERT_NE(expected, nullptr);
        // Polled rather than checked at once, because the running instance reacts after start() of
        // the second one has returned.
        EXPECT_TRUE(test::waitUntil([&] { return expected->isVisible(); }));
        if (tray) {
            EXPECT_EQ(main->trayStandIn(), nullptr);
        } else {
            EXPECT_FALSE(main->isVisible());
        }
    }
}

TEST_F(Startup, NewerConfigurationShowsTheGermanMessageAndWritesNothing) {
    // Exported-registry text whose stored version the program treats as newer than its own, so
    // start() must refuse it.
    const QByteArray stored =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\n"
        "\"version\"=dword:0000000b\n"
        "\"language\"=dword:00000001\n";
    ASSERT_TRUE(test::writeFileBytes(test::registryFile(), stored));
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // The box is answered from inside its modal loop; its text, icon and button count are copied
    // out for the checks after start() returns.
    test::onModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        box->button(QMessageBox::Ok)->click();
    });
    PortvueProgram program(options, AppParts{});
    EXPECT_EQ(program.start(), PortvueProgram::Start::VersionTooNew);
    // German whatever the session language is.
    EXPECT_EQ(text, QStringLiteral("Die Konfiguration stammt von einer neueren Softwareversion\n"
                                   "Bitte Benutzen Sie diese"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(program.mainWindow(), nullptr);
    // A byte-for-byte comparison shows the newer file was neither rewritten nor normalized.
    EXPECT_EQ(test::readFileBytes(test::registryFile()), stored);
}

TEST_F(Startup, FirstStartAsksTheLanguageAndNederlandsMakesEverythingDutch) {
    QString autostartTitle;
    // No registry file exists, so the language dialog opens first. The autostart handler is queued
    // inside it because that question can only open after the language dialog closes.
    test::onModal<Tsprachwahl>([&](Tsprachwahl* d) {
        // The session's language, else German.
        EXPECT_TRUE(d->languageButtons()[sessionLanguage().value_or(lang_de)]->isChecked());
        test::onModal<TautoStartFrame>([&](TautoStartFrame* a) {
            autostartTitle = a->windowTitle();
            a->noButton()->click();
            a->okButton()->click();
        });
        // Index 3 is the button that yields lang_nl, and it is stored as the integer 3 checked
        // below.
        d->languageButtons()[3]->click();
        d->okButton()->click();
    });
    PortvueProgram program(options, AppParts{});
    ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
    EXPECT_EQ(currentLanguage(), lang_nl);
    // The autostart title is already Dutch, so the chosen language applies before the next dialog
    // opens.
    EXPECT_EQ(autostartTitle, QStringLiteral("Varnek Portvue automatisch starten"));
    Tcopyright* main = program.mainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Beenden1->text(), QStringLiteral("Sluiten"));
    EXPECT_EQ(main->Pause1->text(), QStringLiteral("Pauze"));
    EXPECT_EQ(main->VideoPlayer1->text(), QStringLiteral("Opnamen..."));

    Registry reg;
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\Varnek\\Portvue"), false));
    EXPECT_EQ(reg.readInteger(QStringLiteral("language")), std::optional<qint32>(3));
    // "No" asks again next time: nothing stored, no entry written.
    EXPECT_FALSE(reg.valueExists(QStringLiteral("autostart")) &&
                 reg.readBool(QStringLiteral("autostart")).value());
    EXPECT_FALSE(autostartEntryExists(options.autostart));
}

namespace {
// Answers every message box with its default and keeps what was shown, in order with `events`.
class NoticePrompts : public Prompts {
  public:
    explicit NoticePrompts(QStringList& events) : m_events(events) {}
    // Warnings get their own prefix so the test can tell the damaged-settings notice from other
    // messages. Ok is returned whatever buttons were offered.
    QMessageBox::StandardButton message(QWidget*, Kind kind, const QString&, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        m_events << (kind == Kind::Warning ? QStringLiteral("warning: ") : QStringLiteral("message: ")) +
                        text;
        return QMessageBox::Ok;
    }
    // File choosers are not expected during start; each returns an empty string.
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

  private:
    // Held by reference: the list belongs to the test, which must outlive this object.
    QStringList& m_events;
};
}  // namespace

// A damaged settings file is set aside and the user is told so, naming the set-aside file, before the
// language question that follows from the lost settings (and once only).
TEST_F(Startup, DamagedSettingsAreReportedWithTheSetAsideFileBeforeTheLanguageQuestion) {
    // The value line cannot be parsed, so the file counts as damaged.
    const QByteArray damaged =
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE]\n\"a\"=bogus\n";
    ASSERT_TRUE(test::writeFileBytes(test::registryFile(), damaged));
    QStringList events;
    NoticePrompts notices(events);
    // ScopedPrompts routes the program's message boxes to `notices` for this scope. The language
    // dialog does not go through Prompts, so onModal still catches it.
    ScopedPrompts scoped(notices);
    test::onModal<Tsprachwahl>([&](Tsprachwahl* d) {
        events << QStringLiteral("language question");
        // Never-ask is stored here, so the second start below has no autostart question either.
        test::onModal<TautoStartFrame>([](TautoStartFrame* a) {
            a->nieButton()->click();
            a->okButton()->click();
        });
        d->languageButtons()[1]->click();
        d->okButton()->click();
    });
    {
        // Scoped so the first program is destroyed, releasing the lock, before `again` starts.
        PortvueProgram program(options, AppParts{});
        ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
    }
    // The set-aside copy carries a suffix after broken-, so it is found by pattern, and exactly
    // one may exist.
    const QStringList aside = QDir(QFileInfo(test::registryFile()).absolutePath())
                                  .entryList({QStringLiteral("registry.reg.broken-*")});
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = QFileInfo(test::registryFile()).absolutePath() + QLatin1Char('/') + aside[0];
    EXPECT_EQ(test::readFileBytes(asidePath), damaged);
    // Exactly two events, the warning before the question; a repeated warning would make three.
    ASSERT_EQ(events.size(), 2) << events.join('|').toStdString();
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("warning: "))) << events[0].toStdString();
    EXPECT_TRUE(events[0].contains(asidePath)) << events[0].toStdString();
    EXPECT_EQ(events[1], QStringLiteral("language question"));

    events.clear();
    // The second start reads the settings written by the first: no warning, and NoModalExpected
    // fails the test if any dialog opens.
    PortvueProgram again(options, AppParts{});
    test::NoModalExpected noQuestion;
    EXPECT_EQ(again.start(), PortvueProgram::Start::Running);
    EXPECT_TRUE(events.isEmpty()) << events.join('|').toStdString();
}

TEST_F(Startup, CancelledLanguageDialogEndsAndWritesNothing) {
    test::onModal<Tsprachwahl>([](Tsprachwahl* d) { d->cancelButton()->click(); });
    PortvueProgram program(options, AppParts{});
    EXPECT_EQ(program.start(), PortvueProgram::Start::LanguageCancelled);
    EXPECT_EQ(program.mainWindow(), nullptr);
    // Cached stores are dropped so the check reads the file on disk rather than what the program
    // held in memory.
    Registry::dropCachedStores();
    Registry reg;
    // Either the key is absent or it has no language value; both mean nothing was written.
    EXPECT_FALSE(reg.openKey(QStringLiteral("\\SOFTWARE\\Varnek\\Portvue"), false) &&
                 reg.valueExists(QStringLiteral("language")));
}

TEST_F(Startup, StoredLanguageIsUsedWithoutAsking) {
    // A stored language skips the dialog. The autostart title and the Beenden1 action then come
    // out in French.
    storeLanguage(lang_fr);
    test::onModal<TautoStartFrame>([](TautoStartFrame* a) {
        EXPECT_EQ(a->windowTitle(), QStringLiteral("Démarrer Varnek Portvue automatiquement"));
        a->noButton()->click();
        a->okButton()->click();
    });
    PortvueProgram program(options, AppParts{});
    ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
    EXPECT_EQ(currentLanguage(), lang_fr);
    EXPECT_EQ(program.mainWindow()->Beenden1->text(), QStringLiteral("Terminer"));
}

TEST_F(Startup, StoredLanguageOutsideTheFourColumnsReadsAsEnglish) {
    // The language value lies outside the four columns.
    ASSERT_TRUE(test::writeFileBytes(test::registryFile(),
                                     "Windows Registry Editor Version 5.00\n\n"
                                     "[HKEY_CURRENT_USER\\SOFTWARE\\Varnek\\Portvue]\n"
                                     "\"version\"=dword:0000000a\n"
                                     "\"language\"=dword:00000007\n"));
    ASSERT_TRUE(writeAutostartEntry(options.autostart.userDir, options.executable).ok);
    // The session is German first, so ending up English shows the fallback comes from the stored
    // value and not from the session.
    setCurrentLanguage(lang_de);
    PortvueProgram program(options, AppParts{});
    // The autostart entry written above removes that question, so any dialog here would be the
    // language dialog.
    test::NoModalExpected noLanguageQuestion;
    ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
    EXPECT_EQ(currentLanguage(), lang_en);
    EXPECT_EQ(program.mainWindow()->Beenden1->text(), QStringLiteral("Close"));
}

TEST_F(Startup, ExistingAutostartEntryMeansNoQuestion) {
    // Either directory is enough to suppress the question.
    for (bool system : {false, true}) {
        storeLanguage(lang_en);
        const QString dir = system ? options.autostart.systemDir : options.autostart.userDir;
        ASSERT_TRUE(writeAutostartEntry(dir, options.executable).ok);
        {
            PortvueProgram program(options, AppParts{});
            test::NoModalExpected noQuestion;
            ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
            // No windows at all: with a stored language and an entry, the program starts without
            // showing anything.
            EXPECT_EQ(topLevelWindowsShown(), 0);
        }
        // The entry is removed after each pass, so the system-directory pass is not satisfied by
        // the user entry from the first pass.
        QFile::remove(dir + QStringLiteral("/portvue.desktop"));
    }
}

TEST_F(Startup, TerminationWhileTheAutostartQuestionIsOpenEndsTheProgram) {
    storeLanguage(lang_en);
    options.handleTerminationSignals = true;
    bool asked = false;
    test::onModal<TautoStartFrame>([&](TautoStartFrame* a) {
        asked = true;
        ::raise(SIGTERM);
        // Should the question stay, it is answered after a while, and the test fails below. The
        // margin is wide: a busy machine may be slow, but only a question that stays takes this long.
        QTimer::singleShot(30000, a, [a] {
            if (a->isVisible()) a->reject();
        });
    });
    PortvueProgram program(options, AppParts{});
    QElapsedTimer t;
    t.start();
    const PortvueProgram::Start result = program.start();
    EXPECT_TRUE(asked);
    // Set below the 30 s fallback: a question closed only by that timer would push elapsed past
    // this.
    EXPECT_LT(t.elapsed(), 25000) << "the question stayed open after SIGTERM";
    ASSERT_NE(program.mainWindow(), nullptr);
    // The main window exists but is already being destroyed, and start() reports something other
    // than Running.
    EXPECT_TRUE(program.mainWindow()->isDestroying);
    EXPECT_NE(result, PortvueProgram::Start::Running);
    EXPECT_EQ(program.run(), 0);  // no message loop for a program that has ended
    // Nothing was decided for the user.
    EXPECT_FALSE(QFile::exists(options.autostart.userDir + QStringLiteral("/portvue.desktop")));
}

TEST_F(Startup, AutostartYesWritesTheUserEntryAndIsNotAskedAgain) {
    storeLanguage(lang_en);
    test::onModal<TautoStartFrame>([](TautoStartFrame* a) { a->okButton()->click(); });  // "Yes" preselected
    {
        PortvueProgram program(options, AppParts{});
        ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
    }
    // The entry must carry the executable from options as its Exec line.
    const QByteArray entry =
        test::readFileBytes(options.autostart.userDir + QStringLiteral("/portvue.desktop"));
    EXPECT_TRUE(entry.contains("\nExec=/usr/bin/portvue\n"));
    // The entry now exists, so the second start must ask nothing.
    PortvueProgram again(options, AppParts{});
    test::NoModalExpected noQuestion;
    EXPECT_EQ(again.start(), PortvueProgram::Start::Running);
}

TEST_F(Startup, NeverAskIsStored) {
    storeLanguage(lang_en);
    test::onModal<TautoStartFrame>([](TautoStartFrame* a) {
        a->nieButton()->click();
        a->okButton()->click();
    });
    {
        PortvueProgram program(options, AppParts{});
        ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
        // After never-ask, liesAutostart reports true even though no entry is written.
        EXPECT_TRUE(program.config()->liesAutostart());
    }
    EXPECT_FALSE(autostartEntryExists(options.autostart));
    PortvueProgram again(options, AppParts{});
    test::NoModalExpected noQuestion;
    EXPECT_EQ(again.start(), PortvueProgram::Start::Running);
}

TEST_F(Startup, CancelledAutostartQuestionShutsDownAtOnce) {
    storeLanguage(lang_en);
    test::onModal<TautoStartFrame>([](TautoStartFrame* a) { a->cancelButton()->click(); });
    PortvueProgram program(options, AppParts{});
    EXPECT_EQ(program.start(), PortvueProgram::Start::Quit);
    ASSERT_NE(program.mainWindow(), nullptr);
    // Shutdown begins inside start(): the window is already marked destroying, holds no tray icon,
    // and run() returns 0 at once.
    EXPECT_TRUE(program.mainWindow()->isDestroying);
    EXPECT_EQ(program.mainWindow()->trayIcon(), nullptr);
    EXPECT_EQ(program.run(), 0);  // no message loop
}

TEST_F(Startup, ProcessWideObjectsLiveExactlyAsLongAsTheProgram) {
    storeLanguage(lang_en);
    // A separate user directory under tmp; the entry written there removes the autostart question.
    options.autostart.userDir = tmp.path() + QStringLiteral("/a");
    ASSERT_TRUE(writeAutostartEntry(options.autostart.userDir, options.executable).ok);
    {
        PortvueProgram program(options, AppParts{});
        ASSERT_EQ(program.start(), PortvueProgram::Start::Running);
        // While the program lives, the process-wide videoConfig() is its own config, and its lock
        // keeps another SingleInstance out.
        EXPECT_EQ(videoConfig(), program.config());
        SingleInstance other(options.lockPath);
        EXPECT_FALSE(other.tryAcquire());
    }
    // After destruction both are released: videoConfig() is null and the lock can be taken again.
    EXPECT_EQ(videoConfig(), nullptr);
    SingleInstance after(options.lockPath);
    EXPECT_TRUE(after.tryAcquire());
}

}  // namespace
}  // namespace portvue
