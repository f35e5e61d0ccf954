#pragma once
// TVideobild: the door video window. It pops up with the live picture of the door station that rang
// (or on demand, as a preview), keeps the picture's proportions, shows date and time, offers door
// opener, light and snapshot, and closes when the picture stops, turns black, or after the door time
// of a video-only call. A secondary camera may be shown small in the corner; a double click on it
// swaps the two pictures.
//
// Stream clients never wait for this window: frames arrive through the pictures' latest-frame sinks,
// and the clients' signals (frame shown, aspect ratio, first picture, disturbance, black picture)
// reach it on the GUI thread.

#include <QByteArray>
#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "appmsg/CallEvents.h"
#include "config/cfgTypes.h"
#include "doorwindow/ActionTracker.h"
#include "doorwindow/DoorCallState.h"
#include "doorwindow/DoorFeedback.h"
#include "doorwindow/DoorOpener.h"
#include "doorwindow/LatestJpeg.h"
#include "doorwindow/NoticeLabel.h"
#include "doorwindow/PictureBox.h"
#include "video/MJPEGDecoderThread.h"

class QLabel;
class QPushButton;
class QShortcut;

namespace portvue {

class TVideoConfig;
struct DoorCallPlan;

// The client size that shows a picture of `aspect` (width/height) undistorted below the 45-pixel
// header, from the size the user (or the window manager) asked for. Wide pictures (aspect > 1.5)
// keep the width unless the area is wider than 16:9; others keep the height unless the area is
// narrower than 4:3.
QSize proportionedClientSize(QSize client, double aspect);
// The same, no larger than `maxClient` (the screen's available area less the window frame): a size
// that would not fit becomes the largest of the picture's shape that does. An empty `maxClient`
// limits nothing.
QSize proportionedClientSize(QSize client, double aspect, QSize maxClient);

class TVideobild : public QWidget, private TDoorCallState {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 636;
    static constexpr int kClientHeight = 521;
    static constexpr int kHeaderHeight = 45;
    static constexpr int kWatchdogMs = 3000;
    static constexpr int kClockMs = 500;
    static constexpr int kNoticeShortMs = 4000;
    static constexpr int kNoticeLongMs = 15000;

    // Each send may be told how it ended (see TActionReport).
    using SendFunction = TBusSendFunction;
    using SendFunctionBaudisch = TBaudischSendFunction;

    explicit TVideobild(TVideoConfig& config, QWidget* parent = nullptr);
    ~TVideobild() override;

    // ---- interface ----
    void startVideo(const TSingleConfig& cfg, bool preview);
    void stopVideo();
    void setInput(bool on);
    void setVideoOnly(bool flag);
    void refreshVideoOnly();
    void setAspectRatio(double ratio);

    // ---- set by the creator ----
    QPointer<QObject> blackHandle;  // receives WMSECVIDEOCLOSE on a black picture (additional windows)
    SendFunction sendFunction;
    SendFunctionBaudisch sendFunctionBaudisch;
    std::function<void(TVideobild*)> callEnd;

    // ---- state ----
    bool videoOnly() const { return FVideoOnly; }
    QString telefonIP() const { return FTelefonIP; }
    bool running() const { return FRunning; }
    bool isPreview() const { return show_; }
    double aspectRatio() const { return FAspectRatio; }
    QString moxaIPAddress() const { return moxaIP; }
    QString doorCodeNow() const { return doorCode; }
    QString stationName() const { return myName; }
    TMJPEGDecoder* anzeigeThread() const { return m_main.get(); }
    TMJPEGDecoder* secAnzeigeThread() const { return m_sec.get(); }
    const TServerAttributes& mainAttributes() const { return m_mainAttr; }
    const TServerAttributes& secAttribute() const { return m_secAttr; }
    QString apiid1, apiid2;

    // ---- controls ----
    QLabel* Panel1 = nullptr;
    QLabel* namePanel = nullptr;
    QLabel* datePanel = nullptr;
    QLabel* timePanel = nullptr;
    QFrame* Bevel1 = nullptr;  // horizontal, y 42
    QFrame* Bevel2 = nullptr;  // horizontal, y 0
    QFrame* Bevel3 = nullptr;  // vertical
    QFrame* Bevel4 = nullptr;  // vertical
    QFrame* Bevel5 = nullptr;  // vertical, x 200
    TPictureBox* Image1 = nullptr;
    QLabel* stoerungLbl = nullptr;
    QPushButton* saver = nullptr;
    QWidget* moxaPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Image2 = nullptr;
    QPushButton* tuerOeffner = nullptr;
    QPushButton* lichtBtn = nullptr;
    QWidget* Panel2 = nullptr;
    TPictureBox* Image3 = nullptr;
    QLabel* stoerLabel2 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* videoOnlyTimer = nullptr;

    // ---- actions ----
    void tuerOeffnerClick();
    void lichtBtnClick();
    void saverClick();
    // A picture of the big picture as it is at this moment: at the camera's own size, with the name of
    // the camera it shows and the time it was taken.
    struct TDoorPicture {
        QImage image;
        QDateTime taken;
        QString camera;
    };
    TDoorPicture takePicture() const;
    // Writes the caption (camera, date and time of taking; an optional second line) into the picture
    // and saves it as JPEG.
    bool savePicture(TDoorPicture pic, const QString& fileName, const QString& secondLine = QString());
    // takePicture() and savePicture() at once.
    bool SaveImage(const QString& fileName, const QString& secondLine = QString());
    QString GetFileName() const;
    // The door opener as the window would send it now (see DoorOpener.h).
    TDoorOpenerSetup openerSetup() const;
    // Saves the door-opening log picture (file name and folder as for the button); says why when it
    // cannot, and then the door must stay shut.
    bool saveOpeningLog(const TDoorPicture& logPicture, const QString& secondLine);
    // Follows the door opener and light sends shown in this window.
    TActionTracker* actionTracker() const { return m_actions; }
    // Swaps the main and the secondary picture.
    void swapPictures();

    // The header colour, and the light red that signals a further call on an open preview.
    static QColor headerColour();
    void setNamePanelColour(const QColor& c);

    // A short line over the bottom of the picture: what is going on (info), what happened (done) or
    // what is wrong (problem). `ms` > 0 hides it after that time.
    void showNotice(const QString& text, NoticeKind kind, int ms);
    QLabel* noticeLabel() const { return m_notice; }
    QLabel* marksLabel() const { return m_marks; }
    // The picture stopped during a call that goes on; cleared by the next picture.
    bool pictureStalled() const { return m_stalled; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void FormResize();
    void layoutControls();
    QSize maxClientSize() const;
    void retranslateToolTips();
    void picturesAgain();
    QString pictureFolder(const QString& camera) const;
    void clockTick();
    void stoerung(const TStoerung& report);
    void stoerung2(const TStoerung& report);
    void fitFailureTexts();
    void blackPicture();
    void takeFrames();
    // Stores the first picture (when the configuration asks for it) and tells the call about it.
    void firstPicture(bool store);
    // Tells the call events hub about the call shown here.
    void tellCall(CallEventKind kind, CallAction action = CallAction::None, const QString& path = QString());
    // Applies what planDoorCall() decided for the call in `cfg`.
    void applyPlan(const TSingleConfig& cfg, const DoorCallPlan& plan, const QString& picturePath);
    void startSecondary();
    void term();
    void wakeScreen();
    bool runCodeDialog(QString& code);
    bool runCommentDialog(QString& comment);
    void noticeOver();
    // Closes the window on its own account (picture stopped or black, video-only time over).
    void closeItself();

    TVideoConfig& m_config;
    bool isClosing = false;
    bool show_ = false;
    bool slower = false;
    bool FRunning = false;
    double FAspectRatio = 4.0 / 3.0;
    bool FMayTerminate = true;
    bool m_resizing = false;
    bool m_swapped = false;
    TServerAttributes m_mainAttr;
    TServerAttributes m_secAttr;
    TStreamSettings m_streamSettings;
    std::shared_ptr<TSwitchableSink> m_mainSink;
    std::shared_ptr<TSwitchableSink> m_secSink;
    std::unique_ptr<TMJPEGDecoder> m_main;
    std::unique_ptr<TMJPEGDecoder> m_sec;
    std::shared_ptr<LatestJpeg> m_mainJpeg;
    std::shared_ptr<LatestJpeg> m_secJpeg;
    QShortcut* m_openerShortcut = nullptr;
    QShortcut* m_lightShortcut = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QLabel* m_marks = nullptr;
    bool m_closeOnStall = true;
    bool m_stalled = false;
    bool m_failureShown = false;
    bool m_allowCapture = false;
    bool m_pictureRootUsable = true;
    QString m_callKey;             // the call shown, as the call events hub knows it
    bool m_closingItself = false;  // the close under way is not the user's
    // Says that a door opener or light request is on its way, and then how it ended.
    TActionTracker* m_actions = nullptr;
};

}  // namespace portvue
