/*
 * Builds the surveillance page: the switch that opens or closes the surveillance window, a list of
 * screen layouts with drawn icons, a miniature of the chosen layout made of TmyPanel slots, the
 * frame rate buttons, a record length track bar tied to a minute edit, and the retention days.
 * Most handlers write to the configuration at once and post WMSURVEILLANCECFGCHANGE to the
 * surveillance window; the on/off switch itself is stored only by ueberwachungUebernehmen. load()
 * keeps a snapshot of the camera tiles, saveAlways() renews it and discard() puts it back. A
 * slot's menu posts WMSURVEILLANCESINGLE to the window, and the window's acceptance rebuilds the
 * miniature.
 */
#include "configdialog/SurveillancePage.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>

#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/konfiguration.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "surveillance/SurveillanceLayout.h"
#include "surveillance/ueberwachungUnit.h"
#include "ui/PlainText.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {

// Side of the square layout icons; the tiles are drawn into the inner 41 by 41 pixels, leaving a
// one-pixel border.
constexpr int kIconSize = 43;

// The slot size along one side: the whole side for a single slot, else the side less one pixel per
// slot, shared out and rounded (halves to even).
int slotExtent(int side, int count) {
    // Example: side 145 with 2 slots gives (145 - 2) / 2 = 71.5, rounded to 72; side 236 with 3
    // slots gives 233 / 3 = 77.67, rounded to 78.
    if (count < 2) return side;
    return int(std::nearbyint(double(side - count) / double(count)));
}

}  // namespace

// ---- geometry ------------------------------------------------------------------------------------------

MiniatureGeometry miniatureGeometry(TLayoutTyp layout, QSize available) {
    // The panel is the slots plus one border pixel on each side. Example: a 2 by 2 grid in 236 by
    // 145 gives slots of 117 by 72 and a panel of 236 by 146.
    const LayoutGrid g = layoutGrid(layout);
    const int c = g.columns;
    const int r = g.rows;
    const int w = slotExtent(available.width(), c);
    const int h = slotExtent(available.height(), r);
    MiniatureGeometry m;
    m.panel = QSize(c * w + 2, r * h + 2);
    for (int j = 0; j < r; ++j)
        for (int k = 0; k < c; ++k) {
            // In a layout with a big tile, slot 0 covers all columns but the last and all rows but
            // the last; the other cells under it are skipped. Example, 3 by 3: slot 0 is 2w by 2h,
            // slots 1 and 2 run down the right column, slots 3 to 5 along the bottom row, six
            // slots in all.
            if (g.big) {
                const bool underBig = k < c - 1 && j < r - 1;
                if (underBig && (k > 0 || j > 0)) continue;
                if (k == 0 && j == 0) {
                    m.slotRects.append(QRect(1, 1, (c - 1) * w, (r - 1) * h));
                    continue;
                }
            }
            m.slotRects.append(QRect(k * w + 1, j * h + 1, w, h));
        }
    return m;
}

// Draws the tiles of the real surveillance layout into the icon. Each tile is moved one pixel
// inside the white border and shrunk by one, because a one-pixel outline drawn round a rectangle
// covers one pixel more than its size; so every tile keeps its own edge.
QPixmap layoutIcon(TLayoutTyp layout) {
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::white);
    QPainter p(&pm);
    const SurveillanceGeometry g = surveillanceGeometry(layout, QSize(kIconSize - 2, kIconSize - 2));
    p.setPen(QColor(0x40, 0x40, 0x40));
    for (const QRect& tile : g.tiles) {
        const QRect t = tile.translated(1, 1).adjusted(0, 0, -1, -1);
        p.fillRect(t, QColor(0x7f, 0xa6, 0xcf));
        p.drawRect(t);
    }
    return pm;
}

// ---- a slot of the miniature
// -------------------------------------------------------------------------------

TmyPanel::TmyPanel(int n, std::function<QObject*()> target, QWidget* owner)
    : QFrame(owner), number(n), m_target(std::move(target)) {
    // The object name carries the slot number. The context menu opens only when PanelPopupMenu
    // exists, which is after setConfigured(true); an empty slot shows none.
    setObjectName(QStringLiteral("slot%1").arg(n));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The slot keeps its light face and dark text whatever the theme.
    pal.setColor(QPalette::Window, QColor(0xE5, 0xEE, 0xF5));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    txtLabel = new QLabel(this);
    txtLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A camera's name, never markup.
    txtLabel->setTextFormat(Qt::PlainText);
    txtLabel->setWordWrap(false);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(txtLabel);
    l->addStretch(1);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (PanelPopupMenu) PanelPopupMenu->popup(mapToGlobal(at));
    });
}

TmyPanel::~TmyPanel() = default;

// Returns the raw caption kept in the label's property, with its "\r\n" intact, not the text as
// displayed.
QString TmyPanel::getLabel() const {
    return txtLabel->property("caption").toString();
}

void TmyPanel::setLabel(const QString& text) {
    txtLabel->setProperty("caption", text);
    // Example: "3\r\nGarage" shows as two lines and is read out as "3, Garage".
    txtLabel->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    setAccessibleName(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(", ")));
}

// The old menu is deleted on each call, so repeated calls never stack menus, and an unconfigured
// slot has none. The check mark is taken from recording at this moment, so recording must be set
// first (buildMiniature does so).
void TmyPanel::setConfigured(bool configured) {
    isConfigured = configured;
    delete PanelPopupMenu;
    PanelPopupMenu = nullptr;
    if (!configured) return;
    PanelPopupMenu = new QMenu(this);
    PanelPopupMenu->setObjectName(QStringLiteral("PanelPopupMenu"));
    QAction* remove =
        PanelPopupMenu->addAction(msg(txt::RemoveCamera) + QStringLiteral(": ") + QString::number(number));
    remove->setObjectName(QStringLiteral("entfernen"));
    connect(remove, &QAction::triggered, this, &TmyPanel::entfernenClick);
    PanelPopupMenu->addSeparator();
    auto* modes = new QActionGroup(PanelPopupMenu);
    // Each entry gives the text id, the action's object name, the recording mode it stands for (0,
    // 1, 2) and the slot method it runs; the action group makes the three marks exclusive.
    const struct {
        int text;
        const char* name;
        int mode;
        void (TmyPanel::*click)();
    } items[] = {{txt::NoRecording, "aufzeichnungNo", 0, &TmyPanel::aufzeichnungNo},
                 {txt::AlwaysRecord, "aufzeichnungImmer", 1, &TmyPanel::aufzeichnungImmer},
                 {txt::UserStartsRecording, "aufzeichnungUser", 2, &TmyPanel::aufzeichnungUser}};
    for (const auto& i : items) {
        QAction* a = PanelPopupMenu->addAction(msg(i.text));
        a->setObjectName(QString::fromLatin1(i.name));
        a->setCheckable(true);
        a->setChecked(recording == i.mode);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, i.click);
    }
}

// The target window is looked up at sending time, so the message goes to whatever surveillance
// window exists then.
void TmyPanel::sendCfgObject(bool remove, int recordingMode) {
    auto change = std::make_unique<TSurvChange>();
    change->number = number;
    change->delete_ = remove;
    change->recording = recordingMode;
    // Without a window the payload is freed right away.
    postAppMessage(QPointer<QObject>(m_target ? m_target() : nullptr), AppMessage::WMSURVEILLANCESINGLE,
                   std::move(change));
}

// ---- the record-length track bar --------------------------------------------------------------------------

TTickSlider::TTickSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Qt's own tick marks are off; paintEvent draws marks at the listed values instead.
    setTickPosition(QSlider::NoTicks);
}

void TTickSlider::setTicks(const QList<int>& ticks) {
    m_ticks = ticks;
    // Six extra pixels leave room under the groove for the five-pixel marks drawn at the bottom
    // edge.
    setMinimumHeight(sizeHint().height() + 6);
    update();
}

void TTickSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (m_ticks.isEmpty()) return;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = width() - handle.width();
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    for (int t : m_ticks) {
        // Places each mark where the handle's centre would be for that value. Example: width 300,
        // handle 20, range 1..360, tick 60: span 280, position about 46, so the mark is drawn near
        // x = 56.
        const int x = handle.width() / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), t, span);
        p.drawLine(x, height() - 5, x, height() - 1);
    }
}

// ---- the page
// -----------------------------------------------------------------------------------------------

const QList<int> TSurveillancePage::kRecLengthTicks = {1, 10, 20, 30, 60, 120, 240, 360};

// Builds and connects the controls only; captions come from setSprache and values from load().
TSurveillancePage::TSurveillancePage(TkonfigForm& form) : KonfigPage(form) {
    setObjectName(QStringLiteral("ueberwachungTab"));
    auto* outer = new QVBoxLayout(this);
    ueberwachungAktiv = new QCheckBox(this);
    ueberwachungAktiv->setObjectName(QStringLiteral("ueberwachungAktiv"));
    outer->addWidget(ueberwachungAktiv);

    // Layout list and miniature.
    m_layoutGroup = new QGroupBox(this);
    auto* layoutRow = new QHBoxLayout(m_layoutGroup);
    auto* listColumn = new QVBoxLayout;
    ListView3 = new QListWidget(m_layoutGroup);
    ListView3->setObjectName(QStringLiteral("ListView3"));
    ListView3->setViewMode(QListView::IconMode);
    ListView3->setIconSize(QSize(kIconSize, kIconSize));
    ListView3->setMovement(QListView::Static);
    ListView3->setResizeMode(QListView::Adjust);
    ListView3->setWrapping(true);
    ListView3->setWordWrap(true);
    ListView3->setUniformItemSizes(true);
    // A fixed grid of 96 by 87 cells; the minimum size shows five columns and two rows of layouts.
    ListView3->setGridSize(QSize(96, kIconSize + 44));
    ListView3->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView3->setMinimumSize(5 * 96 + 24, 2 * (kIconSize + 44) + 8);
    layoutWahlLabel = buddyLabel(m_layoutGroup, "layoutWahlLabel", ListView3);
    listColumn->addWidget(layoutWahlLabel);
    listColumn->addWidget(ListView3, 1);
    layoutRow->addLayout(listColumn, 1);
    LayoutPanel = new QFrame(m_layoutGroup);
    LayoutPanel->setObjectName(QStringLiteral("LayoutPanel"));
    LayoutPanel->setFrameShape(QFrame::Box);
    // A starting size only; buildMiniature resizes the panel to the chosen layout's geometry.
    LayoutPanel->setFixedSize(236, 145);
    auto* panelColumn = new QVBoxLayout;
    // The spacing equals the label's height, so the miniature's top lines up with the list's top.
    panelColumn->addSpacing(layoutWahlLabel->sizeHint().height());
    panelColumn->addWidget(LayoutPanel, 0, Qt::AlignTop | Qt::AlignHCenter);
    // How cameras come into the tiles.
    m_dragHint = hintLabel(m_layoutGroup, "dragHint");
    m_dragHint->setMaximumWidth(236);
    panelColumn->addWidget(m_dragHint);
    panelColumn->addStretch(1);
    layoutRow->addLayout(panelColumn);
    outer->addWidget(m_layoutGroup, 1);

    auto* lower = new QHBoxLayout;
    // Frame rate.
    frameRateGroup = new QGroupBox(this);
    frameRateGroup->setObjectName(QStringLiteral("frameRateGroup"));
    auto* rates = new QGridLayout(frameRateGroup);
    frameRateText = new QLabel(frameRateGroup);
    frameRateText->setWordWrap(true);
    rates->addWidget(frameRateText, 0, 0, 1, 4);
    m_frameButtons = new QButtonGroup(this);
    const struct {
        QRadioButton** button;
        const char* name;
        const char* caption;
        int rate;
    } buttons[] = {{&allFrames, "allFrames", "1/1", 1},
                   {&halfFrames, "halfFrames", "1/2", 2},
                   {&quarterFrames, "quarterFrames", "1/4", 4},
                   {&eighthFrames, "eighthFrames", "1/8", 8}};
    int col = 0;
    for (const auto& b : buttons) {
        *b.button = new QRadioButton(QString::fromLatin1(b.caption), frameRateGroup);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        // The button id is the frame rate (1, 2, 4, 8); only a button turning on writes its rate,
        // so the one turning off at the same time writes nothing.
        m_frameButtons->addButton(*b.button, b.rate);
        rates->addWidget(*b.button, 1, col++);
        const int rate = b.rate;
        connect(*b.button, &QRadioButton::toggled, this, [this, rate](bool on) {
            if (on) frameRateClick(rate);
        });
    }
    lower->addWidget(frameRateGroup, 1);

    // Record length and retention.
    m_recordGroup = new QGroupBox(this);
    auto* rec = new QGridLayout(m_recordGroup);
    maxRecScrollBar = new TTickSlider(m_recordGroup);
    maxRecScrollBar->setObjectName(QStringLiteral("maxRecScrollBar"));
    // 1 to 360 minutes, the same span as the marks, which end at 360.
    maxRecScrollBar->setRange(1, 360);
    maxRecScrollBar->setPageStep(10);
    maxRecLenLbl = buddyLabel(m_recordGroup, "maxRecLenLbl", maxRecScrollBar);
    minuteEdit = new QLineEdit(m_recordGroup);
    minuteEdit->setObjectName(QStringLiteral("minuteEdit"));
    minuteEdit->setMaxLength(5);
    minuteEdit->setFixedWidth(60);
    minuteLabel = buddyLabel(m_recordGroup, "minuteLabel", minuteEdit);
    rec->addWidget(maxRecLenLbl, 0, 0, 1, 4);
    rec->addWidget(maxRecScrollBar, 1, 0, 1, 2);
    rec->addWidget(minuteEdit, 1, 2);
    rec->addWidget(minuteLabel, 1, 3);
    daysEdit = new QLineEdit(m_recordGroup);
    daysEdit->setObjectName(QStringLiteral("daysEdit"));
    daysEdit->setMaxLength(5);
    daysEdit->setFixedWidth(60);
    retentionLabel = buddyLabel(m_recordGroup, "retentionLabel", daysEdit);
    dayLabel = buddyLabel(m_recordGroup, "dayLabel", nullptr);
    retentionExplain = buddyLabel(m_recordGroup, "retentionExplain", nullptr);
    rec->addWidget(retentionLabel, 2, 0);
    rec->addWidget(retentionExplain, 2, 1, Qt::AlignRight);
    rec->addWidget(daysEdit, 2, 2);
    rec->addWidget(dayLabel, 2, 3);
    rec->setColumnStretch(1, 1);
    lower->addWidget(m_recordGroup, 2);
    outer->addLayout(lower);

    tuerVideoInUeberwachung = new QCheckBox(this);
    tuerVideoInUeberwachung->setObjectName(QStringLiteral("tuerVideoInUeberwachung"));
    outer->addWidget(tuerVideoInUeberwachung);

    connect(ueberwachungAktiv, &QCheckBox::toggled, this, &TSurveillancePage::ueberwachungAktivClick);
    connect(ListView3, &QListWidget::itemSelectionChanged, this, &TSurveillancePage::ListView3SelectItem);
    connect(maxRecScrollBar, &QSlider::valueChanged, this, &TSurveillancePage::maxRecScrollBarChange);
    connect(minuteEdit, &QLineEdit::textChanged, this, &TSurveillancePage::minuteEditChange);
    connect(daysEdit, &QLineEdit::textChanged, this, &TSurveillancePage::daysEditChange);
    connect(tuerVideoInUeberwachung, &QCheckBox::toggled, this,
            &TSurveillancePage::tuerVideoInUeberwachungClick);
}

TSurveillancePage::~TSurveillancePage() = default;

QString TSurveillancePage::caption() const {
    return form().text(txt::Surveillance);
}

void TSurveillancePage::setSprache(TSprachenTyp) {
    ueberwachungAktiv->setText(form().text(txt::ActivateSurveillanceFunctionsLabel));
    layoutWahlLabel->setText(form().text(txt::ChooseScreenLayout));
    frameRateGroup->setTitle(form().text(txt::ScreenRefreshRate));
    frameRateText->setText(form().text(txt::AsFractionOfCameraRate));
    maxRecLenLbl->setText(form().text(txt::MaximumRecordLength));
    minuteLabel->setText(form().text(txt::Minutes));
    retentionLabel->setText(form().text(txt::RetentionPeriod));
    dayLabel->setText(form().text(txt::Days));
    retentionExplain->setText(form().text(txt::ZeroForever));
    m_dragHint->setText(form()
                            .text(txt::SurveillanceDragHint)
                            .arg(form().text(txt::DoorPageDevices), form().text(txt::IpDoorIntercoms)));
    ListView3->setAccessibleName(form().text(txt::ChooseScreenLayout));
    daysEdit->setAccessibleName(form().text(txt::RetentionPeriod));
    tuerVideoInUeberwachung->setText(form().text(txt::ShowDoorVideoOnSurveillance));
    LayoutPanel->setAccessibleName(form().text(txt::LayoutMiniature));
    // The buttons' own texts are only fractions such as "1/2", so the group's title is put in
    // front for screen readers.
    for (QRadioButton* b : {allFrames, halfFrames, quarterFrames, eighthFrames})
        b->setAccessibleName(form().text(txt::ScreenRefreshRate) + QLatin1Char(' ') + b->text());
    // The layout list: filled once, captions renewed with the language.
    const QSignalBlocker quiet(ListView3);
    // List row i is layout i; items are created only on the first call. The blocker keeps these
    // changes from reaching ListView3SelectItem.
    for (int i = 0; i < kLayoutCount; ++i) {
        QListWidgetItem* item = ListView3->item(i);
        if (!item) {
            item = new QListWidgetItem(QIcon(layoutIcon(TLayoutTyp(i))), QString(), ListView3);
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        item->setText(form().text(kLayoutTable[i].textId));
    }
}

namespace {
// Two tiles count as equal when the listed fields match; fields not listed are not compared.
bool sameTile(const TSurveillanceConfig& a, const TSurveillanceConfig& b) {
    return a.typ == b.typ && a.name == b.name && a.commonName == b.commonName && a.ipAddr == b.ipAddr &&
           a.port == b.port && a.user == b.user && a.password == b.password && a.path == b.path &&
           a.recording == b.recording && a.viperPath == b.viperPath && a.viperReduction == b.viperReduction;
}
bool sameTiles(const QList<std::pair<QString, TSurveillanceConfig>>& a,
               const QList<std::pair<QString, TSurveillanceConfig>>& b) {
    // Order counts: the same cameras under other slots or in another order make the lists differ.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || !sameTile(a[i].second, b[i].second)) return false;
    return true;
}
}  // namespace

// The handlers already wrote everything to the configuration; saving only renews the snapshot that
// discard() goes back to.
SaveResult TSurveillancePage::saveAlways() {
    m_keptTiles = form().config().copySurvList();
    return SaveResult::Saved;
}

void TSurveillancePage::discard() {
    TVideoConfig& cfg = form().config();
    // Nothing happens if the tiles still match the snapshot; otherwise the list is emptied from
    // the end and each kept camera is copied back under its slot key, then written.
    if (sameTiles(cfg.copySurvList(), m_keptTiles)) return;
    OwningSortedList<TSurveillanceConfig>& list = cfg.survList();
    while (list.count() > 0) list.removeAt(list.count() - 1);
    for (const auto& [slot, camera] : m_keptTiles) {
        auto copy = std::make_unique<TSurveillanceConfig>();
        copy->Assign(&camera);
        list.add(slot, std::move(copy));
    }
    cfg.schreibeUeberwachungKameras();
    // The window builds its tiles anew from the cameras put back.
    if (QWidget* w = form().host().surveillanceWindow()) {
        if (auto* s = qobject_cast<TueberwachungForm*>(w)) s->firstLayout = true;
        postAppMessage(QPointer<QObject>(w), AppMessage::WMSURVEILLANCECFGCHANGE);
    }
}

void TSurveillancePage::load() {
    TVideoConfig& cfg = form().config();
    m_keptTiles = cfg.copySurvList();
    // The marks are set on every load; setTicks also repaints the bar.
    maxRecScrollBar->setTicks(kRecLengthTicks);
    // Checking the box runs its click handler, which opens the window and selects the layout.
    ueberwachungAktiv->setChecked(cfg.surveillance());
    // Filling these controls runs their change handlers, which write the same values back. A
    // stored record length of 0 is shown and stored as 1, one above 360 as 360; a frame rate other
    // than 2, 4 or 8 selects 1/1, and if that button was not already on, 1 is stored.
    if (cfg.surveillance()) {
        setControlsEnabled(true);
        switch (cfg.framerate()) {
            case 2:
                halfFrames->setChecked(true);
                break;
            case 4:
                quarterFrames->setChecked(true);
                break;
            case 8:
                eighthFrames->setChecked(true);
                break;
            default:
                allFrames->setChecked(true);
                break;
        }
        maxRecScrollBar->setValue(cfg.recordLength());
        minuteEdit->setText(QString::number(cfg.recordLength()));
        daysEdit->setText(QString::number(cfg.retentionTime()));
        tuerVideoInUeberwachung->setChecked(cfg.showDoor());
    } else {
        setControlsEnabled(false);
        {
            // Cleared quietly so no layout is written; the miniature goes with freePanels() below.
            const QSignalBlocker quiet(ListView3);
            ListView3->clearSelection();
        }
        minuteEdit->setText(QString::number(cfg.recordLength()));
        daysEdit->setText(QString::number(cfg.retentionTime()));
        freePanels();
    }
}

void TSurveillancePage::setControlsEnabled(bool on) {
    // The on/off box itself is not in the list, nor the drag hint or the miniature; the miniature
    // is emptied by freePanels() instead.
    for (QWidget* w : std::initializer_list<QWidget*>{
             frameRateText, maxRecLenLbl, minuteLabel, minuteEdit, maxRecScrollBar, retentionLabel, daysEdit,
             dayLabel, retentionExplain, allFrames, halfFrames, quarterFrames, eighthFrames, layoutWahlLabel,
             ListView3, tuerVideoInUeberwachung})
        w->setEnabled(on);
}

QObject* TSurveillancePage::surveillanceWindow() const {
    return form().host().surveillanceWindow();
}

void TSurveillancePage::postConfigChange() {
    // Without a surveillance window nothing is sent; the change is already in the configuration.
    if (QObject* w = surveillanceWindow())
        postAppMessage(QPointer<QObject>(w), AppMessage::WMSURVEILLANCECFGCHANGE);
}

void TSurveillancePage::ueberwachungAktivClick(bool checked) {
    // Switching opens or closes a window; a second switch waits until this one is through.
    if (m_switching) return;
    m_switching = true;
    // Disabling moves the keyboard focus on; it comes back below, so the next Space switches again.
    const bool hadFocus = ueberwachungAktiv->hasFocus();
    ueberwachungAktiv->setEnabled(false);
    setControlsEnabled(checked);
    // Unchecking the door video box runs its handler, which stores it as off.
    if (!checked) tuerVideoInUeberwachung->setChecked(false);
    KonfigHost& host = form().host();
    // The window is opened only when none exists and closed only when one does, so repeating a
    // state does nothing.
    if (checked && !host.surveillanceWindow()) {
        host.setSurveillanceEnabled(true);
    } else if (!checked && host.surveillanceWindow()) {
        host.setSurveillanceEnabled(false);
        {
            const QSignalBlocker quiet(ListView3);
            ListView3->clearSelection();
        }
        freePanels();
    }
    // The list is enabled only when switching on; selecting the stored layout then builds the
    // miniature.
    if (ListView3->isEnabled()) selectStoredLayout();
    ueberwachungAktiv->setEnabled(true);
    if (hadFocus) ueberwachungAktiv->setFocus(Qt::OtherFocusReason);
    m_switching = false;
}

// The stored layout indexes the list; with no such row nothing happens. An item already selected
// gives no selection signal, so the handler is called directly to rebuild the miniature.
void TSurveillancePage::selectStoredLayout() {
    QListWidgetItem* item = ListView3->item(int(form().config().survLayout()));
    if (!item) return;
    if (item->isSelected())
        ListView3SelectItem();
    else
        ListView3->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

// Acts only on exactly one selected layout: stores it, tells the window, then rebuilds the
// miniature.
void TSurveillancePage::ListView3SelectItem() {
    const QList<QListWidgetItem*> selected = ListView3->selectedItems();
    if (selected.size() != 1) return;
    const TLayoutTyp layout = layoutTypFromInt(ListView3->row(selected.first()));
    form().config().schreibeLayout(layout);
    postConfigChange();
    buildMiniature(layout);
}

// Deleting the slots also deletes their menus, as these are children of the slots.
void TSurveillancePage::freePanels() {
    qDeleteAll(m_panels);
    m_panels.clear();
}

// Slot n shows the camera stored under key "n" in the surveillance list; a slot with a camera gets
// its name on a second line, its recording mode and a menu, an empty slot shows only its number
// and has no menu.
void TSurveillancePage::buildMiniature(TLayoutTyp layout) {
    freePanels();
    const MiniatureGeometry g = miniatureGeometry(layout);
    LayoutPanel->setFixedSize(g.panel);
    TVideoConfig& cfg = form().config();
    const auto target = [this]() -> QObject* { return surveillanceWindow(); };
    for (int n = 0; n < g.slotRects.size(); ++n) {
        auto* slot = new TmyPanel(n, target, LayoutPanel);
        slot->setGeometry(g.slotRects[n]);
        slot->setLabel(QString::number(n));
        const TSurveillanceConfig* camera = cfg.survList().value(QString::number(n));
        if (camera) {
            const QString name = camera->commonName.isEmpty() ? camera->name : camera->commonName;
            slot->setLabel(QString::number(n) + QStringLiteral("\r\n") + shownText(name));
            slot->recording = camera->recording;
            slot->setConfigured(true);
        } else {
            slot->isConfigured = false;
        }
        slot->show();
        m_panels.append(slot);
    }
}

void TSurveillancePage::frameRateClick(int rate) {
    form().config().schreibeFrameRate(rate);
    postConfigChange();
}

// Setting the edit runs minuteEditChange, which sets the bar to the same value and so ends without
// another change.
void TSurveillancePage::maxRecScrollBarChange(int position) {
    minuteEdit->setText(QString::number(position));
    form().config().schreibeRecLen(position);
}

// Empty, non-numeric or zero input becomes 1: "abc" reads as 0 and is shown as "1". "500" is
// clamped by the bar to 360 and the edit is rewritten to "360"; "-5" becomes 1 the same way. Each
// rewrite re-enters this handler once with text that already matches.
void TSurveillancePage::minuteEditChange(const QString& text) {
    int value = text.trimmed().toInt();
    if (value == 0) value = 1;
    const QString shown = QString::number(value);
    if (text != shown) minuteEdit->setText(shown);
    // The track bar keeps to 1..360 and stores through its own change handler.
    maxRecScrollBar->setValue(value);
    if (minuteEdit->text() != QString::number(maxRecScrollBar->value()))
        minuteEdit->setText(QString::number(maxRecScrollBar->value()));
}

void TSurveillancePage::daysEditChange(const QString& text) {
    // An empty edit is let be, so the user can clear it and type anew.
    if (text.isEmpty()) return;
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    // A non-integer is reported and not stored; any integer, negative ones too, is stored as
    // typed.
    if (!ok) {
        prompts().critical(&form(), QString(), form().text(txt::NotAnInteger).arg(text));
        return;
    }
    form().config().schreibeRetentionTime(days);
}

void TSurveillancePage::tuerVideoInUeberwachungClick(bool checked) {
    form().config().schreibeDoor(checked);
}

// The window accepted a slot change; running the selection handler again rebuilds the miniature
// from the current configuration.
void TSurveillancePage::WMSURVEILLANCESINGLEACCEPTED() {
    ListView3SelectItem();
}

void TSurveillancePage::appMessage(AppMessage message, int) {
    if (message == AppMessage::WMSURVEILLANCESINGLEACCEPTED) WMSURVEILLANCESINGLEACCEPTED();
}

// Only the on/off switch counts as a change, as every other control here writes to the
// configuration at once.
bool TSurveillancePage::changed() const {
    return ueberwachungAktiv->isChecked() != form().config().surveillance();
}

SaveResult TSurveillancePage::ueberwachungUebernehmen() {
    form().config().schreibeSurveillance(ueberwachungAktiv->isChecked());
    return SaveResult::Saved;
}

void TSurveillancePage::release() {
    // A window opened here that was not saved as on closes with the dialog.
    KonfigHost& host = form().host();
    if (host.surveillanceWindow() && !form().config().surveillance()) host.setSurveillanceEnabled(false);
    // One switched off here but still on in the configuration (the dialog was cancelled, or closed on
    // another page, which does not store the switch) comes back: the window stays as configured.
    if (!host.surveillanceWindow() && form().config().surveillance()) host.setSurveillanceEnabled(true);
    // The slots are freed so a later showing rebuilds them from the configuration.
    freePanels();
}

}  // namespace portvue
