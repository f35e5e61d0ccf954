#pragma once
// The "IP door intercoms" page: assigns cameras to door stations. It shows the devices the listener
// found (an icon list, also the drag source for the surveillance window's tiles), the door stations it
// heard (a grid), the camera settings of the selected device, the door-opener code and duration, and
// the stored assignments (a grid with a context menu for deleting an entry and for adding or removing
// a secondary camera). "Save configuration" while the page is shown stores the assignment of the
// selected device (DoorIntercomAssign.h).
//
// The listener's tables are read only under their locks and only copies are kept; a device or station
// that goes meanwhile makes the step it was needed for do nothing.

#include <array>
#include <functional>
#include <memory>

#include "configdialog/DoorIntercomAssign.h"
#include "configdialog/KonfigPage.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace portvue {

class TDeviceListView;

class TDoorIntercomPage : public KonfigPage {
    Q_OBJECT
  public:
    explicit TDoorIntercomPage(TkonfigForm& form);
    ~TDoorIntercomPage() override;

    KonfigTab tab() const override { return KonfigTab::DoorIntercoms; }
    QString caption() const override;
    void setSprache(TSprachenTyp language) override;
    void load() override;
    void devicesChanged(const DeviceSnapshot& devices) override;
    void appMessage(AppMessage message, int param) override;
    // "User enters code", "Save picture on release-buzzer" and "ask for comment" are program-wide
    // settings: stored on every save.
    SaveResult saveAlways() override;
    bool savesOnItsOwn() const override { return true; }
    // The assignment of the selected device (baudischUebernehmen); nothing without a selection.
    SaveResult save() override;
    // The user changed the assignment's fields (code, duration, boxes, output, login) since the device
    // was loaded, and did not store them yet.
    bool changed() const override { return m_edited; }
    void release() override;

    // Opens the special-functions dialog (TsonderKonfig) modally over the dialog for the door station
    // at `address`, with the door-opener code stored for it (empty without a record). Set where the
    // pages are created; while it is not set the menu item stays disabled.
    using SonderKonfigOpener =
        std::function<void(TkonfigForm& form, const QString& address, const QString& code)>;
    SonderKonfigOpener sonderKonfig;

    // ---- state (named as the rest of the dialog knows it) ----
    bool hasIPPhone = false;
    bool baudischModified = false;
    QString selectedBIP;
    int rowToDel = -1;
    TVideoServerType camType = unknown;
    std::array<bool, 10> analog{};  // analogMulti, analogEins ... analogNeun
    int oldRow = -1;

    // ---- controls ----
    TDeviceListView* ListView2 = nullptr;
    QTableWidget* telefonGrid = nullptr;
    QGroupBox* userTelConfig = nullptr;
    QCheckBox* ohneBTBox = nullptr;
    QCheckBox* analogBTBox = nullptr;
    QPushButton* analogRTbtn = nullptr;
    QCheckBox* tuerBTBox = nullptr;
    QLineEdit* tuerBTEdit = nullptr;
    QCheckBox* usePasswordB = nullptr;
    QLineEdit* userNameB = nullptr;
    QLineEdit* passwordB = nullptr;
    QLineEdit* passwordConfirmB = nullptr;
    QLineEdit* tuerOeffnerCodeEdit = nullptr;
    QCheckBox* codeFuerTuer = nullptr;
    QCheckBox* protokollTuerOeffner = nullptr;
    QCheckBox* kommentarErf = nullptr;
    QLineEdit* dauerEdit = nullptr;
    QTableWidget* zuordnungGrid = nullptr;
    QMenu* PopupMenu1 = nullptr;  // assignment grid
    QMenu* PopupMenu2 = nullptr;  // door station grid
    QAction* Eintragentfernen1 = nullptr;
    QMenu* SekundaerMenu = nullptr;
    QAction* stationAddressItem = nullptr;
    QAction* Gertkonfigurieren1 = nullptr;
    QAction* Sonderfunktionenkonfigurieren1 = nullptr;

    // "Add camera…" beside the device list.
    QPushButton* addCameraButton() const { return m_addCamera; }

    // The page's menus as they open on a grid row (the tests use these without a mouse).
    void zuordnungGridContextPopup(int row);
    void telefonGridContextPopup(int row);

  public slots:
    void WMTELUPDATEEVENT();
    void updateZuordnungGrid();
    void ListView2SelectItem(const QString& key);
    void telefonGridSelectCell(int row);
    void zuordnungGridSelectCell(int row);
    void ohneBTBoxClick(bool checked);
    void analogBTBoxClick(bool checked);
    void tuerBTBoxClick(bool checked);
    void usePasswordBClick(bool checked);
    void analogRTbtnClick();
    void protokollTuerOeffnerClick(bool checked);
    void tuerOeffnerCodeEditChange(const QString& text);
    void dauerEditChange(const QString& text);
    void userNameBChange();
    void Eintragentfernen1Click();
    void SekundaerHinzuClick(QAction* item);
    void Gertkonfigurieren1Click();
    void Sonderfunktionenkonfigurieren1Click();
    void ListView2DblClick();
    void telefonGridDblClick();
    // The guidance texts that show only while they apply (empty lists, a camera without opener).
    void updateHints();

  private:
    void baudischUebernehmen(SaveResult& result);
    void fillDeviceSettings(const serverObjekt& device);
    void setLoginEnabled(bool on);
    // The common part of "without door station" and "analogue door station": ticking one clears
    // `other` and the door-opener settings.
    void stationlessClick(bool checked, QCheckBox* other);
    void postTelUpdate();
    void openWebPage(const QString& hostAndPort);
    int selectedRow(const QTableWidget* grid) const;
    void selectGridRow(QTableWidget* grid, int row);
    // The record of an assignment row (found by its camera key and station, columns 0 and 4).
    TSingleConfig* rowRecord(int row) const;
    QString cell(const QTableWidget* grid, int row, int column) const;
    void setSecondaryFromDevice(const QString& cameraKey, const QString& station, const QString& deviceKey);

    bool m_filling = false;
    bool m_edited = false;
    int m_assignRow = -1;  // the assignment row selected last
    QString m_oldStation;  // the station whose door-opener fields are shown
    // The entry the assignment menu was opened on (camera key and station address), and the station
    // of the station menu.
    QString m_menuCamera;
    QString m_menuStation;
    QString m_stationMenuAddress;
    QLabel* m_listLabel = nullptr;
    QLabel* m_stationLabel = nullptr;
    QLabel* m_assignLabel = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLabel* m_passwordConfirmLabel = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLabel* m_dauerLabel = nullptr;
    QLabel* m_secondsLabel = nullptr;
    QLabel* m_devicesHint = nullptr;
    QLabel* m_stationsHint = nullptr;
    QLabel* m_assignHint = nullptr;
    QLabel* m_openerHint = nullptr;
    QPushButton* m_addCamera = nullptr;
    QAction* m_secondaryDelete = nullptr;
};

}  // namespace portvue
