// The "IP door intercoms" page, driven as a user would: devices and door stations in the listener's
// tables as discovery leaves them, the page's edits, grids and menus, and what "Save configuration"
// leaves in the settings file.

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "KonfigFixture.h"
#include "appmsg/AppPayloads.h"
#include "appmsg/DeviceDrag.h"
#include "configdialog/DoorIntercomPage.h"
#include "configdialog/neueKameraForm.h"
#include "configdialog/telKonfig.h"
#include "dialogs/videoZugangAbfrage.h"
#include "doorwindow/analogRufTaste.h"
#include "support/LoopbackHttpServer.h"

namespace portvue::test {

// Takes the web pages the page opens instead of a browser.
class OpenedPages : public QObject {
    Q_OBJECT
  public:
    // Registers this object with QDesktopServices as the handler for every http URL, so a page the
    // code under test opens through QDesktopServices::openUrl reaches the open slot instead of a
    // browser; the slot is named by string, so it has to stay declared under public slots.
    OpenedPages() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    // Unregisters the handler when the test ends, so a later test does not deliver its URLs to a
    // destroyed object.
    ~OpenedPages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QStringList urls;
  public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

namespace {

// Fills the listener's device and station tables and the stored configuration before openPage,
// then drives the page's widgets; listener, config, dialog, registryFile and the asked recorder of
// message boxes (texts shown, answers queued) come from KonfigFixture.
class DoorPage : public KonfigFixture {
  protected:
    // A device as discovery leaves it in the listener's table, without a network behind it.
    serverObjekt& listDevice(const QString& address, const QString& name, TVideoServerType type,
                             const QString& port = QStringLiteral("80")) {
        auto o = std::make_unique<serverObjekt>();
        o->FTyp = type;
        o->FIpAdresse = address;
        o->FPort = port;
        o->FName = name;
        o->FSubnet = QStringLiteral("255.255.255.0");
        o->FGateway = QStringLiteral("10.0.0.1");
        o->FWhileConfig = true;
        o->FBild = QImage(128, 96, QImage::Format_RGB32);
        o->FBild.fill(Qt::darkGreen);
        // The key is read before the move because o is empty afterwards; the reference stays
        // usable since only ownership of the heap object passes to the table, which lets a test
        // set further fields after listing.
        serverObjekt& ref = *o;
        const QString key = o->serverKey();
        // The device table is shared with the listener and guarded by kritischerAbschnitt; the
        // same lock is held wherever a test reads the table.
        std::lock_guard lock(listener->kritischerAbschnitt);
        listener->servers.add(key, std::move(o));
        return ref;
    }
    void listStation(const QString& address, const QString& name, TTelefonTyp typ = VarnekV2) {
        // Stations are keyed by their address, and the station table has its own lock, separate
        // from the device table's.
        auto t = std::make_unique<telefonObjekt>();
        t->setAdresse(address);
        t->setName(name);
        t->setTyp(typ);
        std::lock_guard lock(listener->kritischerAbschnittTelefon);
        listener->telefone.add(address, std::move(t));
    }
    // A stored assignment as an earlier save left it.
    TSingleConfig& storeRecord(const QString& ip, const QString& name, const QString& station,
                               TVideoServerType type = AxisCam) {
        auto r = std::make_unique<TSingleConfig>();
        r->typ = type;
        r->Ip = ip;
        r->Port = QStringLiteral("80");
        r->Name = name;
        r->telefonIP = station;
        r->telefonName = station.isEmpty() ? QString() : QStringLiteral("Station ") + station;
        r->ohneBT = station.isEmpty();
        r->video = true;
        // The record is owned by config after addConfig; the reference lets a test change fields
        // before schreibConfig puts them into the settings file.
        TSingleConfig& ref = *r;
        config->addConfig(std::move(r));
        return ref;
    }

    TDoorIntercomPage& door() {
        // The page on the DoorIntercoms tab is taken to be a TDoorIntercomPage; the static_cast
        // does not check it.
        return *static_cast<TDoorIntercomPage*>(dialog->page(KonfigTab::DoorIntercoms));
    }
    // Opens the dialog on this page with what the listener knows.
    TDoorIntercomPage& openPage() {
        open();
        dialog->showPage(KonfigTab::DoorIntercoms);
        // Handles the station update at once, so the station grid shows the listener's station
        // table without waiting for the listener to announce it.
        door().WMTELUPDATEEVENT();
        return door();
    }
    void selectDevice(const QString& key) {
        // ASSERT_NE inside a helper returns only from the helper, not from the test; the failure
        // is still recorded.
        QListWidgetItem* item = door().ListView2->itemForKey(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        // Clearing first leaves exactly one device selected, whatever the page or an earlier step
        // had selected.
        door().ListView2->clearSelection();
        item->setSelected(true);
    }
    void selectStation(const QString& address) {
        QTableWidget* g = door().telefonGrid;
        // Matches the address in column 0 and makes that row current; a missing station is a
        // non-fatal failure, so the test goes on with the current row unchanged.
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 0)->text() == address) {
                g->setCurrentCell(r, 0);
                return;
            }
        ADD_FAILURE() << "no station " << address.toStdString();
    }
    int assignmentRow(const QString& cameraKey, const QString& station) {
        QTableWidget* g = door().zuordnungGrid;
        // Column 0 holds the camera key ("address:port") and column 4 the station address, empty
        // for a camera on its own; returns -1 when no row matches.
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 0)->text() == cameraKey && g->item(r, 4)->text() == station) return r;
        return -1;
    }
    void save() {
        // Posted events are delivered after the click so notifications the page posts to itself
        // are handled before the checks.
        dialog->uebernehmenBtn()->click();
        QCoreApplication::sendPostedEvents();
    }
    // The records as the settings file holds them after the save.
    QList<TSingleConfig> storedRecords() {
        // A fresh TVideoConfig read from the settings file, so checks see what was written there
        // and not the in-memory config the page edits.
        TVideoConfig reread(registryFile());
        return reread.copyAllConfigs();
    }
    static void typeInto(QLineEdit* edit, const QString& keys) {
        // Clearing first makes the result independent of earlier content; each character then goes
        // in as its own key click followed by processEvents, so handlers that react per keystroke
        // see the text grow as a user would type it.
        edit->clear();
        edit->setFocus();
        for (QChar c : keys) {  // key by key, with the window's events between them
            QTest::keyClicks(edit, QString(c));
            QCoreApplication::processEvents();
        }
    }
};

// For each of the four languages the tab title must be the catalogue text, and every widget a
// keyboard user can reach needs a name: an accessible name, a button text, or a label with text
// whose buddy it is; hidden widgets and widgets with Qt::NoFocus are skipped.
TEST_F(DoorPage, EveryControlHasANameInEachLanguage) {
    for (TSprachenTyp lang : {lang_de, lang_en, lang_fr, lang_nl}) {
        setCurrentLanguage(lang);
        openPage();
        EXPECT_EQ(dialog->tabs()->tabText(dialog->tabs()->currentIndex()),
                  catalogueText(txt::IpDoorIntercoms, lang));
        const QList<QLabel*> labels = door().findChildren<QLabel*>();
        int reachable = 0;
        for (QWidget* w : door().findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&door()) || w->focusPolicy() == Qt::NoFocus) continue;
            ++reachable;
            const auto* b = qobject_cast<QAbstractButton*>(w);
            const bool named = !w->accessibleName().isEmpty() || (b && !b->text().isEmpty()) ||
                               std::any_of(labels.begin(), labels.end(), [w](QLabel* l) {
                                   return l->buddy() == w && !l->text().isEmpty();
                               });
            EXPECT_TRUE(named) << w->metaObject()->className() << " " << w->objectName().toStdString()
                               << " in " << int(lang);
        }
        // The dialog is closed so the next round opens it again in the next language.
        dialog->reject();
    }
}

TEST_F(DoorPage, SavingWritesExactlyTheAssignmentRecord) {
    // The common name and video path set here are expected back in the saved record.
    serverObjekt& cam = listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam);
    cam.FcommonName = QStringLiteral("Front porch");
    cam.FVideoPath = QStringLiteral("/mjpg/video.mjpg");
    // A name as a station may send it: quotes, a backslash, a control character.
    const QString stationName = QStringLiteral("Entrance \"N\" \\\x01\n");
    listStation(QStringLiteral("10.0.0.50"), stationName, VarnekV2);
    openPage();
    selectDevice(QStringLiteral("10.0.0.7:80"));
    selectStation(QStringLiteral("10.0.0.50"));
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("12#"));
    typeInto(door().dauerEdit, QStringLiteral("1"));
    // A station heard for the first time meanwhile lands in the row above: what was typed stays.
    listStation(QStringLiteral("10.0.0.40"), QStringLiteral("Side door"));
    door().WMTELUPDATEEVENT();
    EXPECT_EQ(door().telefonGrid->item(door().telefonGrid->currentRow(), 0)->text(),
              QStringLiteral("10.0.0.50"));
    EXPECT_EQ(door().tuerOeffnerCodeEdit->text(), QStringLiteral("12#"));
    save();

    // A complete assignment shows no message box; on failure the shown texts are printed.
    EXPECT_TRUE(asked.shown.isEmpty()) << asked.texts().join(' ').toStdString();
    const QList<TSingleConfig> records = storedRecords();
    // Exactly one record: the save writes the chosen camera with the chosen station and nothing
    // else.
    ASSERT_EQ(records.size(), 1);
    const TSingleConfig& r = records.first();
    EXPECT_EQ(r.typ, AxisCam);
    EXPECT_EQ(r.Ip, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(r.Port, QStringLiteral("80"));
    // Net and gateway come from the listed device's subnet and gateway set in listDevice.
    EXPECT_EQ(r.Net, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(r.gateway, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(r.Name, QStringLiteral("Porch"));
    EXPECT_EQ(r.commonName, QStringLiteral("Front porch"));
    EXPECT_EQ(r.videoPath, QStringLiteral("/mjpg/video.mjpg"));
    EXPECT_EQ(r.telefonIP, QStringLiteral("10.0.0.50"));
    EXPECT_EQ(r.telefonName, stationName);
    EXPECT_EQ(r.teltyp, VarnekV2);
    EXPECT_EQ(r.tuerCode, QStringLiteral("12#"));
    EXPECT_EQ(r.tuerDauer, 5);  // "1" is stored as five seconds
    EXPECT_TRUE(r.video);
    EXPECT_FALSE(r.moxa || r.NeedCredentials || r.camAusgang || r.ohneBT || r.analog_multi);
    EXPECT_TRUE(r.UserName.isEmpty() && r.Passwort.isEmpty() && r.secondaryIp.isEmpty());
    // The assignment grid shows it once the page's own notification has been handled.
    EXPECT_GE(assignmentRow(QStringLiteral("10.0.0.7:80"), QStringLiteral("10.0.0.50")), 0);
    // Row 0 is the only row; column 1 shows the camera's common name and column 3 the station
    // name, in which the control character and line break do not appear as they were received.
    EXPECT_EQ(door().zuordnungGrid->item(0, 1)->text(), QStringLiteral("Front porch"));
    EXPECT_EQ(door().zuordnungGrid->item(0, 3)->text(),
              QString::fromUtf8("Entrance \"N\" \\\xef\xbf\xbd\xef\xbf\xbd"));
}

// A station may carry only one camera: assigning a second camera to it is refused, while assigning
// the same camera again replaces its record.
TEST_F(DoorPage, AStationShowsOneCameraAndTheSameCameraAgainKeepsItsSecondary) {
    // As discovery leaves a configured camera: with its station from its record.
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam).FIpTelefon =
        QStringLiteral("10.0.0.50");
    listDevice(QStringLiteral("10.0.0.8"), QStringLiteral("Yard"), AxisCam);
    listStation(QStringLiteral("10.0.0.50"), QStringLiteral("Entrance"));
    TSingleConfig& first =
        storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QStringLiteral("10.0.0.50"));
    // Secondary camera fields set on the stored record before writing, so the replacement at the
    // end can be checked to keep them.
    first.secondaryIp = QStringLiteral("10.0.0.9");
    first.secondaryPort = QStringLiteral("8080");
    first.secondaryName = QStringLiteral("Garage");
    first.secondaryType = HikVision;
    config->schreibConfig();
    openPage();

    // Another camera for the same station: refused with its text, nothing changed, OK keeps the
    // dialog open so the entries are not lost.
    selectDevice(QStringLiteral("10.0.0.8:80"));
    selectStation(QStringLiteral("10.0.0.50"));
    // With a refused assignment OK shows StationAlreadyConfigured as its only message and the
    // dialog stays visible.
    dialog->okButton()->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(asked.texts(), QStringList{msg(txt::StationAlreadyConfigured)});
    EXPECT_TRUE(dialog->isVisible());
    // The file still holds only the original record, for 10.0.0.7.
    ASSERT_EQ(storedRecords().size(), 1);
    EXPECT_EQ(storedRecords().first().Ip, QStringLiteral("10.0.0.7"));

    // The same camera again: its record is replaced and keeps its secondary camera.
    asked.shown.clear();
    selectDevice(QStringLiteral("10.0.0.7:80"));
    selectStation(QStringLiteral("10.0.0.50"));
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("77"));
    typeInto(door().dauerEdit, QStringLiteral("12"));
    save();
    EXPECT_TRUE(asked.shown.isEmpty()) << asked.texts().join(' ').toStdString();
    const QList<TSingleConfig> records = storedRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().tuerCode, QStringLiteral("77"));
    // "12" is among the durations the edit keeps as typed, so it is stored as 12 seconds rather
    // than the default 5.
    EXPECT_EQ(records.first().tuerDauer, 12);
    EXPECT_EQ(records.first().secondaryIp, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(records.first().secondaryPort, QStringLiteral("8080"));
    EXPECT_EQ(records.first().secondaryName, QStringLiteral("Garage"));
    EXPECT_EQ(records.first().secondaryType, HikVision);
}

// The assignment row, the device list and the edits stay in step, and each way a save can fail
// shows its own message and leaves the file unchanged.
TEST_F(DoorPage, TheSelectedAssignmentIsTheOneEditedAndSaveStoresItOrSaysWhyNot) {
    // As discovery leaves a configured camera: with its station from its record.
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam).FIpTelefon =
        QStringLiteral("10.0.0.50");
    listDevice(QStringLiteral("10.0.0.8"), QStringLiteral("Yard"), AxisCam);
    // The station's name telegram has not been heard (yet): the live list has no name for it.
    listStation(QStringLiteral("10.0.0.50"), QString());
    TSingleConfig& stored =
        storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QStringLiteral("10.0.0.50"));
    // The record's station name and type are ones the live list does not know, so the save has to
    // keep them.
    stored.telefonName = QStringLiteral("Front door");
    stored.teltyp = VarnekV2;
    stored.tuerDauer = 12;
    config->schreibConfig();
    openPage();

    // The page opens on the first assignment, and that is what it edits.
    ASSERT_EQ(door().zuordnungGrid->currentRow(), 0);
    EXPECT_EQ(door().ListView2->selectedKey(), QStringLiteral("10.0.0.7:80"));
    // The stored duration of the first assignment is loaded into the edit.
    EXPECT_EQ(door().dauerEdit->text(), QStringLiteral("12"));
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("4711"));
    save();
    EXPECT_TRUE(asked.shown.isEmpty()) << asked.texts().join(' ').toStdString();
    QList<TSingleConfig> records = storedRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().tuerCode, QStringLiteral("4711"));
    EXPECT_EQ(records.first().tuerDauer, 12);
    // What the live list does not know is not taken for an empty name.
    EXPECT_EQ(records.first().telefonName, QStringLiteral("Front door"));
    EXPECT_EQ(records.first().teltyp, VarnekV2);
    // After a successful save the page reports no pending changes.
    EXPECT_FALSE(door().changed());

    // Another device chosen: the assignment row no longer claims to be edited; a click on it (the
    // current row) brings its camera back.
    selectDevice(QStringLiteral("10.0.0.8:80"));
    EXPECT_TRUE(door().zuordnungGrid->selectedItems().isEmpty());
    QTableWidget* g = door().zuordnungGrid;
    // A real mouse click on the row's second cell is used: row 0 is already current, so setting it
    // current again would change nothing and bring nothing back.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(0, 1)).center());
    EXPECT_EQ(door().ListView2->selectedKey(), QStringLiteral("10.0.0.7:80"));
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("99"));
    save();
    ASSERT_EQ(storedRecords().size(), 1);
    // Still one record: the click edited the stored assignment instead of adding another.
    EXPECT_EQ(storedRecords().first().tuerCode, QStringLiteral("99"));

    // A code typed with no camera chosen is not dropped silently, and nothing changes.
    door().ListView2->clearSelection();
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("1"));
    asked.shown.clear();
    dialog->okButtonClick();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(
        asked.texts(),
        QStringList{msg(txt::AssignNoCamera).arg(msg(txt::DoorPageDevices), msg(txt::DoorPageAssignments))});
    EXPECT_EQ(storedRecords().first().tuerCode, QStringLiteral("99"));

    // Typed for a camera with neither a door station nor a box ticked: said as well.
    selectDevice(QStringLiteral("10.0.0.8:80"));
    // A device is selected but no station row and no box: the save reports AssignNoStation naming
    // the stations section and the "camera without door intercom" box, and the record count stays
    // one.
    door().telefonGrid->clearSelection();
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("5"));
    asked.shown.clear();
    save();
    EXPECT_EQ(
        asked.texts(),
        QStringList{
            msg(txt::AssignNoStation).arg(msg(txt::DoorPageStations), msg(txt::CameraWithoutDoorIntercom))});
    EXPECT_EQ(storedRecords().size(), 1);
}

// An edit left on this page while another page is shown makes OK ask UnsavedPage, naming this
// page; the queued answer decides.
TEST_F(DoorPage, EditsLeftOnThisPageAreStoredOnOkFromAnotherPageWhenTheUserSaysSo) {
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam).FIpTelefon =
        QStringLiteral("10.0.0.50");
    listStation(QStringLiteral("10.0.0.50"), QStringLiteral("Entrance"));
    storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QStringLiteral("10.0.0.50"));
    config->schreibConfig();
    openPage();
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("123"));
    dialog->showPage(KonfigTab::Common);
    const QString question = msg(txt::UnsavedPage).arg(msg(txt::IpDoorIntercoms));

    // Cancel: the dialog stays, with the edit.
    asked.answers = {QMessageBox::Cancel};
    dialog->okButtonClick();
    EXPECT_EQ(asked.texts(), QStringList{question});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(door().tuerOeffnerCodeEdit->text(), QStringLiteral("123"));
    // storeRecord sets no code, so an empty code in the file shows nothing was stored.
    EXPECT_TRUE(storedRecords().first().tuerCode.isEmpty());

    // Yes: stored, and the dialog closes.
    asked.shown.clear();
    // Yes stores the page's edit and lets OK close the dialog.
    asked.answers = {QMessageBox::Yes};
    dialog->okButtonClick();
    EXPECT_EQ(asked.texts(), QStringList{question});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(storedRecords().first().tuerCode, QStringLiteral("123"));
}

// A device with FAuthorization checks the password box and enables the fields when selected;
// unequal password and confirmation make the save report EnterSamePasswordTwice, store nothing and
// set the dialog's FErrorFlag.
TEST_F(DoorPage, DifferentPasswordsRefuseTheStore) {
    serverObjekt& cam = listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam);
    cam.FAuthorization = true;
    listStation(QStringLiteral("10.0.0.50"), QStringLiteral("Entrance"));
    openPage();
    selectDevice(QStringLiteral("10.0.0.7:80"));
    selectStation(QStringLiteral("10.0.0.50"));
    EXPECT_TRUE(door().usePasswordB->isChecked());
    EXPECT_TRUE(door().passwordB->isEnabled());
    door().userNameB->setText(QStringLiteral("root"));
    door().passwordB->setText(QStringLiteral("one"));
    door().passwordConfirmB->setText(QStringLiteral("two"));
    save();
    EXPECT_EQ(asked.texts(), QStringList{msg(txt::EnterSamePasswordTwice)});
    EXPECT_TRUE(storedRecords().isEmpty());
    EXPECT_TRUE(dialog->FErrorFlag);
}

// A BaudischCam device assigned to no station can still be stored with analog call buttons, a door
// output with its label, and a login.
TEST_F(DoorPage, ACameraOfAnAnalogStationStoresItsButtonsOutputAndLogin) {
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), BaudischCam);
    openPage();
    selectDevice(QStringLiteral("10.0.0.7:80"));
    // No station and neither box: nothing to store, and nothing to say.
    save();
    EXPECT_TRUE(asked.shown.isEmpty());
    EXPECT_TRUE(storedRecords().isEmpty());

    // Ticking the analog box enables the button picker.
    door().analogBTBox->click();
    ASSERT_TRUE(door().analogRTbtn->isEnabled());
    // The handler is registered before the click because the picker is modal and the click does
    // not return until it closes; it ticks the buttons at indices 2 and 8 and confirms.
    onModal<TanalogRT>([](TanalogRT* d) {
        d->mehrRTbtn->click();
        d->buttons[2]->setChecked(true);
        d->buttons[8]->setChecked(true);
        d->okBtn->click();
    });
    door().analogRTbtn->click();
    // For this camera type the door button box enables the login fields, which the output needs.
    door().tuerBTBox->click();
    // This camera's output needs its login.
    ASSERT_TRUE(door().userNameB->isEnabled());
    door().tuerBTEdit->setText(QStringLiteral("Gate"));
    door().userNameB->setText(QStringLiteral("admin"));
    door().passwordB->setText(QStringLiteral("pw"));
    door().passwordConfirmB->setText(QStringLiteral("pw"));
    save();

    EXPECT_TRUE(asked.shown.isEmpty()) << asked.texts().join(' ').toStdString();
    const QList<TSingleConfig> records = storedRecords();
    ASSERT_EQ(records.size(), 1);
    const TSingleConfig& r = records.first();
    EXPECT_TRUE(r.telefonIP.isEmpty());
    EXPECT_FALSE(r.ohneBT);
    EXPECT_TRUE(r.analog_multi);
    // The record counts buttons from one, so picker indices 2 and 8 are buttons 3 and 9, and only
    // those are set.
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(r.analogButton(n), n == 3 || n == 9) << n;
    EXPECT_TRUE(r.camAusgang);
    EXPECT_EQ(r.camAusgangSchrift, QStringLiteral("Gate"));
    EXPECT_EQ(r.UserName, QStringLiteral("admin"));
    EXPECT_EQ(r.Passwort, QStringLiteral("pw"));
    // No code was typed, so none is stored and the duration falls back to the five seconds of an
    // empty edit.
    EXPECT_TRUE(r.tuerCode.isEmpty());
    EXPECT_EQ(r.tuerDauer, 5);
}

// The code edit keeps only digits, '*' and '#', at most eight characters, with the caret after the
// last one kept: "a1b2" becomes "12", "0123456789" is cut to "01234567", "x" leaves it empty.
TEST_F(DoorPage, CodeAndDurationEditsKeepOnlyWhatTheyMayHold) {
    openPage();
    const struct {
        const char* typed;
        const char* code;
    } codes[] = {{"12A", "12"}, {"*#9", "*#9"}, {"a1b2", "12"}, {"x", ""}, {"0123456789", "01234567"}};
    for (const auto& c : codes) {
        typeInto(door().tuerOeffnerCodeEdit, QString::fromLatin1(c.typed));
        EXPECT_EQ(door().tuerOeffnerCodeEdit->text(), QString::fromLatin1(c.code)) << c.typed;
        EXPECT_EQ(door().tuerOeffnerCodeEdit->cursorPosition(), int(strlen(c.code))) << c.typed;
    }
    // A character typed in the middle: the caret stays where the user was.
    door().tuerOeffnerCodeEdit->setText(QStringLiteral("1234"));
    door().tuerOeffnerCodeEdit->setCursorPosition(2);
    // "A" is rejected, so the text stays "1234" and the caret stays at 2 instead of jumping to the
    // end.
    QTest::keyClicks(door().tuerOeffnerCodeEdit, QStringLiteral("A"));
    EXPECT_EQ(door().tuerOeffnerCodeEdit->text(), QStringLiteral("1234"));
    EXPECT_EQ(door().tuerOeffnerCodeEdit->cursorPosition(), 2);

    const struct {
        const char* typed;
        const char* shown;
        int stored;
    } durations[] = {{"", "", 5},    {"1", "1", 5}, {"2", "2", 2}, {"60", "60", 60}, {"0", "5", 5},
                     {"61", "5", 5}, {"x", "5", 5}, {"-", "5", 5}, {"15", "15", 15}, {"99", "5", 5}};
    for (const auto& d : durations) {
        typeInto(door().dauerEdit, QString::fromLatin1(d.typed));
        EXPECT_EQ(door().dauerEdit->text(), QString::fromLatin1(d.shown)) << d.typed;
        EXPECT_EQ(storedDuration(door().dauerEdit->text()), d.stored) << d.typed;
    }
}

// The assignment grid's menu lists every listed device in SekundaerMenu, each action carrying the
// device key as data, plus a delete action with empty data; choosing one sets or empties the row's
// secondary camera.
TEST_F(DoorPage, SecondaryCameraMenuSetsAndRemovesTheRowsSecondary) {
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam);
    listDevice(QStringLiteral("10.0.0.8"), QStringLiteral("Yard & Gate"), HikVision);
    // A device on port 1 that needs a login and has no record, so choosing it makes the page ask
    // for one.
    serverObjekt& locked =
        listDevice(QStringLiteral("127.0.0.1"), QStringLiteral("Locked"), AxisCam, QStringLiteral("1"));
    locked.FAuthorization = true;
    listStation(QStringLiteral("10.0.0.50"), QStringLiteral("Entrance"));
    storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QStringLiteral("10.0.0.50"));
    TSingleConfig& yard =
        storeRecord(QStringLiteral("10.0.0.8"), QStringLiteral("Yard & Gate"), QString(), HikVision);
    yard.UserName = QStringLiteral("admin");
    yard.Passwort = QStringLiteral("pw");
    config->schreibConfig();
    openPage();

    const int row = assignmentRow(QStringLiteral("10.0.0.7:80"), QStringLiteral("10.0.0.50"));
    ASSERT_GE(row, 0);
    // Opens the popup again on each call so the checked marks follow the record's current
    // secondary; falls back to row 0 when the grid has fewer rows.
    auto menuFor = [&] {
        door().zuordnungGridContextPopup(door().zuordnungGrid->rowCount() > row ? row : 0);
        QMap<QString, QAction*> byKey;
        // Each action is filed under its data; the delete action's data is empty, so it sits under
        // the empty key.
        for (QAction* a : door().SekundaerMenu->actions()) byKey[a->data().toString()] = a;
        return byKey;
    };
    QMap<QString, QAction*> items = menuFor();
    EXPECT_EQ(door().Eintragentfernen1->text(),
              msg(txt::DeleteEntry) + QStringLiteral(": Station 10.0.0.50"));
    // Porch is listed too, although it is the row's own camera.
    ASSERT_EQ(items.size(), 4);  // three devices and "delete"
    // In a QAction text a single '&' marks a shortcut letter, so the name carries "&&" to show one
    // ampersand; the text is the key, two spaces and the name.
    EXPECT_EQ(items.value(QStringLiteral("10.0.0.8:80"))->text(),
              QStringLiteral("10.0.0.8:80  Yard && Gate"));
    EXPECT_FALSE(items.value(QStringLiteral("10.0.0.8:80"))->isChecked());

    // A device with a record: the secondary camera comes from the record, login included.
    door().SekundaerMenu->triggered(items.value(QStringLiteral("10.0.0.8:80")));
    QCoreApplication::sendPostedEvents();
    // The record is looked up in the in-memory config by its station address.
    TSingleConfig* r = config->getConfigByPhone(QStringLiteral("10.0.0.50"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->secondaryIp, QStringLiteral("10.0.0.8"));
    EXPECT_EQ(r->secondaryPort, QStringLiteral("80"));
    EXPECT_EQ(r->secondaryName, QStringLiteral("Yard & Gate"));
    EXPECT_EQ(r->secondaryType, HikVision);
    EXPECT_EQ(r->secondaryUserName, QStringLiteral("admin"));
    EXPECT_EQ(r->secondaryPassword, QStringLiteral("pw"));
    EXPECT_TRUE(menuFor().value(QStringLiteral("10.0.0.8:80"))->isChecked());

    // A listed device without a record that needs a login: asked for it, and the device keeps it.
    onModal<TZugangAbfrage>([](TZugangAbfrage* d) {
        d->userNameEdit()->setText(QStringLiteral("viewer"));
        d->passwordEdit()->setText(QStringLiteral("s3cret"));
        d->accept();
    });
    door().SekundaerMenu->triggered(menuFor().value(QStringLiteral("127.0.0.1:1")));
    QCoreApplication::sendPostedEvents();
    r = config->getConfigByPhone(QStringLiteral("10.0.0.50"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->secondaryIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r->secondaryPort, QStringLiteral("1"));
    EXPECT_EQ(r->secondaryUserName, QStringLiteral("viewer"));
    EXPECT_EQ(r->secondaryPassword, QStringLiteral("s3cret"));
    EXPECT_TRUE(r->secondaryResString.isEmpty());  // nothing answers there
    {
        // Read under the table's lock: the device object itself received the login typed into the
        // question.
        std::lock_guard lock(listener->kritischerAbschnitt);
        EXPECT_EQ(
            dynamic_cast<serverObjekt*>(listener->servers.value(QStringLiteral("127.0.0.1:1")))->FUserName,
            QStringLiteral("viewer"));
    }

    // "delete" empties it again.
    QAction* remove = menuFor().value(QString());
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), msg(txt::Delete));
    door().SekundaerMenu->triggered(remove);
    QCoreApplication::sendPostedEvents();
    r = config->getConfigByPhone(QStringLiteral("10.0.0.50"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->secondaryIp.isEmpty() && r->secondaryPort.isEmpty() && r->secondaryName.isEmpty() &&
                r->secondaryUserName.isEmpty() && r->secondaryPassword.isEmpty());
    // Emptying also resets the secondary type to VarnekServer.
    EXPECT_EQ(r->secondaryType, VarnekServer);
    const QList<TSingleConfig> stored = storedRecords();
    // Choosing secondaries neither added nor removed a record: the file holds the two written
    // before opening.
    EXPECT_EQ(stored.size(), 2);
}

// Choosing an Axis camera as secondary asks it over HTTP for its resolutions; the page keeps the
// event loop running while it waits, which is how a timer can close the dialog during the
// question.
TEST_F(DoorPage, SecondaryCameraResolutionIsAskedAndClosingTheDialogEndsTheQuestion) {
    // An Axis camera that names its resolutions, and one that never answers.
    LoopbackHttpServer answering(canned([](const QByteArray& head) {
        const QByteArray value = head.contains("ProdNbr")
                                     ? "root.Brand.ProdNbr=M3045\n"
                                     : "root.Properties.Image.Resolution=640x480,1280x960\n";
        return CannedAnswer{"HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(value.size()) +
                            "\r\n\r\n" + value};
    }));
    // Accepts the connection but sends nothing.
    LoopbackHttpServer silent(canned([](const QByteArray&) { return CannedAnswer{{}, true}; }));
    // Keys are built from the ports the servers got, in the "address:port" form the device keys
    // use.
    const QString answeringKey = QStringLiteral("127.0.0.1:") + QString::number(answering.port());
    const QString silentKey = QStringLiteral("127.0.0.1:") + QString::number(silent.port());
    listDevice(QStringLiteral("127.0.0.1"), QStringLiteral("Answering"), AxisCam,
               QString::number(answering.port()));
    listDevice(QStringLiteral("127.0.0.1"), QStringLiteral("Silent"), AxisCam,
               QString::number(silent.port()));
    listStation(QStringLiteral("10.0.0.50"), QStringLiteral("Entrance"));
    storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QStringLiteral("10.0.0.50"));
    openPage();
    // Opens the popup on row 0 again each time so the actions are fresh, and returns the one whose
    // data is the key, or null.
    auto item = [&](const QString& key) {
        door().zuordnungGridContextPopup(0);
        for (QAction* a : door().SekundaerMenu->actions())
            if (a->data().toString() == key) return a;
        return static_cast<QAction*>(nullptr);
    };

    // No posted events are delivered afterwards: the question runs to its end inside the triggered
    // call.
    door().SekundaerMenu->triggered(item(answeringKey));
    const TSingleConfig* r = config->getConfigByPhone(QStringLiteral("10.0.0.50"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->secondaryName, QStringLiteral("Answering"));
    // Of "640x480,1280x960" the larger is taken, giving "?resolution=1280x960".
    EXPECT_EQ(r->secondaryResString, QStringLiteral("?resolution=1280x960"));

    // The window stays alive while a camera is asked: closing the dialog while one does not answer
    // ends the question at once, and nothing is stored.
    QTimer closer;
    // Every 5 ms the timer checks whether the page has connected to the silent server and then
    // rejects the dialog; it can fire only because the triggered call keeps the event loop running
    // while it waits.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (silent.connections() > 0) dialog->reject();
    });
    closer.start(5);
    door().SekundaerMenu->triggered(item(silentKey));
    // Stopped once the call returns so it cannot reject a later dialog.
    closer.stop();
    // Lets the close take effect before checking that the dialog is hidden.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    r = config->getConfigByPhone(QStringLiteral("10.0.0.50"));
    ASSERT_NE(r, nullptr);
    // The unanswered choice stored nothing: the secondary is still the answering camera.
    EXPECT_EQ(r->secondaryName, QStringLiteral("Answering"));
}

// The delete item removes the record the menu was opened on even when another record takes a free
// number and the rows move while the menu is open, and the grid follows with no station heard.
TEST_F(DoorPage, DeleteEntryRemovesTheEntryItWasOpenedOnEvenWithoutStations) {
    // One camera, two assignments: a door station and on its own (records 0 and 2; 1 is free).
    // No station is heard right now.
    storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QStringLiteral("10.0.0.50"));
    storeRecord(QStringLiteral("10.0.0.8"), QStringLiteral("Yard"), QStringLiteral("10.0.0.60"));
    storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QString());
    // Deleting the middle record frees number 1, so the next stored record takes it.
    config->deleteConfig(config->getConfigByPhone(QStringLiteral("10.0.0.60")));
    openPage();
    // No station is listed, so the page has no IP phone and an empty station grid; both
    // assignments still show.
    EXPECT_FALSE(door().hasIPPhone);
    EXPECT_EQ(door().telefonGrid->rowCount(), 0);
    ASSERT_EQ(door().zuordnungGrid->rowCount(), 2);
    // Neither the camera nor the station is heard: the rows cannot be selected.
    EXPECT_EQ(door().zuordnungGrid->currentRow(), 0);
    door().zuordnungGrid->setCurrentCell(1, 0);
    // Making a row current is refused when neither its camera nor its station is heard; row 0
    // stays current.
    EXPECT_EQ(door().zuordnungGrid->currentRow(), 0);

    const int row = assignmentRow(QStringLiteral("10.0.0.7:80"), QString());
    // The camera on its own is record 2 and shows in row 1, after record 0: the grid follows
    // record order.
    ASSERT_EQ(row, 1);
    door().zuordnungGridContextPopup(row);
    // Without a station the delete item names the camera, "Porch", where a row with a station
    // names its "Station ..." name.
    EXPECT_EQ(door().Eintragentfernen1->text(), msg(txt::DeleteEntry) + QStringLiteral(": Porch"));
    // While the menu is open another assignment is stored and takes the free number: the rows move.
    storeRecord(QStringLiteral("10.0.0.9"), QStringLiteral("Lane"), QStringLiteral("10.0.0.70"));
    // The new record takes number 1 and row 1, pushing the camera on its own to row 2, while the
    // menu still stands.
    door().updateZuordnungGrid();
    ASSERT_EQ(assignmentRow(QStringLiteral("10.0.0.9:80"), QStringLiteral("10.0.0.70")), 1);
    // The trigger has to delete the camera on its own, not what row 1 holds now.
    door().Eintragentfernen1->trigger();
    QCoreApplication::sendPostedEvents();

    QStringList left;
    // Each stored record as "key/station", sorted so the check does not depend on record order; a
    // camera on its own ends in a bare '/'.
    for (const TSingleConfig& r : storedRecords()) left << r.ipKey() + QLatin1Char('/') + r.telefonIP;
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("10.0.0.7:80/10.0.0.50"),
                                 QStringLiteral("10.0.0.9:80/10.0.0.70")}));
    // The grid follows although no station is heard.
    ASSERT_EQ(door().zuordnungGrid->rowCount(), 2);
    EXPECT_LT(assignmentRow(QStringLiteral("10.0.0.7:80"), QString()), 0);
}

TEST_F(DoorPage, StationMenuAndDoubleClicksOpenOnlyDeviceAddresses) {
    // Installed first so every page opened during the test is captured.
    OpenedPages pages;
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam, QStringLiteral("8080"));
    // A VarnekV1 station whose name holds markup and a control character, and a VarnekV2 one.
    listStation(QStringLiteral("10.0.0.50"), QStringLiteral("<b>Entrance</b>\x01"), VarnekV1);
    listStation(QStringLiteral("10.0.0.51"), QStringLiteral("Back"), VarnekV2);
    storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QStringLiteral("10.0.0.50")).tuerCode =
        QStringLiteral("42");
    openPage();

    // A name from the network is shown as it is: never as markup, control characters made visible.
    QTableWidgetItem* name = door().telefonGrid->item(0, 1);
    EXPECT_EQ(name->text(), QString::fromUtf8("<b>Entrance</b>\xef\xbf\xbd"));
    // The tooltip shows the name with its markup escaped, so rich text shows the angle brackets
    // instead of bold text.
    EXPECT_TRUE(name->toolTip().contains(QStringLiteral("&lt;b&gt;Entrance&lt;/b&gt;")))
        << name->toolTip().toStdString();

    QStringList specialFor;
    door().telefonGridContextPopup(0);
    // The menu's first item shows the station's address and is disabled, so it cannot be chosen.
    EXPECT_EQ(door().stationAddressItem->text(), QStringLiteral("10.0.0.50"));
    EXPECT_FALSE(door().stationAddressItem->isEnabled());
    EXPECT_TRUE(door().Gertkonfigurieren1->isEnabled());
    EXPECT_TRUE(door().Sonderfunktionenkonfigurieren1->isEnabled());
    // Without a dialog to open the item stays off.
    door().sonderKonfig = nullptr;
    door().telefonGridContextPopup(0);
    EXPECT_FALSE(door().Sonderfunktionenkonfigurieren1->isEnabled());
    door().sonderKonfig = [&](TkonfigForm&, const QString& address, const QString& code) {
        specialFor << address + QLatin1Char('/') + code;
    };
    door().telefonGridContextPopup(0);
    EXPECT_TRUE(door().Sonderfunktionenkonfigurieren1->isEnabled());
    door().Sonderfunktionenkonfigurieren1->trigger();
    EXPECT_EQ(specialFor, QStringList{QStringLiteral("10.0.0.50/42")});
    // Device configuration opens the station's web page, the first URL recorded.
    door().Gertkonfigurieren1->trigger();
    door().telefonGridContextPopup(1);  // a station of the newer protocol has no special functions
    EXPECT_FALSE(door().Sonderfunktionenkonfigurieren1->isEnabled());

    door().telefonGrid->setCurrentCell(1, 1);
    door().telefonGrid->cellDoubleClicked(1, 1);
    selectDevice(QStringLiteral("10.0.0.7:8080"));
    // Double-clicking a device opens its address with its port.
    door().ListView2->itemDoubleClicked(door().ListView2->itemForKey(QStringLiteral("10.0.0.7:8080")));
    EXPECT_EQ(pages.urls,
              (QStringList{QStringLiteral("http://10.0.0.50/"), QStringLiteral("http://10.0.0.51/"),
                           QStringLiteral("http://10.0.0.7:8080/")}));

    // The device list is the drag source of the surveillance tiles.
    std::unique_ptr<QMimeData> drag(door().ListView2->model()->mimeData(
        {door().ListView2->indexFromItem(door().ListView2->itemForKey(QStringLiteral("10.0.0.7:8080")))}));
    ASSERT_TRUE(isDeviceDrag(drag.get()));
    EXPECT_EQ(deviceDragKey(drag.get()), QStringLiteral("10.0.0.7:8080"));
}

// With the page's own sonderKonfig the item opens TsonderKonfig for the menu's station; no record
// names a code for it, so the code is empty.
TEST_F(DoorPage, SpecialFunctionsOpenForTheStationOfTheMenu) {
    listStation(QStringLiteral("127.0.0.50"), QStringLiteral("Entrance"), VarnekV1);
    openPage();
    QString shownFor;
    // Registered before the trigger since the dialog is modal; closing it lets the trigger return.
    onModal<TsonderKonfig>([&](TsonderKonfig* d) {
        shownFor = d->ipAddr + QLatin1Char('/') + d->code;
        d->close();
    });
    door().telefonGridContextPopup(0);
    ASSERT_TRUE(door().Sonderfunktionenkonfigurieren1->isEnabled());
    door().Sonderfunktionenkonfigurieren1->trigger();
    EXPECT_EQ(shownFor, QStringLiteral("127.0.0.50/"));
}

// The camera boxes are enabled and checked from the selected device's type and flags, ticking
// analog clears "without door intercom", and the program-wide door settings survive selecting a
// camera and OK.
TEST_F(DoorPage, CameraBoxesFollowTheDeviceTypeAndEachOther) {
    // FOhneBT together with a record on its own makes the "without door intercom" box checked when
    // Porch is selected.
    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam).FOhneBT = true;
    listDevice(QStringLiteral("10.0.0.9"), QStringLiteral("Server"), VarnekServer);
    storeRecord(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), QString());  // on its own
    // Program-wide settings written before opening; the page shows codeFuerTuer checked from them.
    config->schreibeCodeTuerOffen(true);
    config->schreibeProtTuerOffen(true);
    openPage();
    EXPECT_TRUE(door().codeFuerTuer->isChecked());

    selectDevice(QStringLiteral("10.0.0.7:80"));
    EXPECT_TRUE(door().ohneBTBox->isEnabled());
    EXPECT_TRUE(door().ohneBTBox->isChecked());
    EXPECT_FALSE(door().analogBTBox->isChecked());
    EXPECT_TRUE(door().tuerBTBox->isEnabled());
    // This camera has no code of its own; the program-wide door settings are not touched by looking
    // at it.
    EXPECT_FALSE(door().tuerOeffnerCodeEdit->isEnabled());
    EXPECT_TRUE(door().codeFuerTuer->isChecked());
    EXPECT_TRUE(door().codeFuerTuer->isEnabled());
    EXPECT_TRUE(door().protokollTuerOeffner->isChecked());

    // Analog and "without door intercom" exclude each other: ticking analog clears ohneBTBox,
    // enables the button picker and keeps the code disabled.
    door().analogBTBox->click();
    EXPECT_FALSE(door().ohneBTBox->isChecked());
    EXPECT_TRUE(door().analogRTbtn->isEnabled());
    EXPECT_FALSE(door().tuerOeffnerCodeEdit->isEnabled());
    // Unticking analog enables the code edit and disables both the picker and the door button box.
    door().analogBTBox->click();
    EXPECT_TRUE(door().tuerOeffnerCodeEdit->isEnabled());
    EXPECT_FALSE(door().analogRTbtn->isEnabled());
    EXPECT_FALSE(door().tuerBTBox->isEnabled());

    // A VarnekServer device offers none of the camera boxes and no password box.
    selectDevice(QStringLiteral("10.0.0.9:80"));
    EXPECT_FALSE(door().ohneBTBox->isEnabled());
    EXPECT_FALSE(door().analogBTBox->isEnabled());
    EXPECT_FALSE(door().usePasswordB->isEnabled());

    // Neither OK from this page nor from another one switches the settings off.
    door().analogBTBox->setChecked(false);
    for (KonfigTab from : {KonfigTab::DoorIntercoms, KonfigTab::Common}) {
        dialog->showPage(from);
        dialog->okButtonClick();
        EXPECT_FALSE(dialog->isVisible());
        TVideoConfig reread(registryFile());
        EXPECT_TRUE(reread.codeTuerOffen()) << int(from);
        EXPECT_TRUE(reread.protTuerOffen()) << int(from);
        openPage();
        selectDevice(QStringLiteral("10.0.0.7:80"));
    }
}

// A first-time user reads how the empty lists get filled, can add a camera from a visible button, and
// is told while a chosen camera has no way to open the door.
TEST_F(DoorPage, EmptyListsSayHowTheyFillAndACameraWithoutOpenerSaysWhatItNeeds) {
    openPage();
    // A hint counts as shown when the named label exists, is visible within the page and has text;
    // a missing label is recorded as a failure and counts as not shown.
    auto hint = [this](const char* name) {
        auto* l = door().findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(l, nullptr) << name;
        return l && l->isVisibleTo(&door()) && !l->text().isEmpty();
    };
    EXPECT_TRUE(hint("devicesHint"));
    EXPECT_TRUE(hint("stationsHint"));
    EXPECT_TRUE(hint("assignmentsHint"));
    // No camera is chosen yet, so the opener hint stays hidden.
    EXPECT_FALSE(hint("openerHint"));

    // "Add camera…" beside the list opens the window the list's menu opens.
    QPushButton* add = door().addCameraButton();
    ASSERT_TRUE(add->isVisibleTo(&door()));
    // The text of txt::AddCamera followed by an ellipsis character.
    EXPECT_EQ(add->text(), msg(txt::AddCamera) + QChar(0x2026));
    bool opened = false;
    // Registered before the click because the window is modal; cancelling closes it so the click
    // returns.
    onModal<TneueKamera>([&](TneueKamera* w) {
        opened = true;
        w->cancelButton()->click();
    });
    add->click();
    EXPECT_TRUE(opened);

    listDevice(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), AxisCam);
    listStation(QStringLiteral("10.0.0.2"), QStringLiteral("Front"));
    // Both lists are rebuilt from the listener, so the device and station hints disappear once
    // entries exist.
    dialog->rebuildDeviceLists();
    door().WMTELUPDATEEVENT();
    EXPECT_FALSE(hint("devicesHint"));
    EXPECT_FALSE(hint("stationsHint"));

    selectDevice(QStringLiteral("10.0.0.7:80"));
    // With no code and the code-at-each-call box unticked, the chosen camera cannot open the door,
    // so the opener hint shows; typing a code or ticking the box each hides it again.
    ASSERT_FALSE(door().codeFuerTuer->isChecked());
    EXPECT_TRUE(hint("openerHint"));
    typeInto(door().tuerOeffnerCodeEdit, QStringLiteral("12"));
    EXPECT_FALSE(hint("openerHint"));
    door().tuerOeffnerCodeEdit->clear();
    EXPECT_TRUE(hint("openerHint"));
    door().codeFuerTuer->click();  // the code is asked at each call
    EXPECT_FALSE(hint("openerHint"));
}

}  // namespace
}  // namespace portvue::test

#include "DoorIntercomTest.moc"
