#pragma once
// TplayerForm, the player window: the folder tree below the picture root (one top-level folder per
// camera, dated folders below), the thumbnails of the selected folder's pictures and recordings, and
// the viewer that shows a picture or plays a recording. Opened from the tray's "Recordings...", one
// at a time.
//
// The tree is read once when the window opens. Thumbnails are made on a worker thread and appear as
// they are done, so a folder with hundreds of recordings never holds up the window.

#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace portvue::player {

class TThumbnailLoader;
class TVideoViewerFrame;

// Data of one tree node: the folder (ending with "/") and the camera it belongs to, which is the name
// of its top-level folder.
struct TDirectory {
    QString dir;
    QString camName;
};

// Data of one thumbnail.
struct TPreviewItem {
    QString dir;  // full path of the file
    bool isVideo = false;
    QString camName;
};

class TplayerForm : public QDialog {
    Q_OBJECT
  public:
    // `pictureRoot` is the picture folder (ending with "/"); it is created when missing.
    explicit TplayerForm(const QString& pictureRoot, QWidget* parent = nullptr);
    ~TplayerForm() override;

    static constexpr int kThumbnailSide = 128;
    static constexpr int kMinColumnWidth = 20;

    QLabel* Label1 = nullptr;
    QTreeWidget* DirTree = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* FileList = nullptr;
    TVideoViewerFrame* VideoViewerFrame1 = nullptr;
    QSplitter* splitter() const { return m_splitter; }

    static TDirectory directoryOf(const QTreeWidgetItem* node);
    static TPreviewItem previewOf(const QListWidgetItem* item);
    // True while thumbnails of the selected folder are still being made.
    bool thumbnailsPending() const { return m_thumbnailsPending; }

  public slots:
    void DirTreeChange();
    void FileListSelectItem();
    void DirTreeEnter();

  signals:
    // All thumbnails of the selected folder are there.
    void thumbnailsDone();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void AddDirectory(QTreeWidgetItem* parent, const QString& folder);
    void clearPreviews();
    void retranslate();
    void thumbnailArrived(quint64 request, const QString& path, const QString& camName, const QImage& thumb);

    QString m_root;
    QSplitter* m_splitter = nullptr;
    TThumbnailLoader* m_loader = nullptr;
    quint64 m_request = 0;
    bool m_thumbnailsPending = false;
};

}  // namespace portvue::player
