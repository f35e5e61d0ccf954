/*
 * Builds and runs the call history dialog. fillFilters() fills the station and day boxes from
 * CallHistory. fillList() puts the calls matching them into the tree and stores each call's row
 * and recording path in column 0's item data. updateButtons() enables the buttons from the
 * selection. Both refills block signals while they rebuild, so one change does not set off another
 * refill, and each tries to keep the previous choice.
 */
#include "callswindow/CallsForm.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "callhistory/CallHistory.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"

namespace portvue {

namespace {
// Item data roles on column 0: the call's history row, and the path of its recording, which is
// empty when there is none.
constexpr int kRowRole = Qt::UserRole;
constexpr int kRecordingRole = Qt::UserRole + 1;
enum Column { PictureColumn, TimeColumn, StationColumn, OutcomeColumn, ColumnCount };
}  // namespace

// Action texts come first, in a fixed order, and a state text is added only when no action
// happened. A missed call with nothing done yields just the missed text, since the not-answered
// text is skipped for missed calls. A door opened on a missed call gives both texts joined by ",
// ".
QString callOutcomeText(const CallRecord& r) {
    QStringList parts;
    const CallOutcome& o = r.outcome;
    if (o.doorOpened)
        parts << (o.openedBy.isEmpty() ? msg(txt::OutcomeDoorOpened)
                                       : msg(txt::OutcomeDoorOpenedBy).arg(o.openedBy));
    if (o.light) parts << msg(txt::OutcomeLight);
    if (o.pictureSaved) parts << msg(txt::OutcomePicture);
    if (o.answeredElsewhere) parts << msg(txt::OutcomeElsewhere).arg(o.answeredBy);
    if (parts.isEmpty()) {
        if (!r.ended.isValid())
            parts << msg(txt::OutcomeRinging);
        else if (r.videoOnly)
            parts << msg(txt::OutcomeVideoOnly);
        else if (o.attended)
            parts << msg(txt::OutcomeSeen);
        else if (!r.missed)
            parts << msg(txt::OutcomeNotAnswered);
    }
    if (r.missed) parts << msg(txt::OutcomeMissed);
    return parts.join(QStringLiteral(", "));
}

TCallsForm::TCallsForm(CallHistory& history, QWidget* parent) : QDialog(parent), m_history(history) {
    setObjectName(QStringLiteral("callsForm"));
    setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));
    auto* outer = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    stationLabel = new QLabel(this);
    stationBox = new QComboBox(this);
    stationBox->setObjectName(QStringLiteral("stationBox"));
    stationBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    stationLabel->setBuddy(stationBox);
    dayLabel = new QLabel(this);
    dayBox = new QComboBox(this);
    dayBox->setObjectName(QStringLiteral("dayBox"));
    dayBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    dayLabel->setBuddy(dayBox);
    filters->addWidget(stationLabel);
    filters->addWidget(stationBox);
    filters->addSpacing(16);
    filters->addWidget(dayLabel);
    filters->addWidget(dayBox);
    filters->addStretch(1);
    outer->addLayout(filters);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("callList"));
    list->setColumnCount(ColumnCount);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Thumbnails are shown at 4:3, 96 by 72 pixels, and the fixed picture column is 12 wider, at
    // 108.
    list->setIconSize(QSize(kThumbnailHeight * 4 / 3, kThumbnailHeight));
    list->header()->setStretchLastSection(true);
    list->header()->setSectionResizeMode(PictureColumn, QHeaderView::Fixed);
    list->header()->resizeSection(PictureColumn, kThumbnailHeight * 4 / 3 + 12);
    outer->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    playBtn = new QPushButton(this);
    playBtn->setObjectName(QStringLiteral("playBtn"));
    deleteBtn = new QPushButton(this);
    deleteBtn->setObjectName(QStringLiteral("deleteBtn"));
    closeBtn = new QPushButton(this);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    buttons->addWidget(playBtn);
    buttons->addWidget(deleteBtn);
    buttons->addStretch(1);
    buttons->addWidget(closeBtn);
    outer->addLayout(buttons);

    // Changing a filter refills the list and keeps the selected call when it still matches.
    connect(stationBox, &QComboBox::currentIndexChanged, this, [this] { fillList(selectedCall()); });
    connect(dayBox, &QComboBox::currentIndexChanged, this, [this] { fillList(selectedCall()); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, &TCallsForm::updateButtons);
    connect(list, &QTreeWidget::itemActivated, this, [this] { playSelected(); });
    connect(playBtn, &QPushButton::clicked, this, &TCallsForm::playSelected);
    connect(deleteBtn, &QPushButton::clicked, this, &TCallsForm::deleteSelected);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::close);

    // The widgets must exist before retranslate() sets their texts and reload() reads the boxes.
    retranslate();
    reload();
    resize(720, 480);
    placeOnScreen(this, geometry(), QSize(320, 240));
}

void TCallsForm::retranslate() {
    setWindowTitle(msg(txt::CallsTitle) + QStringLiteral(" - ") + applicationTitle());
    stationLabel->setText(msg(txt::CallsStation));
    dayLabel->setText(msg(txt::CallsDay));
    list->setHeaderLabels({msg(txt::CallsColumnPicture), msg(txt::CallsColumnTime),
                           msg(txt::CallsColumnStation), msg(txt::CallsColumnOutcome)});
    list->setAccessibleName(msg(txt::CallsList));
    playBtn->setText(msg(txt::CallsPlay));
    deleteBtn->setText(msg(txt::CallsDelete));
    closeBtn->setText(msg(txt::CallsClose));
    for (QPushButton* b : {playBtn, deleteBtn, closeBtn})
        b->setAccessibleName(QString(b->text()).remove(QLatin1Char('&')));
}

void TCallsForm::reload() {
    // Read before the refill, which clears the list and the selection with it.
    const qint64 keep = selectedCall();
    fillFilters();
    fillList(keep);
}

void TCallsForm::fillFilters() {
    // The current choices are read before clearing, so they can be selected again among the new
    // items.
    const QString station = stationBox->currentData().toString();
    const QDate day = dayBox->currentData().toDate();
    // Without the blockers, each clear() and addItem() would send currentIndexChanged and refill
    // the list midway.
    const QSignalBlocker b1(stationBox), b2(dayBox);
    stationBox->clear();
    stationBox->addItem(msg(txt::CallsAllStations), QString());
    for (const auto& [record, label] : m_history.stations()) stationBox->addItem(label, record);
    // A station no longer in the history gives -1 from findData, and max() falls back to index 0,
    // all stations.
    stationBox->setCurrentIndex(std::max(0, stationBox->findData(station)));
    dayBox->clear();
    dayBox->addItem(msg(txt::CallsAllDays), QDate());
    for (const QDate& d : m_history.days())
        dayBox->addItem(languageLocale().toString(d, QLocale::ShortFormat), d);
    // An invalid date stands for all days, index 0, and a day no longer listed also falls back to
    // 0.
    dayBox->setCurrentIndex(day.isValid() ? std::max(0, dayBox->findData(day)) : 0);
}

void TCallsForm::fillList(qint64 keepRow) {
    CallFilter f;
    f.record = stationBox->currentData().toString();
    f.day = dayBox->currentData().toDate();
    // Blocks itemSelectionChanged during the rebuild, so updateButtons() is called at the end
    // instead.
    const QSignalBlocker block(list);
    list->clear();
    QTreeWidgetItem* keep = nullptr;
    const bool oneDay = f.day.isValid();
    for (const CallRecord& r : m_history.calls(f)) {
        auto* item = new QTreeWidgetItem(list);
        item->setData(0, kRowRole, r.id);
        item->setData(0, kRecordingRole, r.recording);
        QImage thumb;
        // A missing or undecodable thumbnail leaves the picture cell empty.
        if (!r.thumbnail.isEmpty() && thumb.loadFromData(r.thumbnail)) {
            item->setIcon(PictureColumn, QPixmap::fromImage(thumb.scaledToHeight(kThumbnailHeight,
                                                                                 Qt::SmoothTransformation)));
        }
        // With one day chosen the date is implied, so only the time is shown.
        const QString when = oneDay ? languageLocale().toString(r.rang.time(), QLocale::ShortFormat)
                                    : languageLocale().toString(r.rang, QLocale::ShortFormat);
        item->setText(TimeColumn, when);
        item->setText(StationColumn, r.stationLabel());
        QString outcome = callOutcomeText(r);
        if (!r.recording.isEmpty()) outcome += QStringLiteral("  \u25CF ") + msg(txt::CallsRecordingMark);
        item->setText(OutcomeColumn, outcome);
        // A screen reader reads the whole row from its first cell.
        item->setData(PictureColumn, Qt::AccessibleTextRole,
                      when + QStringLiteral(", ") + r.stationLabel() + QStringLiteral(", ") + outcome);
        if (r.missed) {
            QFont bold = item->font(OutcomeColumn);
            bold.setBold(true);
            item->setFont(OutcomeColumn, bold);
        }
        if (r.id == keepRow) keep = item;
    }
    // Sizes the time and station columns; the outcome column is the last and stretches.
    for (int c = TimeColumn; c < OutcomeColumn; ++c) list->resizeColumnToContents(c);
    // When the kept call is not listed, the first row is selected.
    if (!keep && list->topLevelItemCount() > 0) keep = list->topLevelItem(0);
    if (keep) {
        list->setCurrentItem(keep);
        list->scrollToItem(keep);
    }
    updateButtons();
}

void TCallsForm::showCall(qint64 row) {
    if (selectedCall() == row) return;
    fillList(row);
    // When the current filter hides the row, both boxes go to index 0, with signals blocked, and
    // one more refill selects the row.
    if (selectedCall() == row) return;
    // Hidden by the filter: everything is shown again.
    {
        const QSignalBlocker b1(stationBox), b2(dayBox);
        stationBox->setCurrentIndex(0);
        dayBox->setCurrentIndex(0);
    }
    fillList(row);
}

qint64 TCallsForm::selectedCall() const {
    const QTreeWidgetItem* item = list->currentItem();
    // A current item that is not selected counts as none and gives 0.
    return item && item->isSelected() ? item->data(0, kRowRole).toLongLong() : 0;
}

void TCallsForm::updateButtons() {
    const QTreeWidgetItem* item = list->currentItem();
    const bool selected = item && item->isSelected();
    // Play needs a selection with a recording; delete needs only a selection.
    playBtn->setEnabled(selected && !item->data(0, kRecordingRole).toString().isEmpty());
    deleteBtn->setEnabled(selected);
}

void TCallsForm::playSelected() {
    const QTreeWidgetItem* item = list->currentItem();
    if (!item) return;
    const QString recording = item->data(0, kRecordingRole).toString();
    // Activating a row also leads here, so a call without a recording gets a message instead of
    // nothing.
    if (recording.isEmpty()) {
        prompts().inform(this, msg(txt::CallsTitle), msg(txt::CallsNoRecording));
        return;
    }
    if (!QFileInfo::exists(recording)) {
        prompts().warn(this, msg(txt::CallsTitle), msg(txt::CallsRecordingGone).arg(recording));
        return;
    }
    // Nothing happens when the program has set no player callback.
    if (playRecording) playRecording(recording);
}

void TCallsForm::deleteSelected() {
    const qint64 row = selectedCall();
    if (!row) return;
    if (!prompts().askYesNo(this, msg(txt::CallsTitle), msg(txt::CallsDeleteAsk))) return;
    // The call below the deleted one is selected next.
    const int index = list->indexOfTopLevelItem(list->currentItem());
    m_history.remove(row);
    // The filters are refilled too, since the deleted call may have been the last of its station
    // or day.
    fillFilters();
    fillList(0);
    if (list->topLevelItemCount() > 0) {
        list->setCurrentItem(list->topLevelItem(std::min(index, list->topLevelItemCount() - 1)));
        updateButtons();
    }
}

}  // namespace portvue
