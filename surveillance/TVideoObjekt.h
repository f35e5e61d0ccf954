#pragma once
// TVideoObjekt: one camera in one tile of the surveillance window. It runs the tile's stream client
// and keeps its stream description so that it can start a new one: when the recording is switched
// (a new client opens a new recording file at once, stopping one closes its file) and when a client
// ends without being asked to. It draws the disturbance cross with the error into the tile picture
// and drives the record button:
//
//   mode 0 (never)   button hidden
//   mode 1 (always)  button down and disabled: the tile records and cannot be stopped from here
//   mode 2 (user)    button up or down at the user's click; down records
//
// The tile, its picture, caption label and button belong to the GUI thread; the controls belong to
// the window. TDecoderThread stops a tile's client on a worker so that the window can stop many
// tiles at once: the time to stop them all is that of the slowest.

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <cstdint>
#include <memory>
#include <optional>

#include "appmsg/CallEvents.h"
#include "video/MJPEGDecoderThread.h"

class QAbstractButton;
class QLabel;

namespace portvue {

class TTilePicture;

class TVideoObjekt : public QObject {
    Q_OBJECT
  public:
    enum RecordingMode : int32_t { RecNever = 0, RecAlways = 1, RecByUser = 2 };

    // Takes the controls (kept by the window), the recording mode, the disturbance picture, a copy of
    // the stream description (with the tile settings applied) and the recording settings and black
    // level its clients get, and starts the client.
    TVideoObjekt(TTilePicture* image, QLabel* timeLabel, QAbstractButton* recBtn, int32_t rec,
                 const QImage& stoerung, const TServerAttributes& attributes, const TStreamSettings& settings,
                 QObject* parent = nullptr);
    // Stops the client (waiting for it, unless a tear-down thread already did) and hides the button
    // and the caption label.
    ~TVideoObjekt() override;

    // Switches the recording mode; a new mode restarts the client with or without recording.
    void setRec(int32_t mode);
    // The record button was clicked (mode 2).
    void SpeedBtnClick();
    // The display rate divisor, for the client running now and every later one.
    void setFrameRate(int32_t frameRate);

    // ---- the parallel tear-down ----
    // GUI thread: no restart from now on, the button takes no clicks; the client is left running.
    void beginTearDown();
    // Any thread (the tear-down thread): stops the client and waits for it.
    void stopClient();

    bool isRecording = false;
    int32_t rec() const { return m_rec; }
    bool mayTerminate() const { return m_mayTerminate; }
    TMJPEGDecoder* decoder() const { return m_decoder.get(); }
    const TServerAttributes& attributes() const { return myAttributes; }
    QString cameraName() const { return myAttributes.CameraName; }
    // How many clients this tile started (the first one included).
    int clientsStarted() const { return m_clientsStarted; }

  private:
    void createClient();
    // Detaches the restart, stops the client, waits for it and frees it (GUI thread).
    void replaceClientStop();
    void term(TMJPEGDecoder* ended);
    void stoerFkt(const TStoerung& report);
    void showLabel(const QString& text);
    void styleButton();
    // The button's colour and, when it changed, the call events hub learn whether the tile records.
    void showRecording();
    // The camera's state for the call events hub.
    void tellCamera(CallEventKind kind, int errorNo = 0, const QString& text = QString());

    QPointer<TTilePicture> image;
    QPointer<QLabel> timeLabel;
    QPointer<QAbstractButton> recBtn;
    QImage stoerung;
    int32_t m_rec = RecNever;
    bool m_mayTerminate = false;
    TServerAttributes myAttributes;
    TStreamSettings m_settings;
    std::unique_ptr<TMJPEGDecoder> m_decoder;
    QMetaObject::Connection m_termConnection;
    QMetaObject::Connection m_clickConnection;
    int m_clientsStarted = 0;
    bool m_online = false;                // pictures arrive (told to the call events hub)
    std::optional<bool> m_toldRecording;  // what the hub last heard
};

// Stops one tile's client on its own thread. The window creates one per tile, starts them all, and
// frees the tiles on the GUI thread once their threads have finished.
class TDecoderThread : public QThread {
    Q_OBJECT
  public:
    explicit TDecoderThread(TVideoObjekt* tile, QObject* parent = nullptr);
    TVideoObjekt* myDecoder() const { return m_tile; }

  protected:
    void run() override;

  private:
    TVideoObjekt* m_tile;
};

}  // namespace portvue
