// The dialog shell, the "Common setup" page and the device list, driven as a user would.

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "KonfigFixture.h"
#include "platform/Clock.h"

namespace portvue::test {
namespace {

// Fixture for the dialog tests. It fills the listener's device table directly, as discovery would
// leave it, and reads back what the server page's list shows.
class Dialog : public KonfigFixture {
  protected:
    // A device in the listener's table as discovery leaves it, without a network behind it.
    void listDevice(const QString& address, const QString& name, TVideoServerType type = VarnekServer,
                    bool previewTried = true) {
        auto o = std::make_unique<serverObjekt>();
        o->FTyp = type;
        o->FIpAdresse = address;
        o->FPort = QStringLiteral("80");
        o->FName = name;
        o->FSubnet = QStringLiteral("255.255.255.0");
        o->FGateway = QStringLiteral("0.0.0.0");
        o->FAdminPass = QStringLiteral("7291");
        // previewTried is stored in FWhileConfig. A device added with false does not appear in the
        // list (see the sorted-list test).
        o->FWhileConfig = previewTried;
        // A filled image gives the list an icon to draw for the device.
        o->FBild = QImage(128, 96, QImage::Format_RGB32);
        o->FBild.fill(Qt::darkGreen);
        const QString key = o->serverKey();
        // The table is shared with the listener, so the insert holds its kritischerAbschnitt lock.
        std::lock_guard lock(listener->kritischerAbschnitt);
        listener->servers.add(key, std::move(o));
    }
    // Returns the keys of the list's items in display order. The tests use it to check both which
    // devices are listed and how they are sorted.
    QStringList listedKeys() const {
        QStringList out;
        for (int i = 0; i < dialog->serverPage()->ListView1->count(); ++i)
            out << TDeviceListView::itemKey(dialog->serverPage()->ListView1->item(i));
        return out;
    }
    // True only when the video server page has a tab of its own.
    bool serverTabShown() const { return dialog->tabShown(KonfigTab::VideoServer); }
};

// Opens a fresh dialog for each language, checks its title, tabs and captions against the
// catalogue, and checks that every reachable control has a name.
TEST_F(Dialog, ShowsItsTabsAndCaptionsInEachLanguage) {
    const struct {
        TSprachenTyp lang;
        const char* title;
    } cases[] = {{lang_de, "Portvue Konfiguration"},
                 {lang_en, "Portvue configuration"},
                 {lang_fr, nullptr},
                 {lang_nl, nullptr}};
    for (const auto& c : cases) {
        setCurrentLanguage(c.lang);
        open();
        EXPECT_EQ(dialog->windowTitle(), catalogueText(txt::ConfigurationTitle, c.lang));
        // The banner repeats the window title behind two leading spaces.
        EXPECT_EQ(dialog->bannerPanel()->text(), QStringLiteral("  ") + dialog->windowTitle());
        EXPECT_EQ(dialog->tabs()->tabText(0), catalogueText(txt::CommonSetup, c.lang));
        // Nothing found: the server page has no tab yet, and its caption is ready for when it has.
        EXPECT_EQ(dialog->tabs()->tabText(1), catalogueText(txt::IpDoorIntercoms, c.lang));
        EXPECT_EQ(dialog->serverPage()->caption(), catalogueText(txt::VideoServerSetup, c.lang));
        EXPECT_EQ(dialog->uebernehmenBtn()->text(), catalogueText(txt::SaveConfiguration, c.lang));
        if (c.title) {
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
        }
        // Every control a user reaches, on every page that has a tab, has a name a screen reader can
        // say. A label's buddy names an edit or a box, but does not reach a list or a table.
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        for (const KonfigPage* p : dialog->pages()) {
            if (!dialog->tabShown(p->tab())) continue;
            for (QWidget* w : p->findChildren<QWidget*>()) {
                // Hidden or unfocusable widgets are never reached by a user, so they need no name.
                if (!w->isVisibleTo(p) || w->focusPolicy() == Qt::NoFocus) continue;
                // A spin box is one control for a screen reader; its edit inside is not another.
                if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
                // A control counts as named by its accessible name, by its own text if it is a
                // button, or, unless it is an item view, by being some label's buddy.
                const auto* b = qobject_cast<QAbstractButton*>(w);
                const bool itemView = qobject_cast<QAbstractItemView*>(w) != nullptr;
                const bool named = !w->accessibleName().isEmpty() || (b && !b->text().isEmpty()) ||
                                   (!itemView && std::any_of(labels.begin(), labels.end(),
                                                             [w](QLabel* l) { return l->buddy() == w; }));
                EXPECT_TRUE(named) << w->objectName().toStdString() << " in language " << int(c.lang);
            }
        }
        // Rejecting must clear configDialogOpen, so the next language starts from a closed dialog.
        dialog->reject();
        EXPECT_FALSE(configDialogOpen.load());
    }
}

// Each value is written through the configuration before open(), and each must appear in its
// control.
TEST_F(Dialog, LoadsTheCommonSettings) {
    config->schreibeID(QStringLiteral("12;13"));
    config->schreibeSplashScreen(true);
    config->schreibBlackConfig(40);
    config->schreibeStoreVideo(true);
    config->schreibeFirstPictPath(QStringLiteral("/tmp/pv/"));
    config->schreibeUseServer(true);
    config->schreibeServerIP(QStringLiteral("10.1.2.3"));
    config->schreibeServerPort(8255);
    open();
    EXPECT_TRUE(configDialogOpen.load());
    EXPECT_EQ(dialog->currentPage(), &common());
    EXPECT_EQ(common().idEdit->text(), QStringLiteral("12;13"));
    EXPECT_TRUE(common().showSplash->isChecked());
    EXPECT_EQ(common().TrackBar1->value(), 40);
    // Panel4 mirrors the slider: its text is the number and its background a grey whose three
    // components all equal it, so 40 gives (40, 40, 40).
    EXPECT_EQ(common().Panel4->text(), QStringLiteral("40"));
    EXPECT_EQ(common().Panel4->palette().color(QPalette::Window), QColor(40, 40, 40));
    EXPECT_TRUE(common().storeVideo->isChecked());
    EXPECT_EQ(common().storePathEdit->text(), QStringLiteral("/tmp/pv/"));
    EXPECT_EQ(common().entServerEdit->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(common().entPortEdit->text(), QStringLiteral("8255"));
    // The language box is indexed by TSprachenTyp values, with lang_en as the current language.
    EXPECT_EQ(common().sprachBox->currentIndex(), int(lang_en));
    EXPECT_EQ(common().sprachBox->itemText(int(lang_fr)), QString::fromUtf8("Fran\xc3\xa7"
                                                                            "ais"));
    // No administrator password: nothing to delete, no video password to ask.
    EXPECT_FALSE(common().delAdminPass->isEnabled());
    EXPECT_FALSE(common().allowVideoView->isEnabled());
    EXPECT_FALSE(common().installButton->isVisibleTo(dialog.get()));
    // Nothing found yet: neither the server page nor the sensitivity panel. A page not shown has no
    // tab at all: a tab merely hidden is still offered to screen readers.
    EXPECT_FALSE(serverTabShown());
    // Every tab present is visible and none is the server page: the page is absent, not merely
    // hidden.
    for (int i = 0; i < dialog->tabs()->count(); ++i) {
        EXPECT_TRUE(dialog->tabs()->isTabVisible(i));
        EXPECT_NE(dialog->tabs()->tabText(i), dialog->text(txt::VideoServerSetup));
    }
    EXPECT_FALSE(common().Panel5->isVisibleTo(dialog.get()));
}

TEST_F(Dialog, StoresTheCommonSettingsOnOk) {
    open();
    // "21; 22" is stored as the two IDs "21" and "22", with the space after the separator dropped.
    common().idEdit->setText(QStringLiteral("21; 22"));
    common().TrackBar1->setValue(77);
    common().allowCapture->setChecked(true);
    common().captureFirst->setChecked(true);
    common().allowMultipleWindowsBox->setChecked(true);
    const QString folder = configHome() + QStringLiteral("/bilder/neu");
    // asked.folder is what the faked folder chooser returns. An empty answer counts as cancelling.
    asked.folder = folder;
    common().selectDir->click();
    EXPECT_EQ(common().storePathEdit->text(), folder);
    asked.folder.clear();  // cancelling the folder choice keeps the folder
    common().selectDir->click();
    EXPECT_EQ(common().storePathEdit->text(), folder);
    // OK stores the settings and closes with Accepted. A new TVideoConfig reading the file proves
    // they reached it.
    dialog->okButtonClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    TVideoConfig reread(registryFile());
    QStringList ids;
    reread.liesID(ids);
    EXPECT_EQ(ids, QStringList({"21", "22"}));
    EXPECT_EQ(reread.blackValue(), 77);
    EXPECT_TRUE(reread.allowCapture());
    EXPECT_TRUE(reread.storeFirstPict());
    EXPECT_TRUE(reread.allowMultipleWindows());
    // The stored path gains a trailing '/', and the chosen folder exists on disk afterwards.
    EXPECT_EQ(reread.firstPictpath(), folder + QLatin1Char('/'));
    EXPECT_TRUE(QDir(folder).exists());
}

// The folder chooser opens where the path in the field points, at the nearest folder of it that
// exists, and in the home folder when the field holds nothing usable; never in the program's working
// folder.
TEST_F(Dialog, FolderChooserOpensAtThePathInTheField) {
    const QString home = configHome();
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/bilder/tag")));
    // The working folder is moved to an empty temporary folder, so a chooser starting there would
    // be noticed.
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    open();
    const struct {
        QString field;
        QString start;
    } cases[] = {
        {home + QStringLiteral("/bilder/tag/"), home + QStringLiteral("/bilder/tag")},
        {home + QStringLiteral("/bilder/unplugged/deep/"), home + QStringLiteral("/bilder")},
        {QString(), QDir::homePath()},
        {QStringLiteral("bilder"), QDir::homePath()},  // relative: not the working folder
    };
    // An existing folder opens as itself without its trailing '/'. A missing one falls back to its
    // nearest existing ancestor, here /bilder. Empty or relative text opens the home folder.
    for (const auto& c : cases) {
        common().storePathEdit->setText(c.field);
        common().selectDir->click();
        EXPECT_EQ(asked.folderStart, c.start) << c.field.toStdString();
    }
    QDir::setCurrent(before);
}

TEST_F(Dialog, CommonSettingsAreStoredWhicheverPageIsShown) {
    open();
    common().idEdit->setText(QStringLiteral("31"));
    common().allowCapture->setChecked(true);
    // Edits on the common page set its changed flag before any save.
    EXPECT_TRUE(common().changed());
    // "Save configuration" on a page that saves on its own, then OK on another one.
    dialog->showPage(KonfigTab::Surveillance);
    // Saving from the Surveillance page still stores the common page's edits and clears its
    // changed flag.
    dialog->uebernehmenBtnClick();
    QStringList ids;
    TVideoConfig(registryFile()).liesID(ids);
    EXPECT_EQ(ids, QStringList{"31"});
    EXPECT_FALSE(common().changed());

    common().idEdit->setText(QStringLiteral("32; 33"));
    dialog->showPage(KonfigTab::DoorIntercoms);
    // OK from the door intercom page stores the second edit, with no message shown.
    dialog->okButtonClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(asked.shown.isEmpty()) << asked.texts().join('|').toStdString();
    TVideoConfig reread(registryFile());
    reread.liesID(ids);
    EXPECT_EQ(ids, QStringList({"32", "33"}));
    EXPECT_TRUE(reread.liesAllowConfig2());
}

// Covers a mismatched confirmation, storing a password with the video option, and deleting it
// after declining and then accepting the question.
TEST_F(Dialog, AdministratorPasswordRules) {
    open();
    // Two different passwords: refused, OK keeps the dialog open.
    common().AdminPassEdit->setText(QStringLiteral("one"));
    common().AdminPassConfirmEdit->setText(QStringLiteral("two"));
    // The video option becomes available as soon as a password is typed, before anything is saved.
    EXPECT_TRUE(common().allowVideoView->isEnabled());
    dialog->okButtonClick();
    EXPECT_EQ(asked.texts(), QStringList{"Please enter the same password two times."});
    EXPECT_TRUE(dialog->isVisible());
    // The refusal stored nothing: the empty password still authenticates.
    EXPECT_TRUE(config->authenticate(QString()));

    // The same twice, with "Enter password to show video".
    common().AdminPassConfirmEdit->setText(QStringLiteral("one"));
    common().allowVideoView->setChecked(true);
    dialog->uebernehmenBtnClick();
    // After the save only the stored password authenticates, and the video password is recorded.
    EXPECT_FALSE(config->authenticate(QStringLiteral("two")));
    EXPECT_TRUE(config->authenticate(QStringLiteral("one")));
    EXPECT_TRUE(config->hasVideoPass());
    EXPECT_TRUE(common().delAdminPass->isEnabled());

    // Deleting asks; "No" stores nothing and leaves the dialog closable.
    common().delAdminPass->setChecked(true);
    common().AdminPassEdit->clear();
    common().AdminPassConfirmEdit->clear();
    asked.shown.clear();
    // asked.answers queues the reply the next question will get.
    asked.answers = {QMessageBox::No};
    dialog->okButtonClick();
    EXPECT_EQ(asked.texts(), QStringList{"Should the password been deleted?"});
    // Declining the deletion is not an error, so OK still closes the dialog.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(config->authenticate(QStringLiteral("one")));
    EXPECT_FALSE(config->authenticate(QStringLiteral("x")));

    // "Yes" removes it and the video password with it.
    open();
    // Reopening shows the stored video choice still checked.
    EXPECT_TRUE(common().allowVideoView->isChecked());
    common().delAdminPass->setChecked(true);
    asked.answers = {QMessageBox::Yes};
    dialog->okButtonClick();
    EXPECT_FALSE(dialog->isVisible());
    // With the password deleted, any text authenticates, as when none was set.
    EXPECT_TRUE(config->authenticate(QStringLiteral("anything")));
    EXPECT_FALSE(config->hasVideoPass());
}

TEST_F(Dialog, RelayServerRowAndLamp) {
    open();
    common().useEntServerCheck->setChecked(true);
    common().entServerEdit->setText(QStringLiteral("10.0.0.9"));
    // A typed letter leaves "0" in the port edit.
    QTest::keyClicks(common().entPortEdit, QStringLiteral("x"));
    EXPECT_EQ(common().entPortEdit->text(), QStringLiteral("0"));  // not a number: repaired to 0
    common().entPortEdit->setText(QStringLiteral("8255"));
    dialog->uebernehmenBtnClick();
    // host.useServerCalls logs each time the relay setting is handed to the host. A save with
    // nothing changed adds no entry.
    EXPECT_EQ(host.useServerCalls, QList<bool>{true});
    EXPECT_EQ(config->serverIP(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(config->serverPort(), 8255);
    dialog->uebernehmenBtnClick();  // unchanged: the listener is left alone
    EXPECT_EQ(host.useServerCalls, QList<bool>{true});
    // A port no server can have is refused like every other port; OK keeps the dialog open.
    for (const char* port : {"70000", "65536"}) {
        common().entPortEdit->setText(QString::fromLatin1(port));
        asked.shown.clear();
        dialog->okButtonClick();
        EXPECT_EQ(asked.texts(), QStringList{msg(txt::PortNumberRange)}) << port;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(config->serverPort(), 8255);
        EXPECT_EQ(TVideoConfig(registryFile()).serverPort(), 8255);
    }
    // 65535, the highest port, is accepted without any message.
    common().entPortEdit->setText(QStringLiteral("65535"));
    asked.shown.clear();
    dialog->uebernehmenBtnClick();
    EXPECT_TRUE(asked.shown.isEmpty());
    EXPECT_EQ(config->serverPort(), 65535);

    // State 3 paints the lamp in the page's ordinary button colour.
    const QColor face = common().palette().color(QPalette::Button);
    const struct {
        int state;
        QColor colour;
    } lamp[] = {{1, QColor(255, 0, 0)}, {2, QColor(0, 128, 0)}, {7, QColor(0, 128, 0)}, {3, face}};
    for (const auto& l : lamp) {
        // Each state is posted as WMTCPUPDATEEVENT and delivered at once by sendPostedEvents, so
        // the lamp is repainted before the check.
        postAppMessage(QPointer<QObject>(dialog.get()), AppMessage::WMTCPUPDATEEVENT, l.state);
        QCoreApplication::sendPostedEvents(dialog.get());
        EXPECT_EQ(common().Panel6->palette().color(QPalette::Window), l.colour) << l.state;
    }
    // After the last state, 3, the lamp's accessible name reports the relay server as not used.
    EXPECT_EQ(common().Panel6->accessibleName(), QStringLiteral("Relay server: not used"));
}

TEST_F(Dialog, DeleteCompleteConfigurationAsksThenEndsTheProgram) {
    config->schreibeID(QStringLiteral("12"));
    open();
    asked.answers = {QMessageBox::No};
    common().konfigKplLoeschenBtn->click();
    EXPECT_EQ(host.endProgramCalls, 0);
    // After "No" the file still holds data, and the IDs still read back.
    EXPECT_TRUE(readFileBytes(registryFile()).size() > 0);
    QStringList ids;
    EXPECT_TRUE(TVideoConfig(registryFile()).liesID(ids));

    // The second question is a warning. This time it leads to the configuration file being deleted
    // and one request to end the program.
    common().konfigKplLoeschenBtn->click();
    EXPECT_EQ(asked.shown.last().kind, Prompts::Kind::Warning);
    EXPECT_EQ(asked.shown.last().text, catalogueText(txt::AskDeleteCompleteConfiguration, lang_en));
    EXPECT_EQ(host.endProgramCalls, 1);
    EXPECT_FALSE(TVideoConfig(registryFile()).liesID(ids));
}

// With autostart set, the install button is visible, and clicking it asks the host once.
TEST_F(Dialog, InstallButtonOnlyAfterTheQuestionWasDeclinedForGood) {
    config->schreibeAutostart(true);
    open();
    EXPECT_TRUE(common().installButton->isVisibleTo(dialog.get()));
    common().installButton->click();
    EXPECT_EQ(host.autostartAsked, 1);
}

TEST_F(Dialog, LanguageChosenIsOfferedToTheMainWindow) {
    open();
    common().sprachBox->setCurrentIndex(int(lang_nl));
    // setCurrentIndex does not emit activated, so the test emits it as a user's choice would. The
    // dialog records the chosen language in its "lng" property.
    emit common().sprachBox->activated(int(lang_nl));
    EXPECT_EQ(dialog->property("lng").toInt(), int(lang_nl));
    dialog->okButtonClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// A password without its confirmation is refused. Escape still rejects the dialog, and nothing is
// stored.
TEST_F(Dialog, ErrorFlagKeepsOkButNotCancel) {
    open();
    common().AdminPassEdit->setText(QStringLiteral("a"));
    dialog->okButtonClick();
    EXPECT_TRUE(dialog->isVisible());
    // A refused save does not trap the user: Cancel and Escape still close.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(config->authenticate(QString()));
}

// Of four devices only the two VarnekServer ones with a tried preview are listed, sorted by key
// although added out of order. The AxisCam device still sets hasIPCam.
TEST_F(Dialog, DeviceListShowsVideoServersWithTheirCaptionsSorted) {
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Hof"));
    listDevice(QStringLiteral("10.0.0.5"), QStringLiteral("Eingang"));
    listDevice(QStringLiteral("10.0.0.6"), QStringLiteral("Kamera"), AxisCam);
    listDevice(QStringLiteral("10.0.0.8"), QStringLiteral("Ohne Vorschau"), VarnekServer, false);
    auto surv = std::make_unique<TSurveillanceConfig>();
    surv->ipAddr = QStringLiteral("10.0.0.7");
    surv->port = 80;
    surv->commonName = QStringLiteral("Innenhof");
    config->survList().add(QStringLiteral("0"), std::move(surv));
    open();
    EXPECT_EQ(listedKeys(), QStringList({"10.0.0.5:80", "10.0.0.7:80"}));
    EXPECT_EQ(TDeviceListView::itemCaption(page().ListView1->item(1)),
              QStringLiteral("10.0.0.7:80\r\nHof\r\nInnenhof"));
    EXPECT_EQ(page().ListView1->iconSize(), QSize(110, 110));
    EXPECT_TRUE(dialog->hasIPCam);
    // A name from the network is one line, shown and read as written: never markup, and its control
    // characters marked instead of breaking the caption.
    listDevice(QStringLiteral("10.0.0.9"), QString::fromUtf8("<b>Two</b>\r\nLines"));
    // A rebuild by hand picks up the device added after open().
    dialog->rebuildDeviceLists();
    QListWidgetItem* hostile = page().ListView1->itemForKey(QStringLiteral("10.0.0.9:80"));
    ASSERT_NE(hostile, nullptr);
    // The visible text joins key and name with a line break, the accessible text with a comma and
    // a space.
    EXPECT_EQ(hostile->text(), QString::fromUtf8("10.0.0.9:80\n<b>Two</b>\xef\xbf\xbd\xef\xbf\xbdLines"));
    EXPECT_EQ(hostile->data(Qt::AccessibleTextRole).toString(),
              QString::fromUtf8("10.0.0.9:80, <b>Two</b>\xef\xbf\xbd\xef\xbf\xbdLines"));
    // Once a device is listed, the server page takes tab index 1 and Panel5 is shown.
    EXPECT_TRUE(serverTabShown());
    EXPECT_EQ(dialog->tabs()->tabText(1), dialog->text(txt::VideoServerSetup));
    EXPECT_TRUE(common().Panel5->isVisibleTo(dialog.get()));
}

TEST_F(Dialog, ListRebuildsAtMostEveryFiveSeconds) {
    // FakeClock replaces the time the dialog reads. The 4999 and 2 ms steps straddle the five
    // seconds since the rebuild at open().
    FakeClock clock;
    listDevice(QStringLiteral("10.0.0.5"), QStringLiteral("Eingang"));
    open();
    EXPECT_EQ(listedKeys().size(), 1);
    listDevice(QStringLiteral("10.0.0.6"), QStringLiteral("Garage"));
    // Posts WMUPDATEEVENT and delivers it at once, so any rebuild has happened before the count is
    // read.
    auto notify = [this] {
        postAppMessage(QPointer<QObject>(dialog.get()), AppMessage::WMUPDATEEVENT);
        QCoreApplication::sendPostedEvents(dialog.get());
    };
    clock.advance(4999);
    notify();
    EXPECT_EQ(listedKeys().size(), 1);
    clock.advance(2);  // 5001 ms after the last rebuild
    notify();
    EXPECT_EQ(listedKeys().size(), 2);
}

TEST_F(Dialog, SelectionAndEditsSurviveARebuildAndAListWithoutSelectionKeepsItsPlace) {
    for (int i = 1; i <= 40; ++i)
        listDevice(QStringLiteral("10.0.1.%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("S%1").arg(i));
    open();
    // A fixed size forces the 40 items to scroll, and processEvents lays the list out before the
    // scroll bar's range is read.
    dialog->resize(800, 560);
    dialog->showPage(KonfigTab::VideoServer);
    QCoreApplication::processEvents();
    QScrollBar* bar = page().ListView1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int where = bar->value();
    // With nothing selected, a rebuild leaves the scroll position where it was.
    dialog->rebuildDeviceLists();
    EXPECT_EQ(bar->value(), where);

    // With a selection and an unsaved typed name, the rebuild keeps both, even after the bar was
    // moved back to the top.
    select(QStringLiteral("10.0.1.033:80"));
    page().serverNameEdit->setText(QStringLiteral("Typed"));
    bar->setValue(0);
    dialog->rebuildDeviceLists();
    EXPECT_EQ(page().ListView1->selectedKey(), QStringLiteral("10.0.1.033:80"));
    EXPECT_EQ(page().serverNameEdit->text(), QStringLiteral("Typed"));
    // The selected item, far down, is brought into view.
    EXPECT_TRUE(page().ListView1->viewport()->rect().intersects(
        page().ListView1->visualItemRect(page().ListView1->itemForKey(QStringLiteral("10.0.1.033:80")))));
}

TEST_F(Dialog, DevicesCanBeDraggedAsKeys) {
    listDevice(QStringLiteral("10.0.0.5"), QStringLiteral("Eingang"));
    open();
    // Enabling the drag source makes the list drag-only.
    page().ListView1->setDragSource(true);
    EXPECT_EQ(page().ListView1->dragDropMode(), QAbstractItemView::DragOnly);
    // mimeData returns an object the caller owns, held here by the unique_ptr. It carries the
    // first item's key under kDeviceKeyMimeType.
    std::unique_ptr<QMimeData> data(
        page().ListView1->model()->mimeData({page().ListView1->model()->index(0, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(QString::fromLatin1(kDeviceKeyMimeType)), QByteArray("10.0.0.5:80"));
}

}  // namespace
}  // namespace portvue::test
