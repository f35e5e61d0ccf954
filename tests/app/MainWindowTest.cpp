/*
 * Exercises the tray-resident main window, Tcopyright, through GoogleTest and Qt. It covers
 * captions and menu order, language switching, the splash and info panel, the password gate in
 * front of the configuration dialog, and message forwarding. It also covers the ordered shutdown
 * and switching the gateway link and surveillance window at run time. Parts are injected as
 * AppParts factories, and the fakes here append to a shared Log so a test can compare the exact
 * order of starts, stops, closes and frees. Modal dialogs are driven by test::onModal callbacks,
 * which must be registered before the action that opens the dialog, since that action blocks in
 * the dialog's own event loop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "SimDiscovery.h"
#include "app/GatewayLink.h"
#include "app/NoticeWindow.h"
#include "app/TaskbarStart.h"
#include "app/TerminationSignals.h"
#include "appmsg/AppPayloads.h"
#include "config/cfgUnit.h"
#include "devices/GatewayLibrary.h"
#include "devices/moxaGWSuche.h"
#include "dialogs/adminPass.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"

namespace portvue {
namespace {

// Builds readable suffixes for the parameterised test names by indexing with the enum's integer
// value. The array order therefore has to follow the order of TSprachenTyp, and only the four
// instantiated values may be passed.
std::string languageName(const ::testing::TestParamInfo<TSprachenTyp>& info) {
    static const char* const kNames[] = {"German", "English", "French", "Dutch"};
    return kNames[info.param];
}

using Log = std::vector<std::string>;

// Worker that records "<name> start" and "<name> stop" in the shared log. The optional onStop
// callback runs before the stop entry is written, which lets a test fire a message from inside a
// worker's shutdown.
class FakeWorker : public AppWorker {
  public:
    FakeWorker(Log& log, std::string name, std::function<void()> onStop = {})
        : m_log(log), m_name(std::move(name)), m_onStop(std::move(onStop)) {}
    void start() override { m_log.push_back(m_name + " start"); }
    void stop() override {
        if (m_onStop) m_onStop();
        m_log.push_back(m_name + " stop");
    }

  private:
    // Held by reference, so the log must outlive every worker built on it.
    Log& m_log;
    std::string m_name;
    std::function<void()> m_onStop;
};

// Window that logs when it is closed and when it is destroyed. The close entry gets " (may close)"
// when the mayClose dynamic property is true, so tests can see whether the main window set that
// property before closing it.
class LoggingWindow : public QWidget {
  public:
    LoggingWindow(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~LoggingWindow() override { m_log.push_back(m_name + " freed"); }

  protected:
    // Always accepts, so a close request can never be vetoed here and the later "freed" entry
    // depends only on who deletes the window.
    void closeEvent(QCloseEvent* e) override {
        m_log.push_back(m_name + " closed" + (property("mayClose").toBool() ? " (may close)" : ""));
        e->accept();
    }

  private:
    Log& m_log;
    std::string m_name;
};

// Payload whose destructor logs "payload freed", so a test can see when a posted message's payload
// is released without any handler having taken it.
struct Probe {
    Probe(Log& log) : log(log) {}
    ~Probe() { log.push_back("payload freed"); }
    Log& log;
};

// Records the application messages it receives (the configuration dialog's side of forwarding).
class Recorder : public QWidget {
  public:
    // One delivery as the dialog saw it: the message kind, its integer parameter, and whether a
    // payload was still attached.
    struct Got {
        AppMessage m;
        int param;
        bool payload;
    };
    std::vector<Got> got;

  protected:
    // Application events are consumed by returning true, and every other event goes to QWidget as
    // usual. AppEvent::from yields null for anything that is not an application message.
    bool event(QEvent* e) override {
        if (AppEvent* ae = AppEvent::from(e)) {
            got.push_back({ae->message(), ae->param(), ae->hasPayload()});
            return true;
        }
        return QWidget::event(e);
    }
};

class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The current language is process-wide, so it is saved here and restored in TearDown to
        // keep tests independent.
        m_before = currentLanguage();
        setCurrentLanguage(lang_en);
        config = std::make_unique<TVideoConfig>();
    }
    void TearDown() override { setCurrentLanguage(m_before); }
    // Construction alone does not call FormCreate. The tests rely on it for the menu, the tray
    // icon and the started workers, so every window is built through here or calls it explicitly.
    std::unique_ptr<Tcopyright> make(AppParts parts = {}) {
        auto w = std::make_unique<Tcopyright>(*config, std::move(parts));
        w->FormCreate();
        return w;
    }

    std::unique_ptr<TVideoConfig> config;
    TSprachenTyp m_before = lang_de;
};

// The stored settings read {top, left, height, width}. A coordinate more than 10 pixels past the
// desktop's far edge is pulled back to 50 pixels inside it, and a negative one goes to 0. For
// example, a left of 3000 exceeds 1920 + 10 and becomes 1920 − 50 = 1870, while a left of 1925 is
// kept because it lies within 1930.
TEST(WindowPlacement, StoredRectangleIsMovedBackOntoTheDesktop) {
    struct Case {
        TWindowSettings stored;
        TWindowSettings expected;
    };
    const QSize desktop(1920, 1080);
    const Case cases[] = {
        {{100, 3000, 480, 640}, {100, 1870, 480, 640}},    // far right: 50 pixels from the edge
        {{-20, 200, 480, 640}, {0, 200, 480, 640}},        // above the top
        {{200, -5, 480, 640}, {200, 0, 480, 640}},         // left of the desktop
        {{2000, 100, 480, 640}, {1030, 100, 480, 640}},    // below the bottom
        {{1085, 1925, 480, 640}, {1085, 1925, 480, 640}},  // within 10 pixels of the edges: kept
        {{1091, 1931, 480, 640}, {1030, 1870, 480, 640}},  // just beyond them: moved
        {{-100, -100, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TWindowSettings got = correctWindowPlacement(c.stored, desktop);
        EXPECT_EQ(got, c.expected) << c.stored.left << "," << c.stored.top << " -> " << got.left << ","
                                   << got.top;
    }
}

TEST(ProgramVersion, DisplayForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"2.1.0.4", "2.1.4"}, {"1.0.0", "1.0.0"}, {"3.2", "3.2"}, {"", "-"}, {"  ", "-"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatProgramVersion(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    // The running build must report a real version, not the placeholder for an empty one.
    EXPECT_NE(getProgramVersion(), QStringLiteral("-"));
}

TEST_F(MainWindow, CaptionTitleAndMenuOrder) {
    auto w = make();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Varnek Portvue V ") + getProgramVersion());
    EXPECT_EQ(w->Panel1()->text(), QStringLiteral("  Varnek Portvue"));
    QStringList names;
    // Separators are recorded as "-" so their positions between the named actions are checked too.
    for (QAction* a : w->trayMenu()->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(names, (QStringList{"Info1", "-", "Pause1", "VideoPlayer1", "Videoanzeigen1", "Konfiguration1",
                                  "-", "Beenden1"}));
    ASSERT_NE(w->trayIcon(), nullptr);
    EXPECT_EQ(w->trayIcon()->toolTip(), QStringLiteral("Varnek Portvue"));
    EXPECT_EQ(w->trayIcon()->contextMenu(), w->trayMenu());
    // After creation the window stays hidden; only the tray icon is shown.
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Pause1->isEnabled());
    EXPECT_FALSE(w->VideoPlayer1->isEnabled());  // there is no player in this build
}

class TrayCaptions : public MainWindow, public ::testing::WithParamInterface<TSprachenTyp> {};

TEST_P(TrayCaptions, FollowTheLanguage) {
    auto w = make();
    const TSprachenTyp l = GetParam();
    // The language is changed after the window exists, so cfgSprache must relabel the actions.
    // "Info" is expected to read the same in every language.
    setCurrentLanguage(l);
    w->cfgSprache();
    EXPECT_EQ(w->Info1->text(), QStringLiteral("Info"));
    // Each caption must equal the catalogue entry the window uses for that action in the chosen
    // language.
    EXPECT_EQ(w->Pause1->text(), catalogueText(95, l));
    EXPECT_EQ(w->VideoPlayer1->text(), catalogueText(209, l));
    EXPECT_EQ(w->Videoanzeigen1->text(), catalogueText(5, l));
    EXPECT_EQ(w->Konfiguration1->text(), catalogueText(4, l));
    EXPECT_EQ(w->Beenden1->text(), catalogueText(3, l));
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, TrayCaptions, ::testing::Values(lang_de, lang_en, lang_fr, lang_nl),
                         languageName);

TEST_F(MainWindow, FrenchMenuReadsAsTranslated) {
    // Set before make, so FormCreate builds the captions in French directly, without a later
    // cfgSprache call.
    setCurrentLanguage(lang_fr);
    auto w = make();
    QStringList captions;
    for (QAction* a : w->trayMenu()->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Info", "Arrêter", "Enregistrements...", "Afficher la vidéo",
                                     "Configurer", "Terminer"}));
}

TEST_F(MainWindow, SuspendSwapsTheIconAndBack) {
    auto w = make();
    EXPECT_EQ(w->trayIconName(), QStringLiteral("nvarnek"));
    // Each trigger flips the paused state, and the tray icon switches between the normal and the
    // pause image accordingly.
    w->Pause1->trigger();
    EXPECT_TRUE(w->paused());
    EXPECT_EQ(w->trayIconName(), QStringLiteral("nvarnekPause"));
    w->Pause1->trigger();
    EXPECT_FALSE(w->paused());
    EXPECT_EQ(w->trayIconName(), QStringLiteral("nvarnek"));
}

TEST_F(MainWindow, SplashHidesAfterFiveSecondsOnlyTheFirstTime) {
    // At least one device entry keeps the first showing from opening the configuration dialog,
    // which the test at the end of the file checks without devices.
    config->addConfig(
        std::make_unique<TSingleConfig>());  // a configured device: no configuration at first show
    auto w = make();
    w->show();
    EXPECT_TRUE(w->rotGelbImg()->isVisibleTo(w.get()));
    EXPECT_TRUE(w->splashTimer()->isActive());
    EXPECT_EQ(w->splashTimer()->interval(), 5000);
    // Called directly instead of waiting five seconds. The window hides, and the timer stays
    // stopped afterwards.
    w->splashTimerTimer();  // the timer's expiry
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->splashTimer()->isActive());

    // A later Info shows the green image instead of the splash image and starts no timer, so the
    // panel stays until it is closed.
    w->Info1Click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->gruenImg()->isVisibleTo(w.get()));
    EXPECT_FALSE(w->rotGelbImg()->isVisibleTo(w.get()));
    EXPECT_FALSE(w->splashTimer()->isActive());  // stays until closed
}

TEST_F(MainWindow, FirstInfoWithoutSplashStillHidesAfterFiveSeconds) {
    config->addConfig(std::make_unique<TSingleConfig>());
    auto w = make();
    // The five-second hide is tied to the first showing, whether that comes from show() or from
    // Info.
    w->Info1Click();
    EXPECT_TRUE(w->splashTimer()->isActive());
}

TEST_F(MainWindow, CloseBoxOnlyHidesThePanel) {
    config->addConfig(std::make_unique<TSingleConfig>());
    auto w = make();
    w->Info1Click();
    // The close box hides the panel. The window is not marked as destroying, and the tray icon
    // remains.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isDestroying);
    EXPECT_NE(w->trayIcon(), nullptr);
}

TEST_F(MainWindow, EscapeHidesThePanelAndItsLinksLeadSomewhere) {
    config->addConfig(std::make_unique<TSingleConfig>());
    auto w = make();
    w->Info1Click();
    // Its links: the program's own help (the README, compiled in) and the library notices.
    auto* links = w->findChild<QLabel*>("links");
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->text().contains("href=\"help\""));
    EXPECT_TRUE(links->text().contains("href=\"notices\""));
    EXPECT_FALSE(links->text().contains(".example"));
    // Registered before the link is activated, because activating "help" runs the help window
    // modally inside the emit.
    test::onModal<THelpWindow>([](THelpWindow* h) {
        EXPECT_TRUE(h->helpText().contains("Portvue sits in the notification area"));
        h->reject();
    });
    emit links->linkActivated("help");
    // Escape is sent synchronously and must behave like the close box, hiding the panel without
    // starting a shutdown.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &esc);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isDestroying);
}

TEST_F(MainWindow, WrongAdministratorPasswordShowsWrongPasswordAndOpensNothing) {
    config->storePasswd(QStringLiteral("secret"));
    int opened = 0;
    AppParts parts;
    // Counts calls of the configuration dialog factory; a wrong or cancelled password must never
    // reach it.
    parts.konfigDialog = [&](Tcopyright&) {
        ++opened;
        return std::unique_ptr<QDialog>();
    };
    auto w = make(std::move(parts));
    QString boxText;
    test::onModal<TadminPassForm>([&](TadminPassForm* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Admin-password for configuration"));
        // Nested inside the password dialog's callback, because the message box opens modally
        // while the password dialog is still running, as a result of the OK click below.
        test::onModal<QMessageBox>([&](QMessageBox* box) {
            boxText = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        d->adminPassEdit()->setText(QStringLiteral("guess"));
        d->okButton()->click();
    });
    w->Konfiguration1Click();
    EXPECT_EQ(boxText, QStringLiteral("Wrong Password"));
    EXPECT_EQ(opened, 0);
    // The flag that blocks repeated menu dialogs must be cleared again on the failure path.
    EXPECT_FALSE(w->menuDialogShowing);
}

TEST_F(MainWindow, CancelledPasswordOpensNothing) {
    config->storePasswd(QStringLiteral("secret"));
    int opened = 0;
    AppParts parts;
    parts.konfigDialog = [&](Tcopyright&) {
        ++opened;
        return std::unique_ptr<QDialog>();
    };
    auto w = make(std::move(parts));
    test::onModal<TadminPassForm>([](TadminPassForm* d) { d->cancelButton()->click(); });
    w->Konfiguration1Click();
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(w->menuDialogShowing);
}

TEST_F(MainWindow, RightPasswordOpensTheConfigurationAndItsLanguageTakesEffect) {
    config->storePasswd(QStringLiteral("secret"));
    int opened = 0;
    AppParts parts;
    parts.konfigDialog = [&](Tcopyright& main) {
        ++opened;
        auto d = std::make_unique<QDialog>();
        // The test expects the language carried in the dialog's lng property to be applied and
        // stored once the dialog is accepted.
        d->setProperty("lng", static_cast<int>(lang_fr));
        QDialog* raw = d.get();
        // A zero-delay timer on the dialog fires inside its exec loop, so these checks see the
        // dialog while it is open. The repeated request then proves that a second configuration
        // cannot open over the first.
        QTimer::singleShot(0, raw, [raw, &main] {
            EXPECT_EQ(main.konfigForm, raw);
            EXPECT_TRUE(main.menuDialogShowing);
            main.Konfiguration1Click();  // a second request while open changes nothing
            raw->accept();
        });
        return d;
    };
    auto w = make(std::move(parts));
    test::onModal<TadminPassForm>([](TadminPassForm* d) {
        d->adminPassEdit()->setText(QStringLiteral("secret"));
        d->okButton()->click();
    });
    w->Konfiguration1Click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(currentLanguage(), lang_fr);
    TSprachenTyp stored = lang_de;
    ASSERT_TRUE(config->liesSprache(stored));
    EXPECT_EQ(stored, lang_fr);
    EXPECT_EQ(w->Pause1->text(), QStringLiteral("Arrêter"));
    EXPECT_EQ(w->Info1->text(), QStringLiteral("Info"));
    // konfigForm is a QPointer, and it reads null once the dialog has been freed after closing.
    EXPECT_TRUE(w->konfigForm.isNull());
    EXPECT_FALSE(w->menuDialogShowing);
}

TEST_F(MainWindow, ALanguageSavedWhileWindowsAreOpenIsStoredAndTakesEffectAtOnce) {
    // What the configuration dialog asks for when its language is saved, before it closes.
    auto w = make();
    // Counts LanguageChange events on another window and returns false, so the window still
    // receives them.
    struct LanguageChanges : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LanguageChange) ++seen;
            return false;
        }
    } changes;
    QWidget other;  // any other open window
    other.installEventFilter(&changes);
    other.show();
    // Stores the language, makes it current, relabels the menu and installs the matching Qt
    // translations. Other open windows see the change asynchronously, hence the wait.
    w->applyLanguage(lang_nl);
    EXPECT_EQ(currentLanguage(), lang_nl);
    TSprachenTyp stored = lang_de;
    ASSERT_TRUE(config->liesSprache(stored));
    EXPECT_EQ(stored, lang_nl);
    EXPECT_EQ(w->Pause1->text(), catalogueText(95, lang_nl));
    EXPECT_TRUE(test::waitUntil([&] { return changes.seen > 0; }));
    // TearDown only restores the current-language setting, so the Qt translations installed for
    // Dutch are reset here.
    useQtTranslations(lang_en);
}

TEST_F(MainWindow, WithoutConfigurationDialogTheSettingsFileIsNamed) {
    auto w = make();
    QString text;
    // Without a configuration dialog factory, the menu entry only shows a box naming the settings
    // file.
    test::onModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->accept();
    });
    w->Konfiguration1Click();
    EXPECT_EQ(text, QStringLiteral("Portvue configuration:\n") + config->registryFile());
}

TEST_F(MainWindow, NotificationsReachOnlyAVisibleConfigurationDialog) {
    std::vector<QString> handled;
    AppParts parts;
    // The main window's own handler takes the telephone payload, so the test can check that the
    // handler ran and that the payload was not passed on.
    parts.handlers[AppMessage::WMTELUPDATEEVENT] = [&](Tcopyright&, AppEvent& e) {
        if (auto t = e.takePayload<telefonObjekt>()) handled.push_back(t->adresse());
    };
    auto w = make(std::move(parts));
    Recorder dialog;
    // A Recorder acts as the open configuration dialog so that forwarded messages can be observed.
    w->konfigForm = &dialog;
    const QPointer<QObject> to(w.get());

    // Posts one message of each forwarded kind, then flushes the main window's queue first and the
    // dialog's second. The second flush delivers anything the main window reposted to the dialog.
    auto postAll = [&] {
        auto t = std::make_unique<telefonObjekt>();
        t->setAdresse(QStringLiteral("127.0.0.7"));
        postAppMessage(to, AppMessage::WMTELUPDATEEVENT, std::move(t));
        postAppMessage(to, AppMessage::WMTCPUPDATEEVENT, tcpConnected);
        postAppMessage(to, AppMessage::WMMOXAEVENT);
        postAppMessage(to, AppMessage::WMUPDATEEVENT);
        QCoreApplication::sendPostedEvents(w.get());
        QCoreApplication::sendPostedEvents(&dialog);
    };

    // While the dialog is hidden nothing is forwarded, yet the main window's own handler still
    // runs.
    postAll();  // dialog hidden
    EXPECT_TRUE(dialog.got.empty());
    EXPECT_EQ(handled, std::vector<QString>{QStringLiteral("127.0.0.7")});

    dialog.show();
    postAll();
    // Once the dialog is visible, all four kinds arrive in posting order. The telephone message
    // arrives without its payload, because the handler had already taken it.
    ASSERT_EQ(dialog.got.size(), 4u);
    EXPECT_EQ(dialog.got[0].m, AppMessage::WMTELUPDATEEVENT);
    EXPECT_FALSE(dialog.got[0].payload);
    EXPECT_EQ(dialog.got[1].m, AppMessage::WMTCPUPDATEEVENT);
    EXPECT_EQ(dialog.got[1].param, tcpConnected);
    EXPECT_EQ(dialog.got[2].m, AppMessage::WMMOXAEVENT);
    EXPECT_EQ(dialog.got[3].m, AppMessage::WMUPDATEEVENT);
    EXPECT_EQ(handled.size(), 2u);

    // With the relay server there is no gateway search to report about.
    config->schreibeUseServer(true);
    dialog.got.clear();
    postAll();
    ASSERT_EQ(dialog.got.size(), 3u);
    for (const auto& g : dialog.got) EXPECT_NE(g.m, AppMessage::WMMOXAEVENT);
}

TEST_F(MainWindow, EndProgramMessageShutsDown) {
    auto w = make();
    bool closed = false;
    QObject::connect(w.get(), &Tcopyright::closed, [&] { closed = true; });
    // WMENDPROGRAM arrives as a posted message and triggers the full shutdown. The closed signal
    // fires, the window is marked as destroying, and the tray icon is removed.
    postAppMessage(QPointer<QObject>(w.get()), AppMessage::WMENDPROGRAM);
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(w->isDestroying);
    EXPECT_EQ(w->trayIcon(), nullptr);
}

TEST_F(MainWindow, ShutdownRunsInOrderAndOnlyFreesLateMessages) {
    // Surveillance is enabled in the configuration, so its window is created during FormCreate.
    config->schreibeSurveillance(true);
    // The stored top is −40, above the screen, which FormCreate must correct.
    config->schreibeFensterKoordinaten(TWindowSettings{-40, 100, 300, 400});
    Log log;
    int handlerRuns = 0;
    QPointer<Tcopyright> mainPtr;
    AppParts parts;
    parts.doorWindow = [&](Tcopyright&) {
        log.push_back("door window created");
        return new LoggingWindow(log, "door window");
    };
    parts.listener = [&](Tcopyright&) {
        // Like a listener that reports one last station change just before it ends.
        return std::make_unique<FakeWorker>(log, "listener", [&] {
            // The listener posts one last message carrying a Probe from inside its stop. mainPtr
            // is a QPointer assigned after construction, because the factories are built before
            // the window exists.
            postAppMessage(QPointer<QObject>(mainPtr.data()), AppMessage::WMTELUPDATEEVENT,
                           std::make_unique<Probe>(log));
        });
    };
    parts.gatewayLink.push_back(
        [&](Tcopyright&) { return std::make_unique<FakeWorker>(log, "gateway receiver"); });
    parts.gatewayLink.push_back(
        [&](Tcopyright&) { return std::make_unique<FakeWorker>(log, "gateway search"); });
    parts.surveillanceWindow = [&](Tcopyright&) {
        log.push_back("surveillance created");
        return new LoggingWindow(log, "surveillance");
    };
    parts.handlers[AppMessage::WMTELUPDATEEVENT] = [&](Tcopyright&, AppEvent&) { ++handlerRuns; };

    auto w = std::make_unique<Tcopyright>(*config, std::move(parts));
    mainPtr = w.get();
    w->FormCreate();
    ASSERT_NE(w->videoFenster(), nullptr);
    // Above the screen: brought down so that the title bar is on it, not only the window's inside.
    const QRect placed = w->videoFenster()->geometry();
    EXPECT_EQ(placed.left(), 100);
    EXPECT_GT(placed.top(), 0);
    EXPECT_EQ(placed.size(), QSize(400, 300));
    // The corrected placement is written back to the configuration, again in {top, left, height,
    // width} order.
    EXPECT_EQ(config->fensterKoordinaten(), (TWindowSettings{placed.top(), 100, 300, 400}));
    ASSERT_NE(w->surveillanceWindow(), nullptr);
    // The windows are moved so the test can check that shutdown saves their current geometry
    // rather than the stored one.
    w->videoFenster()->setGeometry(120, 90, 500, 350);
    w->surveillanceWindow()->setGeometry(30, 40, 800, 600);
    QObject::connect(w->trayIcon(), &QObject::destroyed, [&] { log.push_back("tray icon removed"); });
    QObject::connect(w.get(), &Tcopyright::closed, [&] { log.push_back("closed"); });

    w->Beenden1Click();

    // Shutdown closes and frees the door window, stops the gateway parts in their given order, and
    // then stops the listener. The listener's late message is freed unhandled. Then the
    // surveillance window is closed with mayClose set and freed, the tray icon is removed, and
    // closed is emitted last.
    const Log expected = {"door window created",  "listener start",        "gateway receiver start",
                          "gateway search start", "surveillance created",  "door window closed",
                          "door window freed",    "gateway receiver stop", "gateway search stop",
                          "listener stop",        "payload freed",         "surveillance closed (may close)",
                          "surveillance freed",   "tray icon removed",     "closed"};
    EXPECT_EQ(log, expected);
    // The message posted during shutdown reached no handler; its payload was only freed.
    EXPECT_EQ(handlerRuns, 0);
    // setGeometry(120, 90, 500, 350) is saved as top 90, left 120, height 350, width 500.
    EXPECT_EQ(config->fensterKoordinaten(), (TWindowSettings{90, 120, 350, 500}));
    EXPECT_EQ(config->ueberwachungKoordinaten(), (TWindowSettings{40, 30, 600, 800}));

    // A second exit request changes nothing.
    w->Beenden1Click();
    EXPECT_EQ(log.size(), expected.size());
}

TEST_F(MainWindow, RelayServerModeStartsNoGatewayLink) {
    // In relay server mode the gateway factories are never called, so only the listener starts and
    // stops.
    config->schreibeUseServer(true);
    Log log;
    AppParts parts;
    parts.listener = [&](Tcopyright&) { return std::make_unique<FakeWorker>(log, "listener"); };
    parts.gatewayLink.push_back(
        [&](Tcopyright&) { return std::make_unique<FakeWorker>(log, "gateway search"); });
    auto w = make(std::move(parts));
    w->Beenden1Click();
    EXPECT_EQ(log, (Log{"listener start", "listener stop"}));
}

// ---- parts switched at run time ----

class RunTimeParts : public MainWindow {
  protected:
    // The lambdas capture this and log into the fixture's log, which outlives every window made in
    // a test. The surveillance factory is installed only on request, so its absence can be tested.
    AppParts loggingParts(bool withSurveillance = false) {
        AppParts parts;
        parts.listener = [this](Tcopyright&) { return std::make_unique<FakeWorker>(log, "listener"); };
        parts.gatewayLink.push_back(
            [this](Tcopyright&) { return std::make_unique<FakeWorker>(log, "gateway receiver"); });
        parts.gatewayLink.push_back(
            [this](Tcopyright&) { return std::make_unique<FakeWorker>(log, "gateway search"); });
        if (withSurveillance)
            parts.surveillanceWindow = [this](Tcopyright&) {
                log.push_back("surveillance created");
                return new LoggingWindow(log, "surveillance");
            };
        return parts;
    }
    Log log;
};

TEST_F(RunTimeParts, UseServerStopsAndStartsTheGatewayLink) {
    auto w = make(loggingParts());
    EXPECT_TRUE(w->gatewayLinkRunning());
    log.clear();

    // Stores the setting and stops the gateway parts in their given order. Repeating the same
    // value does nothing.
    w->applyUseServer(true);
    EXPECT_TRUE(config->useServer());
    EXPECT_FALSE(w->gatewayLinkRunning());
    EXPECT_EQ(log, (Log{"gateway receiver stop", "gateway search stop"}));
    w->applyUseServer(true);  // already so
    EXPECT_EQ(log.size(), 2u);

    log.clear();
    // Switching back starts the gateway parts again in the same order.
    w->applyUseServer(false);
    EXPECT_FALSE(config->useServer());
    EXPECT_TRUE(w->gatewayLinkRunning());
    EXPECT_EQ(log, (Log{"gateway receiver start", "gateway search start"}));

    log.clear();
    w->Beenden1Click();
    // Shutdown stops the restarted gateway parts before the listener.
    EXPECT_EQ(log, (Log{"gateway receiver stop", "gateway search stop", "listener stop"}));
}

// The shutdown stops what is actually running and ignores the stored setting at that time.
TEST_F(RunTimeParts, ShutdownStopsWhatRunsWhateverTheSettingSaysByThen) {
    struct Case {
        bool useServerAtStart;
        bool useServerAtEnd;  // stored behind the main window's back
        Log shutdown;
    };
    const Case cases[] = {
        {false, true, {"gateway receiver stop", "gateway search stop", "listener stop"}},
        {true, false, {"listener stop"}},
    };
    for (const Case& c : cases) {
        config->schreibeUseServer(c.useServerAtStart);
        log.clear();
        auto w = make(loggingParts());
        // The setting is written straight into the configuration, bypassing applyUseServer, so the
        // running parts no longer match it.
        config->schreibeUseServer(c.useServerAtEnd);
        log.clear();
        w->Beenden1Click();
        EXPECT_EQ(log, c.shutdown) << c.useServerAtStart;
        // Destroying the window after the exit must not stop anything a second time.
        w.reset();
        EXPECT_EQ(log, c.shutdown) << "nothing is stopped twice";
    }
}

TEST_F(RunTimeParts, SurveillanceWindowComesAndGoesWithTheSwitch) {
    auto w = make(loggingParts(true));
    // Surveillance is off in a fresh configuration, so no window exists after FormCreate.
    EXPECT_EQ(w->surveillanceWindow(), nullptr);
    log.clear();

    w->setSurveillanceEnabled(true);
    ASSERT_NE(w->surveillanceWindow(), nullptr);
    EXPECT_TRUE(w->surveillanceWindow()->isVisible());
    w->setSurveillanceEnabled(true);  // already open: no second window
    EXPECT_EQ(log, Log{"surveillance created"});

    w->surveillanceWindow()->setGeometry(70, 60, 900, 700);
    // Disabling closes the window with mayClose set, frees it and saves its geometry: (70, 60,
    // 900, 700) becomes {60, 70, 700, 900}.
    w->setSurveillanceEnabled(false);
    EXPECT_EQ(w->surveillanceWindow(), nullptr);
    EXPECT_EQ(log, (Log{"surveillance created", "surveillance closed (may close)", "surveillance freed"}));
    EXPECT_EQ(config->ueberwachungKoordinaten(), (TWindowSettings{60, 70, 700, 900}));
    // A second disable with no window open does nothing.
    w->setSurveillanceEnabled(false);

    w->setSurveillanceEnabled(true);  // a new one
    log.clear();
    w->Beenden1Click();
    EXPECT_EQ(log, (Log{"gateway receiver stop", "gateway search stop", "listener stop",
                        "surveillance closed (may close)", "surveillance freed"}));
    // Once shut down, the switch no longer creates windows.
    w->setSurveillanceEnabled(true);  // after shutdown nothing comes back
    EXPECT_EQ(w->surveillanceWindow(), nullptr);
}

// The real gateway link against the simulator's gateway configuration service: what the
// configuration dialog does with the gateways while "Use server" changes under it.
class RunTimeGateways : public MainWindow {
  protected:
    void SetUp() override {
        MainWindow::SetUp();
        // Port 0 lets the system choose the port, which start() reads back. The two gateways are
        // registered before any search runs.
        service = std::make_unique<sim::SimGatewayConfig>("127.0.0.1", 0, [](const QString&) {});
        ASSERT_TRUE(service->start());
        for (const auto& [id, ip, name] : {std::tuple{1, "10.0.0.9", "Keller"}, {2, "10.0.0.10", "Tor"}}) {
            sim::SimGatewayConfig::Gateway g;
            g.id = id;
            g.ip = QString::fromLatin1(ip);
            g.name = QString::fromLatin1(name);
            service->add(g);
        }
        // A free UDP port for the gateway receiver, so the test can check which port the link
        // bound.
        receiverPort = test::freeUdpPort();
    }
    void TearDown() override {
        // The window, and with it its search, is freed before the service it talks to.
        main.reset();
        service.reset();
        MainWindow::TearDown();
    }
    Tcopyright& start() {
        AppParts parts;
        const uint16_t port = service->port();
        // The real gateway receiver and gateway search parts are used, with the search reaching
        // the simulator through a SimGatewayLibrary on the service's port.
        parts.gatewayLink = {gatewayReceiverPart("127.0.0.1", receiverPort), gatewaySearchPart([port] {
                                 return std::make_unique<SimGatewayLibrary>("127.0.0.1", port);
                             })};
        main = make(std::move(parts));
        return *main;
    }
    // The names the search published, in list order; empty when no search runs.
    QStringList published() {
        QStringList names;
        // withGateways runs the callback on the search's list under its lock. Its result is false,
        // with the callback not called, when no search runs.
        main->withGateways([&](TGatewayList& list) {
            for (const auto& g : list) names << g->IPAddress() + " " + g->name();
        });
        return names;
    }

    std::unique_ptr<sim::SimGatewayConfig> service;
    uint16_t receiverPort = 0;
    std::unique_ptr<Tcopyright> main;
};

TEST_F(RunTimeGateways, GatewaysAreRenamedUnderTheSearchLockAndTheLinkFollowsUseServer) {
    Tcopyright& w = start();
    EXPECT_TRUE(w.gatewayLink().isActive());
    EXPECT_EQ(w.gatewayLink().localPort(), receiverPort);
    ASSERT_TRUE(test::waitUntil([&] { return published().size() == 2; }));
    EXPECT_EQ(published(), (QStringList{"10.0.0.10 Tor", "10.0.0.9 Keller"}));

    // Rename and re-address one of them, as adopting a video server does.
    TGatewayObject kept;
    // Changes made to a listed gateway under the lock are written through to the service.
    const bool ran = w.withGateways([&](TGatewayList& list) {
        for (const auto& g : list)
            if (g->name() == "Keller") {
                g->setName("Hof");
                g->setIP("10.0.0.19");
                // Copies the gateway into kept, which stays connected to the service after the
                // search that found it is gone.
                g->AssignTo(kept);
            }
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(service->gateway(1).name, "Hof");
    EXPECT_EQ(service->gateway(1).ip, "10.0.0.19");
    EXPECT_EQ(service->gateway(1).restarts, 2);
    EXPECT_EQ(published(), (QStringList{"10.0.0.10 Tor", "10.0.0.19 Hof"}));

    // The relay server: no receiver, no search, nothing to reach.
    w.applyUseServer(true);
    EXPECT_FALSE(w.gatewayLink().isActive());
    EXPECT_EQ(w.gatewaySearch(), nullptr);
    // Without a search the callback must not run, which ADD_FAILURE would flag.
    EXPECT_FALSE(w.withGateways([](TGatewayList&) { ADD_FAILURE() << "no search runs"; }));
    // A gateway the dialog still holds outlives the search that found it.
    kept.setName("Garten");
    EXPECT_EQ(service->gateway(1).name, "Garten");

    // Back to direct mode: a new search finds the gateways as they are now.
    w.applyUseServer(false);
    EXPECT_TRUE(w.gatewayLink().isActive());
    ASSERT_TRUE(test::waitUntil([&] { return published().size() == 2; }));
    // The new search reads the service afresh and lists the name set through kept.
    EXPECT_EQ(published(), (QStringList{"10.0.0.10 Tor", "10.0.0.19 Garten"}));
}

// A configuration dialog that counts its openings and closes itself at once.
std::function<std::unique_ptr<QDialog>(Tcopyright&)> countingDialog(int& opened) {
    // The zero-delay reject fires inside the dialog's exec loop, so each opening returns at once
    // and only the count remains.
    return [&opened](Tcopyright&) {
        ++opened;
        auto d = std::make_unique<QDialog>();
        QTimer::singleShot(0, d.get(), &QDialog::reject);
        return d;
    };
}

TEST_F(MainWindow, DoubleClickOnTheIconOpensTheConfiguration) {
    int opened = 0;
    AppParts parts;
    parts.konfigDialog = countingDialog(opened);
    auto w = make(std::move(parts));
    // Only a double click on the icon opens the configuration; a single click (Trigger) does not.
    w->WMTASKBAREVENT(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(opened, 1);
    w->WMTASKBAREVENT(QSystemTrayIcon::Trigger);
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindow, WithoutDevicesTheFirstShowingOpensTheConfigurationOnce) {
    int opened = 0;
    AppParts parts;
    parts.konfigDialog = countingDialog(opened);
    // With no devices configured, the first showing opens the configuration asynchronously, hence
    // the wait. Later showings do not open it again.
    auto w = make(std::move(parts));
    w->show();
    EXPECT_TRUE(test::waitUntil([&] { return opened == 1; }));
    w->hide();
    w->Info1Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindow, LeftClickClosesAnOpenMenu) {
    auto w = make();
    w->trayMenu()->popup(QPoint(100, 100));
    ASSERT_TRUE(w->trayMenu()->isVisible());
    // A left-click message posted while the menu is open must close the menu.
    postAppMessage(QPointer<QObject>(w.get()), AppMessage::WMTASKBAREVENT, QSystemTrayIcon::Trigger);
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_FALSE(w->trayMenu()->isVisible());
}

TEST_F(MainWindow, RecordingsOpensOnePlayerAtATime) {
    int opened = 0;
    AppParts parts;
    parts.playerWindow = [&](Tcopyright& main) {
        ++opened;
        auto d = std::make_unique<QDialog>();
        QDialog* raw = d.get();
        // The trigger fires while the player runs modally and is ignored. Once that player has
        // closed, a further trigger opens a new one.
        QTimer::singleShot(0, raw, [raw, &main] {
            main.VideoPlayer1->trigger();  // already open: nothing happens
            raw->accept();
        });
        return d;
    };
    auto w = make(std::move(parts));
    // With a player factory supplied, the recordings entry becomes enabled.
    EXPECT_TRUE(w->VideoPlayer1->isEnabled());
    w->VideoPlayer1->trigger();
    EXPECT_EQ(opened, 1);
    w->VideoPlayer1->trigger();  // closed again: a new one opens
    EXPECT_EQ(opened, 2);
}

TEST_F(MainWindow, SessionQuitAndSignalsRunTheOrderedShutdown) {
    // 0 stands for a session quit request called directly; the other values raise a real signal.
    for (int sig : {0, SIGTERM, SIGINT, SIGHUP}) {
        Log log;
        AppParts parts;
        parts.listener = [&](Tcopyright&) { return std::make_unique<FakeWorker>(log, "listener"); };
        auto w = make(std::move(parts));
        bool closed = false;
        QObject::connect(w.get(), &Tcopyright::closed, [&] { closed = true; });
        if (sig == 0) {
            w->sessionQuitRequested();
        } else {
            // TerminationSignals turns the raised signal into its terminationRequested Qt signal,
            // which is connected to the exit action. Delivery goes through the event loop, hence
            // the wait. The object lives only for this iteration.
            TerminationSignals termination;
            ASSERT_TRUE(termination.isActive());
            QObject::connect(&termination, &TerminationSignals::terminationRequested, w.get(),
                             &Tcopyright::Beenden1Click);
            ::raise(sig);
            EXPECT_TRUE(test::waitUntil([&] { return closed; })) << sig;
        }
        EXPECT_TRUE(closed) << sig;
        // Each path runs the same ordered shutdown, which leaves mayClose set and stops the
        // listener exactly once.
        EXPECT_TRUE(w->mayClose);
        EXPECT_EQ(log, (Log{"listener start", "listener stop"})) << sig;
    }
}

}  // namespace
}  // namespace portvue
