#pragma once
// TplayerForm, the player window: the folder tree below the picture root (one top-level folder per
// camera, dated folders below), the thumbnails of the selected folder's pictures and recordings, and
// the viewer that shows a picture or plays a recording. Opened from the tray's "Recordings...", one
// at a time.
//
// Nothing that reads the picture folder runs on the window's thread: the tree is read once when the
// window opens, and the thumbnails of a folder as it is selected, each on a worker that the window
// never waits for (see FolderScan.h and ThumbnailLoader.h). The picture folder is anybody's folder:
// links in it, FIFOs, devices and endless folder trees can neither freeze nor exhaust the program,
// which the player runs inside.
//
// Without a picture folder (a fresh installation) the window says so and offers to choose one.

#include <QDialog>
#include <QImage>
#include <QString>
#include <memory>

#include "player/Thumbnails.h"
#include "ui/AccessKeys.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace portvue::player {

class TThumbnailLoader;
class TVideoViewerFrame;
struct FolderNode;
struct FolderScan;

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
    // `pictureRoot` is the picture folder (ending with "/"); it is created when missing. Empty: none is
    // set, and the window offers to choose one.
    explicit TplayerForm(const QString& pictureRoot, QWidget* parent = nullptr);
    ~TplayerForm() override;

    static constexpr int kThumbnailSide = 128;
    static constexpr int kMinColumnWidth = 20;

    QLabel* Label1 = nullptr;
    QTreeWidget* DirTree = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* FileList = nullptr;
    TVideoViewerFrame* VideoViewerFrame1 = nullptr;
    // Shown instead of the tree while no picture folder is set.
    QLabel* noFolderLabel = nullptr;
    QPushButton* chooseFolderButton = nullptr;
    // Under the tree and the list when not everything could be shown.
    QLabel* treeNote = nullptr;
    QLabel* listNote = nullptr;
    QSplitter* splitter() const { return m_splitter; }
    QString pictureRoot() const { return m_root; }

    static TDirectory directoryOf(const QTreeWidgetItem* node);
    static TPreviewItem previewOf(const QListWidgetItem* item);
    // True while the folder tree is still being read.
    bool treePending() const { return m_treePending; }
    // Shows the recording `file` in the viewer at its start, with its folder selected in the tree
    // (when it lies below the picture folder) and its thumbnail selected once it is there.
    bool openRecording(const QString& file);
    // True while thumbnails of the selected folder are still being made.
    bool thumbnailsPending() const { return m_thumbnailsPending; }

  public slots:
    void DirTreeChange();
    void FileListSelectItem();
    void DirTreeEnter();
    // Asks for a picture folder and reads it (the button shown while none is set).
    void choosePictureFolder();

  signals:
    // The folder tree is there.
    void treeReady();
    // All thumbnails of the selected folder are there.
    void thumbnailsDone();
    // The user chose `folder` (ending with "/") as the picture folder; the owner stores it.
    void pictureRootChosen(const QString& folder);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    struct TreeJob;
    void startTreeScan();
    void treeArrived(const FolderScan& scan);
    void addNodes(QTreeWidgetItem* parent, const std::vector<FolderNode>& nodes, const QString& camName);
    void fitColumns();
    int idealGridWidth() const;
    void fitGrid();
    void clearPreviews();
    void retranslate();
    void stopWorkers();
    void thumbnailArrived(quint64 request, const QString& path, const QString& camName, const QImage& thumb,
                          const TPreviewFacts& facts);
    void setItemTexts(QListWidgetItem* item) const;

    QString m_root;
    QSplitter* m_splitter = nullptr;
    TThumbnailLoader* m_loader = nullptr;
    std::shared_ptr<TreeJob> m_treeJob;
    quint64 m_request = 0;
    bool m_treePending = false;
    bool m_thumbnailsPending = false;
    bool m_userSizedColumns = false;
    bool m_shown = false;
    int m_foldersShown = 0;
    int m_filesLeftOut = 0;
    QString m_selectWhenListed;  // openRecording's file, selected when its thumbnail arrives
};

}  // namespace portvue::player
