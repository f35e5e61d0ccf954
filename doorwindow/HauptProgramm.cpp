#include "doorwindow/HauptProgramm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QShortcut>
#include <QStandardPaths>
#include <cmath>

#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "doorwindow/DoorActions.h"
#include "doorwindow/DoorCallPlan.h"
#include "doorwindow/DoorOpener.h"
#include "doorwindow/DoorPanel.h"
#include "doorwindow/DoorWindowEvents.h"
#include "doorwindow/NoticeLabel.h"
#include "doorwindow/codeFormular.h"
#include "doorwindow/helper.h"
#include "doorwindow/kommentarFormular.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/ProcessState.h"
#include "platform/ScreenWake.h"
#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"
#include "ui/BannerDialog.h"
#include "ui/Colours.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"
#include "video/JpegCodec.h"
#include "video/StreamRecorder.h"

namespace portvue {

namespace {
const QColor kHeader(229, 238, 245);

// Picture folders whose trouble was said in this run (GUI thread). Said once per run and folder,
// inside the window: a box would stand in front of the door opener at every call.
QSet<QString>& reportedPictureFolders() {
    static QSet<QString> reported;
    return reported;
}
[[maybe_unused]] const bool g_resetHauptProgramm = (registerProcessStateReset([] {
                                                        reportedPictureFolders().clear();
                                                        return QString();
                                                    }),
                                                    true);
const QColor kTitleText(0, 80, 156);

QFrame* line(QWidget* parent, QFrame::Shape shape) {
    auto* f = new QFrame(parent);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QLabel* headerPanel(QWidget* parent, const char* name, bool bold) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAutoFillBackground(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(bold);
    l->setFont(f);
    // Background and text together: under a dark theme the text must not turn white on light blue.
    setPanelColours(l, kHeader, Qt::black);
    return l;
}

QString longTimeText(const QTime& t) {
    QString fmt = languageLocale().timeFormat(QLocale::LongFormat);
    fmt.remove(QLatin1Char('t'));
    return languageLocale().toString(t, fmt.trimmed());
}

bool folderUsable(const QString& path) {
    return path.isEmpty() || QDir(path).exists();
}
}  // namespace

QSize proportionedClientSize(QSize client, double aspect, QSize maxClient) {
    QSize want = proportionedClientSize(client, aspect);
    if (maxClient.isEmpty() || aspect <= 0) return want;
    if (want.width() <= maxClient.width() && want.height() <= maxClient.height()) return want;
    // Too large for the screen: the largest picture of that shape that fits, header included.
    const int maxW = maxClient.width();
    const int maxH = std::max(1, maxClient.height() - TVideobild::kHeaderHeight);
    int w = maxW;
    int h = int(std::lround(w / aspect));
    if (h > maxH) {
        h = maxH;
        w = std::min(maxW, int(std::lround(h * aspect)));
    }
    return QSize(std::max(11, w), std::max(75, h + TVideobild::kHeaderHeight));
}

QSize proportionedClientSize(QSize client, double aspect) {
    const int W = client.width();
    const int H = client.height() - TVideobild::kHeaderHeight;
    if (aspect <= 0 || W <= 0 || H <= 0) return client;
    const double r = double(W) / double(H);
    int w = W, h = H;
    if (aspect > 1.5) {
        if (r < 16.0 / 9.0)
            h = int(std::lround(W / aspect));
        else
            w = int(std::lround(H * aspect));
    } else {
        if (r < 4.0 / 3.0)
            w = int(std::lround(H * aspect));
        else
            h = int(std::lround(W / aspect));
    }
    return QSize(w, h + TVideobild::kHeaderHeight);
}

QColor TVideobild::headerColour() {
    return kHeader;
}

TVideobild::TVideobild(TVideoConfig& config, QWidget* parent)
    : QWidget(parent, Qt::Window), m_config(config) {
    setObjectName(QStringLiteral("Videobild"));
    resize(kClientWidth, kClientHeight);
    setMinimumSize(11, 75);  // FormCanResize: nothing narrower or lower

    Panel1 = headerPanel(this, "Panel1", true);
    Panel1->setGeometry(0, 2, 199, 40);
    setPanelColours(Panel1, kHeader, kTitleText);
    namePanel = headerPanel(this, "namePanel", true);
    namePanel->setGeometry(202, 2, 232, 40);
    datePanel = headerPanel(this, "datePanel", false);
    datePanel->setGeometry(437, 2, 100, 40);
    timePanel = headerPanel(this, "timePanel", false);
    timePanel->setGeometry(540, 2, 100, 40);
    Bevel1 = line(this, QFrame::HLine);
    Bevel1->setGeometry(0, 42, kClientWidth, 2);
    Bevel2 = line(this, QFrame::HLine);
    Bevel2->setGeometry(0, 0, kClientWidth, 2);
    Bevel3 = line(this, QFrame::VLine);
    Bevel3->setGeometry(435, 0, 2, 42);
    Bevel4 = line(this, QFrame::VLine);
    Bevel4->setGeometry(538, 0, 2, 42);
    Bevel5 = line(this, QFrame::VLine);
    Bevel5->setGeometry(200, 0, 2, 42);

    Image1 = new TPictureBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 45, 640, 480);

    stoerungLbl = new QLabel(this);
    stoerungLbl->setObjectName(QStringLiteral("stoerungLbl"));
    stoerungLbl->move(100, 100);
    {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(19);
        stoerungLbl->setFont(f);
        QPalette p = stoerungLbl->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        stoerungLbl->setPalette(p);
    }
    stoerungLbl->hide();

    saver = new QPushButton(this);
    saver->setObjectName(QStringLiteral("saver"));
    saver->setGeometry(0, 500, 125, 25);
    connect(saver, &QPushButton::clicked, this, &TVideobild::saverClick);
    // Clicking leaves no focus on it, so a later key press cannot repeat it; Tab still reaches it.
    saver->setFocusPolicy(Qt::TabFocus);

    moxaPanel = new QWidget(this);
    moxaPanel->setObjectName(QStringLiteral("moxaPanel"));
    moxaPanel->setGeometry(538, 461, 102, 65);
    moxaPanel->setAutoFillBackground(true);
    Label1 = new QLabel(moxaPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(1, 12, 100, 16);
    Label1->setAlignment(Qt::AlignCenter);
    Image2 = new QLabel(moxaPanel);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(1, 1, 100, 37);
    Image2->setScaledContents(true);
    tuerOeffner = new QPushButton(moxaPanel);
    tuerOeffner->setObjectName(QStringLiteral("tuerOeffner"));
    tuerOeffner->setGeometry(1, 39, 100, 25);
    {
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        tuerOeffner->setFont(f);
    }
    connect(tuerOeffner, &QPushButton::clicked, this, &TVideobild::tuerOeffnerClick);
    // The door opener and the light act on devices: no key press meant for something else may reach
    // them (a call pops up while the user types elsewhere). From the keyboard they have deliberate
    // shortcuts of their own.
    tuerOeffner->setFocusPolicy(Qt::NoFocus);
    m_openerShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this);
    connect(m_openerShortcut, &QShortcut::activated, this, [this] {
        if (tuerOeffner->isVisibleTo(this) && moxaPanel->isVisible() && tuerOeffner->isEnabled())
            tuerOeffner->click();
    });
    lichtBtn = new QPushButton(moxaPanel);
    lichtBtn->setObjectName(QStringLiteral("lichtBtn"));
    lichtBtn->setGeometry(1, 13, 100, 25);
    connect(lichtBtn, &QPushButton::clicked, this, &TVideobild::lichtBtnClick);
    lichtBtn->setFocusPolicy(Qt::NoFocus);
    m_lightShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this);
    connect(m_lightShortcut, &QShortcut::activated, this, [this] {
        if (lichtBtn->isVisibleTo(this) && moxaPanel->isVisible()) lichtBtn->click();
    });
    // The window itself holds the focus of a call, not any of its buttons.
    setFocusPolicy(Qt::StrongFocus);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(382, 80, 225, 161);
    Image3 = new TPictureBox(Panel2);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry(0, 0, 225, 161);
    connect(Image3, &TPictureBox::doubleClicked, this, &TVideobild::swapPictures);
    stoerLabel2 = new QLabel(Panel2);
    stoerLabel2->setObjectName(QStringLiteral("stoerLabel2"));
    stoerLabel2->move(24, 16);
    {
        QFont f = stoerLabel2->font();
        f.setBold(true);
        stoerLabel2->setFont(f);
        QPalette p = stoerLabel2->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        stoerLabel2->setPalette(p);
    }
    stoerLabel2->hide();
    Panel2->hide();
    // The inset gets a frame of its own, so it reads as a second picture and not as part of the first.
    Panel2->setAutoFillBackground(true);
    setPanelColours(Panel2, Qt::white, Qt::black);
    Panel2->setContentsMargins(2, 2, 2, 2);

    // What happens to the call, said briefly over the bottom of the picture.
    m_notice = makeNoticeLabel(this);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, &TVideobild::noticeOver);
    m_actions = new TActionTracker(this);
    m_actions->sent = [this](TDoorAction a) {
        tellCall(a == TDoorAction::Opener ? CallEventKind::DoorOpened : CallEventKind::LightSwitched);
    };
    m_actions->show = [this](const TActionFeedback& f) {
        switch (f.kind) {
            case TActionFeedback::Pending:
                showNotice(f.text, NoticeKind::Info, 0);
                break;
            case TActionFeedback::Done:
                showNotice(f.text, NoticeKind::Done, kNoticeShortMs);
                break;
            case TActionFeedback::Problem:
                showNotice(f.text, NoticeKind::Problem, kNoticeLongMs);
                break;
            case TActionFeedback::Nothing:
                noticeOver();
                break;
        }
    };
    // Marks in the picture's top left corner: the call is recorded; it is a picture without a call.
    m_marks = new QLabel(this);
    m_marks->setObjectName(QStringLiteral("marksLbl"));
    m_marks->setAutoFillBackground(true);
    setPanelColours(m_marks, Qt::white, QColor(0xC0, 0x00, 0x00));
    m_marks->setContentsMargins(4, 1, 4, 1);
    m_marks->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(kClockMs);
    connect(Timer1, &QTimer::timeout, this, &TVideobild::clockTick);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(kWatchdogMs);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] {
        Timer2->stop();
        // A restart queued by a client just before it was stopped must not close a later call.
        if (!FRunning) return;
        // A call that is going on (its end is told by the station, the gateway or the camera input)
        // keeps its window and its door opener; the client keeps reconnecting. Only pictures that end
        // by stopping (a video server's announcement, a preview) close here.
        if (!m_closeOnStall) {
            m_stalled = true;
            showNotice(msg(txt::PictureStopped), NoticeKind::Problem, 0);
            return;
        }
        closeItself();
    });
    videoOnlyTimer = new QTimer(this);
    videoOnlyTimer->setSingleShot(true);
    connect(videoOnlyTimer, &QTimer::timeout, this, [this] {
        videoOnlyTimer->stop();
        closeItself();
    });

    m_mainSink = std::make_shared<TSwitchableSink>(Image1->sink());
    m_secSink = std::make_shared<TSwitchableSink>(Image3->sink());

    // FormCreate: two application ids for the streams of cameras that want one per viewer.
    FRunning = false;
    apiid1 = QString::number(QRandomGenerator::global()->bounded(10000, 100000));
    apiid2 = QString::number(QRandomGenerator::global()->bounded(10000, 100000));
}

TVideobild::~TVideobild() {
    // The clients stop before the pictures they paint into go away.
    FMayTerminate = true;
    m_sec.reset();
    m_main.reset();
}

void TVideobild::showEvent(QShowEvent* e) {
    Panel1->setText(QStringLiteral("  ") + applicationTitle());
    setWindowIcon(resourceIcon(QStringLiteral("nvarnekWeiss")));
    QWidget::showEvent(e);
}

void TVideobild::wakeScreen() {
    // Every way the session offers (screen saver services, GNOME's shield and display power, the X
    // server's saver and DPMS); nothing is waited for, so a hanging service cannot delay the picture.
    portvue::wakeScreen();
}

void TVideobild::setNamePanelColour(const QColor& c) {
    setPanelColours(namePanel, c, Qt::black);
}

void TVideobild::startVideo(const TSingleConfig& cfg, bool preview) {
    const QString picturePath = m_config.firstPictpath();
    DoorCallInputs in = doorCallInputs(m_config, DoorView::Window, preview);
    in.pictureFolderUsable = folderUsable(picturePath);
    in.appId = apiid1;
    in.secondaryAppId = apiid2;
    applyPlan(cfg, planDoorCall(cfg, in), picturePath);
}

void TVideobild::applyPlan(const TSingleConfig& cfg, const DoorCallPlan& plan, const QString& picturePath) {
    // Another call taking over a running window ends the one shown before.
    if (FRunning && !show_ && m_callKey != doorCallKey(cfg)) callEvents().end(m_callKey);
    m_callKey = doorCallKey(cfg);
    FMayTerminate = false;
    Timer2->stop();
    if (plan.wakeScreen) wakeScreen();
    // Every call starts with no button armed: the focus rests on the window itself.
    if (QWidget* f = focusWidget(); f && f != this) f->clearFocus();
    setFocus(Qt::OtherFocusReason);
    m_stalled = false;
    m_failureShown = false;
    m_notice->hide();
    m_noticeTimer->stop();
    m_actions->newCall();
    m_closeOnStall = plan.closeOnStall;

    stoerungLbl->hide();
    stoerLabel2->hide();
    Image1->show();
    Image1->fillWhite();
    slower = false;
    m_allowCapture = m_config.liesAllowConfig2();
    saver->setVisible(m_allowCapture);

    takeRecord(cfg, plan);
    videoOnlyTimer->stop();
    if (plan.videoOnlyMs) videoOnlyTimer->start(*plan.videoOnlyMs);
    applyDoorPanel({moxaPanel, Label1, Image2, tuerOeffner, lichtBtn}, plan, height(), pictOff, labelOff);
    saver->setText(msg(txt::SavePicture));
    isClosing = false;

    show_ = plan.preview;
    setWindowTitle(plan.title);
    namePanel->setText(QStringLiteral("  ") + myName);
    setNamePanelColour(kHeader);
    show();

    m_pictureRootUsable = plan.storeFirstPictureAllowed;
    m_mainSink->setTarget(Image1->sink());
    m_secSink->setTarget(Image3->sink());
    m_swapped = false;
    m_mainAttr = plan.main;
    m_mainAttr.Bild = m_mainSink;
    m_main.reset();
    m_streamSettings = TStreamSettings::fromConfig(m_config);
    m_main = createStreamClient(m_mainAttr, m_streamSettings);
    // Each shown frame restarts the picture watchdog; the client's signals die with it, so a frame
    // of a stopped call can never restart the watchdog of the next one.
    connect(m_main.get(), &TMJPEGDecoder::frameShown, this, [this] {
        Timer2->start();
        takeFrames();
        picturesAgain();
    });
    // The newest camera picture as received, for pictures saved at the camera's own size.
    m_mainJpeg = std::make_shared<LatestJpeg>();
    m_main->setFrameTap([jpeg = m_mainJpeg](const QByteArray& body) { jpeg->set(body); });
    connect(m_main.get(), &TMJPEGDecoder::aspectRatio, this, &TVideobild::setAspectRatio);
    connect(m_main.get(), &TMJPEGDecoder::firstPictureShown, this,
            [this, store = plan.storeFirstPictureAllowed] { firstPicture(store); });
    if (m_mainAttr.aufzeichnen && m_main->recorder())
        tellCall(CallEventKind::Recording, CallAction::None, m_main->recorder()->fileName());
    connect(m_main.get(), &TMJPEGDecoder::disturbance, this, &TVideobild::stoerung);
    connect(m_main.get(), &TMJPEGDecoder::blackPicture, this, &TVideobild::blackPicture);
    m_main->start();

    m_sec.reset();
    Panel2->setVisible(plan.secondary.has_value());
    Image3->setVisible(plan.secondary.has_value());
    if (plan.secondary) {
        Image3->fillWhite();
        m_secAttr = *plan.secondary;
        m_secAttr.Bild = m_secSink;
        m_secJpeg = std::make_shared<LatestJpeg>();
        startSecondary();
    }

    // Marks: the call is being recorded; the station shows a picture without a call.
    QStringList marks;
    if (m_mainAttr.aufzeichnen) marks << QStringLiteral("\u25CF ") + msg(txt::RecordingMark);
    if (FVideoOnly) marks << msg(txt::VideoOnlyMark);
    m_marks->setText(marks.join(QStringLiteral("   ")));
    m_marks->setVisible(!marks.isEmpty());
    retranslateToolTips();

    Timer1->start();
    clockTick();
    FRunning = true;
    FormResize();

    // What this door lacks that its user will look for (the door opener, "Save picture"), with where
    // it is set up.
    const QString missing =
        missingControlsNotice(plan.openerVisible, !m_allowCapture && !savePictureChosen(m_config));
    if (!missing.isEmpty()) showNotice(missing, NoticeKind::Info, kNoticeLongMs);

    // An unusable picture folder is said once per run and folder, inside the window: a box here
    // would stand in front of the door opener at every call.
    if (plan.reportUnusablePictureFolder) {
        QSet<QString>& reported = reportedPictureFolders();
        if (!reported.contains(picturePath)) {
            reported.insert(picturePath);
            showNotice(BannerDialog::labelText(msg(txt::InvalidPicturePath)).trimmed() + QLatin1Char(' ') +
                           picturePath,
                       NoticeKind::Problem, kNoticeLongMs);
        }
    }
}

void TVideobild::retranslateToolTips() {
    const QString opener = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O).toString(QKeySequence::NativeText);
    const QString light = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L).toString(QKeySequence::NativeText);
    tuerOeffner->setToolTip(msg(txt::OpenerToolTip).arg(opener));
    lichtBtn->setToolTip(msg(txt::LightToolTip).arg(light));
    saver->setToolTip(msg(txt::SaveToolTip));
    Image3->setToolTip(msg(txt::SwapToolTip));
    Image1->setToolTip(Panel2->isVisibleTo(this) ? msg(txt::SwapToolTip) : QString());
    tuerOeffner->setAccessibleName(tuerOeffner->text());
    lichtBtn->setAccessibleName(lichtBtn->text());
    saver->setAccessibleName(saver->text());
    // The pictures are named like the embedded door frame's, so a screen reader (and whoever checks
    // the window from outside) can tell the live picture from the panels around it.
    Image1->setAccessibleName(msg(txt::ShowVideo));
    Image3->setAccessibleName(msg(txt::ShowVideo));
    Image3->setAccessibleDescription(msg(txt::SwapToolTip));
}

void TVideobild::showNotice(const QString& text, NoticeKind kind, int ms) {
    m_actions->noticeReplaced();
    setNoticeColours(m_notice, kind);
    m_notice->setText(text);
    m_notice->show();
    layoutControls();
    if (ms > 0)
        m_noticeTimer->start(ms);
    else
        m_noticeTimer->stop();
}

void TVideobild::picturesAgain() {
    // Pictures arrive again after a failure or a stall: the failure display goes, the picture and
    // "Save picture" come back.
    if (m_stalled) {
        m_stalled = false;
        if (m_notice->text() == msg(txt::PictureStopped)) m_notice->hide();
    }
    if (m_failureShown) {
        m_failureShown = false;
        stoerungLbl->hide();
        Image1->show();
        saver->setVisible(m_allowCapture);
        layoutControls();
    }
}

void TVideobild::startSecondary() {
    m_sec = std::make_unique<TMJPEGDecoder>(true, m_secAttr, m_streamSettings);
    if (m_secJpeg) m_sec->setFrameTap([jpeg = m_secJpeg](const QByteArray& body) { jpeg->set(body); });
    connect(m_sec.get(), &TMJPEGDecoder::frameShown, this, [this] {
        takeFrames();
        if (stoerLabel2->isVisible()) {
            stoerLabel2->hide();
            Image3->show();
        }
    });
    connect(m_sec.get(), &TMJPEGDecoder::disturbance, this, &TVideobild::stoerung2);
    connect(m_sec.get(), &QThread::finished, this, &TVideobild::term, Qt::QueuedConnection);
    m_sec->start();
}

void TVideobild::takeFrames() {
    // Either stream may be painting into either picture (they swap on a double click), so a notice
    // from one looks into both; a picture without a new frame does nothing.
    Image1->takeFrame();
    Image3->takeFrame();
}

void TVideobild::blackPicture() {
    if (blackHandle)
        postAppMessage(blackHandle, AppMessage::WMSECVIDEOCLOSE,
                       std::make_unique<TVideobildRef>(TVideobildRef{QPointer<TVideobild>(this)}));
    else
        closeItself();
}

void TVideobild::term() {
    // The secondary client ended by itself (it only does when it is stopped); start it again unless
    // the window is being stopped.
    if (FMayTerminate || !m_sec || !m_sec->isFinished()) return;
    m_sec.reset();
    startSecondary();
}

void TVideobild::swapPictures() {
    m_swapped = !m_swapped;
    m_mainSink->setTarget(m_swapped ? Image3->sink() : Image1->sink());
    m_secSink->setTarget(m_swapped ? Image1->sink() : Image3->sink());
}

void TVideobild::stopVideo() {
    if (FMayTerminate) return;
    FMayTerminate = true;
    // The picture of a call ends: for calls that have no end signal of their own (a video server's
    // announcement, a video-only picture) this is their end; for the others it was told already.
    if (!show_) callEvents().end(m_callKey);
    if (ToeffnerForm* f = openCodeForm(); f && f->isVisible()) f->reject();
    if (TkommentarFrame* f = openKommentarForm(); f && f->isVisible()) f->reject();
    QCoreApplication::processEvents();
    if (m_sec) {
        m_sec->Terminate();
        m_sec.reset();
    }
    if (m_main) {
        m_main->Terminate();
        m_main.reset();
    }
    Timer1->stop();
    Timer2->stop();
    // A video-only timer left running would close the next call shown in this window.
    videoOnlyTimer->stop();
    hide();
    FRunning = false;
}

void TVideobild::closeItself() {
    // Queued: the timers and the stream's signals that ask for it must not free the window under
    // themselves.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closingItself = true;
            close();
            m_closingItself = false;
        },
        Qt::QueuedConnection);
}

void TVideobild::closeEvent(QCloseEvent* e) {
    // Closed by the user (the window manager's close), not by its own timers.
    if (FRunning && !m_closingItself) tellCall(CallEventKind::Attended, CallAction::Close);
    stopVideo();
    if (callEnd) callEnd(this);
    e->accept();
    if (show_) deleteLater();
}

void TVideobild::setInput(bool on) {
    showDoorInput({moxaPanel, Label1, Image2, tuerOeffner, lichtBtn}, on, pictOn, pictOff, labelOn, labelOff);
}

void TVideobild::setVideoOnly(bool flag) {
    FVideoOnly = flag;
    if (!flag) videoOnlyTimer->stop();
}

void TVideobild::refreshVideoOnly() {
    restartVideoOnly(*videoOnlyTimer, FVideoOnly, doorDuration);
}

void TVideobild::setAspectRatio(double ratio) {
    FAspectRatio = ratio;
    FormResize();
}

void TVideobild::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FormResize();
}

void TVideobild::FormResize() {
    // A maximised or full-screen window has the size the window manager gave it; growing it beyond
    // that to keep the picture's shape would push the buttons off the screen and leave "Restore"
    // nothing to undo. The picture is then shown in its shape inside the window instead.
    const bool managed = isMaximized() || isFullScreen();
    if (FRunning && !m_resizing && !managed) {
        const QSize want = proportionedClientSize(size(), FAspectRatio, maxClientSize());
        if (want != size()) {
            m_resizing = true;
            resize(want);
            m_resizing = false;
        }
    }
    layoutControls();
}

QSize TVideobild::maxClientSize() const {
    const QMargins frame = windowFrameMargins(this);
    const QRect area = areaForRect(frameGeometry(), availableAreas());
    if (area.isEmpty()) return QSize();
    return QSize(std::max(11, area.width() - frame.left() - frame.right()),
                 std::max(75, area.height() - frame.top() - frame.bottom()));
}

void TVideobild::layoutControls() {
    const int cw = width(), ch = height();
    const QRect area(0, kHeaderHeight, cw, std::max(0, ch - kHeaderHeight));
    if (isMaximized() || isFullScreen()) {
        // The picture keeps its shape, centred in the space the window manager gave.
        QSize pic = area.size();
        if (FAspectRatio > 0 && !pic.isEmpty()) {
            pic = QSize(pic.width(), int(std::lround(pic.width() / FAspectRatio)));
            if (pic.height() > area.height())
                pic = QSize(int(std::lround(area.height() * FAspectRatio)), area.height());
        }
        QRect r(QPoint(0, 0), pic);
        r.moveCenter(area.center());
        Image1->setGeometry(r);
    } else {
        Image1->setGeometry(area);
    }
    const int iw = Image1->width(), ih = Image1->height();
    Panel2->setGeometry(int(iw / 3.0 * 2), 55, std::max(0, int(iw / 3.0) - 10),
                        std::max(0, int(ih / 3.0) - 10));
    const QMargins inset = Panel2->contentsMargins();
    Image3->setGeometry(inset.left(), inset.top(),
                        std::max(0, Panel2->width() - inset.left() - inset.right()),
                        std::max(0, Panel2->height() - inset.top() - inset.bottom()));
    saver->move(0, ch - 25);
    int top;
    if (Label1->isVisibleTo(moxaPanel))
        top = ch - 65;
    else if (lichtBtn->isVisibleTo(moxaPanel))
        top = tuerOeffner->isVisibleTo(moxaPanel) ? ch - 52 : ch - 25;
    else
        top = ch - 25;
    moxaPanel->move(cw - 101, top);
    Bevel1->setGeometry(0, 42, cw, 2);
    Bevel2->setGeometry(0, 0, cw, 2);
    // Date and time take the room their language needs ("12:59:59 PM" is wider than "12:59:59"),
    // at least their design width; the station name gives way.
    const QFontMetrics dateMetrics(datePanel->font()), timeMetrics(timePanel->font());
    const QString pad = QStringLiteral("  ");
    const int timeWidth =
        std::max({100, timeMetrics.horizontalAdvance(pad + longTimeText(QTime(23, 59, 59))) + 6,
                  timeMetrics.horizontalAdvance(pad + longTimeText(QTime(12, 59, 59))) + 6});
    const int dateWidth =
        std::max(100, dateMetrics.horizontalAdvance(
                          pad + languageLocale().toString(QDate(2000, 12, 28), QLocale::ShortFormat)) +
                          6);
    const int timeX = cw - timeWidth, dateX = timeX - 2 - dateWidth;
    timePanel->setGeometry(timeX, 2, timeWidth, 40);
    Bevel4->move(timeX - 2, 0);
    datePanel->setGeometry(dateX, 2, dateWidth, 40);
    Bevel3->move(dateX - 2, 0);
    // In a narrow window (a small screen, a large scale factor) the station's name matters more
    // than the program's: the program's title gives up room first.
    const int nameNeeds = QFontMetrics(namePanel->font()).horizontalAdvance(namePanel->text()) + 8;
    const int titleWidth = std::clamp(dateX - 5 - nameNeeds, 0, 199);
    Panel1->resize(titleWidth, 40);
    Bevel5->move(titleWidth + 1, 0);
    namePanel->setGeometry(titleWidth + 3, 2, std::max(0, dateX - titleWidth - 6), 40);
    // The notice runs above the buttons across the picture; the marks sit in its top left corner.
    placeNotice(m_notice, cw, ch - 30, kHeaderHeight);
    m_marks->adjustSize();
    m_marks->move(Image1->x() + 6, Image1->y() + 6);
    fitFailureTexts();
    stoerungLbl->raise();
    Panel2->raise();
    m_marks->raise();
    m_notice->raise();
    saver->raise();
    moxaPanel->raise();
}

void TVideobild::clockTick() {
    const QDateTime now = Clock::now();
    datePanel->setText(QStringLiteral("  ") + languageLocale().toString(now.date(), QLocale::ShortFormat));
    timePanel->setText(QStringLiteral("  ") + longTimeText(now.time()));
}

void TVideobild::stoerung(const TStoerung& report) {
    const bool withInfo =
        report.ErrorNo == StreamError::Unauthorized || report.ErrorNo == StreamError::BadStatus ||
        report.ErrorNo == StreamError::ConnectFailed || report.ErrorNo == StreamError::ReadFailed;
    stoerungLbl->setText(streamFailureText(report.ErrorNo, withInfo ? report.AddInfo : QString()));
    fitFailureTexts();
    stoerungLbl->show();
    stoerungLbl->raise();
    m_failureShown = true;
    Image1->hide();
    saver->hide();
    // Opening the door does not need the camera: the opener (and the rest of its panel) stays.
}

void TVideobild::stoerung2(const TStoerung& report) {
    stoerLabel2->setText(streamFailureText(
        report.ErrorNo, report.ErrorNo == StreamError::Unauthorized ? report.AddInfo : QString()));
    fitFailureTexts();
    stoerLabel2->show();
    Image3->hide();
}

void TVideobild::fitFailureTexts() {
    const int margin = 8;
    fitFailureText(stoerungLbl, width() - stoerungLbl->x() - margin);
    fitFailureText(stoerLabel2, Panel2->width() - stoerLabel2->x() - margin);
}

void TVideobild::firstPicture(bool store) {
    QString written;
    auto sink = std::dynamic_pointer_cast<video::TLatestFrameSink>(m_mainSink->target());
    if (store && m_config.storeFirstPict() && sink) {
        const QImage shown = sink->current().image;
        written = video::saveToFile(shown, m_config.firstPictpath(), myName, myName, Clock::now());
        if (written.isEmpty()) qCWarning(lcDoor) << "first picture not stored for" << myName;
    }
    CallEvent e = CallEvent::forCall(CallEventKind::FirstPicture, m_callKey);
    e.path = written;
    e.jpeg = m_mainJpeg ? m_mainJpeg->get() : QByteArray();
    callEvents().publish(e);
}

void TVideobild::tellCall(CallEventKind kind, CallAction action, const QString& path) {
    CallEvent e = CallEvent::forCall(kind, m_callKey);
    e.action = action;
    e.path = path;
    callEvents().publish(e);
}

QString TVideobild::GetFileName() const {
    return snapshotBaseName(myName, Clock::now());
}

TVideobild::TDoorPicture TVideobild::takePicture() const {
    TDoorPicture pic;
    pic.taken = Clock::now();
    // The big picture may show the secondary camera (after a double click): the picture is named and
    // filed by the camera it shows.
    pic.camera = m_swapped ? m_secAttr.CameraName : myName;
    const std::shared_ptr<LatestJpeg> jpeg = m_swapped ? m_secJpeg : m_mainJpeg;
    const QByteArray data = jpeg ? jpeg->get() : QByteArray();
    if (!data.isEmpty()) {
        // At the camera's own size, not at the size the window happens to show it.
        video::JpegDecoder decoder;
        pic.image = decoder.decode(data);
    }
    if (pic.image.isNull()) {
        const QImage& shown = const_cast<TPictureBox*>(Image1)->picture();
        pic.image = shown.isNull() ? QImage(std::max(1, Image1->width()), std::max(1, Image1->height()),
                                            QImage::Format_RGB32)
                                   : shown.copy();
        if (shown.isNull()) pic.image.fill(Qt::white);
    }
    if (pic.image.format() != QImage::Format_RGB32)
        pic.image = pic.image.convertToFormat(QImage::Format_RGB32);
    return pic;
}

bool TVideobild::savePicture(TDoorPicture pic, const QString& fileName, const QString& secondLine) {
    // The caption of the moment the picture was taken: camera, date and time, on white.
    const QString first = QStringLiteral("  ") + pic.camera + QStringLiteral("  ") +
                          languageLocale().toString(pic.taken.date(), QLocale::ShortFormat) +
                          QStringLiteral("  ") + longTimeText(pic.taken.time());
    {
        QPainter p(&pic.image);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        p.setPen(Qt::black);
        QRect r = p.boundingRect(QRect(5, 5, pic.image.width(), pic.image.height()),
                                 Qt::AlignLeft | Qt::AlignTop, first);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, first);
        if (!secondLine.isEmpty()) {
            const int y = std::max(20, r.bottom() + 2);
            r = p.boundingRect(QRect(5, y, pic.image.width(), pic.image.height()),
                               Qt::AlignLeft | Qt::AlignTop, secondLine);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, secondLine);
        }
    }
    return video::saveJpeg(pic.image, fileName, 90);
}

bool TVideobild::SaveImage(const QString& fileName, const QString& secondLine) {
    return savePicture(takePicture(), fileName, secondLine);
}

QString TVideobild::pictureFolder(const QString& camera) const {
    // Only below a picture folder that exists: a missing one (an unplugged disk, a deleted folder) is
    // not created again somewhere it was never meant to be.
    return m_pictureRootUsable ? m_config.getSavePath(camera) : QString();
}

// The call may end while a dialog is open, and an additional window is then freed from inside the
// dialog's event loop (together with the dialog, its child): nothing of either is touched after the
// dialog returns unless it still exists.
bool TVideobild::runCodeDialog(QString& code) {
    QPointer<ToeffnerForm> form = new ToeffnerForm(this);
    const bool ok = form->exec() == QDialog::Accepted;
    if (!form) return false;
    code = form->codeEdit->text();
    delete form.data();
    return ok;
}

bool TVideobild::runCommentDialog(QString& comment) {
    QPointer<TkommentarFrame> form = new TkommentarFrame(this);
    const bool ok = form->exec() == QDialog::Accepted;
    if (!form) return false;
    comment = form->kommentarEdit->text();
    delete form.data();
    return ok;
}

TDoorOpenerSetup TVideobild::openerSetup() const {
    TDoorOpenerSetup s;
    s.type = serverType;
    s.hasIPPhone = FHasIPPhone;
    s.camAusgang = camAusgang;
    s.destination = moxaIP;
    s.doorCode = doorCode;
    s.doorDuration = doorDuration;
    s.videoIP = FVideoIP;
    s.videoPort = FVideoPort;
    s.user = FUserName;
    s.password = FPassword;
    return s;
}

bool TVideobild::saveOpeningLog(const TDoorPicture& logPicture, const QString& secondLine) {
    const QString fileName = (m_config.storeFirstPict() ? pictureFolder(logPicture.camera) : QString()) +
                             snapshotBaseName(logPicture.camera, logPicture.taken) + QStringLiteral(".jpg");
    if (savePicture(logPicture, fileName, secondLine)) return true;
    // Without its log picture the door stays shut, and the user learns why.
    prompts().critical(this, applicationTitle(),
                       msg(txt::InvalidPicturePath) + QDir::toNativeSeparators(fileName));
    return false;
}

void TVideobild::tuerOeffnerClick() {
    tellCall(CallEventKind::Attended, CallAction::Opener);
    // Serial intercom bus: the gateway passes the telegram on; no code, no log.
    if (openerSetup().overBus()) {
        sendDoorOpener(planDoorOpener(openerSetup()), sendFunction, sendFunctionBaudisch, *m_actions);
        return;
    }
    // The log picture shows the door when the button was pressed, not after the code and the
    // comment were typed.
    const TDoorPicture logPicture = m_config.protTuerOffen() ? takePicture() : TDoorPicture{};
    std::optional<QString> entered;
    if (!camAusgang && m_config.codeTuerOffen()) {
        QString code;
        if (!runCodeDialog(code)) return;
        entered = code;
    } else if (!camAusgang) {
        doorCode = padDoorCode(doorCode);
    }

    if (m_config.protTuerOffen()) {
        QString second;
        if (m_config.kommentarTuerOffen()) {
            QString comment;
            if (!runCommentDialog(comment)) return;
            second = msg(txt::UserLabel) + loggedOnUserName() + QStringLiteral(", ") +
                     msg(txt::CommentLabel) + comment;
        } else {
            second = msg(txt::UserLabel) + loggedOnUserName();
        }
        if (!saveOpeningLog(logPicture, second)) return;
    }

    sendDoorOpener(planDoorOpener(openerSetup(), entered), sendFunction, sendFunctionBaudisch, *m_actions);
    if (camAusgang && (serverType == VarnekCam1000duro || serverType == AxisCam) && FOhneBT && !show_)
        close();
}

void TVideobild::lichtBtnClick() {
    tellCall(CallEventKind::Attended, CallAction::Light);
    if (const auto request = lightRequest(openerSetup())) m_actions->submit(TDoorAction::Light, *request);
}

void TVideobild::noticeOver() {
    m_noticeTimer->stop();
    // A picture that stopped during the call stays said until pictures return.
    if (m_stalled)
        showNotice(msg(txt::PictureStopped), NoticeKind::Problem, 0);
    else
        m_notice->hide();
}

void TVideobild::saverClick() {
    tellCall(CallEventKind::Attended, CallAction::Picture);
    // Taken now; the file name is asked afterwards.
    const TDoorPicture pic = takePicture();
    QString folder = pictureFolder(pic.camera);
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString chosen = prompts().chooseSaveFile(
        this, QString(), QDir(folder).filePath(snapshotBaseName(pic.camera, pic.taken)),
        msg(txt::PlayerPictureFilter));
    if (chosen.isEmpty()) return;
    if (savePicture(pic, chosen)) {
        tellCall(CallEventKind::PictureSaved, CallAction::Picture, chosen);
        showNotice(msg(txt::PictureSaved).arg(QDir::toNativeSeparators(chosen)), NoticeKind::Done,
                   kNoticeShortMs);
    } else {
        prompts().critical(this, applicationTitle(),
                           msg(txt::InvalidPicturePath) + QDir::toNativeSeparators(chosen));
    }
}

}  // namespace portvue
