#pragma once
// TVideoViewerFrame, the right-hand part of the player window: the picture, the position slider, the
// times and the frame counter, start and stop, seven speeds, and the exports of the shown frame (JPEG)
// and of the whole recording (AVI). Either it is empty (every control disabled) or it has one
// recording open with one playback thread.
//
// The video export runs on a worker thread with its own reader of the file; the window stays
// responsive, shows the progress over the picture and can cancel. Closing the recording (selecting
// another file, entering the folder tree, closing the window) cancels a running export and waits for
// the frame in progress, so the AVI file is always finished properly. An export that ends (or is
// cancelled) leaves the recording open where it was, and a notice under the export buttons says where
// the file went, with a button that shows its folder.
//
// The keyboard: Space plays and pauses, the arrow keys step frame by frame (pausing), Home and End go
// to the first and last frame; a click on the position bar goes to the frame under the pointer.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <thread>

#include "player/PlaybackRhythm.h"
#include "player/TPlayerThread.h"
#include "player/export/VideoExport.h"
#include "ui/AccessKeys.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;

namespace portvue::player {

class TPictureView;

class TVideoViewerFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TVideoViewerFrame(QWidget* parent = nullptr);
    ~TVideoViewerFrame() override;

    // Opens a recording and shows its first frame. False with the reason in `error` when it cannot
    // be opened (the viewer is then empty).
    bool openVideo(const QString& fileName, QString* error = nullptr);
    // Ends an export and the playback, and empties the viewer.
    void closeVideo();
    bool isOpen() const { return open; }
    bool isExporting() const { return m_exportThread.joinable(); }

    QString cameraName;  // of the open recording; set by the player window
    QString videoFile;   // path of the open recording

    // Where the save choosers start until something was saved: the picture folder (ending with "/";
    // empty: the home folder). Afterwards they start where the last file went.
    void setPictureRoot(const QString& folder) { m_pictureRoot = folder; }
    // The controls of the window around the viewer that take access keys too; theirs come first.
    void setAccessKeyPeers(const QList<AccessKeyControl>& peers) { m_peers = peers; }

    // Captions in the current language, and the access keys of the viewer and its peers.
    void retranslate();

    TPictureView* Image1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* StartTimeLabel = nullptr;
    QLabel* FrameLabel = nullptr;
    QLabel* EndTimeLabel = nullptr;
    QLabel* TimeLabel = nullptr;
    QToolButton* StartButton = nullptr;
    QToolButton* StopButton = nullptr;
    QWidget* SpeedToolBar = nullptr;             // a row of buttons; every one takes the keyboard focus
    std::array<QToolButton*, 7> speedButtons{};  // x 1/8 ... x 8
    QWidget* ExportToolBar = nullptr;
    QToolButton* ExportVideoButton = nullptr;
    QToolButton* ExportFrameButton = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CancelBtn = nullptr;
    // What the last export did, and where its file is.
    QWidget* NoticeBar = nullptr;
    QLabel* NoticeLabel = nullptr;
    QPushButton* OpenFolderButton = nullptr;
    QString noticeFolder() const { return m_noticeFolder; }

    TPlayerThread* player() const { return videoPlayer.get(); }
    // The frame on screen and its time.
    int32_t shownFrame() const { return m_shownFrame; }
    TTimeStamp shownTime() const { return m_shownTime; }

    static const std::array<TBruch, 7>& speeds();

  public slots:
    void StartButtonClick();
    void StopButtonClick();
    void TrackBar1Change(int position);
    void TrackBarMouseDown();
    void TrackBarMouseUp();
    void setSpeed(int index);
    void ExportFrameButtonClick();
    void ExportVideoButtonClick();
    void CancelBtnClick();
    // Shows the folder of the last exported file.
    void OpenFolderButtonClick();

  signals:
    // A video export has ended (written, cancelled or failed) and its file is closed.
    void exportFinished(const portvue::player::TExportResult& result);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowImage();
    void StopVideo();
    void layoutControls();
    void enableControls(bool enabled);
    void setStartDown(bool down);
    void finishExport(bool report);
    void showError(const QString& text);
    void showNotice(const QString& text, const QString& folder);
    void updateTimeLabels();
    QString stampLabel(TTimeStamp t) const;
    QString saveFolder() const;
    QString exportName(TTimeStamp t) const;
    // Gives the keyboard focus to a control of the viewer that keeps it, when `leaving` (about to be
    // hidden or disabled) has it: Qt would otherwise pass it on to the next control of the window,
    // which may be the folder tree, whose focus closes the recording.
    void keepFocusFrom(QWidget* leaving);

    std::unique_ptr<TPlayerThread> videoPlayer;
    bool exportEnd = false;
    bool videoHalted = true;
    bool open = false;
    bool noSetFrame = false;
    int32_t m_shownFrame = -1;
    TTimeStamp m_shownTime;
    QString m_pictureRoot;
    QString m_lastFolder;
    QString m_noticeFolder;
    QList<AccessKeyControl> m_peers;
    QButtonGroup* m_speedGroup = nullptr;

    std::unique_ptr<TVideoExport> m_export;
    std::thread m_exportThread;
    std::shared_ptr<TExportResult> m_exportResult;
    int m_exportStep = 1;
};

}  // namespace portvue::player
