/*
 * Builds the IP door intercom page: the device list, the station grid, the door-opener edits, the
 * camera settings box and the assignment grid. devicesChanged rebuilds the list. WMTELUPDATEEVENT
 * refills the station grid and then the assignment grid, selecting rows again by their content
 * rather than their position. Choosing an assignment row selects its device and station, which in
 * turn load the edits. save() gathers the widgets into an AssignmentInput for storeAssignment and
 * posts a refresh. Shared flags tie these steps together: m_filling mutes the selection handlers
 * during refills, selectedBIP with forceReselect decides whether a device is reloaded, and
 * m_edited records what the user typed.
 */
#include "configdialog/DoorIntercomPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "config/cfgUnit.h"
#include "configdialog/CameraListCommands.h"
#include "configdialog/DeviceList.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/konfiguration.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "doorwindow/analogRufTaste.h"
#include "l10n/MessageIds.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {

// The raw text lives under this role and is shown through shownText. cell() and rowOf compare the
// raw value with configuration values, not the shown text.
constexpr int kRawRole = Qt::UserRole;

QTableWidgetItem* gridItem(const QString& raw, const QString& toolTip = QString()) {
    auto* item = new QTableWidgetItem(shownText(raw));
    item->setData(kRawRole, raw);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // convertFromPlainText escapes markup, so a device or station name shows literally in the
    // tooltip.
    if (!toolTip.isEmpty()) item->setToolTip(Qt::convertFromPlainText(shownText(toolTip)));
    return item;
}

// Whole-row single selection with no editing. The custom context-menu policy lets the page show
// its own menus.
QTableWidget* grid(QWidget* parent, const char* name, int columns) {
    auto* g = new QTableWidget(0, columns, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    g->verticalHeader()->setVisible(false);
    // The row height follows the font: its line height plus 6 pixels.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    g->horizontalHeader()->setStretchLastSection(true);
    g->horizontalHeader()->setHighlightSections(false);
    g->setWordWrap(false);
    return g;
}

}  // namespace

TDoorIntercomPage::TDoorIntercomPage(TkonfigForm& form) : KonfigPage(form) {
    setObjectName(QStringLiteral("TelefonTab"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top, 3);

    // The devices found, with previews; they are dragged from here onto the surveillance tiles.
    auto* listColumn = new QVBoxLayout;
    ListView2 = new TDeviceListView(this);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    // Devices are dragged from here; the keys travel as kDeviceKeyMimeType.
    ListView2->setDragSource(true);
    // The list's right-click menu and the "Add camera" button both use these commands.
    ListView2->setCameraCommands(form);
    m_listLabel = buddyLabel(this, "deviceListLabel", ListView2);
    listColumn->addWidget(m_listLabel);
    listColumn->addWidget(ListView2, 1);
    // How the list gets filled, while it is empty; and adding a camera by hand, not only from the
    // list's context menu.
    m_devicesHint = hintLabel(this, "devicesHint");
    listColumn->addWidget(m_devicesHint);
    m_addCamera = new QPushButton(this);
    m_addCamera->setObjectName(QStringLiteral("addCameraButton"));
    m_addCamera->setAutoDefault(false);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_addCamera);
    addRow->addStretch(1);
    listColumn->addLayout(addRow);
    top->addLayout(listColumn, 4);

    // The door stations heard, and the door-opener settings below them.
    auto* stationColumn = new QVBoxLayout;
    telefonGrid = grid(this, "telefonGrid", 2);
    // Wide enough for the longest dotted address plus a 16-pixel margin.
    telefonGrid->setColumnWidth(
        0, telefonGrid->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 16);
    telefonGrid->horizontalHeader()->setMinimumSectionSize(50);
    telefonGrid->setMouseTracking(true);
    m_stationLabel = buddyLabel(this, "stationGridLabel", telefonGrid);
    stationColumn->addWidget(m_stationLabel);
    stationColumn->addWidget(telefonGrid, 1);
    m_stationsHint = hintLabel(this, "stationsHint");
    stationColumn->addWidget(m_stationsHint);

    auto* opener = new QGridLayout;
    tuerOeffnerCodeEdit = lineEdit(this, "tuerOeffnerCodeEdit", 8);
    tuerOeffnerCodeEdit->setMaximumWidth(120);
    m_codeLabel = buddyLabel(this, "codeLabel", tuerOeffnerCodeEdit);
    dauerEdit = lineEdit(this, "dauerEdit", 0);
    dauerEdit->setMaximumWidth(60);
    m_dauerLabel = buddyLabel(this, "dauerLabel", dauerEdit);
    m_secondsLabel = new QLabel(this);
    opener->addWidget(m_codeLabel, 0, 0);
    opener->addWidget(tuerOeffnerCodeEdit, 0, 1, 1, 2);
    opener->addWidget(m_dauerLabel, 1, 0);
    opener->addWidget(dauerEdit, 1, 1);
    opener->addWidget(m_secondsLabel, 1, 2);
    opener->setColumnStretch(2, 1);
    codeFuerTuer = checkBox(this, "codeFuerTuer");
    protokollTuerOeffner = checkBox(this, "protokollTuerOeffner");
    kommentarErf = checkBox(this, "kommentarErf");
    opener->addWidget(codeFuerTuer, 2, 0, 1, 3);
    opener->addWidget(protokollTuerOeffner, 3, 0, 1, 3);
    opener->addWidget(kommentarErf, 4, 0, 1, 3);
    // Said while the selected camera has no way to open the door.
    m_openerHint = hintLabel(this, "openerHint");
    opener->addWidget(m_openerHint, 5, 0, 1, 3);
    stationColumn->addLayout(opener);
    top->addLayout(stationColumn, 3);

    // The camera settings of the selected device.
    userTelConfig = new QGroupBox(this);
    userTelConfig->setObjectName(QStringLiteral("userTelConfig"));
    auto* cam = new QGridLayout(userTelConfig);
    ohneBTBox = checkBox(userTelConfig, "ohneBTBox");
    analogBTBox = checkBox(userTelConfig, "analogBTBox");
    analogRTbtn = new QPushButton(QStringLiteral("..."), userTelConfig);
    analogRTbtn->setObjectName(QStringLiteral("analogRTbtn"));
    analogRTbtn->setAutoDefault(false);
    analogRTbtn->setMaximumWidth(36);
    tuerBTBox = checkBox(userTelConfig, "tuerBTBox");
    tuerBTEdit = lineEdit(userTelConfig, "tuerBTEdit", 15);
    usePasswordB = checkBox(userTelConfig, "usePasswordB");
    userNameB = lineEdit(userTelConfig, "userNameB", 20);
    passwordB = lineEdit(userTelConfig, "passwordB", 39, true);
    passwordConfirmB = lineEdit(userTelConfig, "passwordConfirmB", 39, true);
    m_userNameLabel = buddyLabel(userTelConfig, "userNameBLabel", userNameB);
    m_passwordLabel = buddyLabel(userTelConfig, "passwordBLabel", passwordB);
    m_passwordConfirmLabel = buddyLabel(userTelConfig, "passwordConfirmBLabel", passwordConfirmB);
    cam->addWidget(ohneBTBox, 0, 0, 1, 3);
    cam->addWidget(analogBTBox, 1, 0, 1, 2);
    cam->addWidget(analogRTbtn, 1, 2);
    cam->addWidget(tuerBTBox, 2, 0, 1, 3);
    cam->addWidget(tuerBTEdit, 3, 0, 1, 3);
    cam->addWidget(usePasswordB, 4, 0, 1, 3);
    cam->addWidget(m_userNameLabel, 5, 0, 1, 3);
    cam->addWidget(userNameB, 6, 0, 1, 3);
    cam->addWidget(m_passwordLabel, 7, 0, 1, 3);
    cam->addWidget(passwordB, 8, 0, 1, 3);
    cam->addWidget(m_passwordConfirmLabel, 9, 0, 1, 3);
    cam->addWidget(passwordConfirmB, 10, 0, 1, 3);
    cam->setRowStretch(11, 1);
    cam->setColumnStretch(1, 1);
    top->addWidget(userTelConfig, 3);
    // The camera settings stay off until fillDeviceSettings enables them for the type of the
    // selected device.
    for (QWidget* w : {static_cast<QWidget*>(ohneBTBox), static_cast<QWidget*>(analogBTBox),
                       static_cast<QWidget*>(analogRTbtn), static_cast<QWidget*>(tuerBTBox),
                       static_cast<QWidget*>(tuerBTEdit), static_cast<QWidget*>(usePasswordB)})
        w->setEnabled(false);
    // The login edits are opened by usePasswordB, or for a BaudischCam by tuerBTBox.
    setLoginEnabled(false);

    // The stored assignments.
    zuordnungGrid = grid(this, "zuordnungGrid", 5);
    // Column 2 holds only the "<->" arrow and is sized to it.
    const int widths[] = {
        110, 150, zuordnungGrid->fontMetrics().horizontalAdvance(QStringLiteral("<->")) + 16, 150, 110};
    for (int c = 0; c < 5; ++c) zuordnungGrid->setColumnWidth(c, widths[c]);
    m_assignLabel = buddyLabel(this, "assignmentGridLabel", zuordnungGrid);
    outer->addWidget(m_assignLabel);
    outer->addWidget(zuordnungGrid, 2);
    m_assignHint = hintLabel(this, "assignmentsHint");
    outer->addWidget(m_assignHint);

    // Menus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The action and menu texts start empty. setSprache and the popup handlers fill them.
    Eintragentfernen1 = PopupMenu1->addAction(QString());
    SekundaerMenu = PopupMenu1->addMenu(QString());
    SekundaerMenu->setObjectName(QStringLiteral("SekundaerMenu"));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    stationAddressItem = PopupMenu2->addAction(QString());
    // A disabled item that serves as the station menu's heading.
    stationAddressItem->setEnabled(false);
    PopupMenu2->addSeparator();
    Gertkonfigurieren1 = PopupMenu2->addAction(QString());
    Sonderfunktionenkonfigurieren1 = PopupMenu2->addAction(QString());

    connect(ListView2, &TDeviceListView::deviceSelected, this, &TDoorIntercomPage::ListView2SelectItem);
    // Does nothing while no camera commands were set on the list.
    connect(m_addCamera, &QPushButton::clicked, this, [this] {
        if (TCameraListMenu* commands = ListView2->cameraCommands()) commands->kameraHinzufuegenClick();
    });
    // Connected before the filter below, so updateHints runs first. The filter's setText then
    // emits again with the filtered text.
    connect(tuerOeffnerCodeEdit, &QLineEdit::textChanged, this, &TDoorIntercomPage::updateHints);
    for (QCheckBox* b : {tuerBTBox, codeFuerTuer, ohneBTBox, analogBTBox})
        connect(b, &QCheckBox::toggled, this, &TDoorIntercomPage::updateHints);
    connect(ListView2, &QListWidget::itemDoubleClicked, this, &TDoorIntercomPage::ListView2DblClick);
    // Refills change the current cell as well; m_filling keeps those changes from loading a
    // station.
    connect(telefonGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling) telefonGridSelectCell(row);
    });
    connect(telefonGrid, &QTableWidget::cellDoubleClicked, this, &TDoorIntercomPage::telefonGridDblClick);
    // A change of column within the same row does not reload it.
    connect(zuordnungGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (!m_filling && row != previous) zuordnungGridSelectCell(row);
    });
    // A click on the row that is current already loads it too: after another device was chosen in
    // the list, the assignment row is what the user goes back to.
    connect(zuordnungGrid, &QTableWidget::cellClicked, this, [this](int row) {
        if (!m_filling) zuordnungGridSelectCell(row);
    });
    // Keyboard activation loads the row like a click does.
    connect(zuordnungGrid, &QTableWidget::cellActivated, this, [this](int row) {
        if (!m_filling) zuordnungGridSelectCell(row);
    });
    connect(telefonGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        telefonGridContextPopup(telefonGrid->rowAt(pos.y()));
        PopupMenu2->popup(telefonGrid->viewport()->mapToGlobal(pos));
    });
    // Only a row under the pointer gets the menu. An empty area opens none.
    connect(zuordnungGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int row = zuordnungGrid->rowAt(pos.y());
        if (row < 0) return;  // only on an entry
        zuordnungGridContextPopup(row);
        PopupMenu1->popup(zuordnungGrid->viewport()->mapToGlobal(pos));
    });
    connect(Eintragentfernen1, &QAction::triggered, this, &TDoorIntercomPage::Eintragentfernen1Click);
    connect(SekundaerMenu, &QMenu::triggered, this, &TDoorIntercomPage::SekundaerHinzuClick);
    connect(Gertkonfigurieren1, &QAction::triggered, this, &TDoorIntercomPage::Gertkonfigurieren1Click);
    connect(Sonderfunktionenkonfigurieren1, &QAction::triggered, this,
            &TDoorIntercomPage::Sonderfunktionenkonfigurieren1Click);

    connect(ohneBTBox, &QCheckBox::toggled, this, &TDoorIntercomPage::ohneBTBoxClick);
    connect(analogBTBox, &QCheckBox::toggled, this, &TDoorIntercomPage::analogBTBoxClick);
    connect(tuerBTBox, &QCheckBox::toggled, this, &TDoorIntercomPage::tuerBTBoxClick);
    connect(usePasswordB, &QCheckBox::toggled, this, &TDoorIntercomPage::usePasswordBClick);
    connect(analogRTbtn, &QPushButton::clicked, this, &TDoorIntercomPage::analogRTbtnClick);
    connect(protokollTuerOeffner, &QCheckBox::toggled, this, &TDoorIntercomPage::protokollTuerOeffnerClick);
    connect(tuerOeffnerCodeEdit, &QLineEdit::textChanged, this,
            &TDoorIntercomPage::tuerOeffnerCodeEditChange);
    connect(dauerEdit, &QLineEdit::textChanged, this, &TDoorIntercomPage::dauerEditChange);
    for (QLineEdit* e : {userNameB, passwordB, passwordConfirmB})
        connect(e, &QLineEdit::textChanged, this, &TDoorIntercomPage::userNameBChange);
    // What the user changes for the assignment (not what loading a device or station fills in): it
    // is stored with "Save configuration", or the user is told why not.
    for (QLineEdit* e : {tuerOeffnerCodeEdit, dauerEdit, tuerBTEdit, userNameB, passwordB, passwordConfirmB})
        connect(e, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    for (QCheckBox* b : {ohneBTBox, analogBTBox, tuerBTBox, usePasswordB})
        connect(b, &QCheckBox::clicked, this, [this] { m_edited = true; });

    // A tab order that follows the columns from left to right and ends in the assignment grid.
    setTabOrder(ListView2, m_addCamera);
    setTabOrder(m_addCamera, telefonGrid);
    setTabOrder(telefonGrid, tuerOeffnerCodeEdit);
    setTabOrder(tuerOeffnerCodeEdit, dauerEdit);
    setTabOrder(dauerEdit, codeFuerTuer);
    setTabOrder(codeFuerTuer, protokollTuerOeffner);
    setTabOrder(protokollTuerOeffner, kommentarErf);
    setTabOrder(kommentarErf, ohneBTBox);
    setTabOrder(ohneBTBox, analogBTBox);
    setTabOrder(analogBTBox, analogRTbtn);
    setTabOrder(analogRTbtn, tuerBTBox);
    setTabOrder(tuerBTBox, tuerBTEdit);
    setTabOrder(tuerBTEdit, usePasswordB);
    setTabOrder(usePasswordB, userNameB);
    setTabOrder(userNameB, passwordB);
    setTabOrder(passwordB, passwordConfirmB);
    setTabOrder(passwordConfirmB, zuordnungGrid);
}

TDoorIntercomPage::~TDoorIntercomPage() = default;

QString TDoorIntercomPage::caption() const {
    return form().text(txt::IpDoorIntercoms);
}

// The language argument is unused; every text comes from the form.
void TDoorIntercomPage::setSprache(TSprachenTyp) {
    const TkonfigForm& f = form();
    m_listLabel->setText(f.text(txt::DoorPageDevices));
    m_stationLabel->setText(f.text(txt::DoorPageStations));
    m_assignLabel->setText(f.text(txt::DoorPageAssignments));
    // The lists and tables are named for screen readers: a label's buddy does not reach item views.
    ListView2->setAccessibleName(f.text(txt::DoorPageDevices));
    telefonGrid->setAccessibleName(f.text(txt::DoorPageStations));
    zuordnungGrid->setAccessibleName(f.text(txt::DoorPageAssignments));
    telefonGrid->setHorizontalHeaderLabels({f.text(txt::IpAddress), f.text(txt::Name)});
    zuordnungGrid->setHorizontalHeaderLabels(
        {f.text(txt::IpAddress), f.text(txt::Name), QString(), f.text(txt::Name), f.text(txt::IpAddress)});
    userTelConfig->setTitle(f.text(txt::CameraConfiguration));
    ohneBTBox->setText(f.text(txt::CameraWithoutDoorIntercom));
    analogBTBox->setText(f.text(txt::CameraWithAnalogPhone));
    analogRTbtn->setAccessibleName(f.text(txt::NumberOfButtons));
    analogRTbtn->setToolTip(f.text(txt::NumberOfButtons));
    tuerBTBox->setText(f.text(txt::UseOutput));
    tuerBTEdit->setAccessibleName(f.text(txt::UseOutput));
    usePasswordB->setText(f.text(txt::UsePassword));
    m_userNameLabel->setText(f.label(txt::UserName));
    m_passwordLabel->setText(f.label(txt::Password));
    m_passwordConfirmLabel->setText(f.label(txt::ReenterPassword));
    m_codeLabel->setText(f.text(txt::ReleaseBuzzerCodeLabel));
    m_dauerLabel->setText(f.text(txt::Duration));
    m_secondsLabel->setText(f.text(txt::SecondsUnit));
    codeFuerTuer->setText(f.text(txt::UserEntersCode));
    protokollTuerOeffner->setText(f.text(txt::SavePictureOnRelease));
    kommentarErf->setText(f.text(txt::AskForComment));
    SekundaerMenu->setTitle(f.text(txt::AddSecondaryCamera));
    Eintragentfernen1->setText(f.text(txt::DeleteEntry));
    Gertkonfigurieren1->setText(f.text(txt::ConfigureIpDoorIntercom));
    Sonderfunktionenkonfigurieren1->setText(f.text(txt::ConfigureSpecialFunctions));
    // The button text with an ellipsis. The same string goes into the empty-list hint so that the
    // hint names the button exactly as it is shown.
    const QString addCamera = f.text(txt::AddCamera) + QChar(0x2026);
    m_addCamera->setText(addCamera);
    m_devicesHint->setText(f.text(txt::DevicesEmptyHint).arg(addCamera));
    m_stationsHint->setText(f.text(txt::StationsEmptyHint));
    m_assignHint->setText(f.text(txt::AssignmentsEmptyHint).arg(f.text(txt::SaveConfiguration)));
    m_openerHint->setText(f.text(txt::OpenerHint).arg(f.text(txt::UseOutput)));
    // The label text without its colon serves as the edit's name, e.g. "Duration:" gives
    // "Duration".
    dauerEdit->setAccessibleName(f.text(txt::Duration).remove(QLatin1Char(':')).trimmed());
}

void TDoorIntercomPage::updateHints() {
    // Each hint is shown only while its view is empty.
    m_devicesHint->setVisible(ListView2->count() == 0);
    m_stationsHint->setVisible(telefonGrid->rowCount() == 0);
    m_assignHint->setVisible(zuordnungGrid->rowCount() == 0);
    // A camera chosen that would get no opener: no code of its own, none typed at each call, no
    // output of its own.
    const bool noOpener = !ListView2->selectedKey().isEmpty() && tuerOeffnerCodeEdit->text().isEmpty() &&
                          !codeFuerTuer->isChecked() && !tuerBTBox->isChecked();
    m_openerHint->setVisible(noOpener);
}

void TDoorIntercomPage::load() {
    const TVideoConfig& cfg = form().config();
    codeFuerTuer->setChecked(cfg.codeTuerOffen());
    protokollTuerOeffner->setChecked(cfg.protTuerOffen());
    kommentarErf->setChecked(cfg.kommentarTuerOffen());
    // Kept in step with protokollTuerOeffnerClick: a comment is asked for only when pictures are
    // saved.
    kommentarErf->setEnabled(protokollTuerOeffner->isChecked());
    // Clearing the trackers makes the next device and station selection load afresh.
    selectedBIP.clear();
    oldRow = -1;
    m_oldStation.clear();
    rowToDel = -1;
    // The stations and assignments known already; later notifications refresh them.
    WMTELUPDATEEVENT();
    // Reset after the refill, because selecting a station row inside it sets the flag.
    baudischModified = false;
}

void TDoorIntercomPage::devicesChanged(const DeviceSnapshot& devices) {
    ListView2->rebuild(devices.entries);
    // The assignment grid is refreshed only when the snapshot holds a device other than a video
    // server.
    if (devices.cameraFound) updateZuordnungGrid();
    // Last, so the hints see the new row and item counts.
    updateHints();
}

void TDoorIntercomPage::appMessage(AppMessage message, int) {
    if (message == AppMessage::WMTELUPDATEEVENT) WMTELUPDATEEVENT();
}

SaveResult TDoorIntercomPage::saveAlways() {
    // These three settings apply to every door. They are written whatever device is selected, also
    // when save() refuses.
    TVideoConfig& cfg = form().config();
    cfg.schreibeCodeTuerOffen(codeFuerTuer->isChecked());
    cfg.schreibeProtTuerOffen(protokollTuerOeffner->isChecked());
    cfg.schreibeKommentarTuerOffen(kommentarErf->isChecked());
    return SaveResult::Saved;
}

void TDoorIntercomPage::release() {
    selectedBIP.clear();
    ListView2->clearSelection();
    // Clearing the selection first also clears selectedBIP's partner in the list before the items
    // go.
    ListView2->clear();
}

// ---- the grids -------------------------------------------------------------------------------------------

QString TDoorIntercomPage::cell(const QTableWidget* g, int row, int column) const {
    // A row out of range, such as -1 from selectedRow, or a missing item both give an empty
    // string.
    const QTableWidgetItem* item = (row >= 0 && row < g->rowCount()) ? g->item(row, column) : nullptr;
    return item ? item->data(kRawRole).toString() : QString();
}

int TDoorIntercomPage::selectedRow(const QTableWidget* g) const {
    const QList<QTableWidgetSelectionRange> ranges = g->selectedRanges();
    // The top row of the first selection range; -1 without a selection.
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void TDoorIntercomPage::selectGridRow(QTableWidget* g, int row) {
    // m_filling is saved and restored, so a call made inside a refill leaves it set.
    // setCurrentCell emits currentCellChanged, which the set flag mutes.
    const bool filling = m_filling;
    m_filling = true;
    g->clearSelection();
    // A row of -1 or one out of range leaves the grid with nothing selected.
    if (row >= 0 && row < g->rowCount()) {
        g->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        g->scrollToItem(g->item(row, 0));
    }
    m_filling = filling;
}

namespace {
// The row to select again after a refill: the first whose column 0 is `key0`, else the first whose
// column 1 is `key1`; -1 when there is none.
int rowOf(const QTableWidget* g, const QString& key0, const QString& key1) {
    auto raw = [g](int r, int c) {
        const QTableWidgetItem* i = g->item(r, c);
        return i ? i->data(kRawRole).toString() : QString();
    };
    // The key in column 0 is tried over all rows before the key in column 1, and an empty key is
    // skipped.
    if (!key0.isEmpty())
        for (int r = 0; r < g->rowCount(); ++r)
            if (raw(r, 0) == key0) return r;
    if (!key1.isEmpty())
        for (int r = 0; r < g->rowCount(); ++r)
            if (raw(r, 1) == key1) return r;
    return -1;
}
}  // namespace

void TDoorIntercomPage::WMTELUPDATEEVENT() {
    // The selected station is remembered by its address and name, since the refill reorders and
    // replaces the rows.
    const int before = selectedRow(telefonGrid);
    const QString key0 = cell(telefonGrid, before, 0), key1 = cell(telefonGrid, before, 1);
    m_filling = true;
    telefonGrid->setRowCount(0);
    suchThread* listener = form().host().listener();
    const QList<telefonObjekt> stations = listener ? listener->telefonCopies() : QList<telefonObjekt>();
    // Door stations are counted as heard only from the listener's copies; with no listener there
    // are none.
    hasIPPhone = !stations.isEmpty();
    telefonGrid->setRowCount(int(stations.size()));
    for (int i = 0; i < stations.size(); ++i) {
        const telefonObjekt& t = stations.at(i);
        telefonGrid->setItem(i, 0, gridItem(t.adresse(), t.name()));
        telefonGrid->setItem(i, 1, gridItem(t.name(), t.name()));
    }
    m_filling = false;
    // The assignments are refreshed with or without stations: a deleted entry must not stay listed.
    updateZuordnungGrid();
    updateHints();
    // Without stations nothing is selected, and the door-opener edits keep their contents.
    if (!hasIPPhone) return;
    int row = rowOf(telefonGrid, key0, key1);
    // Example: the old station is gone, it stood in row 3, and 2 rows remain. Then row 0 is used.
    if (row < 0) row = (before >= 0 && before < telefonGrid->rowCount()) ? before : 0;
    selectGridRow(telefonGrid, row);
    // Called directly because selectGridRow mutes the handler. The fields are reloaded only if the
    // station differs from m_oldStation.
    telefonGridSelectCell(row);
}

void TDoorIntercomPage::updateZuordnungGrid() {
    const int before = selectedRow(zuordnungGrid);
    const QString key0 = cell(zuordnungGrid, before, 0), key1 = cell(zuordnungGrid, before, 1),
                  station = cell(zuordnungGrid, before, 4);
    m_filling = true;
    zuordnungGrid->setRowCount(0);
    const TVideoConfig& cfg = form().config();
    // Rebuilds the rows from the records, in configuration order, skipping records that
    // isListedAssignment rejects.
    for (int i = 0;; ++i) {
        const TSingleConfig* r = cfg.getConfigByNumber(i);
        if (!r) break;
        if (!isListedAssignment(*r)) continue;
        const int row = zuordnungGrid->rowCount();
        zuordnungGrid->insertRow(row);
        zuordnungGrid->setItem(row, 0, gridItem(r->ipKey()));
        zuordnungGrid->setItem(row, 1, gridItem(r->displayName(), r->displayName()));
        auto* arrow = gridItem(QStringLiteral("<->"));
        arrow->setTextAlignment(Qt::AlignCenter);
        zuordnungGrid->setItem(row, 2, arrow);
        zuordnungGrid->setItem(row, 3, gridItem(r->telefonName, r->telefonName));
        zuordnungGrid->setItem(row, 4, gridItem(r->telefonIP));
    }
    m_filling = false;
    // The same assignment again (a camera may have several, so its station decides first).
    int row = -1;
    // The loop does not stop early, so the last row with the same camera and station is taken.
    for (int r = 0; r < zuordnungGrid->rowCount() && before >= 0; ++r)
        if (cell(zuordnungGrid, r, 0) == key0 && cell(zuordnungGrid, r, 4) == station) row = r;
    if (row < 0 && before >= 0) row = rowOf(zuordnungGrid, key0, key1);
    if (row < 0 && before >= 0 && before < zuordnungGrid->rowCount()) row = before;
    const QString device = ListView2->selectedKey();
    // When nothing matched and a device is selected, the first row of that device's camera is
    // chosen. If it has none, row stays -1 and the grid is left unselected. Without a selected
    // device, row 0 is chosen.
    if (row < 0 && !device.isEmpty()) {
        // The assignment of the device being edited, if it has one.
        for (int r = 0; r < zuordnungGrid->rowCount() && row < 0; ++r)
            if (cell(zuordnungGrid, r, 0) == device) row = r;
    } else if (row < 0 && zuordnungGrid->rowCount() > 0) {
        row = 0;
    }
    selectGridRow(zuordnungGrid, row);
    // zuordnungGridSelectCell falls back to this row when a chosen row cannot be loaded.
    m_assignRow = row;
    // A selected assignment is the one being edited: with no device chosen yet it is loaded, so that
    // what is typed next belongs to it (a row whose camera or station is not heard stays unloaded).
    if (row >= 0 && device.isEmpty()) zuordnungGridSelectCell(row);
}

void TDoorIntercomPage::telefonGridSelectCell(int row) {
    if (row < 0 || row >= telefonGrid->rowCount()) return;
    // Any station selection counts as a change of the door-opener settings.
    baudischModified = true;
    // The door-opener fields are loaded when another station is chosen. The station decides, not the
    // row: a station heard for the first time moves the rows, and the code being typed must stay.
    const QString station = cell(telefonGrid, row, 0);
    // Example: a new station appears above the selected one and moves it down a row. The address
    // is the same, so the code being typed is kept.
    if (station != m_oldStation) {
        if (const TSingleConfig* r = form().config().getConfigByPhone(station)) {
            tuerOeffnerCodeEdit->setText(r->tuerCode);
            dauerEdit->setText(QString::number(r->tuerDauer));
        } else {
            tuerOeffnerCodeEdit->clear();
            dauerEdit->clear();
            // An empty duration passes correctedDuration unchanged, so the cleared edit stays
            // empty.
            dauerEdit->setEnabled(true);
            m_dauerLabel->setEnabled(true);
        }
    }
    oldRow = row;
    m_oldStation = station;
}

void TDoorIntercomPage::zuordnungGridSelectCell(int row) {
    if (row < 0 || row >= zuordnungGrid->rowCount()) return;
    // Cleared here; the station loaded at the end sets it again.
    baudischModified = false;
    const QString key = cell(zuordnungGrid, row, 0);
    const QString station = cell(zuordnungGrid, row, 4);
    const bool hasStation = !station.trimmed().isEmpty();
    int stationRow = -1;
    if (hasStation) {
        for (int r = 0; r < telefonGrid->rowCount() && stationRow < 0; ++r)
            if (cell(telefonGrid, r, 0) == station) stationRow = r;
    } else {
        // An assignment without a station has no code of its own.
        tuerOeffnerCodeEdit->clear();
    }
    // The device counts only if its station, when it needs one, is heard now and its camera is in
    // the list.
    QListWidgetItem* device = (!hasStation || stationRow >= 0) ? ListView2->itemForKey(key) : nullptr;
    if (!device) {
        // An assignment whose camera or station is not there now cannot be selected.
        selectGridRow(zuordnungGrid, m_assignRow);
        return;
    }
    // Set before the device is selected, so ListView2SelectItem finds its camera in this row and
    // keeps the row selected.
    m_assignRow = row;
    if (!device->isSelected()) {
        ListView2->clearSelection();
        device->setSelected(true);  // runs ListView2SelectItem
    } else {
        // An item that is already selected emits no signal, so the load is run directly.
        ListView2SelectItem(key);
    }
    ListView2->scrollToItem(device);
    // The station is loaded after the device. A different station's stored code and duration are
    // therefore the last ones written.
    if (stationRow >= 0) {
        selectGridRow(telefonGrid, stationRow);
        telefonGridSelectCell(stationRow);
    }
}

// ---- the selected device ---------------------------------------------------------------------------------

void TDoorIntercomPage::ListView2SelectItem(const QString& key) {
    // Another device than the selected assignment's: the assignment row no longer says what is
    // edited, so it is deselected (a click on it loads it again).
    if (m_assignRow >= 0 && cell(zuordnungGrid, m_assignRow, 0) != key) {
        selectGridRow(zuordnungGrid, -1);
        m_assignRow = -1;
    }
    // Selecting the same device again keeps what was typed, unless a store or delete set
    // forceReselect.
    if (key == selectedBIP && !forceReselect.load()) return;
    selectedBIP = key;
    m_edited = false;
    // A fresh copy under the listener's lock. If the device went, selectedBIP is already set and
    // forceReselect stays set for the next try.
    const std::unique_ptr<serverObjekt> device = copyListedDevice(form().host().listener(), key);
    if (!device) return;
    // tuerBTBoxClick uses camType to decide whether the output needs a login.
    camType = device->FTyp;
    fillDeviceSettings(*device);
    forceReselect = false;
    updateHints();
}

void TDoorIntercomPage::fillDeviceSettings(const serverObjekt& d) {
    const TVideoConfig& cfg = form().config();
    // The camera's stored record by its "address:port" key. Its values win over the device's own
    // in the branch below.
    const TSingleConfig* r = cfg.getConfigByIP(selectedBIP);
    // Only these three types can be stored without an IP door station.
    const bool analogType = d.FTyp == BaudischCam || d.FTyp == AxisCam || d.FTyp == VarnekCam1000duro;
    ohneBTBox->setEnabled(analogType);
    analogBTBox->setEnabled(analogType);
    // Checking a box runs its click handler, which clears and disables the code edit.
    if (analogType && d.FIpTelefon.isEmpty() && r) {
        // The box that goes off first, so that the other one's rules are the last to apply.
        (d.FOhneBT ? analogBTBox : ohneBTBox)->setChecked(false);
        (d.FOhneBT ? ohneBTBox : analogBTBox)->setChecked(true);
    } else {
        ohneBTBox->setChecked(false);
        analogBTBox->setChecked(false);
    }
    analogRTbtn->setEnabled(analogBTBox->isChecked());
    tuerBTBox->setEnabled(ohneBTBox->isChecked() || analogBTBox->isChecked());
    // Only a device of unknown type lets the user choose; for the other types the device's own
    // authorization flag decides.
    usePasswordB->setEnabled(d.FTyp == unknown);
    // "Save picture on release-buzzer" and "ask for comment" belong to every door: they keep what the
    // user set on this page, whichever device is looked at.

    const bool viper = d.FTyp == ViperCam;
    // A ViperCam never shows or takes a user name. The password is put into both edits so that
    // they match.
    auto setLogin = [&](const QString& user, const QString& password) {
        userNameB->setText(viper ? QString() : user);
        passwordB->setText(password);
        passwordConfirmB->setText(password);
        if (viper) userNameB->setEnabled(false);
    };
    // The output box is checked only while it is enabled, i.e. in one of the stationless modes.
    // The text is shown only when the device reports an output.
    auto setOutput = [&](bool on, const QString& text) {
        if (tuerBTBox->isEnabled()) {
            tuerBTBox->setChecked(on);
            tuerBTEdit->setEnabled(tuerBTBox->isChecked());
            tuerBTEdit->setText(d.FcamAusgang ? text : QString());
        } else {
            tuerBTBox->setChecked(false);
            tuerBTEdit->setEnabled(false);
            tuerBTEdit->clear();
        }
    };

    if (r) {
        analog[0] = r->analog_multi;
        for (int n = 1; n <= 9; ++n) analog[size_t(n)] = r->analogButton(n);
        // A stored duration of 0 or less shows as an empty edit.
        dauerEdit->setText(r->tuerDauer > 0 ? QString::number(r->tuerDauer) : QString());
        setOutput(r->camAusgang, r->camAusgangSchrift);
        if (d.FTyp == unknown) {
            usePasswordB->setChecked(r->NeedCredentials);
            setLogin(r->UserName, r->Passwort);
        } else if (d.FAuthorization) {
            usePasswordB->setChecked(true);
            setLogin(r->UserName, r->Passwort);
        } else {
            usePasswordB->setChecked(false);
            // Without authorization, the stored login is shown only for a device with an output,
            // because the output is switched with it.
            if (d.FcamAusgang)
                setLogin(r->UserName, r->Passwort);
            else
                setLogin(QString(), QString());
            userNameB->setEnabled(!viper);
        }
    } else {
        // No record yet: the device's own analog buttons, duration, output and login are shown as
        // the starting values.
        for (size_t i = 0; i < analog.size(); ++i) analog[i] = d.FAnalog[i];
        // The device's duration fills the edit only when it is positive and the edit is enabled.
        if (d.FdauerAusgang > 0 && dauerEdit->isEnabled())
            dauerEdit->setText(QString::number(d.FdauerAusgang));
        setOutput(d.FcamAusgang, d.FcamAusgangSchrift);
        usePasswordB->setChecked(d.FAuthorization);
        setLogin(d.FUserName, d.FPasswort);
    }
}

void TDoorIntercomPage::setLoginEnabled(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(userNameB), static_cast<QWidget*>(passwordB),
                       static_cast<QWidget*>(passwordConfirmB), static_cast<QWidget*>(m_userNameLabel),
                       static_cast<QWidget*>(m_passwordLabel), static_cast<QWidget*>(m_passwordConfirmLabel)})
        w->setEnabled(on);
}

// ---- check boxes and edits --------------------------------------------------------------------------------

void TDoorIntercomPage::stationlessClick(bool checked, QCheckBox* other) {
    // No door station (a camera on its own, or one at an analogue station): no release-buzzer code for
    // this camera. "User enters code", "Save picture on release-buzzer" and "ask for comment" are the
    // program's settings for every door; looking at one camera never changes them.
    if (checked) {
        // The two boxes exclude each other. Unchecking the other box runs its handler with false,
        // which enables the code edit; the lines after this call then disable it again.
        other->setChecked(false);
        tuerOeffnerCodeEdit->clear();
        tuerOeffnerCodeEdit->setEnabled(false);
    } else {
        tuerOeffnerCodeEdit->setEnabled(true);
    }
    m_codeLabel->setEnabled(tuerOeffnerCodeEdit->isEnabled());
    // The output is offered only while the camera has no IP door station.
    tuerBTBox->setEnabled(ohneBTBox->isChecked() || analogBTBox->isChecked());
}

void TDoorIntercomPage::ohneBTBoxClick(bool checked) {
    stationlessClick(checked, analogBTBox);
}

void TDoorIntercomPage::analogBTBoxClick(bool checked) {
    stationlessClick(checked, ohneBTBox);
    analogRTbtn->setEnabled(checked);
}

void TDoorIntercomPage::tuerBTBoxClick(bool checked) {
    // The output of this camera type is switched with a login.
    if (camType == BaudischCam && !usePasswordB->isChecked()) setLoginEnabled(checked);
    tuerBTEdit->setEnabled(checked);
    // An unchecked output keeps no text.
    if (!checked) tuerBTEdit->clear();
}

void TDoorIntercomPage::usePasswordBClick(bool checked) {
    setLoginEnabled(checked);
}

void TDoorIntercomPage::protokollTuerOeffnerClick(bool checked) {
    kommentarErf->setEnabled(checked);
}

void TDoorIntercomPage::tuerOeffnerCodeEditChange(const QString& text) {
    baudischModified = true;
    // The caret is passed in so that it stays at the same place among the kept characters.
    const FilteredCode f = filterDoorOpenerCode(text, tuerOeffnerCodeEdit->cursorPosition());
    if (f.text == text) return;
    // The filtered text passes the filter unchanged when it comes back here.
    tuerOeffnerCodeEdit->setText(f.text);
    // setText puts the caret at the end, so the filtered position is set again afterwards.
    tuerOeffnerCodeEdit->setCursorPosition(f.caret);
}

void TDoorIntercomPage::dauerEditChange(const QString& text) {
    baudischModified = true;
    // A disabled duration edit is left as it is, whatever its text.
    if (!dauerEdit->isEnabled()) return;
    if (const std::optional<QString> fixed = correctedDuration(text)) {
        dauerEdit->setText(*fixed);  // "5" stands, so this comes back here only once
        dauerEdit->setCursorPosition(int(fixed->size()));
    }
}

void TDoorIntercomPage::userNameBChange() {
    baudischModified = true;
}

void TDoorIntercomPage::analogRTbtnClick() {
    // The buttons go through a temporary record, because the dialog reads from and writes into
    // one. A cancel leaves analog and m_edited unchanged.
    TSingleConfig buttons;
    buttons.analog_multi = analog[0];
    for (int n = 1; n <= 9; ++n) buttons.setAnalogButton(n, analog[size_t(n)]);
    TanalogRT dialog(&form());
    dialog.fillFrom(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    m_edited = true;
    dialog.readInto(buttons);
    analog[0] = buttons.analog_multi;
    for (int n = 1; n <= 9; ++n) analog[size_t(n)] = buttons.analogButton(n);
}

// ---- storing --------------------------------------------------------------------------------------------

SaveResult TDoorIntercomPage::save() {
    SaveResult result = SaveResult::Saved;
    // With a device selected, baudischUebernehmen decides the result. With nothing selected and
    // nothing typed, the save goes through.
    if (!ListView2->selectedKey().isEmpty()) {
        baudischUebernehmen(result);
    } else if (m_edited) {
        // Typed for no device: said, not dropped.
        TkonfigForm& f = form();
        prompts().critical(
            &f, QString(),
            f.text(txt::AssignNoCamera).arg(f.text(txt::DoorPageDevices), f.text(txt::DoorPageAssignments)));
        result = SaveResult::Refused;
    }
    return result;
}

void TDoorIntercomPage::baudischUebernehmen(SaveResult& result) {
    TkonfigForm& f = form();
    suchThread* listener = f.host().listener();
    // Without a listener there is nothing to store, and the result stays Saved.
    if (!listener) return;
    AssignmentInput in;
    in.cameraKey = ListView2->selectedKey();
    // Copied again at save time, so the stored record carries what the network reports now.
    const std::unique_ptr<serverObjekt> device = copyForAssignment(listener, in.cameraKey);
    if (!device) {
        // It went from the network since it was selected.
        prompts().critical(&f, QString(), f.text(txt::AssignCameraGone).arg(in.cameraKey));
        result = SaveResult::Refused;
        return;
    }
    in.withoutDoorIntercom = ohneBTBox->isChecked();
    in.analogPhone = analogBTBox->isChecked();
    if (!in.withoutDoorIntercom && !in.analogPhone) {
        // The station chosen in the grid is used only while the listener still has it; the last
        // matching copy wins.
        const QString station = cell(telefonGrid, selectedRow(telefonGrid), 0);
        for (const telefonObjekt& t : listener->telefonCopies())
            if (!station.isEmpty() && t.adresse() == station)
                in.station = StationChoice{t.adresse(), t.name(), t.typ()};
        if (!in.station) {
            // Nothing to store for a device merely looked at; what was typed for it is not dropped
            // without a word.
            if (m_edited) {
                prompts().critical(
                    &f, QString(),
                    f.text(txt::AssignNoStation)
                        .arg(f.text(txt::DoorPageStations), f.text(txt::CameraWithoutDoorIntercom)));
                result = SaveResult::Refused;
            }
            return;
        }
    }
    // The analog buttons come from the page's buffer, which fillDeviceSettings and
    // analogRTbtnClick fill.
    in.analog = analog;
    in.useOutput = tuerBTBox->isChecked();
    in.outputText = tuerBTEdit->text();
    in.usePassword = usePasswordB->isChecked();
    in.user = userNameB->text();
    in.password = passwordB->text();
    in.passwordConfirm = passwordConfirmB->text();
    in.code = tuerOeffnerCodeEdit->text();
    in.duration = dauerEdit->text();

    switch (storeAssignment(f.config(), *device, in)) {
        // Returns before the refresh and before the flags are reset, so the edits stay as typed
        // for the user to correct.
        case AssignOutcome::PasswordMismatch:
            prompts().critical(&f, QString(), f.text(txt::EnterSamePasswordTwice));
            result = SaveResult::Refused;
            return;
        // Nothing was stored, but the grids are refreshed all the same; m_edited stays set.
        case AssignOutcome::StationTaken:
            prompts().critical(&f, QString(), f.text(txt::StationAlreadyConfigured));
            result = SaveResult::Refused;
            break;
        case AssignOutcome::Added:
        case AssignOutcome::Updated:
            // Makes the device reload its stored values when the refresh selects it again.
            forceReselect = true;
            break;
    }
    // Posted to the form rather than called. appMessage runs WMTELUPDATEEVENT when the message
    // arrives.
    postTelUpdate();
    baudischModified = false;
    // After a refusal m_edited stays set, so a later save without a device still reports what was
    // typed.
    if (result == SaveResult::Saved) m_edited = false;
}

void TDoorIntercomPage::postTelUpdate() {
    postAppMessage(QPointer<QObject>(&form()), AppMessage::WMTELUPDATEEVENT);
}

}  // namespace portvue
