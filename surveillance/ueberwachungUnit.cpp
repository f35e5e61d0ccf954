/*
 * The surveillance window: for the configured layout it builds a grid of tiles, each made of a
 * TTilePicture, a REC button and a TTileCaption, and gives each configured camera a TVideoObjekt
 * that paints into them. A layout change hands the running tiles to their own TDecoderThreads to
 * stop, shows a progress bar meanwhile, and frees the old controls and builds the new ones only in
 * finishRebuild. Single-camera changes and drops that arrive during a rebuild queue in m_pending
 * and run once the new tiles stand. A hidden door panel can lay a door video over tile 0, and
 * every camera change is written back through m_config.
 */
#include "surveillance/ueberwachungUnit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QToolButton>

#include "appmsg/AppEvent.h"
#include "config/cfgHelpers.h"
#include "config/cfgUnit.h"
#include "dialogs/videoZugangAbfrage.h"
#include "doorwindow/tuerVideo.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "surveillance/TileAttributes.h"
#include "surveillance/TileCaption.h"
#include "surveillance/TileGraphics.h"
#include "surveillance/TilePicture.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"

namespace portvue {

namespace {
const QColor kCaptionBack(238, 238, 238);
const QColor kRecIdle(140, 0, 0);

QFrame* separatorLine(QWidget* parent, const QRect& r) {
    auto* f = new QFrame(parent);
    f->setFrameShape(r.width() > r.height() ? QFrame::HLine : QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(r);
    f->show();
    return f;
}
}  // namespace

TueberwachungForm::TueberwachungForm(TVideoConfig& config, QWidget* parent)
    : QWidget(parent, Qt::Window), m_config(config) {
    setObjectName(QStringLiteral("ueberwachungForm"));
    // Creation: the caption, the flags, the hidden door frame with its application id, the lists,
    // the stored place.
    setWindowIcon(applicationWindowIcon());
    // Until showEvent nothing is built; firstLayout makes the first setLayout do a full rebuild
    // even if the layout equals oldLayout.
    isInitialized = false;
    mayResize = false;
    isDisplaying = false;
    mayClose = false;
    firstLayout = true;

    m_kreuz = crossPicture();
    m_recGlyphs = recordGlyphStrip();

    doorPanel = new QWidget(this);
    doorPanel->setObjectName(QStringLiteral("doorPanel"));
    mainVideoFrame1 = new TmainVideoFrame(config, doorPanel);
    // A random application id from 10000 to 99999; the upper bound of bounded is exclusive.
    mainVideoFrame1->FAppID = QString::number(QRandomGenerator::global()->bounded(10000, 100000));
    mainVideoFrame1->callEnd = [this](TmainVideoFrame*) { doorVideoEnded(); };
    mainVideoFrame1->hide();
    doorPanel->hide();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->resize(90, 16);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    retranslate();

    const TWindowSettings s = config.ueberwachungKoordinaten();
    QRect place(s.left, s.top, s.width, s.height);
    // The stored place goes to the screen holding its centre, or else to the primary screen, and
    // is pulled onto that screen's free area at no less than the layout's minimum.
    const QScreen* screen = QGuiApplication::screenAt(place.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize minimum = minimumFor(config.survLayout(), screen);
    if (screen) place = keepOnScreen(place, screen->availableGeometry(), minimum);
    setMinimumSize(minimum);
    setGeometry(place);
}

TueberwachungForm::~TueberwachungForm() {
    // Whatever is still running stops before the controls it paints into go away.
    isDestroying = true;
    // Waits for every tile's thread, so no client still paints into a control while the window's
    // children are deleted.
    startTearDown(true);
    // Deleted before the window's children, so the door frame's video is gone before doorPanel is.
    delete mainVideoFrame1;
    mainVideoFrame1 = nullptr;
}

// ---------------------------------------------------------------- showing, resizing, closing

void TueberwachungForm::showEvent(QShowEvent* e) {
    // Cleared here, so a window shown again after closeEvent builds its tiles once more.
    isDestroying = false;
    isDisplaying = true;
    QWidget::showEvent(e);
    // The first size arrives before the window counts as showing; the tiles are built now.
    if (!isInitialized) {
        setLayout(m_config.survLayout());
        isInitialized = true;
    }
}

void TueberwachungForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Sizes that arrive before the first show are ignored; each later one lays the tiles out
    // again, and when the layout is unchanged only the existing controls move.
    if (!isDisplaying) return;
    setLayout(m_config.survLayout());
    isInitialized = true;
}

void TueberwachungForm::closeEvent(QCloseEvent* e) {
    // The window closes only while mayClose is set; any other close request is refused.
    if (!mayClose) {
        e->ignore();
        return;
    }
    isDestroying = true;
    isDisplaying = false;
    if (mainVideoFrame1->running()) {
        // The door video shown here ends with the window; the main window forgets whose it was.
        mainVideoFrame1->stopVideo();
        if (resetActIp) resetActIp();
    }
    doorPanel->hide();
    // Stops every tile and waits for it, then resets the state so the next show builds from
    // scratch as the first layout.
    startTearDown(true);
    freeControls();
    m_tileRects.clear();
    m_pending.clear();
    m_layoutPending = false;
    firstLayout = true;
    isInitialized = false;
    e->accept();
}

// ---------------------------------------------------------------- layouts

QRect TueberwachungForm::tileRect(int number) const {
    // A number outside the current layout gives an empty rectangle, which layoutTile takes as no
    // tile.
    return number >= 0 && number < m_tileRects.size() ? m_tileRects[number] : QRect();
}

TTilePicture* TueberwachungForm::tilePicture(int number) const {
    const auto it = imageList.find(number);
    return it == imageList.end() ? nullptr : it->second;
}

QAbstractButton* TueberwachungForm::recordButton(int number) const {
    const auto it = btnList.find(number);
    return it == btnList.end() ? nullptr : it->second;
}

QLabel* TueberwachungForm::captionLabel(int number) const {
    const auto it = timeLabelList.find(number);
    return it == timeLabelList.end() ? nullptr : it->second;
}

TVideoObjekt* TueberwachungForm::camera(int number) const {
    const auto it = decoderList.find(number);
    return it == decoderList.end() ? nullptr : it->second.get();
}

void TueberwachungForm::setLayout(TLayoutTyp layout) {
    // Requests are ignored while the window is being destroyed or closed.
    if (isDestroying) return;
    // A rebuild is waiting for old tiles to stop: this request is served once the new tiles stand.
    if (rebuilding()) {
        m_layoutPending = true;
        return;
    }
    // The same layout as before only moves the existing controls and keeps the running cameras.
    if (layout == oldLayout && !firstLayout) {
        buildLayout(layout, false);
        return;
    }
    m_buildLayout = layout;
    // The old controls are hidden, not freed: their clients may still paint into them until they
    // have stopped.
    for (auto& [n, picture] : imageList) picture->hide();
    for (auto& [n, button] : btnList) button->hide();
    for (auto& [n, label] : timeLabelList) label->hide();
    qDeleteAll(bevelList);
    bevelList.clear();
    // Continues without waiting; tearDownThreadFinished or finishRebuild builds the new tiles
    // later.
    startTearDown(false);
}

void TueberwachungForm::startTearDown(bool wait) {
    // Tiles of an earlier tear-down may still be stopping; only the new ones get their thread
    // started here.
    const size_t first = m_stopping.size();
    // Each camera is told to begin its tear-down and is then moved, together with a thread of its
    // own, into m_stopping.
    for (auto& [n, tile] : decoderList) {
        tile->beginTearDown();
        auto thread = std::make_unique<TDecoderThread>(tile.get());
        // Queued, so the slot always runs on the window's thread, not on the stopping thread.
        connect(thread.get(), &QThread::finished, this, &TueberwachungForm::tearDownThreadFinished,
                Qt::QueuedConnection);
        m_stopping.emplace_back(std::move(tile), std::move(thread));
    }
    decoderList.clear();
    // Only threads from index first onward are started: with 2 tiles still stopping and 3 added,
    // indexes 2 to 4 start.
    for (size_t i = first; i < m_stopping.size(); ++i) m_stopping[i].second->start();
    if (wait) {
        // The clients never wait for this thread, so waiting here cannot deadlock; the time is
        // that of the slowest tile.
        for (auto& [tile, thread] : m_stopping) thread->wait();
        m_stopping.clear();
        return;
    }
    // The total counts every stopping tile, old and new, and is at least 1, so the percentage
    // below never divides by zero.
    m_stopTotal = std::max<int>(1, int(m_stopping.size()));
    // Nothing to stop: the new tiles are built at once, without a progress bar.
    if (m_stopping.empty()) {
        finishRebuild();
        return;
    }
    ProgressBar1->setValue(0);
    // The progress bar is centred in the window.
    ProgressBar1->move((width() - ProgressBar1->width()) / 2, (height() - ProgressBar1->height()) / 2);
    ProgressBar1->show();
    ProgressBar1->raise();
}

void TueberwachungForm::tearDownThreadFinished() {
    int remaining = 0;
    for (auto& [tile, thread] : m_stopping)
        if (!thread->isFinished()) ++remaining;
    // The share of tiles done: with 4 stopping and 1 left, (4 - 1) / 4 * 100 = 75.
    ProgressBar1->setValue(int(double(m_stopTotal - remaining) / m_stopTotal * 100));
    // With an empty list, as when the rebuild has already run, a late signal changes nothing more
    // than the bar.
    if (remaining == 0 && !m_stopping.empty()) {
        // Every thread is waited for before the list, which owns the threads, is cleared.
        for (auto& [tile, thread] : m_stopping) thread->wait();
        finishRebuild();
    }
}

void TueberwachungForm::finishRebuild() {
    m_stopping.clear();  // the stopped clients finish their recording files here
    ProgressBar1->hide();
    freeControls();
    // A window closed during the rebuild keeps its controls freed and builds no new tiles.
    if (isDestroying) return;
    buildLayout(m_buildLayout, true);
    qCInfo(lcSurv) << "layout" << int(m_buildLayout) << "built:" << m_tileRects.size() << "tiles,"
                   << decoderList.size() << "cameras";
    emit layoutBuilt();
    // Changes and drops that waited for the rebuild now go to the new tiles.
    runPending();
}

void TueberwachungForm::freeControls() {
    qDeleteAll(bevelList);
    bevelList.clear();
    for (auto& [n, w] : imageList) delete w;
    for (auto& [n, w] : btnList) delete w;
    for (auto& [n, w] : timeLabelList) delete w;
    imageList.clear();
    btnList.clear();
    timeLabelList.clear();
}

void TueberwachungForm::buildLayout(TLayoutTyp layout, bool rebuild) {
    const SurveillanceGeometry g = surveillanceGeometry(layout, size());
    // Separators are made anew on a rebuild or when their count changed; otherwise the existing
    // ones only move.
    if (rebuild || bevelList.size() != g.separators.size()) {
        qDeleteAll(bevelList);
        bevelList.clear();
        for (const QRect& r : g.separators) bevelList.append(separatorLine(this, r));
    } else {
        for (qsizetype i = 0; i < g.separators.size(); ++i) bevelList[i]->setGeometry(g.separators[i]);
    }
    m_tileRects = g.tiles;
    QFont recFont = font();
    recFont.setBold(true);
    // The strip height follows the bold font, since the REC button's text is bold.
    m_stripHeight = tileStripHeight(QFontMetrics(recFont).height());
    for (int i = 0; i < int(g.tiles.size()); ++i) {
        const QRect& r = g.tiles[i];
        // After freeControls the lists are empty, so a rebuild creates every control; a plain
        // re-layout only creates those of tiles that are missing.
        if (rebuild || !imageList.count(i)) {
            auto* picture = new TTilePicture(i, this);
            picture->setObjectName(QStringLiteral("Bild%1").arg(i));
            picture->setAccessibleName(msg(txt::SurveillanceTile).arg(i + 1));
            connect(picture, &TTilePicture::deviceDropped, this, [this](int number, const QString& key) {
                // Asked after the drop has finished: the answer may need a dialog.
                QMetaObject::invokeMethod(
                    this, [this, number, key] { bildDragDrop(number, key); }, Qt::QueuedConnection);
            });
            picture->show();
            imageList[i] = picture;

            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("RecBtn%1").arg(i));
            button->setCheckable(true);
            button->setAutoExclusive(false);
            button->setText(QStringLiteral("REC"));
            button->setAccessibleName(msg(txt::SurveillanceRecordTile).arg(i + 1));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIcon(recordButtonIcon(m_recGlyphs));
            button->setFont(recFont);
            button->setFocusPolicy(Qt::TabFocus);
            button->setAutoFillBackground(true);
            QPalette bp = button->palette();
            // The REC text keeps its dark red in the active, inactive and disabled colour groups.
            for (QPalette::ColorGroup cg : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                bp.setColor(cg, QPalette::ButtonText, kRecIdle);
            button->setPalette(bp);
            button->hide();
            // Shown or hidden with the tile's recording mode: the caption makes room for it.
            button->installEventFilter(this);
            // The property marks the button for eventFilter, which finds its tile by it.
            button->setProperty("tile", i);
            btnList[i] = button;

            auto* label = new TTileCaption(this);
            label->setObjectName(QStringLiteral("TimeLabel%1").arg(i));
            label->setAutoFillBackground(true);
            QPalette lp = label->palette();
            lp.setColor(QPalette::Window, kCaptionBack);
            lp.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(lp);
            label->setAlignment(Qt::AlignCenter);
            // A device dropped on the caption lands on the tile underneath.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            QFont lf = label->font();
            lf.setBold(true);
            label->setFont(lf);
            label->hide();
            timeLabelList[i] = label;
        }
        layoutTile(i);
    }
    // Buttons and captions are raised above the pictures, which were created in between.
    for (auto& [n, b] : btnList) b->raise();
    for (auto& [n, l] : timeLabelList) l->raise();

    if (rebuild) {
        // Only a rebuild gives the tiles their cameras; a re-layout only passes the configured
        // frame rate to the running ones.
        assignCameras();
    } else {
        const int32_t rate = m_config.framerate();
        for (auto& [n, tile] : decoderList) tile->setFrameRate(rate);
    }
    oldLayout = layout;
    firstLayout = false;
    placeDoorPanel();

    const QSize minimum = minimumFor(layout, screen());
    if (minimumSize() != minimum) {
        // mayResize is true only while the minimum size is being set.
        mayResize = true;
        setMinimumSize(minimum);
        mayResize = false;
    }
}

QSize TueberwachungForm::minimumFor(TLayoutTyp layout, const QScreen* on) const {
    const QSize minimum = minimumClientSize(layout);
    if (!on) return minimum;
    // Never larger than the screen (a small screen at a large scale factor has no room for 150 pixels
    // per row): the window would hang off it with tiles nobody can reach. The frame comes on top of
    // the client area; before the window is shown, a title bar's worth is assumed.
    QSize frame = frameGeometry().size() - size();
    // Before the window is shown the frame cannot be measured, so 8 x 32 pixels is assumed.
    if (!isVisible() || frame.height() <= 0) frame = QSize(8, 32);
    return minimumWithin(minimum, on->availableGeometry().size(), frame);
}

void TueberwachungForm::layoutTile(int number) {
    const QRect tile = tileRect(number);
    TTilePicture* picture = tilePicture(number);
    QAbstractButton* button = recordButton(number);
    QLabel* caption = captionLabel(number);
    // A tile without its rectangle or without any of its three controls is left alone.
    if (tile.isEmpty() || !picture || !button || !caption) return;
    // A visible REC button takes part of the strip, so the caption gets narrower.
    const TileParts parts = tileParts(tile, m_stripHeight, !button->isHidden());
    picture->setGeometry(parts.picture);
    button->setGeometry(parts.record);
    caption->setGeometry(parts.caption);
}

bool TueberwachungForm::eventFilter(QObject* watched, QEvent* e) {
    if ((e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) &&
        watched->property("tile").isValid()) {
        const int number = watched->property("tile").toInt();
        // Only the button currently registered for that number triggers the layout, not some other
        // widget that carries the same property.
        if (recordButton(number) == watched) layoutTile(number);
    }
    return QWidget::eventFilter(watched, e);
}

void TueberwachungForm::placeDoorPanel() {
    // The door panel covers tile 0 at the origin, or the whole client area when there are no
    // tiles.
    if (!m_tileRects.isEmpty())
        doorPanel->setGeometry(QRect(QPoint(0, 0), m_tileRects.first().size()));
    else
        doorPanel->setGeometry(rect());
    mainVideoFrame1->setGeometry(doorPanel->rect());
    // While a door video shows, tile 0's picture stays hidden beneath the panel.
    if (doorPanel->isVisibleTo(this)) {
        if (TTilePicture* p = tilePicture(0)) p->hide();
        doorPanel->raise();
    }
    ProgressBar1->raise();
}

std::unique_ptr<TVideoObjekt> TueberwachungForm::makeTile(int number, const TServerAttributes& attributes,
                                                          int32_t rec) {
    // The callers check that the tile's picture exists before calling, since its sink is taken
    // here.
    TTilePicture* picture = tilePicture(number);
    // The attributes are copied, so the tile settings do not change the caller's.
    TServerAttributes a = attributes;
    applyTileSettings(a, picture->sink(), m_config.framerate());
    return std::make_unique<TVideoObjekt>(picture, captionLabel(number), recordButton(number), rec, m_kreuz,
                                          a, TStreamSettings::fromConfig(m_config));
}

void TueberwachungForm::assignCameras() {
    OwningSortedList<TSurveillanceConfig>& list = m_config.survList();
    // Walking backwards keeps removeAt from shifting the entries not yet visited.
    for (int i = list.count() - 1; i >= 0; --i) {
        bool ok = false;
        // Entries are keyed by tile number as text; a key that is not a number, or a tile this
        // layout lacks, drops the entry.
        const int number = list.keyAt(i).toInt(&ok);
        if (!ok || !tilePicture(number)) {
            // This layout has no such tile: the camera is forgotten.
            list.removeAt(i);
            continue;
        }
        const TSurveillanceConfig* entry = list.at(i);
        TServerAttributes a;
        entry->writeToAttributes(a);
        decoderList[number] = makeTile(number, a, entry->recording);
    }
    // The list is written back after pruning, so the forgotten cameras are gone from the stored
    // configuration too.
    m_config.schreibeUeberwachungKameras();
}

void TueberwachungForm::freeTile(int number) {
    const auto it = decoderList.find(number);
    if (it == decoderList.end()) return;
    decoderList.erase(it);  // stops the client, hides button and caption
}

// ---------------------------------------------------------------- messages

void TueberwachungForm::retranslate() {
    setWindowTitle(msg(txt::SurveillanceWindowTitle));
    setAccessibleName(msg(txt::SurveillanceWindowTitle));
    ProgressBar1->setAccessibleName(msg(txt::InProgress));
    for (const auto& [i, picture] : imageList)
        if (picture) picture->setAccessibleName(msg(txt::SurveillanceTile).arg(i + 1));
    for (const auto& [i, button] : btnList)
        if (button) button->setAccessibleName(msg(txt::SurveillanceRecordTile).arg(i + 1));
}

bool TueberwachungForm::event(QEvent* e) {
    // A language change still goes on to the base class.
    if (e->type() == QEvent::LanguageChange) retranslate();
    if (AppEvent* ae = AppEvent::from(e)) {
        switch (ae->message()) {
            case AppMessage::WMSURVEILLANCECFGCHANGE:
                WMSURVEILLANCECFGCHANGE();
                return true;
            case AppMessage::WMSURVEILLANCESINGLE:
                WMSURVEILLANCESINGLE(ae->takePayload<TSurvChange>());
                return true;
            default:
                break;
        }
    }
    return QWidget::event(e);
}

void TueberwachungForm::WMSURVEILLANCECFGCHANGE() {
    if (isDestroying) return;
    setLayout(m_config.survLayout());
}

void TueberwachungForm::WMSURVEILLANCESINGLE(std::unique_ptr<TSurvChange> change) {
    if (isDestroying || !change) return;
    if (rebuilding()) {
        // The tiles are being rebuilt; the change applies to the new ones.
        m_pending.emplace_back(*change);
        return;
    }
    applySingleChange(*change);
}

void TueberwachungForm::applySingleChange(const TSurvChange& change) {
    // The running camera is changed only if the tile has one; the stored entry is changed on its
    // own, if it exists.
    if (TVideoObjekt* tile = camera(change.number)) {
        if (change.delete_) {
            freeTile(change.number);
            // A deleted camera's tile is painted white.
            if (TTilePicture* p = tilePicture(change.number)) p->fillWhite();
        } else {
            tile->setRec(change.recording);
        }
    }
    OwningSortedList<TSurveillanceConfig>& list = m_config.survList();
    const int i = list.indexOf(QString::number(change.number));
    if (i >= 0) {
        if (change.delete_)
            list.removeAt(i);
        else
            list.at(i)->recording = change.recording;
    }
    // The configuration is written and the acceptance sent even when neither a camera nor an entry
    // matched.
    m_config.schreibeUeberwachungKameras();
    sendAccepted();
}

void TueberwachungForm::sendAccepted() {
    // The acceptance goes only to a configuration dialog that is set and visible.
    QWidget* dialog = konfigForm ? konfigForm() : nullptr;
    if (dialog && dialog->isVisible())
        postAppMessage(QPointer<QObject>(dialog), AppMessage::WMSURVEILLANCESINGLEACCEPTED);
}

void TueberwachungForm::runPending() {
    // Queued entries run in order until one of them starts another rebuild; the rest wait for that
    // one.
    while (!rebuilding() && !m_pending.empty()) {
        const auto next = m_pending.front();
        m_pending.pop_front();
        if (const auto* change = std::get_if<TSurvChange>(&next))
            applySingleChange(*change);
        else if (const auto* drop = std::get_if<PendingDrop>(&next))
            bildDragDrop(drop->number, drop->key, drop->login);
    }
    // A layout request that came during the rebuild is served last.
    if (m_layoutPending && !rebuilding()) {
        m_layoutPending = false;
        setLayout(m_config.survLayout());
    }
}

// ---------------------------------------------------------------- drops

void TueberwachungForm::bildDragDrop(int number, const QString& key,
                                     const std::optional<std::pair<QString, QString>>& login) {
    if (isDestroying) return;
    if (rebuilding()) {
        // The drop is served by the new tiles, if the new layout has this one.
        m_pending.emplace_back(PendingDrop{number, key, login});
        return;
    }
    // A tile the current layout lacks ignores the drop.
    if (!tilePicture(number)) return;
    const qint64 unixNow = DateTimeToUnix(Clock::now());
    TServerAttributes a;
    QString name;
    bool needsLogin = false;
    // A configured station comes first, then a device found on the network; an address known to
    // neither is ignored.
    if (const TSingleConfig* cfg = m_config.getConfigByIP(key)) {
        a = tileAttributesFromStation(*cfg, unixNow);
        name = cfg->displayName();
    } else if (const std::optional<serverObjekt> device =
                   discoveredDevice ? discoveredDevice(key) : std::nullopt) {
        a = tileAttributesFromDevice(*device, unixNow);
        name = a.CameraName;
        needsLogin = device->FAuthorization;
    } else {
        return;  // an address nobody knows
    }
    // A camera name may show on one tile only; the check includes the tile being replaced, so
    // dropping a tile's own camera onto it again is refused too.
    for (const auto& [n, tile] : decoderList) {
        if (tile->cameraName() == name) {
            prompts().critical(this, applicationTitle(), msg(txt::CameraNameTaken));
            return;
        }
    }
    // A drop taken back from the queue brings the login already given and is not asked again.
    if (login) {
        a.UserName = login->first;
        a.Password = login->second;
    } else if (needsLogin) {
        TZugangAbfrage access(this);
        access.videoName = name;
        std::pair<QString, QString> given;
        // A cancelled question leaves both strings empty; a drop queued with them is not asked
        // again either.
        if (access.exec() == QDialog::Accepted) {
            given = {access.userNameEdit()->text(), access.passwordEdit()->text()};
            a.UserName = given.first;
            a.Password = given.second;
        }
        // The window may have been closed, or its tiles rebuilt, while the question was open.
        if (isDestroying) return;
        if (rebuilding()) {
            m_pending.emplace_back(PendingDrop{number, key, given});
            return;
        }
        if (!tilePicture(number)) return;
    }
    // The tile's old camera is stopped before the new one is made.
    freeTile(number);
    decoderList[number] = makeTile(number, a, TVideoObjekt::RecNever);

    auto entry = std::make_unique<TSurveillanceConfig>();
    entry->readFromAttributes(a);
    // A dropped camera starts without recording, and its stored entry replaces any earlier one for
    // the same tile.
    entry->recording = 0;
    OwningSortedList<TSurveillanceConfig>& list = m_config.survList();
    const QString k = QString::number(number);
    if (const int i = list.indexOf(k); i >= 0) list.removeAt(i);
    list.add(k, std::move(entry));
    m_config.schreibeUeberwachungKameras();
    sendAccepted();
}

// ---------------------------------------------------------------- door video

void TueberwachungForm::startDoorVideo(const TSingleConfig& cfg) {
    // A door video already showing is left as it is.
    if (doorPanel->isVisibleTo(this)) return;
    doorPanel->move(0, 0);
    // The panel covers tile 0 when there is one, otherwise the whole window.
    if (TTilePicture* p = tilePicture(0)) {
        p->hide();
        doorPanel->resize(m_tileRects.first().size());
    } else {
        doorPanel->resize(size());
    }
    mainVideoFrame1->setGeometry(doorPanel->rect());
    // Set again on each start, so a video that ends by itself always reaches doorVideoEnded.
    mainVideoFrame1->callEnd = [this](TmainVideoFrame*) { doorVideoEnded(); };
    qCInfo(lcSurv) << "door video of" << cfg.Name << "over tile 0";
    mainVideoFrame1->startVideo(cfg, false);
    mainVideoFrame1->show();
    doorPanel->show();
    doorPanel->raise();
    ProgressBar1->raise();
}

// Unlike doorVideoEnded, a stop from outside does not call resetActIp.
void TueberwachungForm::stopDoorVideo() {
    qCInfo(lcSurv) << "door video stopped";
    mainVideoFrame1->stopVideo();
    mainVideoFrame1->hide();
    doorPanel->hide();
    if (TTilePicture* p = tilePicture(0)) p->show();
}

void TueberwachungForm::doorVideoEnded() {
    qCInfo(lcSurv) << "door video ended by itself";
    // The door frame ended the video itself, so the main window is told to forget whose it was.
    if (resetActIp) resetActIp();
    mainVideoFrame1->hide();
    doorPanel->hide();
    if (TTilePicture* p = tilePicture(0)) p->show();
}

// These pass straight through to the hidden door frame.
bool TueberwachungForm::doorFrameVisible() const {
    return doorPanel->isVisibleTo(this);
}

bool TueberwachungForm::doorFrameVideoOnly() const {
    return mainVideoFrame1->videoOnly();
}

QString TueberwachungForm::doorFrameTelefonIP() const {
    return mainVideoFrame1->telefonIP();
}

void TueberwachungForm::doorFrameRefreshVideoOnly() {
    mainVideoFrame1->refreshVideoOnly();
}

void TueberwachungForm::doorFrameSetVideoOnly(bool flag) {
    mainVideoFrame1->setVideoOnly(flag);
}

}  // namespace portvue
