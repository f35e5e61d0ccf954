/*
 * Shows a door call inside a frame: a header with the station name and clock, the picture, failure
 * text, a save button, the door panel with opener and light, an optional close button and a
 * notice. startVideo plans the call, and applyPlan resets the frame, starts a stream client that
 * writes into the picture's sink, and wires the client's signals. stopVideo and doClose end the
 * call. Door actions report through the action tracker's callbacks, which show notices and publish
 * call events. FrameResize lays everything out again after each resize, ratio change or notice.
 * m_call counts calls, so delayed messages and dialogs of an ended call do nothing.
 */
#include "doorwindow/tuerVideo.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "appmsg/AppEvent.h"
#include "config/cfgUnit.h"
#include "doorwindow/DoorActions.h"
#include "doorwindow/DoorCallPlan.h"
#include "doorwindow/DoorPanel.h"
#include "doorwindow/NoticeLabel.h"
#include "doorwindow/codeFormular.h"
#include "doorwindow/helper.h"
#include "doorwindow/kommentarFormular.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/ScreenWake.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"
#include "video/JpegCodec.h"
#include "video/StreamRecorder.h"

namespace portvue {

namespace {
const QColor kHeader(229, 238, 245);

// Header labels: Arial at 16 px, black on the header colour, with their own background filled.
QLabel* headerLabel(QWidget* parent, const char* name, bool bold, Qt::Alignment align) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAutoFillBackground(true);
    l->setAlignment(align | Qt::AlignVCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, kHeader);
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
    return l;
}

QString longTimeText(const QTime& t) {
    QString fmt = languageLocale().timeFormat(QLocale::LongFormat);
    // Removes the time-zone field from the long format; trimmed() then removes the space it
    // leaves, so "HH:mm:ss t" becomes "HH:mm:ss".
    fmt.remove(QLatin1Char('t'));
    return languageLocale().toString(t, fmt.trimmed());
}

// The close button's two looks: a dark cross, red while the pointer is on it.
QIcon closeGlyph() {
    QIcon icon;
    for (const auto& [mode, colour] :
         {std::pair{QIcon::Normal, QColor(60, 60, 60)}, std::pair{QIcon::Active, QColor(200, 0, 0)}}) {
        QPixmap pm(22, 22);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(5, 5, 17, 17);
        p.drawLine(17, 5, 5, 17);
        icon.addPixmap(pm, mode);
    }
    return icon;
}

// Door actions act on a device: they are reached with Tab and clicked with the mouse, but never
// take focus by a click and never react to Return, so a key press meant for something else cannot
// open a door.
void deviceButton(QPushButton* b) {
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(false);
    b->setDefault(false);
}
}  // namespace

// Fits a picture of the given aspect ratio into the frame below the panel. Example: a 400x325
// frame with a 25 px panel leaves 400x300. Ratio 4/3 fills it at (0,25,400,300); 16/9 gets height
// int(400/1.78) = 225 at y = 25 + 75/2 = 62; ratio 1 gets width 300 at x = 50.
QRect embeddedPictureRect(QSize frame, int panelHeight, double aspect) {
    const int W = frame.width(), H = frame.height(), P = panelHeight;
    // No room below the panel: an empty rectangle just under it.
    if (W <= 0 || H - P <= 0) return QRect(0, std::max(0, P), 0, 0);
    if (aspect <= 0 || double(W) / double(H - P) > aspect) {
        // A ratio of 0 (not yet reported by the stream) gives the picture zero width, at the
        // middle of the frame.
        const int width = aspect > 0 ? int((H - P) * aspect) : 0;
        return QRect(int((W - width) / 2.0), P, width, H - P);
    }
    const int height = int(W / aspect);
    return QRect(0, int(P + (H - P - height) / 2.0), W, height);
}

TmainVideoFrame::TmainVideoFrame(TVideoConfig& config, QWidget* parent) : QWidget(parent), m_config(config) {
    setObjectName(QStringLiteral("mainVideoFrame"));
    setAccessibleName(msg(txt::ShowVideo));
    // Design size only; FrameResize places everything for the actual size.
    resize(kDesignWidth, kDesignHeight);
    setAutoFillBackground(true);
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
    setFocusPolicy(Qt::StrongFocus);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    {
        QPalette p = Panel1->palette();
        p.setColor(QPalette::Window, kHeader);
        Panel1->setPalette(p);
    }
    namePanel = headerLabel(Panel1, "namePanel", true, Qt::AlignLeft);
    namePanel->setGeometry(0, 0, 249, kPanelHeight);
    dateTimePanel = headerLabel(Panel1, "dateTimePanel", false, Qt::AlignRight);
    {
        QFont f = dateTimePanel->font();
        f.setPixelSize(13);
        dateTimePanel->setFont(f);
    }
    dateTimePanel->setGeometry(kDesignWidth - 180, 0, 180, kPanelHeight);

    videoImage = new TPictureBox(this);
    videoImage->setObjectName(QStringLiteral("videoImage"));
    videoImage->setAccessibleName(msg(txt::ShowVideo));

    stoerLabel = new QLabel(this);
    stoerLabel->setObjectName(QStringLiteral("stoerLabel"));
    // fitFailureText later limits the text to the frame width less this x and 8 px.
    stoerLabel->move(100, 100);
    {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(19);
        stoerLabel->setFont(f);
        QPalette p = stoerLabel->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        stoerLabel->setPalette(p);
    }
    // Shown only by stoerung.
    stoerLabel->hide();

    saveBtn = new QPushButton(this);
    saveBtn->setObjectName(QStringLiteral("saveBtn"));
    saveBtn->setGeometry(0, 400, 125, 25);
    deviceButton(saveBtn);
    connect(saveBtn, &QPushButton::clicked, this, &TmainVideoFrame::saveBtnClick);

    moxaPanel = new QWidget(this);
    moxaPanel->setObjectName(QStringLiteral("moxaPanel"));
    // Placed here at design size; FrameResize moves the panel to the bottom right for the actual
    // size.
    moxaPanel->setGeometry(kDesignWidth - 102, kDesignHeight - 65, 102, 65);
    moxaPanel->setAutoFillBackground(true);
    Label1 = new QLabel(moxaPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Label1, inputImage and lichtBtn overlap in the upper part of the panel; FrameResize takes
    // the panel's height from which of them are visible.
    Label1->setGeometry(1, 12, 100, 16);
    Label1->setAlignment(Qt::AlignCenter);
    inputImage = new QLabel(moxaPanel);
    inputImage->setObjectName(QStringLiteral("inputImage"));
    inputImage->setGeometry(1, 1, 100, 37);
    inputImage->setScaledContents(true);
    tuerOeffner = new QPushButton(moxaPanel);
    tuerOeffner->setObjectName(QStringLiteral("tuerOeffner"));
    tuerOeffner->setGeometry(1, 39, 100, 25);
    {
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        tuerOeffner->setFont(f);
    }
    deviceButton(tuerOeffner);
    connect(tuerOeffner, &QPushButton::clicked, this, &TmainVideoFrame::tuerOeffnerClick);
    lichtBtn = new QPushButton(moxaPanel);
    lichtBtn->setObjectName(QStringLiteral("lichtBtn"));
    lichtBtn->setGeometry(1, 13, 100, 25);
    deviceButton(lichtBtn);
    connect(lichtBtn, &QPushButton::clicked, this, &TmainVideoFrame::lichtBtnClick);

    BitBtn1 = new QToolButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(kDesignWidth - 30, 0, 30, 30);
    BitBtn1->setIcon(closeGlyph());
    BitBtn1->setIconSize(QSize(22, 22));
    BitBtn1->setAutoRaise(true);
    BitBtn1->setFocusPolicy(Qt::TabFocus);
    // Shown only when the plan asks for a close button.
    BitBtn1->hide();
    connect(BitBtn1, &QToolButton::clicked, this, [this] {
        // The attended event is published before doClose ends the call.
        tellCall(CallEventKind::Attended, CallAction::Close);
        doClose();
    });

    m_notice = makeNoticeLabel(this);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
    m_actions = new TActionTracker(this);
    m_actions->show = [this](const TActionFeedback& f) { showActionFeedback(f); };
    // Each sent action is published: the opener as DoorOpened, anything else as LightSwitched.
    m_actions->sent = [this](TDoorAction a) {
        tellCall(a == TDoorAction::Opener ? CallEventKind::DoorOpened : CallEventKind::LightSwitched);
    };

    Timer1 = new QTimer(this);
    Timer1->setInterval(kClockMs);
    connect(Timer1, &QTimer::timeout, this, &TmainVideoFrame::clockTick);
    videoOnlyTimer = new QTimer(this);
    videoOnlyTimer->setSingleShot(true);
    // Posts a close tagged with the current call instead of closing at once, so event() can ignore
    // it if another call has started meanwhile.
    connect(videoOnlyTimer, &QTimer::timeout, this, [this] {
        videoOnlyTimer->stop();
        postTuerClose();
    });
    FrameResize();
}

TmainVideoFrame::~TmainVideoFrame() {
    // The client stops before the picture it paints into goes away.
    FMayTerminate = true;
    // The body runs before QWidget's destructor deletes the child videoImage, so the client is
    // gone while the picture and its sink still exist.
    m_main.reset();
}

void TmainVideoFrame::postTuerClose() {
    // Carries m_call, so event() can tell which call the message belongs to.
    postAppMessage(QPointer<QObject>(this), AppMessage::WMTUERCLOSE, m_call);
}

bool TmainVideoFrame::event(QEvent* e) {
    // The message is consumed even when it is ignored.
    if (AppEvent* ae = AppEvent::from(e); ae && ae->message() == AppMessage::WMTUERCLOSE) {
        // A black picture or the video-only timer of a call that has ended since must not end the
        // call shown now.
        if (ae->param() == m_call && FRunning) doClose();
        return true;
    }
    return QWidget::event(e);
}

void TmainVideoFrame::startVideo(const TSingleConfig& cfg, bool preview) {
    DoorCallInputs in = doorCallInputs(m_config, DoorView::Frame, preview);
    in.appId = FAppID;
    applyPlan(cfg, planDoorCall(cfg, in));
}

void TmainVideoFrame::applyPlan(const TSingleConfig& cfg, const DoorCallPlan& plan) {
    // Another call taking over the frame ends the one shown before.
    if (FRunning && !show_ && m_callKey != doorCallKey(cfg)) callEvents().end(m_callKey);
    m_callKey = doorCallKey(cfg);
    FMayTerminate = false;
    // Every message or dialog tagged with the previous number now belongs to an ended call.
    ++m_call;
    // The old client goes before the new one is made, so only one client writes into the picture's
    // sink.
    m_main.reset();
    if (plan.wakeScreen) wakeScreen();
    m_actions->newCall();
    m_notice->hide();
    m_noticeTimer->stop();

    stoerLabel->hide();
    videoImage->show();
    videoImage->fillWhite();
    // The picture has zero width until the stream reports its ratio through setAspectRatio.
    FAspectRatio = 0;
    saveBtn->setVisible(m_config.liesAllowConfig2());

    takeRecord(cfg, plan);
    videoOnlyTimer->stop();
    // Without a video-only time no timer runs.
    if (plan.videoOnlyMs) videoOnlyTimer->start(*plan.videoOnlyMs);
    applyDoorPanel({moxaPanel, Label1, inputImage, tuerOeffner, lichtBtn}, plan, height(), pictOff, labelOff);
    tuerOeffner->setAccessibleName(plan.openerCaption.isEmpty() ? msg(txt::ReleaseBuzzer)
                                                                : plan.openerCaption);
    lichtBtn->setAccessibleName(msg(txt::Light));
    saveBtn->setText(msg(txt::SavePicture));
    saveBtn->setAccessibleName(msg(txt::SavePicture));
    BitBtn1->setAccessibleName(msg(txt::Close));
    BitBtn1->setToolTip(msg(txt::Close));

    namePanel->setText(QStringLiteral("  ") + myName);
    show_ = plan.preview;
    BitBtn1->setVisible(plan.closeButton);

    m_mainAttr = plan.main;
    // The client writes its frames into the picture's own sink.
    m_mainAttr.Bild = videoImage->sink();
    m_main = createStreamClient(m_mainAttr, TStreamSettings::fromConfig(m_config));
    // There is no picture watchdog: a call in the frame ends by its station, its black picture, its
    // video-only time or the close button.
    connect(m_main.get(), &TMJPEGDecoder::frameShown, videoImage, &TPictureBox::takeFrame);
    connect(m_main.get(), &TMJPEGDecoder::aspectRatio, this, &TmainVideoFrame::setAspectRatio);
    m_mainJpeg = std::make_shared<LatestJpeg>();
    // The lambda holds its own shared pointer, so the tap keeps the LatestJpeg alive even after
    // m_mainJpeg is replaced by a later call.
    m_main->setFrameTap([jpeg = m_mainJpeg](const QByteArray& body) { jpeg->set(body); });
    connect(m_main.get(), &TMJPEGDecoder::firstPictureShown, this, &TmainVideoFrame::firstPicture);
    // Published only when recording was asked for and the client actually has a recorder.
    if (m_mainAttr.aufzeichnen && m_main->recorder())
        tellCall(CallEventKind::Recording, CallAction::None, m_main->recorder()->fileName());
    connect(m_main.get(), &TMJPEGDecoder::disturbance, this, &TmainVideoFrame::stoerung);
    // A black picture ends the call through the posted message, checked against m_call like the
    // video-only timer.
    connect(m_main.get(), &TMJPEGDecoder::blackPicture, this, &TmainVideoFrame::postTuerClose);
    m_main->start();

    Timer1->start();
    // Ticks at once so the header shows date and time before the first interval ends.
    clockTick();
    FRunning = true;
    FrameResize();
    show();
    // What this door lacks that its user will look for, with where it is set up.
    const QString missing = missingControlsNotice(
        plan.openerVisible, !saveBtn->isVisibleTo(this) && !savePictureChosen(m_config));
    if (!missing.isEmpty()) {
        setNoticeColours(m_notice, NoticeKind::Info);
        m_notice->setText(missing);
        m_notice->show();
        FrameResize();
        // An information notice stays 15 s.
        m_noticeTimer->start(15000);
    }
}

void TmainVideoFrame::stopVideo() {
    // The picture of a call ends: for calls that have no end signal of their own this is their end.
    if (FRunning && !show_) callEvents().end(m_callKey);
    // Rejecting an open dialog makes its exec return; tuerOeffnerClick then finds the call ended
    // and stops.
    FMayTerminate = true;
    if (ToeffnerForm* f = openCodeForm(); f && f->isVisible()) f->reject();
    if (TkommentarFrame* f = openKommentarForm(); f && f->isVisible()) f->reject();
    if (m_main) {
        m_main->Terminate();
        m_main.reset();
    }
    Timer1->stop();
    // A video-only timer left running would end the next call shown in this frame.
    videoOnlyTimer->stop();
    hide();
    // Cleared last: event() and tuerOeffnerClick test it to ignore what belongs to an ended call.
    FRunning = false;
}

void TmainVideoFrame::doClose() {
    stopVideo();
    // The owner's callback is optional.
    if (callEnd) callEnd(this);
}

void TmainVideoFrame::setInput(bool on) {
    showDoorInput({moxaPanel, Label1, inputImage, tuerOeffner, lichtBtn}, on, pictOn, pictOff, labelOn,
                  labelOff);
}

void TmainVideoFrame::setVideoOnly(bool flag) {
    FVideoOnly = flag;
    // Setting the flag does not start the timer; clearing it stops a running one.
    if (!flag) videoOnlyTimer->stop();
}

void TmainVideoFrame::refreshVideoOnly() {
    restartVideoOnly(*videoOnlyTimer, FVideoOnly, doorDuration);
}

void TmainVideoFrame::setAspectRatio(double ratio) {
    FAspectRatio = ratio;
    FrameResize();
}

void TmainVideoFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FrameResize();
}

void TmainVideoFrame::FrameResize() {
    const int W = width(), H = height();
    Panel1->setGeometry(0, 0, W, kPanelHeight);
    // The picture always takes its rectangle from the current ratio, including zero width while no
    // ratio is known.
    videoImage->setGeometry(embeddedPictureRect(size(), kPanelHeight, FAspectRatio));
    // Date and time on the right, 180 wide (beside the close button when there is one). A narrow frame
    // (a small tile, a large scale factor) keeps the station's name: date and time give up room first.
    const int right = std::max(0, FOhneBT ? W - 30 : W);
    int split = std::max(0, right - 180);
    const int nameNeeds =
        QFontMetrics(namePanel->font()).horizontalAdvance(QStringLiteral("  ") + myName) + 8;
    // Example: W = 400 without a close button gives right = 400 and split = 220; if the name needs
    // 250, split becomes 250 and the date gets 150. At W = 200 the name takes all 200 and the date
    // 0.
    if (split < nameNeeds) split = std::min(nameNeeds, right);
    namePanel->resize(split, kPanelHeight);
    dateTimePanel->setGeometry(split, 0, std::min(180, right - split), kPanelHeight);
    fitHeader();
    saveBtn->move(0, H - 25);
    int top;
    // The panel's top follows what it shows: the label variant is 65 tall, light with opener 52,
    // one button 25, otherwise 26.
    if (Label1->isVisibleTo(moxaPanel))
        top = H - 65;
    else if (lichtBtn->isVisibleTo(moxaPanel))
        top = tuerOeffner->isVisibleTo(moxaPanel) ? H - 52 : H - 25;
    else
        top = H - 26;
    moxaPanel->move(W - 102, top);
    BitBtn1->move(W - 30, 0);
    // The notice runs across the picture above the buttons.
    placeNotice(m_notice, W, top, kPanelHeight);
    // Raised in this order, so the close button ends up topmost and the notice lowest of these.
    m_notice->raise();
    fitFailureText(stoerLabel, W - stoerLabel->x() - 8);
    stoerLabel->raise();
    saveBtn->raise();
    moxaPanel->raise();
    BitBtn1->raise();
}

void TmainVideoFrame::clockTick() {
    const QDateTime now = Clock::now();
    // The trailing space keeps the time off the label's right edge.
    m_clockTime = longTimeText(now.time()) + QStringLiteral(" ");
    m_clockDateTime =
        languageLocale().toString(now.date(), QLocale::ShortFormat) + QStringLiteral("  ") + m_clockTime;
    fitHeader();
}

void TmainVideoFrame::fitHeader() {
    const QString name = QStringLiteral("  ") + myName;
    const QFontMetrics nameMetrics(namePanel->font());
    const int nameRoom = namePanel->width() - 8;
    namePanel->setText(nameMetrics.horizontalAdvance(name) <= nameRoom
                           ? name
                           : nameMetrics.elidedText(name, Qt::ElideRight, std::max(0, nameRoom)));
    namePanel->setAccessibleName(myName);
    const QFontMetrics clockMetrics(dateTimePanel->font());
    const int clockRoom = dateTimePanel->width() - 4;
    QString clock;
    // The full date and time is tried first, then the time alone; if neither fits, the panel stays
    // empty.
    for (const QString& text : {m_clockDateTime, m_clockTime}) {
        if (clockMetrics.horizontalAdvance(text) <= clockRoom) {
            clock = text;
            break;
        }
    }
    dateTimePanel->setText(clock);
}

void TmainVideoFrame::stoerung(const TStoerung& report) {
    QString text = msg(txt::Failure) + QLatin1Char(' ') + QString::number(report.ErrorNo);
    // The extra information is added only for these three errors, directly after the number.
    if (report.ErrorNo == StreamError::Unauthorized || report.ErrorNo == StreamError::BadStatus ||
        report.ErrorNo == StreamError::ConnectFailed)
        text += report.AddInfo;
    stoerLabel->setText(text);
    fitFailureText(stoerLabel, width() - stoerLabel->x() - 8);
    stoerLabel->show();
    stoerLabel->raise();
    videoImage->hide();
    saveBtn->hide();
    moxaPanel->hide();
}

void TmainVideoFrame::firstPicture() {
    QString written;
    if (m_config.storeFirstPict()) {
        // The stored first picture is the sink's current frame, not the shown picture with any
        // caption in it.
        const QImage shown = videoImage->sink()->current().image;
        // An empty result means nothing was written; the event then carries an empty path.
        written = video::saveToFile(shown, m_config.firstPictpath(), myName, myName, Clock::now());
        if (written.isEmpty()) qCWarning(lcDoorFrame) << "first picture not stored for" << myName;
    }
    CallEvent e = CallEvent::forCall(CallEventKind::FirstPicture, m_callKey);
    e.path = written;
    e.jpeg = m_mainJpeg ? m_mainJpeg->get() : QByteArray();
    callEvents().publish(e);
}

void TmainVideoFrame::tellCall(CallEventKind kind, CallAction action, const QString& path) {
    CallEvent e = CallEvent::forCall(kind, m_callKey);
    e.action = action;
    e.path = path;
    callEvents().publish(e);
}

QString TmainVideoFrame::GetFileName() const {
    return snapshotBaseName(myName, Clock::now());
}

bool TmainVideoFrame::SaveImage(const QString& fileName, const QString& secondLine) {
    // Drawing goes into the shown picture itself, so the caption stays on screen until the next
    // frame, which is painted whole.
    QImage& pic = videoImage->picture();
    if (pic.isNull()) {
        // No frame yet: a white picture of the control's size, at least 1x1.
        pic =
            QImage(std::max(1, videoImage->width()), std::max(1, videoImage->height()), QImage::Format_RGB32);
        pic.fill(Qt::white);
    }
    if (pic.format() != QImage::Format_RGB32) pic = pic.convertToFormat(QImage::Format_RGB32);
    const QDateTime now = Clock::now();
    const QString first = QStringLiteral("  ") + myName + QStringLiteral("  ") +
                          languageLocale().toString(now.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
                          longTimeText(now.time());
    {
        QPainter p(&pic);
        // Opaque white behind the text keeps it readable on any picture.
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        p.setPen(Qt::black);
        // The first line starts at (5,5), the second at (5,20).
        QRect r = p.boundingRect(QRect(5, 5, pic.width(), pic.height()), Qt::AlignLeft | Qt::AlignTop, first);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, first);
        if (!secondLine.isEmpty()) {
            r = p.boundingRect(QRect(5, 20, pic.width(), pic.height()), Qt::AlignLeft | Qt::AlignTop,
                               secondLine);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, secondLine);
        }
    }
    videoImage->update();
    // Written as JPEG at quality 90; the result of writing is what the caller sees.
    return video::saveJpeg(pic, fileName, 90);
}

// The call may end while a dialog is open (the dialog is then rejected by stopVideo); nothing of the
// dialog is touched after it returns unless it still exists.
bool TmainVideoFrame::runCodeDialog(QString& code) {
    QPointer<ToeffnerForm> form = new ToeffnerForm(this);
    const bool ok = form->exec() == QDialog::Accepted;
    // Null when the dialog was deleted during exec; nothing of it is read then.
    if (!form) return false;
    code = form->codeEdit->text();
    // Deleted at once, since otherwise it would live as a child until the frame is deleted.
    delete form.data();
    return ok;
}

bool TmainVideoFrame::runCommentDialog(QString& comment) {
    QPointer<TkommentarFrame> form = new TkommentarFrame(this);
    const bool ok = form->exec() == QDialog::Accepted;
    if (!form) return false;
    comment = form->kommentarEdit->text();
    delete form.data();
    return ok;
}

void TmainVideoFrame::tuerOeffnerClick() {
    // Published before any branch, so even a cancelled code dialog counts as attended.
    tellCall(CallEventKind::Attended, CallAction::Opener);
    // Serial intercom bus: the gateway passes the telegram on; no code, no log.
    if (serverType == VarnekServer && !FHasIPPhone) {
        if (sendFunction)
            sendFunction(busDoorOpenerTelegram(), moxaIP, m_actions->started(TDoorAction::Opener, moxaIP));
        return;
    }
    // Remembered so a call that ends or is replaced while a dialog is open is noticed afterwards.
    const int call = m_call;
    QString command;
    if (camAusgang) {
        // The camera's own output opens the door; no command for the intercom.
    } else if (m_config.codeTuerOffen()) {
        QString code;
        if (!runCodeDialog(code)) return;
        // A typed code is padded for this command only; the stored doorCode is padded and kept.
        command = doorOpenerCommand(doorDuration, padDoorCodeTo4(code));
    } else {
        doorCode = padDoorCodeTo4(doorCode);
        command = doorOpenerCommand(doorDuration, doorCode);
    }
    // The call may have ended while the code was asked; its door is not opened any more.
    if (call != m_call || !FRunning) return;

    if (m_config.protTuerOffen()) {
        // Without storeFirstPict the file name has no folder in front of it.
        const QString fileName = (m_config.storeFirstPict() ? m_config.getSavePath(myName) : QString()) +
                                 GetFileName() + QStringLiteral(".jpg");
        QString second = msg(txt::UserLabel) + loggedOnUserName();
        if (m_config.kommentarTuerOffen()) {
            QString comment;
            // Cancelling the comment cancels the opening.
            if (!runCommentDialog(comment)) return;
            // Checked again, since the call may have ended while the comment was asked.
            if (call != m_call || !FRunning) return;
            second += QStringLiteral(", ") + msg(txt::CommentLabel) + comment;
        }
        if (!SaveImage(fileName, second)) {
            // Without its log picture the door stays shut, and the user learns why.
            prompts().critical(window(), applicationTitle(),
                               msg(txt::InvalidPicturePath) + QDir::toNativeSeparators(fileName));
            return;
        }
    }

    // The command goes to the intercom through the callback if one is set; nothing is sent
    // otherwise.
    if (!camAusgang) {
        if (sendFunctionBaudisch)
            sendFunctionBaudisch(command, moxaIP, m_actions->started(TDoorAction::Opener, moxaIP));
        return;
    }
    if (serverType == VarnekCam1000duro || serverType == AxisCam) {
        const QString path = cameraOutputPath(serverType, doorDuration);
        // Example: a door duration of 3 gives 3000 ms, so the answer may take 8000 ms.
        m_actions->submit(TDoorAction::Opener,
                          TDoorRequest::get(doorDuration * 1000, path, FPassword, FUserName,
                                            QString::number(FVideoPort), FVideoIP));
        // A frame with FOhneBT set that is not a preview closes right after the request is queued.
        if (FOhneBT && !show_) doClose();
        return;
    }
    // The camera's form POST runs on a worker too: a camera that does not answer must not freeze the
    // window for the 10 s connect timeout.
    m_actions->submit(TDoorAction::Opener,
                      TDoorRequest::rawPost(FVideoIP, FVideoPort,
                                            remoteCgiPost(FVideoIP, FUserName, FPassword, doorDuration)));
}

void TmainVideoFrame::lichtBtnClick() {
    tellCall(CallEventKind::Attended, CallAction::Light);
    // A 20000 ms duration lets the answer take up to 25000 ms.
    m_actions->submit(TDoorAction::Light, TDoorRequest::get(20000, lightPath(), FPassword, FUserName,
                                                            QString::number(FVideoPort), FVideoIP));
}

void TmainVideoFrame::showActionFeedback(const TActionFeedback& f) {
    if (f.kind == TActionFeedback::Nothing) {
        m_noticeTimer->stop();
        m_notice->hide();
        return;
    }
    setNoticeColours(m_notice, f.kind == TActionFeedback::Problem ? NoticeKind::Problem
                               : f.kind == TActionFeedback::Done  ? NoticeKind::Done
                                                                  : NoticeKind::Info);
    m_notice->setText(f.text);
    m_notice->show();
    FrameResize();
    // Pending stays until the next feedback replaces it; a problem shows 15 s, anything else 4 s.
    if (f.kind == TActionFeedback::Pending)
        m_noticeTimer->stop();
    else
        m_noticeTimer->start(f.kind == TActionFeedback::Problem ? 15000 : 4000);
}

void TmainVideoFrame::saveBtnClick() {
    tellCall(CallEventKind::Attended, CallAction::Picture);
    const QString folder = m_config.getSavePath(myName);
    const QString file =
        prompts().chooseSaveFile(window(), msg(txt::SavePicture), folder + GetFileName(), QString());
    // An empty name means the user cancelled.
    if (file.isEmpty()) return;
    // PictureSaved is published only when the file was actually written.
    if (SaveImage(file)) tellCall(CallEventKind::PictureSaved, CallAction::Picture, file);
}

}  // namespace portvue
