/*
 * Runs one surveillance tile's stream client and builds a new one whenever the recording changes
 * or the client's thread ends on its own. Each client is a TMJPEGDecoder built from the tile's
 * copy of the stream description, so a recording flag or frame rate stored there reaches every
 * later client. Its frameShown and disturbance signals update the tile picture and caption, and
 * the camera's online, disturbance and recording states go to callEvents(). Tear-down runs in a
 * set order: beginTearDown on the GUI thread, stopClient on a TDecoderThread, then destruction on
 * the GUI thread.
 */
#include "surveillance/TVideoObjekt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLoggingCategory>

#include "platform/Logging.h"
#include "surveillance/TileCaption.h"
#include "surveillance/TileGraphics.h"
#include "surveillance/TilePicture.h"
#include "video/StreamErrors.h"

namespace portvue {

namespace {
const QColor kRecIdle(140, 0, 0);
const QColor kRecActive(255, 0, 0);
}  // namespace

TVideoObjekt::TVideoObjekt(TTilePicture* image, QLabel* timeLabel, QAbstractButton* recBtn, int32_t rec,
                           const QImage& stoerung, const TServerAttributes& attributes,
                           const TStreamSettings& settings, QObject* parent)
    : QObject(parent),
      image(image),
      timeLabel(timeLabel),
      recBtn(recBtn),
      stoerung(stoerung),
      m_rec(rec),
      m_settings(settings) {
    m_mayTerminate = false;
    if (timeLabel) timeLabel->show();
    if (image) image->setCamera(this, attributes.CameraName);
    myAttributes = attributes;
    myAttributes.aufzeichnen = rec == RecAlways;
    isRecording = false;
    if (recBtn) {
        m_clickConnection = connect(recBtn, &QAbstractButton::clicked, this, &TVideoObjekt::SpeedBtnClick);
        recBtn->setChecked(rec == RecAlways);
        recBtn->setEnabled(rec == RecByUser);
        recBtn->setVisible(rec == RecAlways || rec == RecByUser);
    }
    isRecording = rec == RecAlways;
    // m_toldRecording starts empty, so this first call always publishes the recording state, even
    // when it is off.
    showRecording();
    createClient();
}

TVideoObjekt::~TVideoObjekt() {
    // Set first, so that a finished signal still queued cannot start a new client during
    // destruction.
    m_mayTerminate = true;
    QObject::disconnect(m_termConnection);
    QObject::disconnect(m_clickConnection);
    // After a TDecoderThread has run stopClient the client has already ended, and this only frees
    // it.
    if (m_decoder) {
        m_decoder->Terminate();
        m_decoder.reset();
    }
    if (recBtn) recBtn->hide();
    if (timeLabel) timeLabel->hide();
    if (image) image->clearCamera(this);
    // Only a hub that was told the tile records hears that it stopped; a hub told nothing hears
    // nothing.
    if (m_toldRecording == true) {
        isRecording = false;
        showRecording();
    }
}

void TVideoObjekt::createClient() {
    std::unique_ptr<TMJPEGDecoder> client;
    try {
        // The client takes myAttributes when it is built, so aufzeichnen decides whether it opens
        // a recording file.
        client = std::make_unique<TMJPEGDecoder>(true, myAttributes, m_settings);
    } catch (const std::exception& e) {
        // The recording file cannot be created (folder gone, disk full): the picture goes on
        // without recording, and the button shows that nothing is recorded.
        qCWarning(lcTile) << myAttributes.CameraName << "recording not possible:" << e.what();
        myAttributes.aufzeichnen = false;
        isRecording = false;
        if (recBtn && m_rec == RecByUser) recBtn->setChecked(false);
        showRecording();
        // This second attempt, with recording off, lies outside the try, so an exception from it
        // leaves createClient.
        client = std::make_unique<TMJPEGDecoder>(true, myAttributes, m_settings);
    }
    TMJPEGDecoder* raw = client.get();
    // The client composes the tile picture (letterboxed, caption drawn in) at the picture's size;
    // the tile only takes it and shows its caption in the label.
    connect(raw, &TMJPEGDecoder::frameShown, this, [this] {
        if (image && image->takeFrame()) showLabel(image->caption());
        // stoerFkt clears m_online, so the first picture after each disturbance publishes
        // CameraOnline once.
        if (!m_online) {
            m_online = true;
            tellCamera(CallEventKind::CameraOnline);
        }
    });
    connect(raw, &TMJPEGDecoder::disturbance, this, &TVideoObjekt::stoerFkt);
    m_termConnection = connect(
        raw, &QThread::finished, this, [this, raw] { term(raw); }, Qt::QueuedConnection);
    m_decoder = std::move(client);
    // Counted before the start, so the first client counts too.
    ++m_clientsStarted;
    m_decoder->start();
}

void TVideoObjekt::replaceClientStop() {
    // Disconnected first, so that the client being stopped does not ask term for a restart; the
    // reset below blocks the GUI thread until the client has ended.
    QObject::disconnect(m_termConnection);
    if (!m_decoder) return;
    m_decoder->Terminate();
    m_decoder.reset();  // waits for the thread, then finishes the recording file
}

void TVideoObjekt::term(TMJPEGDecoder* ended) {
    // Only the client running now counts, and only when nobody asked it to stop.
    if (m_mayTerminate || ended != m_decoder.get() || !m_decoder->isFinished()) return;
    qCInfo(lcTile) << myAttributes.CameraName << "client ended by itself; starting a new one";
    m_decoder.reset();
    createClient();
}

void TVideoObjekt::SpeedBtnClick() {
    if (!recBtn || m_mayTerminate || m_rec != RecByUser) return;
    // Read after the click, so a checkable button already shows the wanted state.
    const bool down = recBtn->isChecked();
    // Disabled while the client is replaced, which blocks until the old one has ended.
    recBtn->setEnabled(false);
    replaceClientStop();
    myAttributes.aufzeichnen = down;
    isRecording = down;
    createClient();
    showRecording();
    // recBtn is a QPointer and may be gone by now; the button comes back only if no tear-down has
    // begun.
    if (recBtn) recBtn->setEnabled(!m_mayTerminate);
}

void TVideoObjekt::setRec(int32_t mode) {
    // The same mode, or a tear-down already begun, leaves the running client as it is.
    if (mode == m_rec || m_mayTerminate) return;
    replaceClientStop();
    myAttributes.aufzeichnen = mode == RecAlways;
    // Only the RecAlways branch sets it back to true, and only when a button exists.
    isRecording = false;
    if (recBtn) {
        switch (mode) {
            case RecAlways:
                recBtn->setVisible(true);
                recBtn->setEnabled(false);
                recBtn->setChecked(true);
                isRecording = true;
                break;
            case RecByUser:
                recBtn->setVisible(true);
                recBtn->setEnabled(true);
                recBtn->setChecked(false);
                break;
            // RecNever and any value outside the enum: the button is hidden and up.
            default:
                recBtn->setChecked(false);
                recBtn->setVisible(false);
                break;
        }
    }
    m_rec = mode;
    createClient();
    showRecording();
}

void TVideoObjekt::setFrameRate(int32_t frameRate) {
    // Stored, so that every later client gets it too.
    myAttributes.frameRate = frameRate;
    if (m_decoder) m_decoder->setFrameRate(frameRate);
}

void TVideoObjekt::beginTearDown() {
    m_mayTerminate = true;
    QObject::disconnect(m_termConnection);
    // The client is left running until stopClient, on a TDecoderThread, stops it.
    if (recBtn) recBtn->setEnabled(false);
}

void TVideoObjekt::stopClient() {
    if (!m_decoder) return;
    // The client is not freed here; only the destructor or a replacement, both on the GUI thread,
    // free it.
    m_decoder->Terminate();
    m_decoder->wait();
}

void TVideoObjekt::stoerFkt(const TStoerung& report) {
    if (m_mayTerminate || !image) return;
    // Cleared, so that the next picture shown publishes CameraOnline again.
    m_online = false;
    tellCamera(CallEventKind::CameraDisturbance, report.ErrorNo,
               streamFailureText(report.ErrorNo, report.AddInfo));
    // The tile shows the disturbance picture, with the error drawn in at the picture's size, in
    // place of the stream.
    image->showStill(disturbanceTile(image->size(), stoerung, report.ErrorNo, report.AddInfo));
    // The label shows the camera name that the report carries, not a time caption.
    showLabel(report.CameraName);
}

// A TTileCaption fits the text to its own width; a plain QLabel gets the text as it is.
void TVideoObjekt::showLabel(const QString& text) {
    // The caption changes once a second; the label is only touched when it does.
    if (auto* caption = qobject_cast<TTileCaption*>(timeLabel.data()))
        caption->setCaption(text, myAttributes.CameraName);
    else if (timeLabel && timeLabel->text() != text)
        timeLabel->setText(text);
}

void TVideoObjekt::showRecording() {
    styleButton();
    // The button is restyled on every call, but the hub only hears of changes.
    if (m_toldRecording == isRecording) return;
    m_toldRecording = isRecording;
    // The hub identifies the camera by its name and "IP:port".
    CallEvent e =
        CallEvent::forCamera(CallEventKind::CameraRecording, myAttributes.CameraName,
                             myAttributes.IP + QLatin1Char(':') + QString::number(myAttributes.Port));
    e.on = isRecording;
    callEvents().publish(e);
}

// errorNo and text default to 0 and empty, as for CameraOnline.
void TVideoObjekt::tellCamera(CallEventKind kind, int errorNo, const QString& text) {
    CallEvent e =
        CallEvent::forCamera(kind, myAttributes.CameraName,
                             myAttributes.IP + QLatin1Char(':') + QString::number(myAttributes.Port));
    e.errorNo = errorNo;
    e.text = text;
    callEvents().publish(e);
}

void TVideoObjekt::styleButton() {
    if (!recBtn) return;
    QPalette p = recBtn->palette();
    const QColor c = isRecording ? kRecActive : kRecIdle;
    // All three colour groups, because the button is disabled in mode 1 and during a restart and
    // must still show its colour then.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::ButtonText, c);
    recBtn->setPalette(p);
}

TDecoderThread::TDecoderThread(TVideoObjekt* tile, QObject* parent) : QThread(parent), m_tile(tile) {
    setObjectName(QStringLiteral("TDecoderThread"));
}

void TDecoderThread::run() {
    // The client is stopped and awaited on this thread; beginTearDown must have run first, so that
    // the client's end starts no new one.
    m_tile->stopClient();
}

}  // namespace portvue
