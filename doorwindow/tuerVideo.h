#pragma once
// TmainVideoFrame: the door video as a frame inside another window (the surveillance window shows it
// over its first tile) instead of a popup. It works like the door window: the station's picture with
// name, date and time above it, door opener, light and "Save picture". Where it differs: no secondary
// camera, a stream path of its own per device type, a close button for cameras without a door
// intercom, no picture watchdog, and a black picture or the end of a video-only call ends the door
// video through doClose, which tells the owner (callEnd).
//
// The picture keeps its proportions inside the frame (letterboxed or pillarboxed); the frame never
// resizes the window around it.

#include <QByteArray>
#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "appmsg/CallEvents.h"
#include "config/cfgTypes.h"
#include "doorwindow/ActionTracker.h"
#include "doorwindow/DoorCallPlan.h"
#include "doorwindow/DoorCallState.h"
#include "doorwindow/DoorFeedback.h"
#include "doorwindow/LatestJpeg.h"
#include "doorwindow/PictureBox.h"
#include "video/MJPEGDecoderThread.h"

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace portvue {

class TVideoConfig;

// Where the picture goes in a frame of `frame` size whose header is `panelHeight` high: as large as
// fits below the header with the width/height ratio `aspect`, centred across (when the area is wider)
// or down (when it is higher). A ratio of 0 (no picture yet) gives no width.
QRect embeddedPictureRect(QSize frame, int panelHeight, double aspect);

class TmainVideoFrame : public QWidget, private TDoorCallState {
    Q_OBJECT
  public:
    static constexpr int kDesignWidth = 564;
    static constexpr int kDesignHeight = 430;
    static constexpr int kPanelHeight = 30;
    static constexpr int kClockMs = 500;

    // Each send may be told how it ended (see TActionReport).
    using SendFunction =
        std::function<void(const QByteArray& telegram, const QString& destination, TActionReport report)>;
    using SendFunctionBaudisch =
        std::function<void(const QString& command, const QString& destination, TActionReport report)>;

    explicit TmainVideoFrame(TVideoConfig& config, QWidget* parent = nullptr);
    ~TmainVideoFrame() override;

    // ---- interface ----
    void startVideo(const TSingleConfig& cfg, bool preview);
    void stopVideo();
    // Stops the door video and tells the owner (callEnd).
    void doClose();
    void setInput(bool on);
    void setVideoOnly(bool flag);
    void refreshVideoOnly();
    void setAspectRatio(double ratio);

    // ---- set by the owner ----
    QString FAppID;  // the application id of VarnekCam1000duro streams
    SendFunction sendFunction;
    SendFunctionBaudisch sendFunctionBaudisch;
    std::function<void(TmainVideoFrame*)> callEnd;

    // ---- state ----
    bool running() const { return FRunning; }
    bool videoOnly() const { return FVideoOnly; }
    QString telefonIP() const { return FTelefonIP; }
    double aspectRatio() const { return FAspectRatio; }
    QString stationName() const { return myName; }
    QString doorCodeNow() const { return doorCode; }
    TMJPEGDecoder* anzeigeThread() const { return m_main.get(); }
    const TServerAttributes& mainAttributes() const { return m_mainAttr; }

    // ---- controls ----
    QWidget* Panel1 = nullptr;
    QLabel* namePanel = nullptr;
    QLabel* dateTimePanel = nullptr;
    TPictureBox* videoImage = nullptr;
    QLabel* stoerLabel = nullptr;
    QWidget* moxaPanel = nullptr;
    QLabel* inputImage = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* lichtBtn = nullptr;
    QPushButton* tuerOeffner = nullptr;
    QPushButton* saveBtn = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* videoOnlyTimer = nullptr;

    // ---- actions ----
    void tuerOeffnerClick();
    void lichtBtnClick();
    void saveBtnClick();
    // Writes the caption (and an optional second line) into the shown picture and saves it as JPEG.
    bool SaveImage(const QString& fileName, const QString& secondLine = QString());
    QString GetFileName() const;
    // What became of the door opener or the light, over the bottom of the picture.
    QLabel* noticeLabel() const { return m_notice; }

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    // Applies what planDoorCall() decided for the call in `cfg`.
    void applyPlan(const TSingleConfig& cfg, const DoorCallPlan& plan);
    void FrameResize();
    void clockTick();
    // Shows as much of the name, date and time as the header has room for: the name first, elided
    // only when it alone does not fit; then date and time, or the time alone.
    void fitHeader();
    void stoerung(const TStoerung& report);
    // Stores the first picture (when the configuration asks for it) and tells the call about it.
    void firstPicture();
    // Tells the call events hub about the call shown here.
    void tellCall(CallEventKind kind, CallAction action = CallAction::None, const QString& path = QString());
    // Posts WMTUERCLOSE to the frame for the call now showing; a message meant for an earlier call
    // is ignored when it arrives.
    void postTuerClose();
    bool runCodeDialog(QString& code);
    bool runCommentDialog(QString& comment);
    void showActionFeedback(const TActionFeedback& f);

    TVideoConfig& m_config;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
    TActionTracker* m_actions = nullptr;
    QString m_clockDateTime, m_clockTime;  // what the clock shows, with and without the date
    bool show_ = false;
    bool FRunning = false;
    double FAspectRatio = 0;
    bool FMayTerminate = true;
    int m_call = 0;  // counts started calls, so a close request of an earlier one is recognised
    TServerAttributes m_mainAttr;
    std::unique_ptr<TMJPEGDecoder> m_main;
    std::shared_ptr<LatestJpeg> m_mainJpeg;
    QString m_callKey;  // the call shown, as the call events hub knows it
};

}  // namespace portvue
