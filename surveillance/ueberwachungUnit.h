#pragma once
// TueberwachungForm: the surveillance window. It shows up to 16 cameras in the tiles of the
// configured layout, each tile streaming and recording on its own (TVideoObjekt), and the door video
// over the first tile when door calls go to this window (TmainVideoFrame).
//
//   - A resize without a layout change only moves and sizes the controls; the streams go on.
//   - A layout change stops every tile at once (one thread per tile, a progress bar, the window stays
//     responsive) and then builds the new tiles. Cameras of tiles the new layout does not have are
//     forgotten, in the settings file too.
//   - A device dropped on a tile (from the configuration dialog's device list) becomes its camera.
//   - The configuration dialog changes one tile (WMSURVEILLANCESINGLE) or asks for a new layout
//     (WMSURVEILLANCECFGCHANGE); every change of an assignment is answered with
//     WMSURVEILLANCESINGLEACCEPTED.
//   - The close box works only while `mayClose` is set (the main window and the dialog set it).
//
// Everything runs on the GUI thread. A layout change in progress, a single-camera change and closing
// never interleave: what arrives while tiles are being stopped waits until the new tiles stand.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "config/cfgTypes.h"
#include "devices/serverObjekt.h"
#include "doorwindow/DoorDisplay.h"
#include "surveillance/SurveillanceLayout.h"
#include "surveillance/TVideoObjekt.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QScreen;
class QToolButton;

namespace portvue {

class TVideoConfig;
class TTilePicture;
class TmainVideoFrame;
class AppEvent;

class TueberwachungForm : public QWidget, public TDoorDisplay {
    Q_OBJECT
    Q_PROPERTY(bool mayClose MEMBER mayClose)
  public:
    explicit TueberwachungForm(TVideoConfig& config, QWidget* parent = nullptr);
    ~TueberwachungForm() override;

    // Builds the tiles of `layout` (when it differs from the one built, or none was built yet) or only
    // re-lays them. A rebuild finishes asynchronously once the old tiles have stopped.
    void setLayout(TLayoutTyp layout);

    // ---- door video over tile 0 (TDoorDisplay) ----
    void startDoorVideo(const TSingleConfig& cfg) override;
    void stopDoorVideo() override;
    bool doorFrameVisible() const override;
    bool doorFrameVideoOnly() const override;
    QString doorFrameTelefonIP() const override;
    void doorFrameRefreshVideoOnly() override;
    void doorFrameSetVideoOnly(bool flag) override;
    // The frame's video ended by itself (black picture, video-only time, its close button).
    void doorVideoEnded();

    // A device with this key ("address:port") was dropped on tile `number`. While the tiles are being
    // rebuilt the drop waits and is served once the new tiles stand. `login` is the user name and
    // password already asked for the device (a drop that had to wait).
    void bildDragDrop(int number, const QString& key,
                      const std::optional<std::pair<QString, QString>>& login = {});

    // ---- set by the creator ----
    // Called when a door video shown here ends.
    std::function<void()> resetActIp;
    // The configuration dialog while it exists (receives WMSURVEILLANCESINGLEACCEPTED when visible).
    std::function<QWidget*()> konfigForm;
    // A copy of the discovered device with this key, taken under the discovery thread's lock.
    std::function<std::optional<serverObjekt>(const QString& key)> discoveredDevice;

    // ---- state ----
    bool firstLayout = true;
    bool isDisplaying = false;
    bool mayResize = false;
    bool isDestroying = false;
    bool isInitialized = false;
    bool mayClose = false;
    TLayoutTyp oldLayout = r2x2;

    // Tear-down of the old tiles in progress (a rebuild is waiting for it).
    bool rebuilding() const { return !m_stopping.empty(); }
    TmainVideoFrame* mainVideoFrame1 = nullptr;
    QWidget* doorPanel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    const QImage& Kreuz() const { return m_kreuz; }

    // The tiles as built now.
    int tileCount() const { return int(m_tileRects.size()); }
    QRect tileRect(int number) const;
    TTilePicture* tilePicture(int number) const;
    QAbstractButton* recordButton(int number) const;
    QLabel* captionLabel(int number) const;
    // The camera tile on `number`, or null.
    TVideoObjekt* camera(int number) const;
    QList<QFrame*> separators() const { return bevelList; }

  signals:
    // A rebuild has finished: the new tiles stand and their cameras run.
    void layoutBuilt();

  protected:
    // A language change relabels the window and its tiles at once.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void retranslate();
    void WMSURVEILLANCECFGCHANGE();
    void WMSURVEILLANCESINGLE(std::unique_ptr<TSurvChange> change);
    void applySingleChange(const TSurvChange& change);
    void sendAccepted();
    // Stops every camera tile on its own thread. With `wait` the call returns when all have stopped;
    // otherwise finishRebuild runs when the last one has.
    void startTearDown(bool wait);
    void tearDownThreadFinished();
    void finishRebuild();
    void buildLayout(TLayoutTyp layout, bool rebuild);
    void freeControls();
    void assignCameras();
    std::unique_ptr<TVideoObjekt> makeTile(int number, const TServerAttributes& attributes, int32_t rec);
    void freeTile(int number);
    void runPending();
    // Places tile `number`'s caption, record button and picture (the button's place depends on whether
    // it shows).
    void layoutTile(int number);
    // The smallest client area for `layout`, within the available area of the screen `on`.
    QSize minimumFor(TLayoutTyp layout, const QScreen* on) const;
    void placeDoorPanel();

    TVideoConfig& m_config;
    QImage m_kreuz;
    QImage m_recGlyphs;  // the record buttons' glyph strip

    std::map<int, TTilePicture*> imageList;
    QList<QFrame*> bevelList;
    std::map<int, std::unique_ptr<TVideoObjekt>> decoderList;
    std::map<int, QToolButton*> btnList;
    std::map<int, QLabel*> timeLabelList;
    QList<QRect> m_tileRects;

    // Tiles being stopped, each with the thread that stops it.
    std::vector<std::pair<std::unique_ptr<TVideoObjekt>, std::unique_ptr<TDecoderThread>>> m_stopping;
    int m_stopTotal = 0;
    TLayoutTyp m_buildLayout = r2x2;  // the layout the rebuild in progress builds
    bool m_layoutPending = false;
    // What arrived while tiles were being rebuilt, in the order it arrived: single-camera changes and
    // drops.
    struct PendingDrop {
        int number = -1;
        QString key;
        std::optional<std::pair<QString, QString>> login;
    };
    std::deque<std::variant<TSurvChange, PendingDrop>> m_pending;
    int m_stripHeight = 0;
};

}  // namespace portvue
