/*
 * Builds the calls settings page and moves its values between the widgets and a CallSettings
 * object read from the configuration's registry file. load fills the checkboxes, the slider and a
 * two-column list: the first row holds the sound for all stations, and each later row holds the
 * sound of one named device. Each row keeps its file path in kFileRole, and device rows also keep
 * the device name in kDeviceRole. choose, reset and test act on the current row, and setSound
 * writes a file back and redraws the list through showSounds. Every user edit sets m_changed
 * unless load is running, and saveAlways writes everything back only when something changed.
 */
#include "configdialog/CallsPage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calls/CallSettings.h"
#include "calls/CanberraPlayer.h"
#include "config/cfgUnit.h"
#include "configdialog/PageWidgets.h"
#include "configdialog/konfiguration.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {
// Data roles on column 0. kFileRole holds the chosen file path, where empty means the row has no
// file of its own. kDeviceRole holds the device name, which is set only on device rows and is the
// key when saving.
constexpr int kFileRole = Qt::UserRole;
constexpr int kDeviceRole = Qt::UserRole + 1;
}  // namespace

// The checkboxes and the slider report to edited. They also fire while load sets them, which is
// why edited checks m_loading. Activating a row opens the file chooser just like the choose
// button.
TCallsPage::TCallsPage(TkonfigForm& form) : KonfigPage(form) {
    setObjectName(QStringLiteral("CallsTab"));
    auto* outer = new QVBoxLayout(this);

    chimeBox = checkBox(this, "chimeBox");
    outer->addWidget(chimeBox);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(24, 0, 0, 0);
    volumeSlider = new QSlider(Qt::Horizontal, this);
    volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider->setRange(0, 100);
    volumeSlider->setPageStep(10);
    volumeLabel = buddyLabel(this, "volumeLabel", volumeSlider);
    grid->addWidget(volumeLabel, 0, 0);
    grid->addWidget(volumeSlider, 0, 1);
    repeatBox = checkBox(this, "repeatBox");
    grid->addWidget(repeatBox, 1, 0, 1, 2);
    soundList = new QTreeWidget(this);
    soundList->setObjectName(QStringLiteral("soundList"));
    soundList->setColumnCount(2);
    soundList->setRootIsDecorated(false);
    soundList->setSelectionMode(QAbstractItemView::SingleSelection);
    soundList->header()->setStretchLastSection(true);
    soundsLabel = buddyLabel(this, "soundsLabel", soundList);
    grid->addWidget(soundsLabel, 2, 0, 1, 2);
    grid->addWidget(soundList, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    chooseBtn = new QPushButton(this);
    chooseBtn->setObjectName(QStringLiteral("chooseBtn"));
    resetBtn = new QPushButton(this);
    resetBtn->setObjectName(QStringLiteral("resetBtn"));
    testBtn = new QPushButton(this);
    testBtn->setObjectName(QStringLiteral("testBtn"));
    buttons->addWidget(chooseBtn);
    buttons->addWidget(resetBtn);
    buttons->addStretch(1);
    buttons->addWidget(testBtn);
    grid->addLayout(buttons, 4, 0, 1, 2);
    outer->addLayout(grid);
    notifyBox = checkBox(this, "notifyBox");
    outer->addWidget(notifyBox);
    outer->addStretch(1);

    connect(chimeBox, &QCheckBox::toggled, this, &TCallsPage::edited);
    connect(volumeSlider, &QSlider::valueChanged, this, &TCallsPage::edited);
    connect(repeatBox, &QCheckBox::toggled, this, &TCallsPage::edited);
    connect(notifyBox, &QCheckBox::toggled, this, &TCallsPage::edited);
    connect(chooseBtn, &QPushButton::clicked, this, &TCallsPage::choose);
    connect(resetBtn, &QPushButton::clicked, this, &TCallsPage::reset);
    connect(testBtn, &QPushButton::clicked, this, &TCallsPage::test);
    connect(soundList, &QTreeWidget::itemActivated, this, &TCallsPage::choose);
}

TCallsPage::~TCallsPage() = default;

QString TCallsPage::text(int id) const {
    return catalogueText(id, m_language);
}

QString TCallsPage::caption() const {
    return text(txt::CallsPageCaption);
}

void TCallsPage::setSprache(TSprachenTyp language) {
    m_language = language;
    chimeBox->setText(text(txt::ChimeOn));
    volumeLabel->setText(text(txt::ChimeVolume));
    repeatBox->setText(text(txt::ChimeRepeat));
    soundsLabel->setText(text(txt::ChimeStations));
    // The file label text loses '&' and ':' so it reads as a column heading; for example "Sound
    // &file:" becomes "Sound file".
    soundList->setHeaderLabels(
        {text(txt::CallsColumnStation),
         text(txt::ChimeSoundFile).remove(QLatin1Char('&')).remove(QLatin1Char(':')).trimmed()});
    soundList->setAccessibleName(QString(text(txt::ChimeStations)).remove(QLatin1Char('&')));
    volumeSlider->setAccessibleName(QString(text(txt::ChimeVolume)).remove(QLatin1Char('&')));
    chooseBtn->setText(text(txt::ChimeChoose));
    resetBtn->setText(text(txt::ChimeReset));
    testBtn->setText(text(txt::ChimeTest));
    for (QPushButton* b : {chooseBtn, resetBtn, testBtn})
        b->setAccessibleName(QString(b->text()).remove(QLatin1Char('&')));
    notifyBox->setText(text(txt::MissedNotifications));
    // Row captions are redone only after load has filled the list; before that there are no rows
    // to label.
    if (soundList->topLevelItemCount() > 0) showSounds();
}

void TCallsPage::load() {
    // m_loading is raised first because the setChecked and setValue calls below fire the connected
    // signals. Without it, merely loading would mark the page as changed.
    m_loading = true;
    // Each load replaces the previous settings object, so unsaved list edits are dropped.
    m_settings = std::make_unique<CallSettings>(form().config().registryFile());
    chimeBox->setChecked(m_settings->chime());
    volumeSlider->setValue(m_settings->chimeVolume());
    repeatBox->setChecked(m_settings->chimeRepeat());
    notifyBox->setChecked(m_settings->notifications());
    soundList->clear();
    // The first row has no device role. Its file is the common chime sound, and its caption is set
    // in showSounds.
    auto* all = new QTreeWidgetItem(soundList);
    all->setData(0, kFileRole, m_settings->chimeSound());
    const TVideoConfig& config = form().config();
    for (int i = 0; i < config.getCount(); ++i) {
        const TSingleConfig* r = config.getConfigByNumber(i);
        // Records without a name are skipped, because the name is the key passed to stationSound.
        if (!r || r->Name.isEmpty()) continue;
        auto* item = new QTreeWidgetItem(soundList);
        item->setData(0, kDeviceRole, r->Name);
        item->setText(0, r->displayName());
        item->setData(0, kFileRole, m_settings->stationSound(r->Name));
    }
    showSounds();
    // The first row is preselected so that choose and reset act at once.
    soundList->setCurrentItem(all);
    m_loading = false;
    m_changed = false;
}

// Column 1 shows only the file name, and the full path goes in the tooltip. An empty path shows
// the theme-sound text on row 0 and the common-sound text on device rows, matching the fallback
// order used in test.
void TCallsPage::showSounds() {
    for (int i = 0; i < soundList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = soundList->topLevelItem(i);
        if (i == 0) item->setText(0, text(txt::CallsAllStations));
        const QString file = item->data(0, kFileRole).toString();
        item->setText(1, !file.isEmpty() ? QFileInfo(file).fileName()
                         : i == 0        ? text(txt::ChimeThemeSound)
                                         : text(txt::ChimeCommonSound));
        item->setToolTip(1, file);
    }
    soundList->resizeColumnToContents(0);
}

// Returns an empty string for a row that does not exist, such as -1.
QString TCallsPage::soundOf(int row) const {
    const QTreeWidgetItem* item = soundList->topLevelItem(row);
    return item ? item->data(0, kFileRole).toString() : QString();
}

// A row that does not exist is ignored; otherwise the list is redrawn and the page is marked
// changed.
void TCallsPage::setSound(int row, const QString& file) {
    QTreeWidgetItem* item = soundList->topLevelItem(row);
    if (!item) return;
    item->setData(0, kFileRole, file);
    showSounds();
    edited();
}

void TCallsPage::choose() {
    // With no current item the index is -1 and nothing happens.
    const int row = soundList->indexOfTopLevelItem(soundList->currentItem());
    if (row < 0) return;
    // The file dialog starts in the folder of the row's current file, or in /usr/share/sounds when
    // the row has none. A cancelled dialog returns empty, which keeps the old sound.
    const QString start =
        soundOf(row).isEmpty() ? QStringLiteral("/usr/share/sounds") : QFileInfo(soundOf(row)).path();
    const QString file = prompts().chooseOpenFile(
        this, QString(text(txt::ChimeChoose)).remove(QLatin1Char('&')), start, text(txt::SoundFilesFilter));
    if (!file.isEmpty()) setSound(row, file);
}

void TCallsPage::reset() {
    const int row = soundList->indexOfTopLevelItem(soundList->currentItem());
    // An empty file makes the row fall back to the common sound, or on row 0 to the theme sound.
    if (row >= 0) setSound(row, QString());
}

void TCallsPage::test() {
    // With no current item, -1 is raised to 0, so the all-stations sound plays.
    const int row = std::max(0, soundList->indexOfTopLevelItem(soundList->currentItem()));
    ChimeSound s;
    s.volume = volumeSlider->value();
    s.file = soundOf(row);
    // The sound falls back from the row's own file to row 0's file and then to the theme sound id.
    // For example, a device row with no file while row 0 has /x/ding.oga plays /x/ding.oga at the
    // slider's volume.
    if (s.file.isEmpty()) s.file = soundOf(0);
    if (s.file.isEmpty()) s.themeId = QString::fromLatin1(kIncomingCallSound);
    // The player is made on the first test and kept, so later tests reuse it.
    if (!m_player) m_player = std::make_unique<CanberraPlayer>();
    m_player->play(s);
}

void TCallsPage::edited() {
    if (!m_loading) m_changed = true;
}

SaveResult TCallsPage::saveAlways() {
    // Nothing is written before load has run or when nothing changed; both cases still report
    // Saved.
    if (!m_settings || !m_changed) return SaveResult::Saved;
    m_settings->setChime(chimeBox->isChecked());
    m_settings->setChimeVolume(volumeSlider->value());
    m_settings->setChimeRepeat(repeatBox->isChecked());
    m_settings->setNotifications(notifyBox->isChecked());
    // Row 0 goes to the common sound. Rows from 1 on are stored per device under their kDeviceRole
    // name.
    m_settings->setChimeSound(soundOf(0));
    for (int i = 1; i < soundList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = soundList->topLevelItem(i);
        m_settings->setStationSound(item->data(0, kDeviceRole).toString(), soundOf(i));
    }
    // Cleared so that a second save, for example OK after "Save configuration", writes nothing
    // again.
    m_changed = false;
    return SaveResult::Saved;
}

}  // namespace portvue
