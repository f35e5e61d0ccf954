// The "Surveillance" page and the camera commands of the device list, driven as a user would, with
// the real surveillance window behind them.

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "KonfigFixture.h"
#include "configdialog/CameraListCommands.h"
#include "configdialog/DoorIntercomPage.h"
#include "configdialog/SurveillancePage.h"
#include "configdialog/neueKameraForm.h"
#include "dialogs/servernameForm.h"
#include "surveillance/TilePicture.h"
#include "surveillance/ueberwachungUnit.h"

namespace portvue::test {
namespace {

// Runs the dialog against a real surveillance window: the host's factory builds a
// TueberwachungForm over the test's configuration, and the helpers below fill the listener's table
// and the stored cameras and drive the camera menu and drags.
class SurveillancePage : public KonfigFixture {
  protected:
    void SetUp() override {
        KonfigFixture::SetUp();
        // Called by the host each time surveillance is switched on; each call builds a new window,
        // which the first test counts through surveillanceWindowsMade.
        host.makeSurveillance = [this]() -> QWidget* {
            auto* s = new TueberwachungForm(*config);
            // The callback reads dialog when it runs, so it returns whichever dialog is open at
            // that moment.
            s->konfigForm = [this]() -> QWidget* { return dialog.get(); };
            return s;
        };
    }
    // The page is looked up through the dialog on every call.
    TSurveillancePage& surv() {
        auto* p = qobject_cast<TSurveillancePage*>(dialog->page(KonfigTab::Surveillance));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Null whenever the host holds no surveillance window.
    TueberwachungForm* window() const { return qobject_cast<TueberwachungForm*>(host.surveillance.data()); }

    // A camera of the surveillance window, in tile `slot`, on an address where nothing answers.
    void survCamera(int slot, const QString& name, const QString& address, int recording = 0) {
        auto c = std::make_unique<TSurveillanceConfig>();
        c->typ = AxisCam;
        c->name = name;
        c->ipAddr = address;
        c->port = 80;
        c->recording = recording;
        // The slot number as a string is the key into survList, e.g. "3" for tile 3; writing the
        // cameras afterwards keeps the stored configuration in step.
        config->survList().add(QString::number(slot), std::move(c));
        config->schreibeUeberwachungKameras();
    }
    // A device in the listener's table as discovery (or a manual entry) leaves it.
    void listDevice(const QString& address, const QString& name, bool manual = false) {
        auto o = std::make_unique<serverObjekt>();
        o->FTyp = AxisCam;
        o->FIpAdresse = address;
        o->FPort = QStringLiteral("80");
        o->FName = name;
        o->FManuell = manual;
        o->FWhileConfig = true;
        const QString key = o->serverKey();
        // The listener's table is shared, so every access in this fixture holds its critical
        // section.
        std::lock_guard lock(listener->kritischerAbschnitt);
        listener->servers.add(key, std::move(o));
    }
    QString listedCommonName(const QString& key) {
        std::lock_guard lock(listener->kritischerAbschnitt);
        const auto* o = dynamic_cast<const serverObjekt*>(listener->servers.value(key));
        // "<gone>" marks an entry missing from the table and never equals a name a test expects.
        return o ? o->FcommonName : QStringLiteral("<gone>");
    }
    // The door intercom page's list with the camera commands, filled from the listener.
    TDeviceListView& cameraList() {
        // The list is made once and wired to the dialog's camera commands; each call rebuilds its
        // rows from a fresh snapshot of listener and configuration, so changes made since the last
        // call show.
        if (!m_list) {
            m_list = std::make_unique<TDeviceListView>();
            m_list->setCameraCommands(*dialog);
        }
        m_list->rebuild(takeDeviceSnapshot(listener.get(), config.get()).entries);
        return *m_list;
    }
    // Leaves only the item for key selected, or nothing for an empty key, then runs the popup
    // handler so the menu's actions are set up for that selection, and returns the menu for
    // triggering.
    TCameraListMenu& openMenuOn(const QString& key) {
        TDeviceListView& list = cameraList();
        list.clearSelection();
        if (!key.isEmpty()) {
            QListWidgetItem* item = list.itemForKey(key);
            EXPECT_NE(item, nullptr) << key.toStdString();
            if (item) item->setSelected(true);
        }
        list.cameraCommands()->ListView2ContextPopup();
        return *list.cameraCommands();
    }
    // Lets posted messages travel until `done` holds (the window may still be building its tiles).
    static bool settle(const std::function<bool()>& done) {
        // Polls every 5 ms for at most 10 s; the result is a last call of done, so a condition met
        // right at the deadline still counts.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000) QTest::qWait(5);
        return done();
    }

    // A user's drag that starts on the list item at `from`: pressed, moved past the drag distance (the
    // view starts dragging on the second move), released wherever the cursor is then.
    static void dragFromList(TDeviceListView& list, QPoint from) {
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
        // The two moves go right by startDragDistance + 5 and twice that, e.g. 15 and 30 pixels
        // for a drag distance of 10.
        for (int step = 1; step <= 2; ++step)
            QTest::mouseMove(list.viewport(),
                             from + QPoint(step * (QApplication::startDragDistance() + 5), 0));
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, from);
    }

    // Made by the first cameraList call and kept for the rest of the test.
    std::unique_ptr<TDeviceListView> m_list;
};

TEST_F(SurveillancePage, SwitchingOnOpensTheWindowAndSwitchingOffClosesItAtOnce) {
    // Starting off with the 3 x 2 layout, so switching on must give six slots.
    config->schreibeSurveillance(false);
    config->schreibeLayout(r3x2);
    open();
    dialog->showPage(KonfigTab::Surveillance);
    TSurveillancePage& p = surv();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(p.ListView3->isEnabled());
    EXPECT_TRUE(p.ListView3->selectedItems().isEmpty());
    EXPECT_TRUE(p.panelList().isEmpty());

    // Switching on opens the window at once and enables the layout list on the stored layout's
    // row.
    p.ueberwachungAktiv->click();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(p.changed());
    EXPECT_TRUE(p.ListView3->isEnabled());
    // The layout's enum value is the list row.
    EXPECT_EQ(p.ListView3->currentRow(), int(r3x2));
    EXPECT_EQ(p.panelList().size(), 6);
    p.tuerVideoInUeberwachung->click();
    EXPECT_TRUE(config->showDoor());
    // Every control a user reaches has a name a screen reader can say.
    const QList<QLabel*> labels = p.findChildren<QLabel*>();
    for (QWidget* w : p.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&p) || w->focusPolicy() == Qt::NoFocus) continue;
        const auto* b = qobject_cast<QAbstractButton*>(w);
        const bool named =
            !w->accessibleName().isEmpty() || (b && !b->text().isEmpty()) ||
            std::any_of(labels.begin(), labels.end(), [w](QLabel* l) { return l->buddy() == w; });
        EXPECT_TRUE(named) << w->objectName().toStdString();
    }

    // Off: the window goes now, the miniature empties, and the door video leaves the window.
    p.ueberwachungAktiv->click();
    // Compared right after the click: the window is gone at once, not later.
    EXPECT_EQ(host.surveillance, nullptr);
    EXPECT_TRUE(p.panelList().isEmpty());
    EXPECT_TRUE(p.ListView3->selectedItems().isEmpty());
    EXPECT_FALSE(config->showDoor());

    // On again: a new window.
    p.ueberwachungAktiv->click();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(host.surveillanceWindowsMade, 2);

    // Not saved as on: the window closes with the dialog.
    dialog->abbruchButton()->click();
    EXPECT_EQ(host.surveillance, nullptr);
    EXPECT_FALSE(config->surveillance());

    // Saved as on: it outlives the dialog.
    open();
    dialog->showPage(KonfigTab::Surveillance);
    surv().ueberwachungAktiv->click();
    dialog->okButton()->click();
    EXPECT_TRUE(config->surveillance());
    EXPECT_NE(window(), nullptr);

    // Switched off but not stored (cancelled, or OK on another page and the question whether to save
    // the switch answered "No"): the window comes back with the dialog's end, as the configuration
    // still has it on.
    for (const bool cancel : {true, false}) {
        open();
        dialog->showPage(KonfigTab::Surveillance);
        surv().ueberwachungAktiv->click();
        EXPECT_EQ(host.surveillance, nullptr);
        asked.shown.clear();
        if (cancel) {
            dialog->abbruchButton()->click();
            EXPECT_TRUE(asked.shown.isEmpty());
        } else {
            dialog->showPage(KonfigTab::Common);
            asked.answers = {QMessageBox::No};
            dialog->okButton()->click();
            // Exactly one question is asked, and it names the Surveillance page.
            EXPECT_EQ(asked.texts(), QStringList{msg(txt::UnsavedPage).arg(msg(txt::Surveillance))});
        }
        EXPECT_TRUE(config->surveillance()) << cancel;
        ASSERT_NE(window(), nullptr) << cancel;
        EXPECT_TRUE(window()->isVisible()) << cancel;
    }
    // Answered "Yes", the switch left on another page is stored: OK never drops it without a word.
    open();
    dialog->showPage(KonfigTab::Surveillance);
    surv().ueberwachungAktiv->click();
    dialog->showPage(KonfigTab::Common);
    asked.answers = {QMessageBox::Yes};
    dialog->okButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(config->surveillance());
    EXPECT_EQ(host.surveillance, nullptr);
}

// Each slot rectangle sits inside a one-pixel border: for r2x2 the 236 x 146 panel holds two
// columns 117 wide at x 1 and 118 (1 + 117 + 117 + 1 = 236) and two rows 72 high at y 1 and 73 (1
// + 72 + 72 + 1 = 146).
TEST_F(SurveillancePage, MiniatureSlotsFollowTheLayout) {
    const struct {
        TLayoutTyp layout;
        QSize panel;
        QList<QRect> slotRects;
    } cases[] = {
        {r1x2, {238, 146}, {{1, 1, 236, 72}, {1, 73, 236, 72}}},
        {r2x2, {236, 146}, {{1, 1, 117, 72}, {118, 1, 117, 72}, {1, 73, 117, 72}, {118, 73, 117, 72}}},
        // The big tile is slot 0; slots 1 and 2 run down the right column, 3 to 5 along the bottom.
        {r3x3G,
         {236, 143},
         {{1, 1, 156, 94},
          {157, 1, 78, 47},
          {157, 48, 78, 47},
          {1, 95, 78, 47},
          {79, 95, 78, 47},
          {157, 95, 78, 47}}},
    };
    for (const auto& c : cases) {
        const MiniatureGeometry g = miniatureGeometry(c.layout);
        EXPECT_EQ(g.panel, c.panel) << int(c.layout);
        EXPECT_EQ(g.slotRects, c.slotRects) << int(c.layout);
    }
    // A 4 x 4 layout with a big tile gives eight slots.
    EXPECT_EQ(miniatureGeometry(r4x4G).slotRects.size(), 8);

    // The page builds it: choosing "3 x 3 videos, 1 big" stores the layout and shows the camera of
    // slot 2 with its name.
    config->schreibeSurveillance(true);
    survCamera(2, QStringLiteral("Garden"), QStringLiteral("127.0.0.1"));
    open();
    TSurveillancePage& p = surv();
    // Choosing a row stores the layout at once, before OK, and rebuilds the slots.
    p.ListView3->setCurrentRow(int(r3x3G));
    EXPECT_EQ(config->survLayout(), r3x3G);
    ASSERT_EQ(p.panelList().size(), 6);
    EXPECT_EQ(p.LayoutPanel->size(), QSize(236, 143));
    for (int n = 0; n < 6; ++n) EXPECT_EQ(p.panelList()[n]->geometry(), cases[2].slotRects[n]) << n;
    // A slot's label is its number, CR LF, then the camera name.
    EXPECT_EQ(p.panelList()[2]->getLabel(), QStringLiteral("2\r\nGarden"));
    // Only a slot with a configured camera gets a popup menu.
    EXPECT_TRUE(p.panelList()[2]->isConfigured);
    EXPECT_NE(p.panelList()[2]->PanelPopupMenu, nullptr);
    EXPECT_FALSE(p.panelList()[1]->isConfigured);
    EXPECT_EQ(p.panelList()[1]->PanelPopupMenu, nullptr);
}

TEST_F(SurveillancePage, SlotMenuChangesReachTheWindowAndComeBackToTheMiniature) {
    config->schreibeSurveillance(true);
    config->schreibeLayout(r2x2);
    survCamera(1, QStringLiteral("Yard"), QStringLiteral("127.0.0.1"));
    open();
    dialog->showPage(KonfigTab::Surveillance);
    TSurveillancePage& p = surv();
    ASSERT_NE(window(), nullptr);

    // Stored cameras are found by "address:port".
    const QString key = QStringLiteral("127.0.0.1:80");
    // The menu's "always record" choice goes through the window; settle waits until both the
    // stored camera and the rebuilt miniature show recording 1.
    p.panelList()[1]->PanelPopupMenu->findChild<QAction*>(QStringLiteral("aufzeichnungImmer"))->trigger();
    EXPECT_TRUE(settle([&] {
        const TSurveillanceConfig* c = config->getSurvConfigByIp(key);
        return c && c->recording == 1 && p.panelList().size() == 4 && p.panelList()[1]->recording == 1;
    }));
    ASSERT_NE(config->getSurvConfigByIp(QStringLiteral("127.0.0.1:80")), nullptr);
    EXPECT_EQ(config->getSurvConfigByIp(QStringLiteral("127.0.0.1:80"))->recording, 1);
    // The window's answer rebuilt the miniature from the stored camera.
    ASSERT_EQ(p.panelList().size(), 4);
    // The rebuilt slot's menu shows the new recording mode as checked.
    EXPECT_TRUE(p.panelList()[1]
                    ->PanelPopupMenu->findChild<QAction*>(QStringLiteral("aufzeichnungImmer"))
                    ->isChecked());

    // Removing clears the stored camera; the layout keeps its four slots, with slot 1 left
    // unconfigured.
    p.panelList()[1]->PanelPopupMenu->findChild<QAction*>(QStringLiteral("entfernen"))->trigger();
    EXPECT_TRUE(settle([&] { return p.panelList().size() == 4 && !p.panelList()[1]->isConfigured; }));
    EXPECT_EQ(config->getSurvConfigByIp(QStringLiteral("127.0.0.1:80")), nullptr);
    ASSERT_EQ(p.panelList().size(), 4);
    EXPECT_FALSE(p.panelList()[1]->isConfigured);
}

TEST_F(SurveillancePage, TheSwitchKeepsTheKeyboardFocusSoSpaceSwitchesBackAndForth) {
    config->schreibeSurveillance(false);
    open();
    dialog->showPage(KonfigTab::Surveillance);
    // The dialog is made the active window so the focus and key clicks reach the switch.
    QApplication::setActiveWindow(dialog.get());
    TSurveillancePage& p = surv();
    p.ueberwachungAktiv->setFocus();
    ASSERT_TRUE(p.ueberwachungAktiv->hasFocus());
    // Space switches on, off and on again; each time the window is opened or closed and the switch
    // must keep the focus.
    for (const bool on : {true, false, true}) {
        QTest::keyClick(p.ueberwachungAktiv, Qt::Key_Space);
        EXPECT_EQ(p.ueberwachungAktiv->isChecked(), on);
        EXPECT_EQ(window() != nullptr, on);
        EXPECT_TRUE(p.ueberwachungAktiv->hasFocus()) << on;
    }
}

TEST_F(SurveillancePage, ADeviceDraggedFromTheModalDialogLandsOnTheTileItIsDroppedOn) {
    // The dialog is shown modally, so the surveillance window beside it is blocked for the toolkit's
    // drag and drop; the camera dropped on its tile must get there all the same.
    config->schreibeSurveillance(true);
    config->schreibeLayout(r2x2);
    listDevice(QStringLiteral("127.0.0.1"), QStringLiteral("Porch"));
    open();
    dialog->hide();
    // A window's modality is taken on only when it is shown, so the dialog is hidden, made modal
    // and shown again.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->showPage(KonfigTab::DoorIntercoms);
    ASSERT_NE(window(), nullptr);
    // As the main window does: the window takes a dropped device from the listener's table.
    window()->discoveredDevice = [this](const QString& key) -> std::optional<serverObjekt> {
        std::lock_guard lock(listener->kritischerAbschnitt);
        if (const auto* o = dynamic_cast<const serverObjekt*>(listener->servers.value(key))) return *o;
        return std::nullopt;
    };
    // The window is placed at the left and the dialog beside it at x 420, so the tile's centre is
    // not covered, as the widgetAt check confirms.
    window()->setGeometry(0, 0, 400, 300);
    dialog->move(420, 0);
    // Tile 3, the bottom right one of 2 x 2, exists only after the window has built its tiles from
    // posted messages.
    ASSERT_TRUE(settle([&] { return window()->tilePicture(3) != nullptr; }));
    QWidget* tile = window()->tilePicture(3);
    const QPoint onTile = tile->mapToGlobal(tile->rect().center());
    ASSERT_EQ(QApplication::widgetAt(onTile), tile);

    auto* door = qobject_cast<TDoorIntercomPage*>(dialog->page(KonfigTab::DoorIntercoms));
    ASSERT_NE(door, nullptr);
    // Rebuilt so the device listed above has a row in the door intercom page's list.
    dialog->rebuildDeviceLists();
    QListWidgetItem* item = door->ListView2->itemForKey(QStringLiteral("127.0.0.1:80"));
    ASSERT_NE(item, nullptr);
    item->setSelected(true);
    // The drop lands where the cursor is, not at the release point handed to the list, so the
    // cursor is put on the tile first.
    QCursor::setPos(onTile);
    const QPoint from = door->ListView2->visualItemRect(item).center();
    dragFromList(*door->ListView2, from);

    EXPECT_TRUE(settle([&] {
        // Slot key "3" must now hold the dragged device's address.
        const TSurveillanceConfig* c = config->survList().value(QStringLiteral("3"));
        return c && c->ipAddr == QStringLiteral("127.0.0.1");
    }));
    // The miniature shows the camera in its slot.
    EXPECT_TRUE(settle([&] {
        const auto& panels = surv().panelList();
        return panels.size() == 4 && panels[3]->getLabel() == QStringLiteral("3\r\nPorch");
    }));
    // A drop beside every window changes nothing.
    item->setSelected(true);
    // (200, 400) is below the 300 pixel high window and left of the dialog at x 420, so outside
    // every window.
    QCursor::setPos(200, 400);
    dragFromList(*door->ListView2, from);
    // A drop is taken on by a queued call; whatever is queued is carried out now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Still one camera: only the first drop changed the list.
    EXPECT_EQ(config->survList().count(), 1);
}

TEST_F(SurveillancePage, CancelPutsBackATileReplacedByADropAndSaveKeepsIt) {
    config->schreibeSurveillance(true);
    config->schreibeLayout(r2x2);
    survCamera(0, QStringLiteral("Old"), QStringLiteral("127.0.0.61"));
    listDevice(QStringLiteral("127.0.0.62"), QStringLiteral("New"));
    // The drop is made by calling bildDragDrop for tile 0 directly, and the replacement is in the
    // in-memory list at once.
    auto dropNewOnTile0 = [&] {
        window()->discoveredDevice = [this](const QString& key) -> std::optional<serverObjekt> {
            std::lock_guard lock(listener->kritischerAbschnitt);
            if (const auto* o = dynamic_cast<const serverObjekt*>(listener->servers.value(key))) return *o;
            return std::nullopt;
        };
        ASSERT_TRUE(settle([&] { return window()->tilePicture(0) != nullptr; }));
        window()->bildDragDrop(0, QStringLiteral("127.0.0.62:80"));
        ASSERT_EQ(config->survList().value(QStringLiteral("0"))->name, QStringLiteral("New"));
    };
    auto storedTile0 = [&] {
        // Reads the configuration afresh from the registry file, apart from the in-memory one;
        // gives the camera name only when exactly one camera is stored, otherwise an empty string.
        const auto stored = TVideoConfig(registryFile()).copySurvList();
        return stored.size() == 1 ? stored.first().second.name : QString();
    };

    open();
    dropNewOnTile0();
    // Cancel brings back "Old" in memory and in the file.
    dialog->abbruchButton()->click();
    EXPECT_EQ(config->survList().count(), 1);
    EXPECT_EQ(config->survList().value(QStringLiteral("0"))->name, QStringLiteral("Old"));
    EXPECT_EQ(storedTile0(), QStringLiteral("Old"));
    // The window shows the camera that was there before.
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(settle([&] { return window()->camera(0) && window()->camera(0)->cameraName() == "Old"; }));

    // Saved, the replacement stays, also when the dialog is cancelled afterwards.
    open();
    dropNewOnTile0();
    // Applying stores the replacement, so the Cancel that follows has nothing to undo.
    dialog->uebernehmenBtnClick();
    dialog->abbruchButton()->click();
    EXPECT_EQ(config->survList().value(QStringLiteral("0"))->name, QStringLiteral("New"));
    EXPECT_EQ(storedTile0(), QStringLiteral("New"));
}

TEST_F(SurveillancePage, RecordLengthEditAndTrackBarKeepInStep) {
    config->schreibeSurveillance(true);
    config->schreibeRecLen(30);
    open();
    TSurveillancePage& p = surv();
    // Opening shows the stored 30 minutes in both the edit and the track bar.
    EXPECT_EQ(p.minuteEdit->text(), QStringLiteral("30"));
    EXPECT_EQ(p.maxRecScrollBar->value(), 30);
    EXPECT_EQ(p.maxRecScrollBar->ticks(), TSurveillancePage::kRecLengthTicks);

    const struct {
        const char* typed;
        int shown;  // edit, track bar and stored value
    } cases[] = {{"0", 1}, {"500", 360}, {"45", 45}, {"abc", 1}, {"360", 360}};
    for (const auto& c : cases) {
        // selectAll before typing replaces the old text rather than appending to it.
        p.minuteEdit->setFocus();
        p.minuteEdit->selectAll();
        QTest::keyClicks(p.minuteEdit, QString::fromLatin1(c.typed));
        EXPECT_EQ(p.minuteEdit->text(), QString::number(c.shown)) << c.typed;
        EXPECT_EQ(p.maxRecScrollBar->value(), c.shown) << c.typed;
        EXPECT_EQ(config->recordLength(), c.shown) << c.typed;
    }
    // Moving the track bar writes back to the edit and to the configuration.
    p.maxRecScrollBar->setValue(120);
    EXPECT_EQ(p.minuteEdit->text(), QStringLiteral("120"));
    EXPECT_EQ(config->recordLength(), 120);

    // Retention: whole numbers are stored, anything else is reported and leaves the stored value.
    p.daysEdit->setText(QStringLiteral("14"));
    EXPECT_EQ(config->retentionTime(), 14);
    // "1x" is refused, the stored 14 stays, and the message quotes the text as typed.
    p.daysEdit->setText(QStringLiteral("1x"));
    EXPECT_EQ(config->retentionTime(), 14);
    EXPECT_EQ(asked.texts().value(0), catalogueText(txt::NotAnInteger, lang_en).arg(QStringLiteral("1x")));
}

TEST_F(SurveillancePage, AddCameraRefusesAtTheFirstFailingCheck) {
    // Three addresses are taken before the dialog opens: one found by the listener, one in a
    // single configuration record on port 8080, and one earlier manual entry.
    listDevice(QStringLiteral("127.0.0.31"), QStringLiteral("found"));
    auto record = std::make_unique<TSingleConfig>();
    record->Name = QStringLiteral("Porch");
    record->Ip = QStringLiteral("127.0.0.32");
    record->Port = QStringLiteral("8080");
    config->addConfig(std::move(record));
    auto earlier = std::make_unique<TManualConfig>();
    earlier->name = QStringLiteral("Shed");
    earlier->ipAddr = QStringLiteral("127.0.0.33");
    earlier->port = 80;
    config->addManual(std::move(earlier));
    open();

    const QString nameRequired = catalogueText(txt::CameraNameRequired, lang_en);
    const QString badAddress = catalogueText(txt::InvalidIpAddress, lang_en);
    const QString badPort = catalogueText(txt::PortNumberRange, lang_en);
    const QString exists = catalogueText(txt::CameraAddressExists, lang_en);
    const QString needsPath = catalogueText(txt::UserDefinedNeedsPath, lang_en);
    const struct {
        const char* name;
        const char* address;
        const char* port;
        QString refusal;
        const char* path = nullptr;  // a user-defined camera with this path
    } cases[] = {
        {"", "999.1.1.1", "0", nameRequired},
        {"\r\n", "127.0.0.40", "80", nameRequired},
        {"Gate", "192.168.1", "0", badAddress},
        {"Gate", "256.1.1.1", "80", badAddress},
        {"Gate", "127.0.0.40", "0", badPort},
        {"Gate", "127.0.0.40", "65536", badPort},
        {"Gate", "127.0.0.40", "8o", badPort},
        {"Gate", "127.0.0.31", "80", exists},     // found by the listener
        {"Gate", "127.0.0.032", "8080", exists},  // configured, written with a leading zero
        {"Gate", "127.0.0.33", "80", exists},     // entered before, not listed yet
        {"Gate", "127.0.0.40", "80", needsPath, ""},
        {"Gate", "127.0.0.40", "80", needsPath, " \r\n"},
    };
    for (const auto& c : cases) {
        bool stillOpen = false;
        // The handler fills the window, presses OK, notes whether the window stayed open, and then
        // cancels it.
        onModal<TneueKamera>([&](TneueKamera* w) {
            w->kameraNameEdit->setText(QString::fromLatin1(c.name));
            w->KameraIPEdit->setText(QString::fromLatin1(c.address));
            w->KameraPortEdit->setText(QString::fromLatin1(c.port));
            if (c.path) {
                w->kameraTypBox->setCurrentIndex(TneueKamera::kUserDefinedIndex);
                w->pathEdit->setText(QString::fromLatin1(c.path));
            }
            w->okButton()->click();
            stillOpen = w->isVisible();
            w->cancelButton()->click();
        });
        asked.shown.clear();
        // Triggering "add camera" with nothing selected opens the window the handler above works
        // on.
        openMenuOn({}).kameraHinzufuegen->trigger();
        EXPECT_TRUE(stillOpen) << c.name << " " << c.address << " " << c.port;
        EXPECT_EQ(asked.texts(), QStringList{c.refusal}) << c.name << " " << c.address << " " << c.port;
    }
    // Only the earlier "Shed" entry is there: no refused attempt was stored.
    EXPECT_EQ(config->manualList().count(), 1);

    // Passing every check: stored as typed, without the control characters, the path only for a
    // user-defined camera.
    onModal<TneueKamera>([](TneueKamera* w) {
        w->kameraNameEdit->setText(QStringLiteral("Gate\r\n"));
        w->KameraIPEdit->setText(QStringLiteral("127.0.0.40"));
        w->KameraPortEdit->setText(QStringLiteral("8080"));
        EXPECT_FALSE(w->pathEdit->isVisible());
        w->kameraTypBox->setCurrentIndex(TneueKamera::kUserDefinedIndex);
        EXPECT_TRUE(w->pathEdit->isVisible());
        // CR and LF are taken out, so "/video.mjpg\r\nX-Injected: 1" is stored as one line.
        w->pathEdit->setText(QStringLiteral("/video.mjpg\r\nX-Injected: 1"));
        w->okButton()->click();
    });
    asked.shown.clear();
    openMenuOn({}).kameraHinzufuegen->trigger();
    EXPECT_TRUE(asked.shown.isEmpty());
    const TManualConfig* added = config->manualList().value(QStringLiteral("127.0.0.40:8080"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, QStringLiteral("Gate"));
    // The user-defined choice is stored as type unknown.
    EXPECT_EQ(added->typ, unknown);
    EXPECT_EQ(added->path, QStringLiteral("/video.mjpgX-Injected: 1"));

    // The type for each of the nine entries of the type box, by index.
    const TVideoServerType types[] = {VarnekServer,  BaudischCam,       MobotixCam, VarnekCam, AxisCam,
                                      VarnekServer2, VarnekCam1000duro, ViperCam,   unknown};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(TneueKamera::typeOfIndex(i), types[i]) << i;
}

TEST_F(SurveillancePage, CameraMenuOffersDeleteOnlyForManualCameras) {
    auto manual = std::make_unique<TManualConfig>();
    manual->name = QStringLiteral("manual");
    manual->ipAddr = QStringLiteral("127.0.0.51");
    manual->port = 80;
    config->addManual(std::move(manual));
    listDevice(QStringLiteral("127.0.0.51"), QStringLiteral("manual"), true);
    listDevice(QStringLiteral("127.0.0.52"), QStringLiteral("found"));
    listDevice(QStringLiteral("127.0.0.53"), QStringLiteral("watched"));
    survCamera(0, QStringLiteral("watched"), QStringLiteral("127.0.0.53"));
    open();
    // Add is always enabled; rename and path are enabled for the manual camera and for the one in
    // a surveillance tile, delete only for the manual one, and nothing for a device that was only
    // found or for an empty selection.
    const struct {
        const char* key;
        bool rename;  // and path
        bool remove;
    } cases[] = {{"127.0.0.51:80", true, true},
                 {"127.0.0.52:80", false, false},
                 {"127.0.0.53:80", true, false},
                 {"", false, false}};
    for (const auto& c : cases) {
        TCameraListMenu& m = openMenuOn(QString::fromLatin1(c.key));
        EXPECT_TRUE(m.kameraHinzufuegen->isEnabled()) << c.key;
        EXPECT_EQ(m.kameraUmbenennen1->isEnabled(), c.rename) << c.key;
        EXPECT_EQ(m.pfadAendern->isEnabled(), c.rename) << c.key;
        EXPECT_EQ(m.kameraEntfernen->isEnabled(), c.remove) << c.key;
        // When delete is enabled its caption ends with the selected key.
        EXPECT_EQ(m.kameraEntfernen->text(),
                  c.remove ? QStringLiteral("Delete entry: ") + QString::fromLatin1(c.key)
                           : QStringLiteral("Delete entry"))
            << c.key;
    }

    openMenuOn(QStringLiteral("127.0.0.51:80")).kameraEntfernen->trigger();
    EXPECT_EQ(config->manualList().value(QStringLiteral("127.0.0.51:80")), nullptr);
    // Deleting leaves the rebuilt list with nothing selected.
    EXPECT_TRUE(cameraList().selectedItems().isEmpty());
}

TEST_F(SurveillancePage, RenameToANameAnotherCameraShowsIsRefused) {
    auto manual = std::make_unique<TManualConfig>();
    manual->name = QStringLiteral("cam21");
    manual->ipAddr = QStringLiteral("127.0.0.21");
    manual->port = 80;
    manual->typ = AxisCam;
    config->addManual(std::move(manual));
    listDevice(QStringLiteral("127.0.0.21"), QStringLiteral("cam21"), true);
    listDevice(QStringLiteral("127.0.0.22"), QStringLiteral("Yard"));
    config->schreibeSurveillance(true);
    survCamera(0, QStringLiteral("cam21"), QStringLiteral("127.0.0.21"));
    open();
    const QString key = QStringLiteral("127.0.0.21:80");

    // The rename window opens with the current name in its field; the helper types the new name
    // and confirms, then triggers rename on the manual camera.
    const auto rename = [&](const QString& to) {
        onModal<TserverNameFormular>([to](TserverNameFormular* w) {
            EXPECT_EQ(w->adminPassEdit()->text(), QStringLiteral("cam21"));
            w->adminPassEdit()->setText(to);
            w->okButton()->click();
        });
        asked.shown.clear();
        openMenuOn(key).kameraUmbenennen1->trigger();
    };
    rename(QStringLiteral("Yard"));
    // "Yard" is the name of another listed device, so the rename is refused and no common name is
    // set on the surveillance camera, the listed device or the manual record.
    EXPECT_EQ(asked.texts(), QStringList{catalogueText(txt::CameraNameTaken, lang_en)});
    EXPECT_EQ(config->getSurvConfigByIp(key)->commonName, QString());
    EXPECT_EQ(listedCommonName(key), QString());
    EXPECT_EQ(config->manualList().value(key)->commonName, QString());

    // A free name reaches the device, the surveillance camera and the manual record, without the
    // line break that would split the list's caption.
    window()->firstLayout = false;
    rename(QStringLiteral("Porch\r\n"));
    EXPECT_TRUE(asked.shown.isEmpty());
    EXPECT_EQ(config->getSurvConfigByIp(key)->commonName, QStringLiteral("Porch"));
    EXPECT_EQ(listedCommonName(key), QStringLiteral("Porch"));
    EXPECT_EQ(config->manualList().value(key)->commonName, QStringLiteral("Porch"));
    EXPECT_TRUE(window()->firstLayout);
    // The caption holds key, name and common name on separate lines, which is why line breaks are
    // taken out of the new name.
    EXPECT_EQ(cameraList().itemForKey(key)->text(), QStringLiteral("127.0.0.21:80\ncam21\nPorch"));
}

}  // namespace
}  // namespace portvue::test
