#include "player/videoPlayerForm.h"

#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/cfgHelpers.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "player/PictureView.h"
#include "player/ThumbnailLoader.h"
#include "player/Thumbnails.h"
#include "player/VideoViewer.h"
#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"

namespace portvue::player {

namespace {
enum Role { DirRole = Qt::UserRole, CamRole, VideoRole };

QWidget* column(QWidget* parent, QLabel*& label, QWidget* content, const char* labelName) {
    auto* w = new QWidget(parent);
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    label = new QLabel(w);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setBuddy(content);
    box->addWidget(label);
    box->addWidget(content, 1);
    // Narrower than this the splitter refuses to make a column.
    w->setMinimumWidth(TplayerForm::kMinColumnWidth);
    content->setMinimumWidth(0);
    content->setMinimumSize(0, 0);
    return w;
}

QImage playSymbol() {
    return resourcePicture(QStringLiteral("play"), QSize(40, 40)).toImage();
}
}  // namespace

TplayerForm::TplayerForm(const QString& pictureRoot, QWidget* parent) : QDialog(parent), m_root(pictureRoot) {
    setObjectName(QStringLiteral("playerForm"));
    if (!m_root.isEmpty() && !m_root.endsWith(QLatin1Char('/'))) m_root += QLatin1Char('/');
    setWindowIcon(applicationWindowIcon());
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    DirTree = new QTreeWidget(this);
    DirTree->setObjectName(QStringLiteral("DirTree"));
    DirTree->setHeaderHidden(true);
    DirTree->setColumnCount(1);
    DirTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DirTree->setSelectionMode(QAbstractItemView::SingleSelection);
    DirTree->installEventFilter(this);

    FileList = new QListWidget(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setViewMode(QListView::IconMode);
    FileList->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    FileList->setMovement(QListView::Static);
    FileList->setResizeMode(QListView::Adjust);
    FileList->setWrapping(true);
    FileList->setWordWrap(true);
    FileList->setUniformItemSizes(true);
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);
    FileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible when the list loses focus.
    QPalette pal = FileList->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    FileList->setPalette(pal);

    VideoViewerFrame1 = new TVideoViewerFrame(this);
    VideoViewerFrame1->setMinimumWidth(kMinColumnWidth);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(column(m_splitter, Label1, DirTree, "Label1"));
    m_splitter->addWidget(column(m_splitter, Label2, FileList, "Label2"));
    m_splitter->addWidget(VideoViewerFrame1);
    m_splitter->setStretchFactor(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_splitter);

    // The designed size, kept on the screen.
    QSize size(870, 640);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    m_splitter->setSizes({129, 185, qMax(kMinColumnWidth, size.width() - 129 - 185)});

    m_loader = new TThumbnailLoader(kThumbnailSide, playSymbol(), this);
    connect(m_loader, &TThumbnailLoader::thumbnailReady, this, &TplayerForm::thumbnailArrived,
            Qt::QueuedConnection);
    connect(
        m_loader, &TThumbnailLoader::requestDone, this,
        [this](quint64 request) {
            if (request != m_request) return;
            m_thumbnailsPending = false;
            if (FileList->selectedItems().isEmpty()) FileList->scrollToTop();
            emit thumbnailsDone();
        },
        Qt::QueuedConnection);

    connect(DirTree, &QTreeWidget::currentItemChanged, this, &TplayerForm::DirTreeChange);
    connect(FileList, &QListWidget::itemSelectionChanged, this, &TplayerForm::FileListSelectItem);

    generatePath(m_root);
    AddDirectory(nullptr, m_root);
    DirTree->sortItems(0, Qt::AscendingOrder);
    retranslate();
}

TplayerForm::~TplayerForm() {
    VideoViewerFrame1->closeVideo();
    delete m_loader;  // waits for the thumbnail in progress
    m_loader = nullptr;
}

void TplayerForm::retranslate() {
    setWindowTitle(msg(txt::RecordingsTitle));
    Label1->setText(msg(txt::Cameras));
    Label2->setText(msg(txt::PreviewLabel));
    DirTree->setAccessibleName(msg(txt::Cameras));
    FileList->setAccessibleName(msg(txt::PreviewLabel));
    VideoViewerFrame1->retranslate();
}

void TplayerForm::AddDirectory(QTreeWidgetItem* parent, const QString& folder) {
    // A folder reached twice (through a link back up the tree) is not entered again.
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    const QString parentCam = parent ? directoryOf(parent).camName : QString();
    for (const QString& name : names) {
        const QString path = folder + name + QLatin1Char('/');
        const QFileInfo info(path);
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();
            const QString here = QFileInfo(folder).canonicalFilePath();
            if (target.isEmpty() || here == target || here.startsWith(target + QLatin1Char('/'))) continue;
        }
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(DirTree);
        node->setText(0, name);
        node->setData(0, DirRole, path);
        node->setData(0, CamRole, parent ? parentCam : name);
        AddDirectory(node, path);
    }
}

TDirectory TplayerForm::directoryOf(const QTreeWidgetItem* node) {
    if (!node) return {};
    return {node->data(0, DirRole).toString(), node->data(0, CamRole).toString()};
}

TPreviewItem TplayerForm::previewOf(const QListWidgetItem* item) {
    if (!item) return {};
    return {item->data(DirRole).toString(), item->data(VideoRole).toBool(), item->data(CamRole).toString()};
}

void TplayerForm::clearPreviews() {
    m_loader->cancel();
    m_thumbnailsPending = false;
    const QSignalBlocker block(FileList);
    FileList->clear();
}

void TplayerForm::DirTreeChange() {
    clearPreviews();
    const TDirectory d = directoryOf(DirTree->currentItem());
    if (!d.dir.isEmpty()) {
        m_thumbnailsPending = true;
        m_request = m_loader->load(previewCandidates(d.dir), d.camName);
    }
    if (VideoViewerFrame1->isOpen()) {
        VideoViewerFrame1->closeVideo();
        VideoViewerFrame1->cameraName.clear();
    }
}

void TplayerForm::thumbnailArrived(quint64 request, const QString& path, const QString& camName,
                                   const QImage& thumb) {
    if (request != m_request) return;
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb)), QFileInfo(path).fileName());
    item->setData(DirRole, path);
    item->setData(CamRole, camName);
    item->setData(VideoRole, previewKind(path) == PreviewKind::Recording);
    item->setToolTip(item->text());
    const QSignalBlocker block(FileList);  // adding never selects
    FileList->addItem(item);
}

void TplayerForm::FileListSelectItem() {
    const QList<QListWidgetItem*> selected = FileList->selectedItems();
    if (selected.isEmpty()) return;  // a deselection
    const TPreviewItem p = previewOf(selected.first());
    if (VideoViewerFrame1->isOpen()) VideoViewerFrame1->closeVideo();
    if (p.isVideo) {
        QString error;
        if (!VideoViewerFrame1->openVideo(p.dir, &error)) {
            prompts().critical(this, msg(txt::RecordingsTitle),
                               msg(txt::PlayerRecordingNotOpened).arg(error));
            return;
        }
        VideoViewerFrame1->cameraName = p.camName;
        return;
    }
    TPictureView* view = VideoViewerFrame1->Image1;
    const QImage picture = loadPreviewPicture(p.dir, view->size() * view->devicePixelRatioF());
    if (picture.isNull()) {
        view->clearPicture();
        return;
    }
    view->showPicture(picture);
}

void TplayerForm::DirTreeEnter() {
    if (VideoViewerFrame1->isOpen()) {
        VideoViewerFrame1->closeVideo();
        VideoViewerFrame1->cameraName.clear();
    } else {
        VideoViewerFrame1->Image1->clearPicture();
    }
    const QSignalBlocker block(FileList);
    FileList->clearSelection();
}

bool TplayerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DirTree && event->type() == QEvent::FocusIn) DirTreeEnter();
    return QDialog::eventFilter(watched, event);
}

void TplayerForm::closeEvent(QCloseEvent* event) {
    VideoViewerFrame1->closeVideo();
    m_loader->cancel();
    QDialog::closeEvent(event);
}

void TplayerForm::reject() {
    VideoViewerFrame1->closeVideo();
    m_loader->cancel();
    QDialog::reject();
}

}  // namespace portvue::player
