/*
 * Builds the playback frame: picture view, position slider, time and frame labels, play and stop,
 * seven speed buttons, an export bar, a notice bar and an export progress bar, all placed by hand
 * through viewerLayout. openVideo creates a TPlayerThread whose frameReady, endReached and
 * playbackFailed signals come back queued. ShowImage takes the shown frame and moves the slider
 * with noSetFrame set, so TrackBar1Change seeks only on moves made by the user. Frame export saves
 * a stamped JPEG at once. Video export runs TVideoExport on a std::thread that shares a
 * TExportResult and reports back through queued calls guarded by a QPointer, and finishExport
 * joins that thread. closeVideo tears all of this down and is run by openVideo and the destructor.
 */
#include "player/VideoViewer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QtMath>

#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "platform/RegularFile.h"
#include "player/PictureView.h"
#include "player/PlayerGeometry.h"
#include "player/export/FrameStamp.h"
#include "player/videoCodecWaehler.h"
#include "ui/Prompts.h"
#include "video/JpegCodec.h"

namespace portvue::player {

namespace {

// Index i is button id i and entry i of speeds(); the three arrays must stay in the same order.
const char* const kSpeedNames[7] = {"eighth", "quarter", "half", "full", "twice", "four", "eight"};
const char* const kSpeedTexts[7] = {"x 1/8", "x 1/4", "x 1/2", "x 1", "x 2", "x 4", "x 8"};
// Index 3 is the x 1 entry, chosen at start and used whenever no button is checked.
constexpr int kFullSpeed = 3;

enum class MediaSymbol { Play, Pause, Stop };

// Play, pause and stop drawn in the buttons' text colour, so that they stand out in any colour
// scheme (the style's own are dark on a dark one), sharp at any scale.
QIcon mediaIcon(MediaSymbol symbol, const QColor& colour) {
    QIcon icon;
    // Several pixmap sizes are added so the icon engine picks one close to the size shown instead
    // of scaling a single one.
    for (int side : {16, 24, 32, 48}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // A 20 % margin on every side: for side 16, m is 3.2 and the symbol spans w = 9.6 pixels.
        const double m = side * 0.2, w = side - 2 * m;
        switch (symbol) {
            case MediaSymbol::Play:
                p.drawPolygon(QPolygonF({QPointF(m + w * 0.1, m), QPointF(m + w * 0.95, side / 2.0),
                                         QPointF(m + w * 0.1, side - m)}));
                break;
            case MediaSymbol::Pause:
                p.drawRect(QRectF(m + w * 0.08, m, w * 0.3, w));
                p.drawRect(QRectF(m + w * 0.62, m, w * 0.3, w));
                break;
            case MediaSymbol::Stop:
                p.drawRect(QRectF(m + w * 0.05, m + w * 0.05, w * 0.9, w * 0.9));
                break;
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// A click on the position bar goes to the frame under the pointer, not one page towards it.
class JumpingSliderStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Reporting the left button for this hint makes a left click set the slider straight to
        // the clicked position.
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QToolButton* toolButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

}  // namespace

// The speeds as fractions of real time, from 1/8 to 8, indexed like the speed buttons.
const std::array<TBruch, 7>& TVideoViewerFrame::speeds() {
    static const std::array<TBruch, 7> s{TBruch{1, 8}, TBruch{1, 4}, TBruch{1, 2}, TBruch{1, 1},
                                         TBruch{2, 1}, TBruch{4, 1}, TBruch{8, 1}};
    return s;
}

TVideoViewerFrame::TVideoViewerFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VideoViewerFrame1"));
    Image1 = new TPictureView(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The picture takes the focus on a click, so that Space plays and pauses from there too.
    Image1->setFocusPolicy(Qt::ClickFocus);
    // The filter handles Space and the position keys pressed on the picture (see eventFilter).
    Image1->installEventFilter(this);

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 100);
    TrackBar1->setTickInterval(5);
    TrackBar1->setTickPosition(QSlider::TicksAbove);
    TrackBar1->setEnabled(false);
    auto* jumping = new JumpingSliderStyle;
    // setStyle does not take ownership of the style, so parenting it to the slider deletes it
    // together with the slider.
    jumping->setParent(TrackBar1);
    TrackBar1->setStyle(jumping);
    TrackBar1->installEventFilter(this);
    // actionTriggered comes before the value changes; SliderMove is a drag, while every other
    // action is a single or page step.
    connect(TrackBar1, &QSlider::actionTriggered, this, [this](int action) {
        // Stepping frame by frame (or page by page) is done paused.
        if (action != QAbstractSlider::SliderMove && videoPlayer && StartButton->isChecked()) {
            videoPlayer->Pause();
            setStartDown(false);
        }
    });
    // Every value change goes to TrackBar1Change, including those made by ShowImage, which guards
    // them with noSetFrame.
    connect(TrackBar1, &QSlider::valueChanged, this, &TVideoViewerFrame::TrackBar1Change);
    // Pressing and releasing the handle pause playback during a drag and resume it afterwards.
    connect(TrackBar1, &QSlider::sliderPressed, this, &TVideoViewerFrame::TrackBarMouseDown);
    connect(TrackBar1, &QSlider::sliderReleased, this, &TVideoViewerFrame::TrackBarMouseUp);

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    StartTimeLabel = label("StartTimeLabel");
    FrameLabel = label("FrameLabel");
    EndTimeLabel = label("EndTimeLabel");
    EndTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TimeLabel = label("TimeLabel");
    TimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    StartButton = toolButton(this, "StartButton");
    StartButton->setCheckable(true);
    StartButton->setIcon(mediaIcon(MediaSymbol::Play, palette().color(QPalette::ButtonText)));
    StartButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Toggled, not clicked: a screen reader's Toggle action and Alt+key change the state without a
    // click, and must play and pause all the same.
    connect(StartButton, &QToolButton::toggled, this, &TVideoViewerFrame::StartButtonClick);
    StopButton = toolButton(this, "StopButton");
    StopButton->setIcon(mediaIcon(MediaSymbol::Stop, palette().color(QPalette::ButtonText)));
    StopButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(StopButton, &QToolButton::clicked, this, &TVideoViewerFrame::StopButtonClick);

    SpeedToolBar = new QWidget(this);
    SpeedToolBar->setObjectName(QStringLiteral("SpeedToolBar"));
    auto* speedRow = new QHBoxLayout(SpeedToolBar);
    speedRow->setContentsMargins(2, 2, 2, 2);
    speedRow->setSpacing(2);
    m_speedGroup = new QButtonGroup(this);
    m_speedGroup->setExclusive(true);
    // Each button gets id i in the group, which is what idToggled reports and setSpeed takes.
    for (int i = 0; i < 7; ++i) {
        QToolButton* b = toolButton(SpeedToolBar, kSpeedNames[i]);
        b->setText(QString::fromLatin1(kSpeedTexts[i]));
        b->setAccessibleName(b->text());
        b->setCheckable(true);
        b->setChecked(i == kFullSpeed);
        if (i == kFullSpeed) {
            QFont f = b->font();
            f.setBold(true);
            b->setFont(f);
        }
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        speedRow->addWidget(b);
        m_speedGroup->addButton(b, i);
        speedButtons[size_t(i)] = b;
    }
    speedRow->addStretch(1);
    // In an exclusive group, idToggled fires twice for one choice: false for the old button and
    // true for the new one.
    connect(m_speedGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // The chosen speed in bold: in some colour schemes a pressed button hardly differs.
        QFont f = m_speedGroup->button(id)->font();
        f.setBold(checked);
        m_speedGroup->button(id)->setFont(f);
        if (checked) {
            setSpeed(id);
        } else if (!m_speedGroup->checkedButton()) {
            // A screen reader's Toggle on the chosen speed would leave none chosen.
            const QSignalBlocker block(m_speedGroup);
            // The blocker keeps the re-check from firing idToggled again and so from calling
            // setSpeed twice.
            m_speedGroup->button(id)->setChecked(true);
        }
    });

    ExportToolBar = new QWidget(this);
    ExportToolBar->setObjectName(QStringLiteral("ExportToolBar"));
    auto* exportRow = new QHBoxLayout(ExportToolBar);
    exportRow->setContentsMargins(2, 2, 2, 2);
    exportRow->setSpacing(4);
    ExportVideoButton = toolButton(ExportToolBar, "ExportVideoButton");
    ExportVideoButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ExportFrameButton = toolButton(ExportToolBar, "ExportFrameButton");
    ExportFrameButton->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    exportRow->addWidget(ExportVideoButton);
    exportRow->addWidget(ExportFrameButton);
    exportRow->addStretch(1);
    connect(ExportVideoButton, &QToolButton::clicked, this, &TVideoViewerFrame::ExportVideoButtonClick);
    connect(ExportFrameButton, &QToolButton::clicked, this, &TVideoViewerFrame::ExportFrameButtonClick);

    NoticeBar = new QWidget(this);
    NoticeBar->setObjectName(QStringLiteral("NoticeBar"));
    auto* noticeRow = new QHBoxLayout(NoticeBar);
    noticeRow->setContentsMargins(4, 2, 2, 2);
    noticeRow->setSpacing(6);
    NoticeLabel = new QLabel(NoticeBar);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setWordWrap(true);
    NoticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OpenFolderButton = new QPushButton(NoticeBar);
    OpenFolderButton->setObjectName(QStringLiteral("OpenFolderButton"));
    OpenFolderButton->setAutoDefault(false);
    noticeRow->addWidget(NoticeLabel, 1);
    noticeRow->addWidget(OpenFolderButton, 0, Qt::AlignTop);
    NoticeBar->hide();
    connect(OpenFolderButton, &QPushButton::clicked, this, &TVideoViewerFrame::OpenFolderButtonClick);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->hide();
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    CancelBtn->hide();
    connect(CancelBtn, &QPushButton::clicked, this, &TVideoViewerFrame::CancelBtnClick);

    // The keyboard goes through the controls in the order they are laid out, top to bottom: the
    // exports, the notice's button, the cancel button over the picture, start and stop, the speeds and
    // the position bar.
    QWidget* previous = ExportVideoButton;
    // setTabOrder is chained from widget to widget; each call places w right after the one before.
    for (QWidget* w : std::initializer_list<QWidget*>{ExportFrameButton, OpenFolderButton, CancelBtn,
                                                      StartButton, StopButton}) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (QToolButton* b : speedButtons) {
        setTabOrder(previous, b);
        previous = b;
    }
    setTabOrder(previous, TrackBar1);
    // The current time and the frame number sit side by side; a little air keeps them apart.
    TimeLabel->setContentsMargins(0, 0, 4, 0);
    FrameLabel->setContentsMargins(4, 0, 0, 0);

    enableControls(false);
    retranslate();
}

TVideoViewerFrame::~TVideoViewerFrame() {
    closeVideo();
}

void TVideoViewerFrame::retranslate() {
    CancelBtn->setText(msg(txt::Cancel));
    StopButton->setAccessibleName(msg(txt::PlayerStop));
    StartButton->setAccessibleName(msg(txt::PlayerPlay));
    TrackBar1->setAccessibleName(msg(txt::PlayerPosition));
    SpeedToolBar->setAccessibleName(msg(txt::PlayerSpeed));
    ExportToolBar->setAccessibleName(msg(txt::ExportVideo));
    ProgressBar1->setAccessibleName(msg(txt::PlayerExportProgress));
    // Labels that show a value are read by their text; what the value is, is their description.
    StartTimeLabel->setAccessibleDescription(msg(txt::PlayerStartTime));
    EndTimeLabel->setAccessibleDescription(msg(txt::PlayerEndTime));
    TimeLabel->setAccessibleDescription(msg(txt::PlayerCurrentTime));
    FrameLabel->setAccessibleDescription(msg(txt::PlayerFrame));
    NoticeLabel->setAccessibleDescription(msg(txt::ExportVideo));
    Image1->setAccessibleName(msg(txt::PreviewLabel));
    // The peers' controls are passed in the same call as this frame's own.
    QList<AccessKeyControl> keys = m_peers;
    keys << AccessKeyControl{ExportVideoButton, msg(txt::ExportVideo)}
         << AccessKeyControl{ExportFrameButton, msg(txt::ExportCurrentFrame)}
         << AccessKeyControl{OpenFolderButton, msg(txt::PlayerOpenFolder)}
         << AccessKeyControl{CancelBtn, msg(txt::Cancel)}
         << AccessKeyControl{StartButton, msg(txt::PlayerPlay)}
         << AccessKeyControl{StopButton, msg(txt::PlayerStop)};
    assignAccessKeys(keys);
    // Time labels are only filled while a recording is open, so a language change leaves empty
    // labels empty.
    if (open) updateTimeLabels();
    layoutControls();
}

void TVideoViewerFrame::changeEvent(QEvent* event) {
    // A new style or font changes the size hints that layoutControls measures.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) layoutControls();
    if (event->type() == QEvent::PaletteChange) {
        // The icons are drawn in ButtonText at creation, so a new palette needs them redrawn;
        // setStartDown redraws play or pause for the current state.
        setStartDown(StartButton->isChecked());
        StopButton->setIcon(mediaIcon(MediaSymbol::Stop, palette().color(QPalette::ButtonText)));
    }
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

bool TVideoViewerFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == TrackBar1 || watched == Image1) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Space with a recording open; toggle() fires toggled, which plays or pauses
        // through StartButtonClick.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && videoPlayer) {
            StartButton->toggle();
            return true;
        }
        if (watched == Image1 && TrackBar1->isEnabled()) {
            // The picture passes the position keys on to the position bar.
            switch (key->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Home:
                case Qt::Key_End:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    // The key event is handed to the slider as it is, and returning true keeps the
                    // picture from handling it too.
                    QCoreApplication::sendEvent(TrackBar1, event);
                    return true;
                default:
                    break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString TVideoViewerFrame::stampLabel(TTimeStamp t) const {
    const QString text = dateTimeText(t, languageLocale());
    // An empty text from dateTimeText is shown as the no-valid-time message.
    return text.isEmpty() ? msg(txt::PlayerNoValidTime) : text;
}

void TVideoViewerFrame::updateTimeLabels() {
    if (!videoPlayer) return;
    StartTimeLabel->setText(stampLabel(videoPlayer->StartTime()));
    EndTimeLabel->setText(stampLabel(videoPlayer->EndTime()));
    // While a frame has been shown, its own time wins over the player's current time, which may
    // have moved on.
    TimeLabel->setText(stampLabel(m_shownFrame >= 0 ? m_shownTime : videoPlayer->CurrentTime()));
}

void TVideoViewerFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void TVideoViewerFrame::layoutControls() {
    // Export buttons that do not fit with their texts (a narrow viewer, a large scale factor, a long
    // translation) show their icons only; their names stay as tool tips and access keys.
    const bool iconsOnly = [this] {
        int needed = ExportToolBar->layout()->contentsMargins().left() +
                     ExportToolBar->layout()->contentsMargins().right();
        for (QToolButton* b : {ExportVideoButton, ExportFrameButton}) {
            const Qt::ToolButtonStyle was = b->toolButtonStyle();
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            needed += b->sizeHint().width() + ExportToolBar->layout()->spacing();
            b->setToolButtonStyle(was);
        }
        return needed > width();
    }();
    for (QToolButton* b : {ExportVideoButton, ExportFrameButton}) {
        b->setToolButtonStyle(iconsOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        // The regex drops every '&' not followed by another: "Save &Video" becomes "Save Video",
        // and "A && B" becomes "A & B".
        b->setToolTip(iconsOnly ? QString(b->text()).remove(QRegularExpression(QStringLiteral("&(?!&)")))
                                : QString());
    }
    ViewerMetrics m;
    m.sliderHeight = TrackBar1->sizeHint().height();
    m.speedBarHeight = SpeedToolBar->sizeHint().height();
    m.exportBarHeight = ExportToolBar->sizeHint().height();
    m.startButton = StartButton->sizeHint();
    m.stopButtonWidth = StopButton->sizeHint().width();
    m.labelHeight = TimeLabel->sizeHint().height();
    m.startLabelWidth = StartTimeLabel->sizeHint().width();
    m.endLabelWidth = EndTimeLabel->sizeHint().width();
    m.timeLabelWidth = TimeLabel->sizeHint().width();
    m.frameLabelWidth = FrameLabel->sizeHint().width();
    // isHidden, not isVisible, so the notice counts even before the frame itself is shown.
    if (!NoticeBar->isHidden()) {
        QLayout* row = NoticeBar->layout();
        // With word wrap, the row's height depends on its width, so a long notice gets as many
        // lines as it needs at this width.
        m.noticeHeight =
            row->hasHeightForWidth() ? row->heightForWidth(width()) : NoticeBar->sizeHint().height();
    }
    const ViewerLayout l = viewerLayout(size(), m);
    ExportToolBar->setGeometry(l.exportBar);
    NoticeBar->setGeometry(l.notice);
    Image1->setGeometry(l.picture);
    StartTimeLabel->setGeometry(l.startLabel);
    EndTimeLabel->setGeometry(l.endLabel);
    TimeLabel->setGeometry(l.timeLabel);
    FrameLabel->setGeometry(l.frameLabel);
    StartButton->setGeometry(l.startButton);
    StopButton->setGeometry(l.stopButton);
    SpeedToolBar->setGeometry(l.speedBar);
    TrackBar1->setGeometry(l.slider);
    const ProgressLayout p = exportProgressLayout(
        l.picture, m.exportBarHeight, ProgressBar1->sizeHint().height(), CancelBtn->sizeHint().height());
    ProgressBar1->setGeometry(p.bar);
    CancelBtn->setGeometry(p.cancel);
    // The player gets the view size in device pixels: 400 x 300 at a ratio of 1.5 becomes 600 x
    // 450.
    if (videoPlayer) videoPlayer->setViewSize(Image1->size() * Image1->devicePixelRatioF());
}

// Moves focus only when it lies in leaving, to the first enabled and visible control of the three,
// and to the picture when none qualifies.
void TVideoViewerFrame::keepFocusFrom(QWidget* leaving) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != leaving && !leaving->isAncestorOf(focus))) return;
    for (QWidget* w : std::initializer_list<QWidget*>{ExportVideoButton, TrackBar1, OpenFolderButton}) {
        if (w != leaving && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    Image1->setFocus(Qt::OtherFocusReason);
}

void TVideoViewerFrame::enableControls(bool enabled) {
    if (!enabled) {
        // Focus is moved to the picture before disabling, so it does not leave the frame when a
        // disabled widget drops it.
        for (QWidget* w : std::initializer_list<QWidget*>{TrackBar1, StartButton, StopButton,
                                                          ExportVideoButton, ExportFrameButton, SpeedToolBar})
            if (QApplication::focusWidget() &&
                (w == QApplication::focusWidget() || w->isAncestorOf(QApplication::focusWidget())))
                Image1->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{TrackBar1, StartButton, StopButton, ExportVideoButton,
                                                      ExportFrameButton})
        w->setEnabled(enabled);
    for (QToolButton* b : speedButtons) b->setEnabled(enabled);
    // While an export runs, its button stays disabled even with the other controls enabled.
    if (enabled && isExporting()) ExportVideoButton->setEnabled(false);
}

void TVideoViewerFrame::setStartDown(bool down) {
    // The blocker keeps setChecked from firing toggled and so from starting or pausing the player
    // again.
    const QSignalBlocker block(StartButton);
    StartButton->setChecked(down);
    StartButton->setIcon(
        mediaIcon(down ? MediaSymbol::Pause : MediaSymbol::Play, palette().color(QPalette::ButtonText)));
}

bool TVideoViewerFrame::openVideo(const QString& fileName, QString* error) {
    // Any recording or export still open is ended first, even if the new file then fails to open.
    closeVideo();
    std::unique_ptr<TPlayerThread> thread;
    try {
        thread = std::make_unique<TPlayerThread>(fileName);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    videoFile = fileName;
    videoPlayer = std::move(thread);
    TPlayerThread* p = videoPlayer.get();
    connect(p, &TPlayerThread::frameReady, this, &TVideoViewerFrame::ShowImage, Qt::QueuedConnection);
    connect(p, &TPlayerThread::endReached, this, &TVideoViewerFrame::StopVideo, Qt::QueuedConnection);
    connect(
        p, &TPlayerThread::playbackFailed, this,
        [this](const QString& text) {
            setStartDown(false);
            showError(msg(txt::PlayerPlaybackStopped).arg(text));
        },
        Qt::QueuedConnection);
    const int checked = m_speedGroup->checkedId();
    // checkedId() is -1 when no button is checked, which falls back to x 1.
    p->SetMultiplier(speeds()[size_t(checked >= 0 ? checked : kFullSpeed)]);
    p->setViewSize(Image1->size() * Image1->devicePixelRatioF());

    m_shownFrame = -1;
    updateTimeLabels();
    {
        // The range and value are set blocked, so they cause no seek through TrackBar1Change.
        const QSignalBlocker block(TrackBar1);
        // A recording with 0 frames gets maximum 0, not -1.
        TrackBar1->setMaximum(qMax(0, p->NumFrames() - 1));
        // Ticks and page steps mark about twentieths: 1000 frames give 50, and 10 frames give
        // qRound(0.5) = 1.
        TrackBar1->setTickInterval(qMax(1, qRound(p->NumFrames() / 20.0)));
        TrackBar1->setPageStep(qMax(1, qRound(p->NumFrames() / 20.0)));
        TrackBar1->setValue(p->CurrentFrame());
    }
    p->start();
    QString why;
    // The first frame is shown only if seeking to it succeeds; the reason for a failure is not
    // shown.
    if (p->SetFrame(0, &why)) ShowImage();
    open = true;
    enableControls(true);
    setStartDown(false);
    layoutControls();
    return true;
}

void TVideoViewerFrame::closeVideo() {
    // exportEnd is set before an export still running is cancelled and joined by
    // finishExport(false), without a message.
    exportEnd = true;
    if (isExporting()) finishExport(false);
    if (videoPlayer) {
        // Playback is stopped through the button's path, so the start button and its icon are
        // reset too.
        StopButtonClick();
        videoPlayer->stopPlayback();
        videoPlayer.reset();
    }
    enableControls(false);
    setStartDown(false);
    for (QLabel* l : {StartTimeLabel, EndTimeLabel, TimeLabel, FrameLabel}) l->clear();
    {
        const QSignalBlocker block(TrackBar1);
        TrackBar1->setValue(0);
    }
    // The picture is only cleared if a recording was open, so closing twice keeps what another
    // caller may have shown.
    if (open) Image1->clearPicture();
    open = false;
    m_shownFrame = -1;
    m_shownTime = {};
    videoFile.clear();
}

void TVideoViewerFrame::ShowImage() {
    if (!videoPlayer) return;
    TPlayerThread::Shown shown;
    // When takeShown has nothing new, the labels and slider are left as they are.
    if (!videoPlayer->takeShown(shown)) return;
    Image1->showPicture(shown.picture);
    m_shownFrame = shown.frame;
    m_shownTime = shown.time;
    // noSetFrame stays true around setValue, so TrackBar1Change does not seek back to the frame
    // just shown.
    noSetFrame = true;
    TimeLabel->setText(stampLabel(shown.time));
    FrameLabel->setText(QStringLiteral("%1 / %2").arg(shown.frame + 1).arg(videoPlayer->NumFrames()));
    TrackBar1->setValue(shown.frame);
    noSetFrame = false;
    // Relayout only when the new texts changed the width the labels need, rather than on every
    // frame.
    if (TimeLabel->width() != TimeLabel->sizeHint().width() ||
        FrameLabel->width() != FrameLabel->sizeHint().width())
        layoutControls();
}

void TVideoViewerFrame::StopVideo() {
    StopButtonClick();
}

void TVideoViewerFrame::StartButtonClick() {
    if (!videoPlayer) return;
    const bool down = StartButton->isChecked();
    setStartDown(down);
    if (down)
        videoPlayer->Start();
    else
        videoPlayer->Pause();
}

void TVideoViewerFrame::StopButtonClick() {
    setStartDown(false);
    if (!videoPlayer) return;
    videoPlayer->Stop();
    ShowImage();
}

void TVideoViewerFrame::TrackBar1Change(int position) {
    if (noSetFrame || !videoPlayer) return;
    // Positions before the last seek and show; the last one depends on whether playback is
    // running.
    if (position != TrackBar1->maximum()) {
        if (videoPlayer->SetFrame(position)) ShowImage();
    } else if (StartButton->isChecked()) {
        // Played up to the last position: pause there without a jump.
        videoPlayer->Pause();
        setStartDown(false);
    } else if (videoPlayer->SetFrame(position)) {
        // Paused, the last frame is shown like any other.
        ShowImage();
    }
}

void TVideoViewerFrame::TrackBarMouseDown() {
    if (!videoPlayer) return;
    // Remembers whether playback had already stopped, so the release resumes only what the drag
    // interrupted.
    videoHalted = videoPlayer->isHalted();
    if (!videoHalted) videoPlayer->Pause();
}

void TVideoViewerFrame::TrackBarMouseUp() {
    if (!videoPlayer) return;
    // Playback resumes only if it ran before the drag and the start button is still down.
    if (!videoHalted && StartButton->isChecked()) videoPlayer->Start();
}

void TVideoViewerFrame::setSpeed(int index) {
    // Only ids 0 to 6 of the speed table are accepted.
    if (index < 0 || index >= 7) return;
    if (videoPlayer) videoPlayer->SetMultiplier(speeds()[size_t(index)]);
}

void TVideoViewerFrame::showError(const QString& text) {
    prompts().critical(this, msg(txt::RecordingsTitle), text);
}

void TVideoViewerFrame::showNotice(const QString& text, const QString& folder) {
    m_noticeFolder = folder;
    NoticeLabel->setText(text);
    OpenFolderButton->setVisible(!folder.isEmpty());
    // layoutControls runs after showing, so the notice gets its height and the picture shrinks to
    // make room.
    NoticeBar->show();
    layoutControls();
}

void TVideoViewerFrame::OpenFolderButtonClick() {
    if (!m_noticeFolder.isEmpty()) prompts().openFolder(m_noticeFolder);
}

QString TVideoViewerFrame::saveFolder() const {
    // Order of preference: the last folder saved to, then the picture root if it is a folder, then
    // the home folder.
    if (!m_lastFolder.isEmpty()) return m_lastFolder;
    if (!m_pictureRoot.isEmpty() && QFileInfo(m_pictureRoot).isDir()) return m_pictureRoot;
    return QDir::homePath();
}

QString TVideoViewerFrame::exportName(TTimeStamp t) const {
    // A recording whose time stamps are broken is exported under its own name.
    return proposedExportName(t, cameraName, QFileInfo(videoFile).completeBaseName());
}

void TVideoViewerFrame::ExportFrameButtonClick() {
    // A frame must be on screen; its number and time are what get saved.
    if (!videoPlayer || m_shownFrame < 0) return;
    if (!videoPlayer->isHalted()) {
        videoPlayer->Pause();
        setStartDown(false);
    }
    // The frame is taken before the dialog, whose event loop could show another frame, so the
    // frame saved is the one on screen at the click.
    const int32_t frame = m_shownFrame;
    // The picture and its name carry the time of the frame on screen.
    const QString chosen = prompts().chooseSaveFile(
        this, msg(txt::ExportCurrentFrame),
        QDir(saveFolder()).filePath(exportName(m_shownTime) + QStringLiteral(".jpg")),
        msg(txt::PlayerPictureFilter));
    // The recording may have been closed while the dialog was open.
    if (chosen.isEmpty() || !videoPlayer) return;
    m_lastFolder = QFileInfo(chosen).absolutePath();
    // A save over the recording itself is refused before anything is written.
    if (sameFile(chosen, videoFile)) {
        showError(msg(txt::PlayerExportOverRecording).arg(QDir::toNativeSeparators(chosen)));
        return;
    }
    QString error;
    TTimeStamp time;
    QImage picture = videoPlayer->fullPicture(frame, &time, &error);
    if (!picture.isNull()) {
        stampPicture(picture, stampText(time, cameraName, languageLocale()));
        // The JPEG is saved at quality 90.
        if (video::saveJpeg(picture, chosen, 90)) {
            showNotice(msg(txt::PictureSaved).arg(QDir::toNativeSeparators(chosen)),
                       QFileInfo(chosen).absolutePath());
            return;
        }
        // When saving fails, the message names the file that could not be written.
        error = chosen;
    }
    showError(msg(txt::PlayerPictureNotSaved).arg(error));
}

void TVideoViewerFrame::ExportVideoButtonClick() {
    if (!videoPlayer || isExporting()) return;
    exportEnd = false;
    const QList<TAviCodec>& codecs = aviCodecs();
    if (codecs.isEmpty()) {
        showError(msg(txt::PlayerNoExportCodec));
        return;
    }
    TAviCodec codec;
    {
        TvideoCodecChoose dialog(this);
        for (const TAviCodec& c : codecs) dialog.ComboBox1->addItem(c.description);
        dialog.ComboBox1->setCurrentIndex(0);
        if (dialog.exec() != QDialog::Accepted || dialog.ComboBox1->currentIndex() < 0) return;
        codec = codecs[dialog.ComboBox1->currentIndex()];
    }
    if (!videoPlayer) return;  // the recording was closed while the dialog was open
    const QString chosen = prompts().chooseSaveFile(
        this, msg(txt::ExportVideo),
        QDir(saveFolder()).filePath(exportName(videoPlayer->StartTime()) + QStringLiteral(".avi")),
        msg(txt::PlayerVideoFilter));
    // All three are checked again because the dialog's event loop may have closed the recording or
    // started an export.
    if (chosen.isEmpty() || !videoPlayer || isExporting()) return;
    m_lastFolder = QFileInfo(chosen).absolutePath();
    if (sameFile(chosen, videoFile)) {
        showError(msg(txt::PlayerExportOverRecording).arg(QDir::toNativeSeparators(chosen)));
        return;
    }
    // The export reads the file on its own: playback only pauses, and the recording stays where it is.
    if (!videoPlayer->isHalted() || StartButton->isChecked()) {
        videoPlayer->Pause();
        setStartDown(false);
    }

    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ProgressBar1->raise();
    CancelBtn->show();
    CancelBtn->raise();
    // Focus is moved away before the button is disabled, so it is not lost.
    keepFocusFrom(ExportVideoButton);
    ExportVideoButton->setEnabled(false);
    const int total = videoPlayer->NumFrames();
    // Progress is posted about a hundred times: 2500 frames give a step of 25, plus once at the
    // last frame.
    m_exportStep = qMax(1, qRound(total / 100.0));
    TVideoExport::Job job{videoFile, chosen, codec, cameraName};
    job.locale = languageLocale();
    m_export = std::make_unique<TVideoExport>(job);
    m_exportResult = std::make_shared<TExportResult>();
    // The QPointer lets the queued calls notice when the frame has been destroyed.
    QPointer<TVideoViewerFrame> self(this);
    TVideoExport* running = m_export.get();
    auto result = m_exportResult;
    const int step = m_exportStep;
    // The raw pointer stays valid because m_export is only reset in finishExport, after joining
    // this thread.
    m_exportThread = std::thread([running, result, self, step] {
        *result = running->run([self, step](int written, int total) {
            if (written % step != 0 && written != total) return;
            // written 1250 of 2500 posts 50; a total of 0 posts 0.
            const int percent = total > 0 ? qRound(written * 100.0 / total) : 0;
            QMetaObject::invokeMethod(
                self.data(),
                [self, percent] {
                    if (self) self->ProgressBar1->setValue(percent);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                // The finish is posted only when an export is still under way, so an export
                // already finished, for example by closeVideo, is not finished twice.
                if (self && self->isExporting()) self->finishExport(true);
            },
            Qt::QueuedConnection);
    });
}

void TVideoViewerFrame::CancelBtnClick() {
    exportEnd = true;
    // Only asks for the cancel; the thread then ends and posts finishExport(true), which reports
    // what was kept.
    if (m_export) m_export->cancel();
}

void TVideoViewerFrame::finishExport(bool report) {
    // Without a report, the export is cancelled first, so the join does not wait for the whole
    // video.
    if (!report && m_export) m_export->cancel();
    if (m_exportThread.joinable()) m_exportThread.join();
    // The result and output path are copied before the export objects are reset.
    const TExportResult result = m_exportResult ? *m_exportResult : TExportResult();
    const QString output = m_export ? m_export->job().output : QString();
    m_export.reset();
    m_exportResult.reset();
    // Re-enabled only while a recording is open.
    ExportVideoButton->setEnabled(open);
    keepFocusFrom(CancelBtn);
    ProgressBar1->hide();
    CancelBtn->hide();
    if (report) {
        const QString shown = QDir::toNativeSeparators(output);
        const QString folder = QFileInfo(output).absolutePath();
        // A failure names the file and the error, along with the frames written out of the total.
        if (!result.ok()) {
            showError(
                msg(txt::PlayerExportFailed)
                    .arg(QDir::toNativeSeparators(result.errorFile) + QStringLiteral(": ") + result.error,
                         QString::number(result.framesWritten), QString::number(result.frameCount)));
        } else if (result.cancelled && result.framesWritten == 0) {
            showNotice(msg(txt::PlayerExportCancelledNothing), QString());
        } else if (result.cancelled) {
            showNotice(
                msg(txt::PlayerExportCancelledKept)
                    .arg(shown, QString::number(result.framesWritten), QString::number(result.frameCount)),
                folder);
        } else {
            showNotice(msg(txt::PlayerVideoSaved).arg(shown, QString::number(result.framesWritten)), folder);
        }
    }
    // Emitted after every export, reported or not.
    emit exportFinished(result);
}

}  // namespace portvue::player
