#include "player/videoPlayerForm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "config/cfgHelpers.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "player/FolderScan.h"
#include "player/OwnerLink.h"
#include "player/PictureView.h"
#include "player/PlayerGeometry.h"
#include "player/ThumbnailLoader.h"
#include "player/VideoViewer.h"
#include "player/export/FrameStamp.h"
#include "recording/VvdFormat.h"
#include "resources/PortvueResources.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"

Q_DECLARE_METATYPE(portvue::player::TPreviewFacts)

namespace portvue::player {

namespace {
enum Role { DirRole = Qt::UserRole, CamRole, VideoRole, FactsRole };

// A folder name as the recorder makes them, the widest of the four languages: the tree is made wide
// enough for it at the day level before the tree is there.
const char* const kWidestDayFolder = "07 - Donnerstag";
// A recording's name as the recorder makes it: the thumbnails are made wide enough for it.
const char* const kRecordingName = "2024-03-07_14-05-09_Entrance-2.vvd";
// A time stamp whose text is about as wide as any: the viewer needs room for two of them side by side.
const TTimeStamp kWideStamp = vvd::timeStampFromDateTime(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)));

QLabel* noteLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->hide();
    return l;
}

// A column of the window: a caption that leads to `content` by its access key, and `content` taking
// the rest of the height.
QWidget* column(QWidget* parent, QLabel*& caption, const char* captionName, QWidget* content) {
    auto* w = new QWidget(parent);
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    caption = new QLabel(w);
    caption->setObjectName(QString::fromLatin1(captionName));
    caption->setBuddy(content);
    box->addWidget(caption);
    box->addWidget(content, 1);
    // Narrower than this the splitter refuses to make a column.
    w->setMinimumWidth(TplayerForm::kMinColumnWidth);
    content->setMinimumSize(0, 0);
    return w;
}

QImage playSymbol() {
    return resourcePicture(QStringLiteral("play"), QSize(40, 40)).toImage();
}

int depthOf(const QTreeWidgetItem* item) {
    int d = 0;
    while ((item = item->parent())) ++d;
    return d;
}
}  // namespace

struct TplayerForm::TreeJob {
    explicit TreeJob(QObject* owner) : link(owner) {}
    std::atomic<bool> cancel{false};
    TOwnerLink link;
};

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
    FileList->setTextElideMode(Qt::ElideMiddle);  // a shortened name keeps its camera and extension
    FileList->viewport()->installEventFilter(this);

    VideoViewerFrame1 = new TVideoViewerFrame(this);
    VideoViewerFrame1->setMinimumWidth(kMinColumnWidth);
    VideoViewerFrame1->setPictureRoot(m_root);

    // The left column: its caption, the note and button shown while no picture folder is set, the tree
    // and a note when the tree could not show every folder. The middle one: its caption, the
    // thumbnails and a note when not every file could be shown.
    QWidget* left = column(this, Label1, "Label1", DirTree);
    noFolderLabel = noteLabel(left, "noFolderLabel");
    chooseFolderButton = new QPushButton(left);
    chooseFolderButton->setObjectName(QStringLiteral("chooseFolderButton"));
    chooseFolderButton->setAutoDefault(false);
    chooseFolderButton->hide();
    connect(chooseFolderButton, &QPushButton::clicked, this, &TplayerForm::choosePictureFolder);
    treeNote = noteLabel(left, "treeNote");
    auto* leftBox = static_cast<QVBoxLayout*>(left->layout());
    leftBox->insertWidget(1, noFolderLabel);
    leftBox->insertWidget(2, chooseFolderButton);
    leftBox->addWidget(treeNote);
    QWidget* middle = column(this, Label2, "Label2", FileList);
    listNote = noteLabel(middle, "listNote");
    middle->layout()->addWidget(listNote);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(left);
    m_splitter->addWidget(middle);
    m_splitter->addWidget(VideoViewerFrame1);
    m_splitter->setStretchFactor(2, 1);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_userSizedColumns = true; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_splitter);

    // The designed size, kept on the screen with the window manager's frame around it: on a small
    // screen (or at a large scale factor) the title bar would otherwise push the position bar off its
    // bottom edge.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(playerWindowSize(screen->availableGeometry().size(), windowFrameMargins(this)));
    else
        resize(870, 640);

    m_loader = new TThumbnailLoader(kThumbnailSide, playSymbol(), this);
    connect(m_loader, &TThumbnailLoader::thumbnailReady, this, &TplayerForm::thumbnailArrived);
    connect(m_loader, &TThumbnailLoader::requestDone, this, [this](quint64 request, int left) {
        if (request != m_request) return;
        m_thumbnailsPending = false;
        m_filesLeftOut = left;
        listNote->setText(msg(txt::PlayerFilesLeftOut).arg(left));
        listNote->setVisible(left > 0);
        if (FileList->selectedItems().isEmpty()) FileList->scrollToTop();
        emit thumbnailsDone();
    });

    connect(DirTree, &QTreeWidget::currentItemChanged, this, &TplayerForm::DirTreeChange);
    connect(FileList, &QListWidget::itemSelectionChanged, this, &TplayerForm::FileListSelectItem);

    retranslate();
    fitColumns();
    if (m_root.isEmpty()) {
        // A fresh installation: never the working directory, which QDir("") would read.
        noFolderLabel->show();
        chooseFolderButton->show();
    } else {
        generatePath(m_root);
        startTreeScan();
    }
}

TplayerForm::~TplayerForm() {
    VideoViewerFrame1->closeVideo();
    stopWorkers();
    delete m_loader;  // tells its worker to stop; never waits for it
    m_loader = nullptr;
}

void TplayerForm::stopWorkers() {
    if (m_loader) m_loader->cancel();
    m_thumbnailsPending = false;
    if (m_treeJob) {
        m_treeJob->cancel = true;
        m_treeJob->link.detach();
        m_treeJob.reset();
    }
    m_treePending = false;
}

void TplayerForm::retranslate() {
    setWindowTitle(msg(txt::RecordingsTitle));
    DirTree->setAccessibleName(msg(txt::Cameras));
    // The header is hidden, but a screen reader still reads its text with the folders ("1" by default).
    DirTree->setHeaderLabel(msg(txt::Cameras));
    FileList->setAccessibleName(msg(txt::PreviewLabel));
    noFolderLabel->setText(msg(txt::PlayerNoPictureFolder));
    treeNote->setText(msg(txt::PlayerFoldersLeftOut).arg(m_foldersShown));
    listNote->setText(msg(txt::PlayerFilesLeftOut).arg(m_filesLeftOut));
    for (int i = 0; i < FileList->count(); ++i) setItemTexts(FileList->item(i));
    // The window's access keys: its own captions first, then the viewer's.
    VideoViewerFrame1->setAccessKeyPeers({{Label1, msg(txt::Cameras)},
                                          {Label2, msg(txt::PreviewLabel)},
                                          {chooseFolderButton, msg(txt::PlayerChoosePictureFolder)}});
    VideoViewerFrame1->retranslate();
}

void TplayerForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void TplayerForm::startTreeScan() {
    if (m_treeJob) {
        m_treeJob->cancel = true;
        m_treeJob->link.detach();
    }
    DirTree->clear();
    treeNote->hide();
    m_treePending = true;
    auto job = std::make_shared<TreeJob>(this);
    m_treeJob = job;
    std::thread([job, root = m_root, self = this] {
        const FolderScan scan = scanFolderTree(root, {}, &job->cancel);
        // Delivered only while the window lives; `self` is used on the window's thread alone.
        job->link.post([self, job, scan] {
            if (self->m_treeJob == job) self->treeArrived(scan);
        });
    }).detach();
}

void TplayerForm::treeArrived(const FolderScan& scan) {
    m_treeJob.reset();
    m_treePending = false;
    {
        const QSignalBlocker block(DirTree);
        DirTree->clear();
        addNodes(nullptr, scan.top, QString());
        DirTree->sortItems(0, Qt::AscendingOrder);
    }
    m_foldersShown = scan.folders;
    treeNote->setText(msg(txt::PlayerFoldersLeftOut).arg(m_foldersShown));
    treeNote->setVisible(scan.truncated);
    fitColumns();
    emit treeReady();
}

void TplayerForm::addNodes(QTreeWidgetItem* parent, const std::vector<FolderNode>& nodes,
                           const QString& camName) {
    for (const FolderNode& n : nodes) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(DirTree);
        node->setText(0, n.name);
        const QString cam = parent ? camName : n.name;
        node->setData(0, DirRole, n.path);
        node->setData(0, CamRole, cam);
        addNodes(node, n.children, cam);
    }
}

void TplayerForm::fitColumns() {
    // Thumbnails: the picture, the recording's name and its start and length below it.
    const int gridWidth = idealGridWidth();
    fitGrid();
    if (m_userSizedColumns) return;
    // The tree: its deepest folders readable (at least a day folder at the day level).
    const QFontMetrics tfm(DirTree->font());
    const int indent = DirTree->indentation();
    int tree = 4 * indent + tfm.horizontalAdvance(QLatin1String(kWidestDayFolder));
    for (QTreeWidgetItemIterator it(DirTree); *it; ++it)
        tree = std::max(tree, (depthOf(*it) + 1) * indent + tfm.horizontalAdvance((*it)->text(0)));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    tree += scrollBar + 2 * DirTree->frameWidth() + 12;
    int list = gridWidth + scrollBar + 2 * FileList->frameWidth() + 8;
    const int total = m_splitter->width() > 0 ? m_splitter->width() : width();
    // The viewer comes first: in a small window (a small screen, a large scale factor) the tree and the
    // list give way, in proportion, down to a width that still shows something of them.
    const int viewerNeeds = 2 * QFontMetrics(VideoViewerFrame1->font())
                                    .horizontalAdvance(dateTimeText(kWideStamp, languageLocale())) +
                            24;
    const int room = total - viewerNeeds - 2 * m_splitter->handleWidth();
    if (tree + list > room) {
        const int floor = 60;
        const int shared = std::max(2 * floor, room);
        const int t = std::max(floor, int(int64_t(shared) * tree / (tree + list)));
        list = std::max(floor, shared - t);
        tree = t;
    }
    const int viewer = std::max(kMinColumnWidth, total - tree - list);
    m_splitter->setSizes({tree, list, viewer});
}

int TplayerForm::idealGridWidth() const {
    return std::max(kThumbnailSide,
                    FileList->fontMetrics().horizontalAdvance(QLatin1String(kRecordingName))) +
           16;
}

void TplayerForm::fitGrid() {
    // As wide as a recording's name, but never wider than the list: a narrow list shortens the names
    // rather than cutting the thumbnails.
    const int room = FileList->viewport()->width() - 4;
    const int width = std::max(kThumbnailSide + 8, std::min(idealGridWidth(), room));
    const QSize grid(width, kThumbnailSide + 3 * FileList->fontMetrics().lineSpacing() + 12);
    if (FileList->gridSize() != grid) FileList->setGridSize(grid);
}

void TplayerForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only now does the window have its size on the screen.
    if (!m_shown) {
        m_shown = true;
        fitColumns();
    }
}

bool TplayerForm::openRecording(const QString& file) {
    if (m_treePending) {
        // Once the folder tree is read, so that the recording's folder is selected in it.
        auto* once = new QObject(this);
        connect(this, &TplayerForm::treeReady, once, [this, file, once] {
            once->deleteLater();
            openRecording(file);
        });
        return true;
    }
    const QFileInfo info(file);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    QString camera;
    for (QTreeWidgetItemIterator it(DirTree); *it; ++it) {
        const TDirectory d = directoryOf(*it);
        if (QFileInfo(d.dir).canonicalFilePath() != QFileInfo(folder).canonicalFilePath()) continue;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) up->setExpanded(true);
        DirTree->setCurrentItem(*it);  // lists the folder (and closes what the viewer showed)
        DirTree->scrollToItem(*it);
        camera = d.camName;
        break;
    }
    m_selectWhenListed = info.absoluteFilePath();
    if (VideoViewerFrame1->isOpen()) VideoViewerFrame1->closeVideo();
    QString error;
    if (!VideoViewerFrame1->openVideo(file, &error)) {
        prompts().critical(this, msg(txt::RecordingsTitle), msg(txt::PlayerRecordingNotOpened).arg(error));
        return false;
    }
    VideoViewerFrame1->cameraName = camera;
    return true;
}

TDirectory TplayerForm::directoryOf(const QTreeWidgetItem* node) {
    if (!node) return {};
    return {node->data(0, DirRole).toString(), node->data(0, CamRole).toString()};
}

TPreviewItem TplayerForm::previewOf(const QListWidgetItem* item) {
    if (!item) return {};
    return {item->data(DirRole).toString(), item->data(VideoRole).toBool(), item->data(CamRole).toString()};
}

void TplayerForm::choosePictureFolder() {
    QString chosen = prompts().chooseFolder(this, msg(txt::PlayerPictureFolder), QDir::homePath());
    if (chosen.isEmpty()) return;
    if (!chosen.endsWith(QLatin1Char('/'))) chosen += QLatin1Char('/');
    m_root = chosen;
    noFolderLabel->hide();
    chooseFolderButton->hide();
    VideoViewerFrame1->setPictureRoot(m_root);
    emit pictureRootChosen(m_root);
    retranslate();
    startTreeScan();
}

void TplayerForm::clearPreviews() {
    m_loader->cancel();
    m_thumbnailsPending = false;
    listNote->hide();
    const QSignalBlocker block(FileList);
    FileList->clear();
}

void TplayerForm::DirTreeChange() {
    clearPreviews();
    const TDirectory d = directoryOf(DirTree->currentItem());
    if (!d.dir.isEmpty()) {
        m_thumbnailsPending = true;
        m_request = m_loader->load(d.dir, d.camName);
    }
    if (VideoViewerFrame1->isOpen()) {
        VideoViewerFrame1->closeVideo();
        VideoViewerFrame1->cameraName.clear();
    }
}

void TplayerForm::setItemTexts(QListWidgetItem* item) const {
    const QString name = QFileInfo(item->data(DirRole).toString()).fileName();
    const TPreviewFacts facts = item->data(FactsRole).value<TPreviewFacts>();
    QString about;
    if (facts.recording) {
        const QString start = timeText(facts.start, languageLocale());
        const int64_t span = stampSpanMs(facts.start, facts.end);
        about = start.isEmpty() ? msg(txt::PlayerNoValidTime)
                                : msg(txt::PlayerStartAndLength)
                                      .arg(start, span < 0 ? QStringLiteral("?") : lengthText(span));
    }
    item->setText(about.isEmpty() ? name : name + QLatin1Char('\n') + about);
    item->setToolTip(item->text());
    // A screen reader reads the file's name, and the start and length as its description.
    item->setData(Qt::AccessibleTextRole, name);
    item->setData(Qt::AccessibleDescriptionRole, about);
}

void TplayerForm::thumbnailArrived(quint64 request, const QString& path, const QString& camName,
                                   const QImage& thumb, const TPreviewFacts& facts) {
    if (request != m_request) return;
    // The icon is the picture part only: the list then puts the name right below the picture, not
    // below the thumbnail's empty rows, where it looked like the next picture's name.
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumbnailPicturePart(thumb))), QString());
    item->setData(DirRole, path);
    item->setData(CamRole, camName);
    item->setData(VideoRole, previewKind(path) == PreviewKind::Recording);
    item->setData(FactsRole, QVariant::fromValue(facts));
    setItemTexts(item);
    const QSignalBlocker block(FileList);  // adding never selects
    FileList->addItem(item);
    // The recording openRecording() shows is marked in the list (it plays already).
    if (!m_selectWhenListed.isEmpty() && QFileInfo(path).absoluteFilePath() == m_selectWhenListed) {
        FileList->setCurrentItem(item);
        m_selectWhenListed.clear();
    }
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
    if (watched == FileList->viewport() && event->type() == QEvent::Resize) fitGrid();
    if (watched == DirTree && event->type() == QEvent::FocusIn) {
        // Only the user entering the tree counts: not the window coming back to the front, a menu
        // closing, or focus passed on by a control that was hidden or disabled.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
            reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            DirTreeEnter();
    }
    return QDialog::eventFilter(watched, event);
}

void TplayerForm::closeEvent(QCloseEvent* event) {
    VideoViewerFrame1->closeVideo();
    stopWorkers();
    QDialog::closeEvent(event);
}

void TplayerForm::reject() {
    VideoViewerFrame1->closeVideo();
    stopWorkers();
    QDialog::reject();
}

}  // namespace portvue::player
