/*
 * Shows the gateways found by the gateway search in a grid sorted by address, and loads the
 * selected one as a private copy together with its record's input and output options. Selecting a
 * gateway selects the video server of the same name, and the reverse also happens;
 * m_crossSelecting and m_moxaAutomatically stop these selections from bouncing back and forth. The
 * "assign video server" button runs a TPairingSearch under a device run and puts the found
 * server's name on the page. write() hands a snapshot of the page to TGatewayAdoption and keeps
 * its result in m_adopted. fillRecord() then prefers that adopted result over the page's fields.
 */
#include "configdialog/GatewayPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>
#include <thread>

#include "config/cfgUnit.h"
#include "configdialog/DeviceList.h"
#include "configdialog/GatewayAdoption.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/PairingSearch.h"
#include "configdialog/VideoServerCommands.h"
#include "configdialog/VideoServerPage.h"
#include "configdialog/konfiguration.h"
#include "devices/moxaGWSuche.h"
#include "devices/serverObjekt.h"
#include "dialogs/servernameForm.h"
#include "discovery/suchThread.h"
#include "l10n/MessageIds.h"
#include "ui/PlainText.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {

constexpr int kColumns = 6;
// These are minimum widths: after resizing to contents, a column is widened to at least its entry
// here, never narrowed.
constexpr int kColumnWidths[kColumns] = {96, 102, 96, 96, 45, 45};

// A cell as the gateway reported it (a name is shown with its control characters made visible).
constexpr int kRawRole = Qt::UserRole + 1;

// Returns the value stored under kRawRole when there is one (the name column), else the shown
// text. A missing item gives an empty string.
QString gridCell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    if (!item) return {};
    const QVariant raw = item->data(kRawRole);
    return raw.isValid() ? raw.toString() : item->text();
}

}  // namespace

std::pair<quint64, QString> addressOrder(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    quint64 value = 0;
    bool numeric = parts.size() == 4;
    for (const QString& p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        numeric = numeric && ok && v <= 255;
        value = (value << 8) | (v & 0xFF);
    }
    // Addresses first, in numeric order; anything else after them, as text.
    return {numeric ? value : (quint64(1) << 40), numeric ? QString() : address};
}

// Builds a file dialog filter joined by ";;". The first entry is allLabel with %1 filled by every
// pattern. For example, with the formats jpeg, png and gif and an allLabel of "All (%1)", the
// result is "All (*.jpg *.jpeg *.png *.gif);;JPEG (*.jpg *.jpeg);;PNG (*.png)".
QString pictureFileFilter(const QList<QByteArray>& readableFormats, const QString& allLabel) {
    // The pictures offered first, with their own entries; then whatever else can be read.
    struct Kind {
        const char* format;
        const char* label;
        QStringList patterns;
    };
    const Kind kinds[] = {{"jpeg", "JPEG", {"*.jpg", "*.jpeg"}},
                          {"bmp", "Bitmap", {"*.bmp"}},
                          {"ico", "Icon", {"*.ico"}},
                          {"png", "PNG", {"*.png"}}};
    QStringList all;
    QStringList entries;
    for (const Kind& k : kinds) {
        if (!readableFormats.contains(QByteArray(k.format))) continue;
        all += k.patterns;
        entries << QStringLiteral("%1 (%2)").arg(QLatin1String(k.label), k.patterns.join(QLatin1Char(' ')));
    }
    for (const QByteArray& f : readableFormats) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(f).toLower();
        // Windows metafiles cannot be shown here; the other names are aliases of those above.
        if (f == "emf" || f == "wmf" || f == "jpg" || all.contains(pattern)) continue;
        // The four formats with their own entries are never added a second time to the combined
        // list.
        if (f == "jpeg" || f == "bmp" || f == "ico" || f == "png") continue;
        all << pattern;
    }
    entries.prepend(allLabel.arg(all.join(QLatin1Char(' '))));
    return entries.join(QStringLiteral(";;"));
}

TGatewayPage::TGatewayPage(TkonfigForm& form, TVideoServerPage* serverPage)
    : KonfigPage(form), m_serverPage(serverPage) {
    setObjectName(QStringLiteral("Gateways"));
    auto* outer = new QVBoxLayout(this);

    MoxaGrid = new QTableWidget(0, kColumns, this);
    MoxaGrid->setObjectName(QStringLiteral("MoxaGrid"));
    MoxaGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MoxaGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MoxaGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MoxaGrid->verticalHeader()->hide();
    MoxaGrid->horizontalHeader()->setStretchLastSection(true);
    MoxaGrid->setMinimumHeight(110);
    outer->addWidget(MoxaGrid, 1);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    outer->addLayout(columns);

    // The gateway's network.
    m_ipGroup = new QGroupBox(this);
    m_ipGroup->setObjectName(QStringLiteral("moxaIPGroup"));
    auto* ip = new QGridLayout(m_ipGroup);
    moxaIsDHCP = new QCheckBox(m_ipGroup);
    moxaIsDHCP->setObjectName(QStringLiteral("moxaIsDHCP"));
    moxaIPEdit = lineEdit(m_ipGroup, "moxaIPEdit", 15);
    moxaGatewayEdit = lineEdit(m_ipGroup, "moxaGatewayEdit", 15);
    moxaSubnetEdit = lineEdit(m_ipGroup, "moxaSubnetEdit", 15);
    m_ipLabel = buddyLabel(m_ipGroup, "moxaIPLabel", moxaIPEdit);
    m_gatewayLabel = buddyLabel(m_ipGroup, "moxaGatewayLabel", moxaGatewayEdit);
    m_subnetLabel = buddyLabel(m_ipGroup, "moxaSubnetLabel", moxaSubnetEdit);
    // An address is never cut off, whatever the font.
    for (QLineEdit* e : {moxaIPEdit, moxaGatewayEdit, moxaSubnetEdit})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 16);
    ip->addWidget(moxaIsDHCP, 0, 0, 1, 2);
    ip->addWidget(m_ipLabel, 1, 0);
    ip->addWidget(moxaIPEdit, 1, 1);
    ip->addWidget(m_gatewayLabel, 2, 0);
    ip->addWidget(moxaGatewayEdit, 2, 1);
    ip->addWidget(m_subnetLabel, 3, 0);
    ip->addWidget(moxaSubnetEdit, 3, 1);
    ip->setColumnStretch(1, 1);
    left->addWidget(m_ipGroup);

    // Its name and password.
    m_camGroup = new QGroupBox(this);
    m_camGroup->setObjectName(QStringLiteral("moxaCamGroup"));
    auto* cam = new QGridLayout(m_camGroup);
    moxaName = lineEdit(m_camGroup, "moxaName", 18);
    moxaName->setReadOnly(true);
    m_nameLabel = buddyLabel(m_camGroup, "moxaNameLabel", moxaName);
    moxaUsePass = new QCheckBox(m_camGroup);
    moxaUsePass->setObjectName(QStringLiteral("moxaUsePass"));
    moxaPassEdit = lineEdit(m_camGroup, "moxaPassEdit", 15, true);
    moxaPassConfirm = lineEdit(m_camGroup, "moxaPassConfirm", 15, true);
    m_passLabel = buddyLabel(m_camGroup, "moxaPassLabel", moxaPassEdit);
    m_passConfirmLabel = buddyLabel(m_camGroup, "moxaPassConfirmLabel", moxaPassConfirm);
    cam->addWidget(m_nameLabel, 0, 0);
    cam->addWidget(moxaName, 0, 1);
    cam->addWidget(moxaUsePass, 1, 0, 1, 2);
    cam->addWidget(m_passLabel, 2, 0);
    cam->addWidget(moxaPassEdit, 2, 1);
    cam->addWidget(m_passConfirmLabel, 3, 0);
    cam->addWidget(moxaPassConfirm, 3, 1);
    cam->setColumnStretch(1, 1);
    left->addWidget(m_camGroup);
    left->addStretch(1);

    // The pairing search.
    auto* assign = new QHBoxLayout;
    testButton = new QPushButton(this);
    testButton->setObjectName(QStringLiteral("testButton"));
    testButton->setAutoDefault(false);
    serverBar = new QProgressBar(this);
    serverBar->setObjectName(QStringLiteral("serverBar"));
    serverBar->setRange(0, 100);
    serverBar->setValue(0);
    serverBar->setTextVisible(false);
    assign->addWidget(testButton);
    assign->addWidget(serverBar, 1);
    right->addLayout(assign);
    wartenLabel = new QLabel(this);
    wartenLabel->setObjectName(QStringLiteral("wartenLabel"));
    // Keeps its place while hidden, so the page does not jump when the search starts.
    QSizePolicy keep = wartenLabel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    wartenLabel->setSizePolicy(keep);
    wartenLabel->hide();
    // It shows while the page is locked for the search: readable, not greyed like the locked controls.
    QPalette waitPalette = wartenLabel->palette();
    waitPalette.setColor(QPalette::Disabled, QPalette::WindowText,
                         waitPalette.color(QPalette::Active, QPalette::WindowText));
    wartenLabel->setPalette(waitPalette);
    QFont waitFont = wartenLabel->font();
    waitFont.setBold(true);
    wartenLabel->setFont(waitFont);
    right->addWidget(wartenLabel);

    m_videoGroup = new QGroupBox(this);
    m_videoGroup->setObjectName(QStringLiteral("moxaVideoGroup"));
    auto* video = new QVBoxLayout(m_videoGroup);
    videoEinRadio = new QRadioButton(m_videoGroup);
    videoEinRadio->setObjectName(QStringLiteral("videoEinRadio"));
    videoAnrufRadio = new QRadioButton(m_videoGroup);
    videoAnrufRadio->setObjectName(QStringLiteral("videoAnrufRadio"));
    video->addWidget(videoEinRadio);
    video->addWidget(videoAnrufRadio);
    m_videoButtons = new QButtonGroup(this);
    m_videoButtons->addButton(videoEinRadio);
    m_videoButtons->addButton(videoAnrufRadio);
    right->addWidget(m_videoGroup);

    m_ioGroup = new QGroupBox(this);
    m_ioGroup->setObjectName(QStringLiteral("moxaIOGroup"));
    auto* io = new QGridLayout(m_ioGroup);
    inputCheckBox = new QCheckBox(m_ioGroup);
    inputCheckBox->setObjectName(QStringLiteral("inputCheckBox"));
    einEdit = lineEdit(m_ioGroup, "einEdit", 15);
    ausEdit = lineEdit(m_ioGroup, "ausEdit", 15);
    einBtn = new QToolButton(m_ioGroup);
    einBtn->setObjectName(QStringLiteral("einBtn"));
    ausBtn = new QToolButton(m_ioGroup);
    ausBtn->setObjectName(QStringLiteral("ausBtn"));
    m_einLabel = buddyLabel(m_ioGroup, "einLabel", einEdit);
    m_ausLabel = buddyLabel(m_ioGroup, "ausLabel", ausEdit);
    tuerCheckBox = new QCheckBox(m_ioGroup);
    tuerCheckBox->setObjectName(QStringLiteral("tuerCheckBox"));
    tuerEdit = lineEdit(m_ioGroup, "tuerEdit", 15);
    tuerEdit->setAccessibleName(QStringLiteral("tuerEdit"));
    io->addWidget(inputCheckBox, 0, 0, 1, 3);
    io->addWidget(m_einLabel, 1, 0);
    io->addWidget(einEdit, 1, 1);
    io->addWidget(einBtn, 1, 2);
    io->addWidget(m_ausLabel, 2, 0);
    io->addWidget(ausEdit, 2, 1);
    io->addWidget(ausBtn, 2, 2);
    io->addWidget(tuerCheckBox, 3, 0, 1, 3);
    io->addWidget(tuerEdit, 4, 1);
    io->setColumnStretch(1, 1);
    right->addWidget(m_ioGroup);
    right->addStretch(1);

    // Until a gateway is loaded, the input, output and password controls start disabled and the
    // network fields start enabled.
    setInputControlsEnabled(false);
    setOutputControlsEnabled(false);
    moxaUsePassClick(false);
    moxaIsDHCPClick(false);

    // Selection changes made while WMMOXAEVENT refills the grid are ignored. The refill restores
    // the selection itself.
    connect(MoxaGrid, &QTableWidget::itemSelectionChanged, this, [this] {
        if (m_moxaAutomatically) return;
        const QList<QTableWidgetSelectionRange> r = MoxaGrid->selectedRanges();
        if (r.size() == 1) MoxaGridSelectCell(r.first().topRow());
    });
    // The check boxes' handlers run on the user's clicks; loading sets the dependent states itself.
    connect(moxaUsePass, &QCheckBox::toggled, this, &TGatewayPage::moxaUsePassClick);
    connect(moxaIsDHCP, &QCheckBox::toggled, this, &TGatewayPage::moxaIsDHCPClick);
    // Whatever the user types counts as a change: a list refresh meanwhile (every few seconds) then
    // keeps it instead of loading the gateway again.
    for (QLineEdit* e : {moxaPassEdit, moxaPassConfirm, moxaIPEdit, moxaGatewayEdit, moxaSubnetEdit, einEdit,
                         ausEdit, tuerEdit})
        connect(e, &QLineEdit::textEdited, this, [this] { this->form().modified = true; });
    // These connect to clicked, not toggled, because clicked is not emitted by setChecked. Loading
    // a gateway therefore does not mark the form modified.
    for (QCheckBox* b : {moxaIsDHCP, moxaUsePass})
        connect(b, &QCheckBox::clicked, this, [this] { this->form().modified = true; });
    connect(testButton, &QPushButton::clicked, this, &TGatewayPage::testButtonClick);
    connect(videoEinRadio, &QRadioButton::clicked, this, &TGatewayPage::videoEinRadioClick);
    connect(videoAnrufRadio, &QRadioButton::clicked, this, &TGatewayPage::videoAnrufRadioClick);
    connect(inputCheckBox, &QCheckBox::clicked, this, &TGatewayPage::inputCheckBoxClick);
    connect(tuerCheckBox, &QCheckBox::clicked, this, &TGatewayPage::tuerCheckBoxClick);
    connect(einBtn, &QToolButton::clicked, this, &TGatewayPage::einBtnClick);
    connect(ausBtn, &QToolButton::clicked, this, &TGatewayPage::ausBtnClick);
    // The server page reaches this page through gatewaySteps. The destructor clears it only while
    // it still points here.
    if (m_serverPage) {
        connect(m_serverPage, &TVideoServerPage::videoServerSelected, this,
                &TGatewayPage::videoServerSelected);
        m_serverPage->gatewaySteps = this;
    }
}

TGatewayPage::~TGatewayPage() {
    if (m_serverPage && m_serverPage->gatewaySteps == this) m_serverPage->gatewaySteps = nullptr;
}

QString TGatewayPage::caption() const {
    // The same word in every language.
    return form().text(txt::GatewaysTab);
}

void TGatewayPage::setSprache(TSprachenTyp) {
    const TkonfigForm& f = form();
    // The Yes/No cells keep their bool under Qt::UserRole, so their text can be redone in the new
    // language at the end of this method.
    MoxaGrid->setHorizontalHeaderLabels({f.text(txt::IpAddress), f.text(txt::Name),
                                         f.text(txt::StandardGateway), f.text(txt::SubnetMask),
                                         f.text(txt::DhcpColumn), f.text(txt::PasswordShort)});
    MoxaGrid->setAccessibleName(f.text(txt::GatewaysTab));
    m_ipGroup->setTitle(f.text(txt::IpConfiguration));
    moxaIsDHCP->setText(f.text(txt::IpConfigurationByDhcp));
    m_ipLabel->setText(f.label(txt::IpAddress));
    m_gatewayLabel->setText(f.label(txt::StandardGateway));
    m_subnetLabel->setText(f.label(txt::SubnetMask));
    m_camGroup->setTitle(f.text(txt::CameraConfiguration));
    m_nameLabel->setText(f.label(txt::IpAdapterName));
    moxaUsePass->setText(f.text(txt::UsePassword));
    m_passLabel->setText(f.label(txt::Password));
    m_passConfirmLabel->setText(f.label(txt::ReenterPassword));
    testButton->setText(f.text(txt::AssignVideoServer));
    serverBar->setAccessibleName(f.text(txt::AssignVideoServer));
    wartenLabel->setText(f.text(txt::PleaseWait));
    m_videoGroup->setTitle(f.text(txt::VideoOutput));
    videoEinRadio->setText(f.text(txt::AlwaysOutputVideo));
    videoAnrufRadio->setText(f.text(txt::OutputVideoDuringCall));
    m_ioGroup->setTitle(f.text(txt::ConfigureInputsOutputs));
    inputCheckBox->setText(f.text(txt::ShowInputStatus));
    m_einLabel->setText(f.text(txt::On));
    m_ausLabel->setText(f.text(txt::Off));
    einBtn->setText(QStringLiteral("..."));
    ausBtn->setText(QStringLiteral("..."));
    einBtn->setAccessibleName(f.text(txt::Image) + QLatin1Char(' ') + f.text(txt::On));
    ausBtn->setAccessibleName(f.text(txt::Image) + QLatin1Char(' ') + f.text(txt::Off));
    tuerCheckBox->setText(f.text(txt::UseOutput));
    tuerEdit->setAccessibleName(f.text(txt::UseOutput));
    // "Yes" / "No" in the grid follow the language.
    for (int row = 0; row < MoxaGrid->rowCount(); ++row)
        for (int column : {4, 5})
            if (QTableWidgetItem* item = MoxaGrid->item(row, column))
                item->setText(f.text(item->data(Qt::UserRole).toBool() ? txt::Yes : txt::No));
}

void TGatewayPage::load() {
    // Clearing moxaSelectIP and the copy makes the next selection load the gateway fresh instead
    // of keeping an older copy.
    moxaSelectIP.clear();
    m_actGWObject.reset();
    bildEin.clear();
    bildAus.clear();
    WMMOXAEVENT();
}

void TGatewayPage::appMessage(AppMessage message, int) {
    if (message == AppMessage::WMMOXAEVENT) WMMOXAEVENT();
}

moxaThread* TGatewayPage::search() const {
    return form().host().gatewaySearch();
}

bool TGatewayPage::hasGateways() const {
    return m_rows > 0;
}

bool TGatewayPage::changed() const {
    return form().modified;
}

bool TGatewayPage::pairingRunning() const {
    return m_pairing && m_pairing->running();
}

void TGatewayPage::setGridRows(int rows) {
    const bool wasShown = hasGateways();
    // visibilityChanged is emitted only when the row count crosses between zero and nonzero. For
    // example, 0→3 emits, but 3→5 does not.
    m_rows = rows;
    if (wasShown != hasGateways()) emit visibilityChanged();
}

void TGatewayPage::WMMOXAEVENT() {
    m_moxaAutomatically = true;
    const QList<QTableWidgetSelectionRange> sel = MoxaGrid->selectedRanges();
    const int oldRow = sel.size() == 1 ? sel.first().topRow() : -1;
    const QString key0 = oldRow >= 0 ? gridCell(MoxaGrid, oldRow, 0) : QString();
    const QString key1 = oldRow >= 0 ? gridCell(MoxaGrid, oldRow, 1) : QString();

    std::vector<TGatewayObject> gateways;
    // Without a search thread, the grid ends up empty and the selection is dropped.
    if (moxaThread* s = search()) gateways = s->gateways();
    // Shown in the order of their addresses as numbers (127.0.0.7 before 127.0.0.10).
    std::stable_sort(gateways.begin(), gateways.end(), [](const TGatewayObject& a, const TGatewayObject& b) {
        // The sort is stable, so gateways with equal keys keep the order the search reported them
        // in.
        return addressOrder(a.IPAddress()) < addressOrder(b.IPAddress());
    });

    // clearContents deletes the old items, so the keys of the old row must be read before this
    // point.
    MoxaGrid->clearContents();
    MoxaGrid->setRowCount(int(gateways.size()));
    const TkonfigForm& f = form();
    int row = 0;
    for (const TGatewayObject& g : gateways) {
        auto yesNo = [&f](bool v) {
            auto* item = new QTableWidgetItem(f.text(v ? txt::Yes : txt::No));
            item->setData(Qt::UserRole, v);
            return item;
        };
        MoxaGrid->setItem(row, 0, new QTableWidgetItem(g.IPAddress()));
        auto* name = new QTableWidgetItem(shownText(g.name()));
        name->setData(kRawRole, g.name());
        MoxaGrid->setItem(row, 1, name);
        MoxaGrid->setItem(row, 2, new QTableWidgetItem(g.gateway()));
        MoxaGrid->setItem(row, 3, new QTableWidgetItem(g.netmask()));
        MoxaGrid->setItem(row, 4, yesNo(g.dhcp()));
        MoxaGrid->setItem(row, 5, yesNo(g.needPass()));
        ++row;
    }
    MoxaGrid->resizeColumnsToContents();
    for (int c = 0; c < kColumns; ++c)
        MoxaGrid->setColumnWidth(c, qMax(MoxaGrid->columnWidth(c), kColumnWidths[c]));
    setGridRows(row);

    // The selection survives the refill: by address, else by name, else the first gateway.
    int restored = -1;
    for (int r = 0; r < row && restored < 0; ++r)
        if (!key0.isEmpty() && gridCell(MoxaGrid, r, 0) == key0) restored = r;
    for (int r = 0; r < row && restored < 0; ++r)
        if (!key1.isEmpty() && gridCell(MoxaGrid, r, 1) == key1) restored = r;
    if (restored < 0 && row > 0) restored = 0;
    // restored is negative only when the grid has no rows.
    if (restored >= 0) {
        MoxaGrid->selectRow(restored);
        // The user's edits on the page stay until the gateway is selected again.
        if (!form().modified) MoxaGridSelectCell(restored);
    } else {
        m_actGWObject.reset();
        moxaSelectIP.clear();
    }
    m_moxaAutomatically = false;
}

void TGatewayPage::MoxaGridSelectCell(int row) {
    // During a device run the selected gateway is in use (and may be on a worker).
    if (form().busy()) return;
    // Selecting a gateway discards unsaved edits: the page then shows the gateway and its record.
    form().modified = false;
    moxaThread* s = search();
    // An out-of-range row or a missing search drops the copy but leaves the fields as they are.
    if (!s || row < 0 || row >= MoxaGrid->rowCount()) {
        m_actGWObject.reset();
        return;
    }
    const QString address = gridCell(MoxaGrid, row, 0);
    // The entry is looked up and copied inside this callback, so the library's object is not used
    // after the list is left.
    s->withGateways([&](TGatewayList& list) {
        // The entry of that address: the list may have changed since the grid was filled.
        TGatewayObject* entry = nullptr;
        // The loop does not break, so with two entries of the same address the last one is taken.
        for (const auto& g : list)
            if (g && g->IPAddress() == address) entry = g.get();
        if (!entry) {
            m_actGWObject.reset();
            moxaSelectIP.clear();
            return;
        }
        // Re-selecting the same address keeps the existing copy and its fields. The video buttons
        // and record options below are still reset or reloaded.
        if (address != moxaSelectIP || !m_actGWObject) {
            moxaSelectIP = address;
            m_actGWObject = std::make_unique<TGatewayObject>();
            entry->AssignTo(*m_actGWObject);
            moxaName->setText(m_actGWObject->name());
            moxaIPEdit->setText(m_actGWObject->IPAddress());
            moxaGatewayEdit->setText(m_actGWObject->gateway());
            moxaSubnetEdit->setText(m_actGWObject->netmask());
            moxaUsePass->setChecked(m_actGWObject->needPass());
            moxaIsDHCP->setChecked(m_actGWObject->dhcp());
            // setChecked emits no toggled signal when the state does not change, so the enabled
            // states are applied explicitly.
            moxaUsePassClick(moxaUsePass->isChecked());
            moxaIsDHCPClick(moxaIsDHCP->isChecked());
        }
        // The bus's video mode is not known: neither choice is shown.
        m_videoButtons->setExclusive(false);
        // An exclusive group cannot uncheck its checked button, so exclusivity is lifted while
        // both are cleared.
        videoEinRadio->setChecked(false);
        videoAnrufRadio->setChecked(false);
        m_videoButtons->setExclusive(true);
        loadOptions();
        // Pairing by name: the video server of the same name is selected too (it takes the
        // listener's lock inside this one).
        const QString name = m_actGWObject->name();
        // No cross-selection during a refill, while already cross-selecting, or for a gateway
        // without a name.
        if (!m_moxaAutomatically && !m_crossSelecting && !name.isEmpty() && m_serverPage) {
            m_crossSelecting = true;
            m_serverPage->selectServerNamed(name);
            m_crossSelecting = false;
        }
    });
}

void TGatewayPage::loadOptions() {
    // The record is matched by the name shown in moxaName, which is the gateway's reported name.
    const TSingleConfig* record = form().config().getConfigByName(moxaName->text());
    // Pictures chosen for another gateway do not carry over.
    bildEin.clear();
    bildAus.clear();
    // Without a record, every option is cleared and disabled. The password fields keep their
    // current text.
    if (record) {
        inputCheckBox->setChecked(record->eingang);
        tuerCheckBox->setChecked(record->ausgang);
        setInputControlsEnabled(record->eingang);
        setOutputControlsEnabled(record->ausgang);
        moxaPassEdit->setText(record->moxaPass);
        moxaPassConfirm->setText(record->moxaPass);
        // Pictures are used when an "on" picture is stored. Both fields then show the "<Image>"
        // placeholder, and the paths stay in bildEin and bildAus.
        if (!record->eingangBildEin.isEmpty()) {
            bildEin = record->eingangBildEin;
            bildAus = record->eingangBildAus;
            const QString image = QLatin1Char('<') + form().text(txt::Image) + QLatin1Char('>');
            einEdit->setText(image);
            ausEdit->setText(image);
        } else {
            einEdit->setText(record->eingangSchriftEin);
            ausEdit->setText(record->eingangSchriftAus);
        }
        tuerEdit->setText(record->ausgangSchrift);
    } else {
        inputCheckBox->setChecked(false);
        tuerCheckBox->setChecked(false);
        setInputControlsEnabled(false);
        setOutputControlsEnabled(false);
        einEdit->clear();
        ausEdit->clear();
        tuerEdit->clear();
    }
}

void TGatewayPage::moxaUsePassClick(bool checked) {
    for (QWidget* w : {static_cast<QWidget*>(m_passLabel), static_cast<QWidget*>(moxaPassEdit),
                       static_cast<QWidget*>(m_passConfirmLabel), static_cast<QWidget*>(moxaPassConfirm)})
        w->setEnabled(checked);
}

void TGatewayPage::moxaIsDHCPClick(bool checked) {
    for (QWidget* w : {static_cast<QWidget*>(m_ipLabel), static_cast<QWidget*>(moxaIPEdit),
                       static_cast<QWidget*>(m_gatewayLabel), static_cast<QWidget*>(moxaGatewayEdit),
                       static_cast<QWidget*>(m_subnetLabel), static_cast<QWidget*>(moxaSubnetEdit)})
        w->setEnabled(!checked);
}

void TGatewayPage::setInputControlsEnabled(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(einEdit), static_cast<QWidget*>(ausEdit),
                       static_cast<QWidget*>(einBtn), static_cast<QWidget*>(ausBtn),
                       static_cast<QWidget*>(m_einLabel), static_cast<QWidget*>(m_ausLabel)})
        w->setEnabled(on);
    // When off, the picture buttons are also hidden, not only disabled.
    einBtn->setVisible(on);
    ausBtn->setVisible(on);
}

void TGatewayPage::setOutputControlsEnabled(bool on) {
    tuerEdit->setEnabled(on);
}

void TGatewayPage::inputCheckBoxClick(bool checked) {
    form().modified = true;
    setInputControlsEnabled(checked);
    // Unchecking clears both texts and pictures, so fillRecord writes them empty.
    if (!checked) {
        einEdit->clear();
        ausEdit->clear();
        bildEin.clear();
        bildAus.clear();
    }
}

void TGatewayPage::tuerCheckBoxClick(bool checked) {
    form().modified = true;
    setOutputControlsEnabled(checked);
    if (!checked) tuerEdit->clear();
}

QString TGatewayPage::chooseStatePicture() {
    const TkonfigForm& f = form();
    QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return prompts().chooseOpenFile(&form(), f.text(txt::Image), QString(),
                                    pictureFileFilter(formats, f.text(txt::AllPicturesFilter)));
}

void TGatewayPage::einBtnClick() {
    const QString file = chooseStatePicture();
    // An empty name means no file was chosen, and nothing changes.
    if (file.isEmpty()) return;
    form().modified = true;
    bildEin = file;
    einEdit->setText(QLatin1Char('<') + form().text(txt::Image) + QLatin1Char('>'));
}

void TGatewayPage::ausBtnClick() {
    const QString file = chooseStatePicture();
    if (file.isEmpty()) return;
    form().modified = true;
    bildAus = file;
    ausEdit->setText(QLatin1Char('<') + form().text(txt::Image) + QLatin1Char('>'));
}

void TGatewayPage::sendeString(const QByteArray& telegram, const QString& address) {
    form().host().sendeString(telegram, address);
}

void TGatewayPage::videoEinRadioClick() {
    form().modified = true;
    // The telegram goes to the address typed in the IP field, not to the selected copy's address.
    sendeString(videoModeTelegram(2), moxaIPEdit->text());
}

void TGatewayPage::videoAnrufRadioClick() {
    form().modified = true;
    sendeString(videoModeTelegram(3), moxaIPEdit->text());
}

void TGatewayPage::videoServerSelected(const QString& name, bool byRebuild) {
    // A rebuild of the server list re-selects what was selected; that is no new pairing.
    if (byRebuild || m_crossSelecting || name.isEmpty() || pairingRunning()) return;
    // The matching row is found by the gateway's raw name. If it is already selected, nothing
    // happens.
    const QList<QTableWidgetSelectionRange> sel = MoxaGrid->selectedRanges();
    const int current = sel.size() == 1 ? sel.first().topRow() : -1;
    for (int row = 0; row < MoxaGrid->rowCount(); ++row) {
        if (gridCell(MoxaGrid, row, 1) != name) continue;
        if (row == current) return;
        // Stops MoxaGridSelectCell from selecting the server back.
        m_crossSelecting = true;
        {
            const QSignalBlocker quiet(MoxaGrid);
            MoxaGrid->selectRow(row);
        }
        MoxaGrid->viewport()->update();
        MoxaGridSelectCell(row);
        m_crossSelecting = false;
        return;
    }
}

// ---- "Assign videoserver" ---------------------------------------------------------------------------

void TGatewayPage::testButtonClick() {
    // Without a gateway there is no bus to switch.
    if (pairingRunning() || !m_actGWObject || !isValidIP(moxaIPEdit->text())) return;
    // No run is begun when the form refuses one; the pairing then does not start.
    std::unique_ptr<KonfigRun> run = form().beginDeviceRun();
    if (!run) return;
    TkonfigForm& f = form();
    // Copies the listener's server keys under its lock, so the search works on a snapshot.
    auto allKeys = [&f]() {
        QStringList keys;
        suchThread* l = f.host().listener();
        if (!l) return keys;
        std::lock_guard lock(l->kritischerAbschnitt);
        for (int i = 0; i < l->servers.count(); ++i) keys << l->servers.keyAt(i);
        return keys;
    };
    auto filter = [&f](const QStringList& keys, bool withPicture) {
        return makeList(f.host().listener(), keys, withPicture);
    };
    m_pairing = std::make_unique<TPairingSearch>(
        moxaIPEdit->text(), [this](const QByteArray& t, const QString& a) { sendeString(t, a); }, allKeys,
        filter, f.timings().pairing);
    connect(m_pairing.get(), &TPairingSearch::progressChanged, serverBar, &QProgressBar::setValue);
    // Queued: the search is done with before its result is handled (and may be freed then).
    connect(m_pairing.get(), &TPairingSearch::finished, this, &TGatewayPage::pairingFinished,
            Qt::QueuedConnection);
    connect(run.get(), &KonfigRun::cancelRequested, m_pairing.get(), &TPairingSearch::cancel);
    // The device run stays held until pairingFinished or release, which keeps the dialog busy for
    // the whole search.
    m_pairingRun = std::move(run);
    wartenLabel->show();
    testButton->setEnabled(false);
    m_pairing->start();
}

void TGatewayPage::pairingFinished(const QString& key) {
    wartenLabel->hide();
    testButton->setEnabled(true);
    // The search and the run are released first. From here on the dialog may close, which the
    // closing() checks below handle.
    m_pairing.reset();
    // The dialog is free again (and closes now if that was asked for meanwhile).
    m_pairingRun.reset();
    // An empty key means no server was found; only the page's busy state is undone.
    if (key.isEmpty() || form().closing()) return;
    // A copy of the listed device is made, so the listener may change it meanwhile.
    std::unique_ptr<serverObjekt> device = copyListedDevice(form().host().listener(), key);
    if (!device) return;
    moxaName->setText(device->FName);
    if (m_serverPage) {
        m_crossSelecting = true;
        m_serverPage->selectServerKey(key);
        m_crossSelecting = false;
    }
    // For an unnamed server, what the name dialog returns in its `password` field is written into
    // both name fields.
    if (device->FName.isEmpty()) {
        TserverNameFormular prompt(&form());
        prompt.isCamera = false;
        if (prompt.exec() == QDialog::Accepted && !form().closing()) {
            moxaName->setText(prompt.password);
            if (m_serverPage) m_serverPage->serverNameEdit->setText(prompt.password);
        }
    }
    form().modified = true;
}

void TGatewayPage::release() {
    if (m_pairing) {
        // Ends with video mode 3; the result no longer matters.
        const QSignalBlocker quiet(m_pairing.get());
        // With signals blocked, cancel does not lead to pairingFinished, so no result is handled.
        m_pairing->cancel();
        m_pairing.reset();
    }
    m_pairingRun.reset();
    wartenLabel->hide();
    m_actGWObject.reset();
    moxaSelectIP.clear();
}

// ---- the gateway's part of adopting its video server ----------------------------------------------------

bool TGatewayPage::active() const {
    // Both a selected copy and a shown name are needed to adopt.
    return m_actGWObject && !moxaName->text().isEmpty();
}

bool TGatewayPage::write(TVideoServerWriter& writer, TSingleConfig* record) {
    // Copies, taken before anything is asked or sent: a search round may drop the selected gateway
    // meanwhile, and the record may be replaced.
    GatewayPageValues values;
    values.name = moxaName->text();
    values.usePassword = moxaUsePass->isChecked();
    values.password = moxaPassEdit->text();
    values.passwordConfirm = moxaPassConfirm->text();
    values.dhcp = moxaIsDHCP->isChecked();
    values.ip = moxaIPEdit->text();
    values.gateway = moxaGatewayEdit->text();
    values.subnet = moxaSubnetEdit->text();
    std::optional<QString> stored;
    // The stored password is passed only when the record says the gateway needs one.
    if (record && record->moxaNeedCred) stored = record->moxaPass;
    const QString serverName = record ? record->Name : QString();
    // Reset first, so a failed or cancelled run leaves no adopted result for fillRecord.
    m_adopted.reset();
    TGatewayAdoption adoption(writer, form().config(), *m_actGWObject, values, serverName, stored);
    const bool done = adoption.run();
    // While closing, the widgets are left alone and only the outcome is returned.
    if (form().closing()) return done;
    // What the gateway now has shows on the page; the selection follows when it is still there.
    moxaPassEdit->setText(adoption.password());
    // The copy is updated only if the same address is still selected. A different selection keeps
    // its own state.
    if (m_actGWObject && m_actGWObject->IPAddress() == adoption.gateway().IPAddress())
        adoption.gateway().AssignTo(*m_actGWObject);
    if (done) m_adopted = adoption.result();
    return done;
}

void TGatewayPage::fillRecord(TSingleConfig& record, const TSingleConfig* oldRecord,
                              const QString& newName) const {
    // No gateway listed at all (relay mode, or the search has not found it yet): the record keeps
    // its pairing and options as they are.
    if (oldRecord && !hasGateways() && !m_adopted) return;
    // The gateway as the adoption left it; else the one selected.
    const QString gatewayName =
        m_adopted ? m_adopted->name : (m_actGWObject ? m_actGWObject->name() : moxaName->text());
    // An adopted result counts as selected even after the copy was dropped.
    const bool selected = m_adopted || m_actGWObject;
    // The record is paired only if the gateway's name equals the record's name. For example, with
    // an old record named "Door", the pairing holds only while gatewayName is "Door". For a new
    // record, the gateway name is compared with newName.
    if (oldRecord)
        record.moxa = selected && gatewayName == oldRecord->Name;
    else
        record.moxa = gatewayName == newName;
    // The flag follows the checkbox, while the password below comes only from the adoption or the
    // old record. A new record takes the field's text.
    record.moxaNeedCred = moxaUsePass->isChecked();
    // The password the gateway accepted, never one it was only offered.
    if (m_adopted)
        record.moxaPass = m_adopted->password;
    else
        record.moxaPass = oldRecord ? oldRecord->moxaPass : moxaPassEdit->text();
    // Network and input/output options are always taken from the page, whether adopted or not.
    record.moxaDhcp = moxaIsDHCP->isChecked();
    record.eingang = inputCheckBox->isChecked();
    record.ausgang = tuerCheckBox->isChecked();
    record.ausgangSchrift = tuerEdit->text();
    record.eingangSchriftEin = einEdit->text();
    record.eingangBildEin = bildEin;
    record.eingangSchriftAus = ausEdit->text();
    record.eingangBildAus = bildAus;
}

void TGatewayPage::serverRenamed(const QString& oldName, const QString& newName) {
    moxaThread* s = search();
    if (!s || !m_actGWObject) return;
    bool paired = false;
    // "Paired" means any listed gateway carries the old name. The rename itself is sent for the
    // selected gateway.
    s->withGateways([&](TGatewayList& list) {
        for (const auto& g : list)
            if (g && g->name() == oldName) paired = true;
    });
    if (!paired) return;
    // On a copy: the selection may go while the gateway is asked.
    const QString address = m_actGWObject->IPAddress();
    // Runs off the GUI. A refusal leaves the page and m_adopted unchanged.
    std::optional<TGatewayObject> renamed = renameGateway(*m_actGWObject, newName);
    if (!renamed || form().closing()) return;
    // Keeps a later fillRecord consistent with the gateway's new name.
    if (m_adopted) m_adopted->name = renamed->name();
    // The selection is written back only if it still shows the same address.
    if (m_actGWObject && m_actGWObject->IPAddress() == address) renamed->AssignTo(*m_actGWObject);
    moxaName->setText(renamed->name());
}

}  // namespace portvue
