// A device write while the user (or the program) does other things: devices that answer badly, a
// second click, closing the dialog, quitting the program. The dialog stays usable, never leaves the
// video block held and never stores half a record.

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "KonfigFixture.h"
#include "app/AppParts.h"
#include "app/TaskbarStart.h"
#include "configdialog/warteReboot.h"

namespace portvue::test {
namespace {

using sim::AnswerMode;
using sim::SimVideoServer;

class DeviceRun : public KonfigFixture {
  protected:
    SimVideoServer& found(const QString& address) {
        SimVideoServer& s = addServer(QStringLiteral("Eingang"), address);
        open();
        announce(s);
        select(keyOf(s));
        return s;
    }
    // Runs `during` once the device has received `count` commands (the write is then waiting inside
    // a command), then lets the write go on.
    void whenCommands(SimVideoServer& s, int count, std::function<void()> during) {
        // The fixture keeps the poll: a poll holding itself would never be freed.
        auto* poll = m_polls.emplace_back(std::make_unique<std::function<void()>>()).get();
        *poll = [this, &s, count, during, poll] {
            if (s.requests().size() >= count) {
                during();
                return;
            }
            QTimer::singleShot(5, dialog.get(), *poll);
        };
        QTimer::singleShot(0, dialog.get(), *poll);
    }
    std::vector<std::unique_ptr<std::function<void()>>> m_polls;
};

TEST_F(DeviceRun, AnswersTheDeviceGivesAreJudgedAndTheDialogStaysUsable) {
    const struct {
        AnswerMode mode;
        bool ok;
        const char* text;  // with %1 for the address
    } cases[] = {
        {AnswerMode::Found302, true, ""},
        {AnswerMode::Unauthorized401, false, "Access denied"},
        {AnswerMode::Garbage, false, "The answer of the video server %1 could not be read."},
        {AnswerMode::Close, false, "The answer of the video server %1 could not be read."},
        {AnswerMode::Silent, false, "The video server %1 did not answer in time."},
        {AnswerMode::Endless, false, "The answer of the video server %1 could not be read."},
    };
    for (const auto& c : cases) {
        SimVideoServer& s = found(QStringLiteral("127.0.0.41"));
        s.setAnswerMode(c.mode);
        page().serverNameEdit->setText(QStringLiteral("Neu"));
        asked.shown.clear();
        dialog->uebernehmenBtnClick();
        const QString what = QString::number(int(c.mode));
        if (c.ok) {
            EXPECT_TRUE(asked.shown.isEmpty()) << what.toStdString();
            EXPECT_EQ(commands(s), kBaseCommands + QStringList{"SetIP.cgi"});
            EXPECT_NE(config->getConfigByName(QStringLiteral("Neu")), nullptr);
        } else {
            // The first base setting fails: one message, nothing further sent, nothing stored.
            EXPECT_EQ(asked.texts(), QStringList{QString::fromLatin1(c.text).arg("127.0.0.41")})
                << what.toStdString();
            EXPECT_EQ(s.requests().size(), 1) << what.toStdString();
            EXPECT_EQ(config->getCount(), 0);
            EXPECT_TRUE(dialog->FErrorFlag);
        }
        EXPECT_FALSE(dialog->busy());
        EXPECT_TRUE(dialog->okButton()->isEnabled());
        EXPECT_TRUE(dialog->tabs()->isEnabled());
        EXPECT_FALSE(lock.bblocked());
        dialog.reset();
        listener->servers.clear();
        servers.clear();
        if (TSingleConfig* r = config->getConfigByName(QStringLiteral("Neu"))) config->deleteConfig(r);
    }
}

TEST_F(DeviceRun, UnreachableDeviceIsReported) {
    SimVideoServer& s = found(QStringLiteral("127.0.0.42"));
    s.camera().setRefusing(true);
    dialog->uebernehmenBtnClick();
    EXPECT_EQ(asked.texts(), QStringList{"The video server 127.0.0.42 cannot be reached."});
    EXPECT_TRUE(dialog->FErrorFlag);
}

TEST_F(DeviceRun, SecondClickWhileWritingDoesNothing) {
    SimVideoServer& s = found(QStringLiteral("127.0.0.43"));
    s.setAnswerMode(AnswerMode::Silent, 1);  // the first command hangs until its deadline
    page().serverNameEdit->setText(QStringLiteral("Neu"));
    bool checked = false;
    whenCommands(s, 1, [&] {
        checked = true;
        EXPECT_TRUE(dialog->busy());
        EXPECT_FALSE(dialog->uebernehmenBtn()->isEnabled());
        EXPECT_FALSE(dialog->okButton()->isEnabled());
        // The pages wait too: no edit or language change slips into the write.
        EXPECT_FALSE(dialog->commonPage()->sprachBox->isEnabled());
        EXPECT_FALSE(page().serverNameEdit->isEnabled());
        dialog->uebernehmenBtnClick();
        dialog->okButtonClick();
        QTest::keyClick(dialog.get(), Qt::Key_Escape);  // Cancel is disabled; so is Escape
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
    });
    dialog->uebernehmenBtnClick();
    EXPECT_TRUE(checked);
    // One write: the hanging command, nothing after it.
    EXPECT_EQ(s.requests().size(), 1);
    EXPECT_FALSE(dialog->busy());
}

TEST_F(DeviceRun, ClosingWhileWritingCancelsAtTheStepInProgressAndCloses) {
    SimVideoServer& s = found(QStringLiteral("127.0.0.44"));
    page().serverNameEdit->setText(QStringLiteral("Neu"));
    page().serverPortEdit->setText(QString::number(freeTcpPort("127.0.0.44")));
    // The port question is answered (the video block is taken next); then the port command hangs.
    asked.onMessage = [&] { s.setAnswerMode(AnswerMode::Silent, 1); };
    bool closedInFlight = false;
    whenCommands(s, 4, [&] {
        EXPECT_TRUE(lock.bblocked());
        dialog->close();
        closedInFlight = true;
    });
    QElapsedTimer t;
    t.start();
    dialog->uebernehmenBtnClick();
    EXPECT_TRUE(closedInFlight);
    EXPECT_LT(t.elapsed(), 2000);  // the hanging command was ended, not waited out
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(lock.bblocked());
    EXPECT_EQ(config->getCount(), 0);
    EXPECT_EQ(s.requests().size(), 4);  // nothing after the command in flight
    EXPECT_EQ(s.state().reboots, 0);
}

TEST_F(DeviceRun, QuittingTheProgramDuringTheCountdownReleasesTheBlockAndKeepsTheRecord) {
    SimVideoServer& s = addServer(QStringLiteral("Eingang"), QStringLiteral("127.0.0.45"));
    s.setRebootSeconds(0.2);
    AppParts parts = defaultAppParts();
    parts.listener = nullptr;
    parts.gatewayLink.clear();
    parts.doorWindow = nullptr;
    Tcopyright main(*config, std::move(parts));
    main.FormCreate();
    main.setListenerThread(listener.get());
    announce(s);
    const uint16_t newPort = freeTcpPort("127.0.0.45");
    bool quitDuringCountdown = false;
    onModal<TkonfigForm>([&](TkonfigForm* d) {
        // The real dialog of the program, as the tray opens it (real timings: a 30 s countdown).
        d->showPage(KonfigTab::VideoServer);
        d->serverPage()->ListView1->itemForKey(keyOf(s))->setSelected(true);
        d->serverPage()->serverPortEdit->setText(QString::number(newPort));
        onModal<TrebootForm>([&](TrebootForm* f) {
            EXPECT_TRUE(f->timerActivate());
            EXPECT_TRUE(lock.bblocked());
            quitDuringCountdown = true;
            main.Beenden1Click();
        });
        d->uebernehmenBtn()->click();
    });
    QElapsedTimer t;
    t.start();
    main.Konfiguration1Click();
    EXPECT_TRUE(quitDuringCountdown);
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_TRUE(main.isDestroying);
    EXPECT_EQ(main.konfigForm, nullptr);
    EXPECT_FALSE(lock.bblocked());
    const TSingleConfig* r = config->getConfigByName(QStringLiteral("Eingang"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Port, QString::number(newPort));
    EXPECT_EQ(commands(s), kBaseCommands + QStringList({"Cmd.cgi", "Reboot.cgi"}));
}

TEST_F(DeviceRun, UseServerSwitchedInTheDialogStopsAndStartsTheGatewayLink) {
    // The serial gateway link, counted instead of bound to its port.
    struct CountingWorker : AppWorker {
        explicit CountingWorker(QStringList& log) : log(log) {}
        void start() override { log << "start"; }
        void stop() override { log << "stop"; }
        QStringList& log;
    };
    QStringList link;
    AppParts parts = defaultAppParts();
    parts.listener = nullptr;
    parts.doorWindow = nullptr;
    parts.gatewayLink = {
        [&](Tcopyright&) -> std::unique_ptr<AppWorker> { return std::make_unique<CountingWorker>(link); }};
    Tcopyright main(*config, std::move(parts));
    main.FormCreate();
    ASSERT_EQ(link, QStringList{"start"});
    for (const bool use : {true, false}) {
        onModal<TkonfigForm>([&](TkonfigForm* d) {
            d->commonPage()->useEntServerCheck->setChecked(use);
            d->commonPage()->entServerEdit->setText(QStringLiteral("10.0.0.9"));
            d->commonPage()->entPortEdit->setText(QStringLiteral("8255"));
            d->okButton()->click();
        });
        main.Konfiguration1Click();
        EXPECT_EQ(config->useServer(), use);
    }
    EXPECT_EQ(link, QStringList({"start", "stop", "start"}));
    EXPECT_EQ(config->serverIP(), QStringLiteral("10.0.0.9"));
    main.Beenden1Click();
}

TEST_F(DeviceRun, AnOpenDialogComesToTheFrontInsteadOfASecondOne) {
    AppParts parts = defaultAppParts();
    parts.listener = nullptr;
    parts.gatewayLink.clear();
    parts.doorWindow = nullptr;
    Tcopyright main(*config, std::move(parts));
    main.FormCreate();
    int dialogs = 0;
    onModal<TkonfigForm>([&](TkonfigForm* d) {
        ++dialogs;
        QPointer<QWidget> first = main.konfigForm;
        main.Konfiguration1Click();  // the tray entry again
        EXPECT_EQ(main.konfigForm, first);
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        d->abbruchButton()->click();
    });
    main.Konfiguration1Click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(main.konfigForm, nullptr);
    EXPECT_FALSE(configDialogOpen.load());
    main.Beenden1Click();
}

}  // namespace
}  // namespace portvue::test
