// The tray's state (suspended calls and the rings missed meanwhile, a listener port held by another
// program, waiting gateway calls), the question before "Close", and the window that stands in for
// the tray on desktops without a notification area.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "app/TaskbarStart.h"
#include "app/TrayStandIn.h"
#include "app/TrayStatus.h"
#include "config/cfgUnit.h"
#include "l10n/sprachen.h"
#include "support/ModalDriver.h"
#include "support/RecordingPrompts.h"

namespace portvue {
namespace {

// Builds a main window directly, without PortvueProgram. The session language is set to English so
// tooltip and caption strings compare literally.
class Tray : public ::testing::Test {
  protected:
    void SetUp() override {
        m_before = currentLanguage();
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
    }
    void TearDown() override { setCurrentLanguage(m_before); }
    std::unique_ptr<Tcopyright> make(bool trayAvailable = true) {
        AppParts parts;
        // trayHere is read on every call, so a test can change the answer after construction and
        // let checkTrayAvailable see it. Until it is set, the value given to make() is returned.
        parts.trayAvailable = [this, trayAvailable] { return trayHere.value_or(trayAvailable); };
        auto w = std::make_unique<Tcopyright>(*config, std::move(parts));
        w->FormCreate();
        return w;
    }
    std::unique_ptr<TVideoConfig> config;
    std::optional<bool> trayHere;  // overrides the start value once set

  private:
    TSprachenTyp m_before = lang_de;
};

// Icon kind and tooltip are computed from a TrayStatus alone, so each state is checked without any
// window.
TEST(TrayStatusText, EveryStateSaysWhatTheUserNeedsToKnow) {
    setCurrentLanguage(lang_en);
    struct Case {
        const char* what;
        TrayStatus status;
        TrayIconKind icon;
        QStringList lines;  // after the title
    };
    // Read from these cases, TrayStatus fields run: suspended, rings while suspended, blocked
    // port, port holder, waiting calls, missed calls, do-not-disturb and its end. For example,
    // {true, 2, 0, ...} gives the suspended line plus "Rings while suspended: 2".
    const Case cases[] = {
        {"all well", {}, TrayIconKind::Normal, {}},
        {"suspended", {true, 0, 0, "", 0, 0, false, {}}, TrayIconKind::Paused, {"Door calls are suspended"}},
        {"suspended, two rang",
         {true, 2, 0, "", 0, 0, false, {}},
         TrayIconKind::Paused,
         {"Door calls are suspended", "Rings while suspended: 2"}},
        {"port held, holder seen",
         {false, 0, 8112, "sipphone (41)", 0, 0, false, {}},
         TrayIconKind::Problem,
         {"No door calls: UDP port 8112 cannot be opened, another program is using it.",
          "Used by: sipphone (41)"}},
        {"port held, holder hidden",
         {false, 0, 5000, "", 0, 0, false, {}},
         TrayIconKind::Problem,
         {"No door calls: UDP port 5000 cannot be opened, another program is using it."}},
        {"port held while suspended: the problem shows",
         {true, 0, 8112, "", 0, 0, false, {}},
         TrayIconKind::Problem,
         {"No door calls: UDP port 8112 cannot be opened, another program is using it.",
          "Door calls are suspended"}},
        {"two gateway calls wait",
         {false, 0, 0, "", 2, 0, false, {}},
         TrayIconKind::Normal,
         {"Calls waiting: 2"}},
        {"a missed call", {false, 0, 0, "", 0, 1, false, {}}, TrayIconKind::Normal, {"1 missed call"}},
        {"missed calls, do not disturb until the morning",
         {false, 0, 0, "", 0, 3, true, QDateTime(QDate(2024, 3, 8), QTime(7, 0))},
         TrayIconKind::Normal,
         {"3 missed calls", "Do not disturb until 3/8/24 7:00 AM"}},
        {"do not disturb until switched off",
         {false, 0, 0, "", 0, 0, true, {}},
         TrayIconKind::Normal,
         {"Do not disturb is on"}},
    };
    // Each tooltip is the title line followed by the case's lines, joined by newlines; the
    // all-well case is the title alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trayIconKind(c.status), c.icon);
        EXPECT_EQ(trayToolTip(c.status), (QStringList{"Varnek Portvue"} + c.lines).join('\n'));
    }
    // The problem icon is the program's own icon, marked.
    EXPECT_EQ(trayIconResource(TrayIconKind::Problem), QStringLiteral("nvarnek"));
    EXPECT_FALSE(trayIconPicture(TrayIconKind::Problem).isNull());
    EXPECT_NE(trayIconPicture(TrayIconKind::Problem).pixmap(32).toImage(),
              trayIconPicture(TrayIconKind::Normal).pixmap(32).toImage());
    // Missed calls put a badge on it.
    EXPECT_NE(trayIconPicture(TrayIconKind::Normal, 2).pixmap(32).toImage(),
              trayIconPicture(TrayIconKind::Normal).pixmap(32).toImage());
    // Every language says it.
    for (TSprachenTyp l : {lang_de, lang_fr, lang_nl}) {
        setCurrentLanguage(l);
        // This status gives five lines after the title: port, suspended, rings, calls waiting and
        // missed calls (no holder line, since the holder is empty). Each translation therefore
        // needs five newlines.
        const QString tip = trayToolTip({true, 3, 8112, "", 1, 2, false, {}});
        EXPECT_EQ(tip.count('\n'), 5) << int(l);
        // The port number and the ring count 3 must appear in every language.
        EXPECT_TRUE(tip.contains("8112") && tip.contains('3')) << tip.toStdString();
    }
}

TEST_F(Tray, APortHeldByAnotherProgramShowsUntilItIsFreeAgain) {
    auto w = make();
    // Port and holder both show in the tooltip.
    w->listenerPortProblem(8112, "sipphone (41)");
    EXPECT_EQ(w->trayStatus().blockedPort, 8112);
    EXPECT_TRUE(w->trayIcon()->toolTip().contains("UDP port 8112"));
    EXPECT_TRUE(w->trayIcon()->toolTip().contains("sipphone (41)"));
    w->Pause1->trigger();  // suspending and resuming does not hide the problem
    w->Pause1->trigger();
    EXPECT_TRUE(w->trayIcon()->toolTip().contains("UDP port 8112"));
    // Port 0 with an empty holder clears the problem.
    w->listenerPortProblem(0, QString());
    // The whole status is back to a default TrayStatus, the tooltip is the bare title, and the
    // icon resource is nvarnek again.
    EXPECT_EQ(w->trayStatus(), TrayStatus{});
    EXPECT_EQ(w->trayIcon()->toolTip(), QStringLiteral("Varnek Portvue"));
    EXPECT_EQ(w->trayIconName(), QStringLiteral("nvarnek"));
}

TEST_F(Tray, RingsWhileSuspendedAreCountedAfreshForEveryPause) {
    auto w = make();
    // The first pause: the two rings below are counted against it.
    w->Pause1->trigger();
    w->noteMissedRing();
    w->noteMissedRing();
    EXPECT_EQ(w->trayStatus().missedRings, 2);
    EXPECT_TRUE(w->trayIcon()->toolTip().contains("Rings while suspended: 2"));
    w->Pause1->trigger();
    // Resuming drops both the suspended line and the ring count from the tooltip.
    EXPECT_FALSE(w->trayIcon()->toolTip().contains("suspended"));
    w->Pause1->trigger();
    // The ring count starts at zero for each new pause.
    EXPECT_EQ(w->trayStatus().missedRings, 0);
}

TEST_F(Tray, CloseFromTheMenuAsksFirst) {
    // RecordingPrompts records each message and answers from the queued `answers` in order.
    test::RecordingPrompts asked;
    ScopedPrompts use(asked);
    auto w = make();
    bool closed = false;
    QObject::connect(w.get(), &Tcopyright::closed, [&] { closed = true; });
    // No is queued before the trigger, because the question is asked inside it.
    asked.answers.push_back(QMessageBox::No);
    w->Beenden1->trigger();
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(asked.messages[0].text,
              "Close Varnek Portvue?\n\nDoor calls will then no longer be shown on this "
              "computer.");
    EXPECT_EQ(asked.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(w->isDestroying);
    asked.answers.push_back(QMessageBox::Yes);
    w->Beenden1->trigger();
    EXPECT_TRUE(closed);
    // Other ways out (a signal, the session's end) do not ask.
    EXPECT_EQ(asked.messages.size(), 2u);
}

TEST_F(Tray, WithoutATrayAWindowOffersTheMenuAndGoesWhenATrayAppears) {
    test::RecordingPrompts asked;
    ScopedPrompts use(asked);
    auto w = make(false);
    TTrayStandIn* standIn = w->trayStandIn();
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->isVisible());
    EXPECT_TRUE(standIn->statusLabel()->isHidden());  // nothing to report
    QStringList captions;
    // Captions must equal the tray menu's non-separator action texts, in the same order.
    for (QToolButton* b : standIn->buttons()) captions << b->text();
    QStringList menu;
    for (QAction* a : w->trayMenu()->actions())
        if (!a->isSeparator()) menu << a->text();
    EXPECT_EQ(captions, menu);

    // Its buttons are the menu's commands, run once the press has returned. A screen reader's
    // Toggle (which emits no click) switches the command as a click does.
    QToolButton* pause = standIn->findChild<QToolButton*>("Pause1Button");
    ASSERT_NE(pause, nullptr);
    // Toggle through the accessibility interface emits no click, so this checks that the button
    // reacts to its toggled state as well.
    QAccessibleActionInterface* access = QAccessible::queryAccessibleInterface(pause)->actionInterface();
    ASSERT_NE(access, nullptr);
    access->doAction(QAccessibleActionInterface::toggleAction());
    // Nothing has changed yet: the command runs from the event loop after the press returns, which
    // is why the wait follows.
    EXPECT_FALSE(w->paused());
    ASSERT_TRUE(test::waitUntil([&] { return w->paused(); }));
    EXPECT_TRUE(pause->isChecked());
    access->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(test::waitUntil([&] { return !w->paused(); }));
    pause->click();
    ASSERT_TRUE(test::waitUntil([&] { return w->paused(); }));
    EXPECT_TRUE(pause->isChecked());
    EXPECT_EQ(standIn->statusLabel()->text(), QStringLiteral("Door calls are suspended"));
    // A port problem without a holder still puts the port number into the status label.
    w->listenerPortProblem(8112, QString());
    EXPECT_TRUE(standIn->statusLabel()->text().contains("8112"));

    // Its close box asks whether to end the program.
    asked.answers.push_back(QMessageBox::No);
    standIn->close();
    EXPECT_EQ(asked.messages.size(), 1u);
    EXPECT_FALSE(w->isDestroying);
    EXPECT_TRUE(standIn->isVisible());

    // A tray appears: the window goes; the tray goes again: it comes back.
    trayHere = true;
    w->checkTrayAvailable();
    EXPECT_EQ(w->trayStandIn(), nullptr);
    trayHere = false;
    w->checkTrayAvailable();
    ASSERT_NE(w->trayStandIn(), nullptr);
    EXPECT_TRUE(w->trayStandIn()->isVisible());
    EXPECT_TRUE(w->trayStandIn()->statusLabel()->text().contains("8112"));

    setCurrentLanguage(lang_de);
    w->cfgSprache();
    EXPECT_EQ(w->trayStandIn()->findChild<QToolButton*>("Beenden1Button")->text(), QStringLiteral("Beenden"));
}

}  // namespace
}  // namespace portvue
