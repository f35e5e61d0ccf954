/*
 * Reads the discovery listener's device table under its lock and shows it as an icon list in the
 * configuration dialog. The free functions copy what they need out of the listener's servers map
 * while holding kritischerAbschnitt, so the view never touches live objects. rebuild fills
 * TDeviceListView from such a snapshot and keeps the selection and scroll position. Each item
 * stores its device key and full caption in user roles, which selection, lookup and drag data read
 * back. A drag carries the keys and, for one device, a device drag holding its caption; a drag
 * that ends over a window blocked by the modal dialog is delivered by hand.
 */
#include "configdialog/DeviceList.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <mutex>

#include "appmsg/DeviceDrag.h"
#include "config/cfgUnit.h"
#include "configdialog/CameraListCommands.h"
#include "devices/serverObjekt.h"
#include "discovery/suchThread.h"
#include "ui/PlainText.h"

namespace portvue {

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kCaptionRole = Qt::UserRole + 1;
// The widget at global position `at` that takes drops, when its window is blocked by the modal
// window `modal` (the toolkit hands such a window no drag events); nothing otherwise.
QWidget* blockedDropTarget(const QWidget* modal, const QPoint& at) {
    QWidget* w = QApplication::widgetAt(at);
    // Returns nothing without a modal window, or when the cursor is over the modal window or one
    // of its children, where the normal drag already worked.
    if (!modal || !w || w->window() == modal || modal->isAncestorOf(w)) return nullptr;
    // Walks up the parent chain to the first widget accepting drops and stops at the top-level
    // window.
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->acceptDrops()) return w;
    return nullptr;
}
}  // namespace

DeviceSnapshot takeDeviceSnapshot(suchThread* listener, const TVideoConfig* config) {
    DeviceSnapshot s;
    if (!listener) return s;
    {
        std::lock_guard lock(listener->kritischerAbschnitt);
        for (int i = 0; i < listener->servers.count(); ++i) {
            const auto* o = dynamic_cast<const serverObjekt*>(listener->servers.at(i));
            // Only objects with FWhileConfig set are listed.
            if (!o || !o->FWhileConfig) continue;
            DeviceEntry e;
            e.key = listener->servers.keyAt(i);
            e.name = o->FName;
            e.thirdLine = o->FcommonName;
            e.type = o->FTyp;
            e.address = o->FIpAdresse;
            e.hasPicture = o->FHasPict;
            // A shared reference, not a copy: the lock is held only for the bookkeeping. The
            // thumbnail is never changed in place once the object is in the table.
            e.picture = o->FBild;
            // A VarnekServer entry sets videoServerFound and any other type sets cameraFound, so
            // both flags can end up set.
            if (e.type == VarnekServer)
                s.videoServerFound = true;
            else
                s.cameraFound = true;
            s.entries.append(std::move(e));
        }
    }
    // The surveillance names are the configuration's, read outside the listener's lock.
    if (config)
        for (DeviceEntry& e : s.entries)
            if (e.thirdLine.isEmpty())
                if (const TSurveillanceConfig* c = config->getSurvConfigByIp(e.key))
                    e.thirdLine = c->commonName;
    return s;
}

// Returns a new object filled by Copy, or null when there is no listener or the key names no
// serverObjekt. withNames also copies FcommonName and FVideoPath.
std::unique_ptr<serverObjekt> copyListedDevice(suchThread* listener, const QString& key, bool withNames) {
    if (!listener) return nullptr;
    std::lock_guard lock(listener->kritischerAbschnitt);
    const auto* o = dynamic_cast<const serverObjekt*>(listener->servers.value(key));
    if (!o) return nullptr;
    auto copy = std::make_unique<serverObjekt>();
    copy->Copy(*o);
    if (withNames) {
        copy->FcommonName = o->FcommonName;
        copy->FVideoPath = o->FVideoPath;
    }
    return copy;
}

QList<QPair<QString, QString>> listedDeviceNames(suchThread* listener) {
    QList<QPair<QString, QString>> out;
    if (!listener) return out;
    std::lock_guard lock(listener->kritischerAbschnitt);
    for (int i = 0; i < listener->servers.count(); ++i)
        if (const auto* o = dynamic_cast<const serverObjekt*>(listener->servers.at(i)))
            out.append({o->FName, o->FIpAdresse});
    return out;
}

// Keeps the given keys in their order, drops keys that are not in the table, and keeps only
// devices whose FHasPict equals withPicture.
QStringList makeList(suchThread* listener, const QStringList& keys, bool withPicture) {
    QStringList out;
    if (!listener) return out;
    std::lock_guard lock(listener->kritischerAbschnitt);
    for (const QString& k : keys)
        if (const auto* o = dynamic_cast<const serverObjekt*>(listener->servers.value(k)))
            if (o->FHasPict == withPicture) out << k;
    return out;
}

QString deviceCaption(const DeviceEntry& e) {
    QString c = e.key + QStringLiteral("\r\n") + e.name;
    if (!e.thirdLine.isEmpty()) c += QStringLiteral("\r\n") + e.thirdLine;
    return c;
}

QString captionKey(const QString& caption) {
    const qsizetype end = caption.indexOf(QStringLiteral("\r\n"));
    return end < 0 ? caption : caption.left(end);
}

bool RebuildThrottle::accept(uint32_t now) {
    // Accepts the first call, then refuses calls within kIntervalMs of the last accepted one. The
    // unsigned subtraction survives counter wrap: a last value of 4294967290 and now = 10 give a
    // difference of 16.
    if (m_last && uint32_t(now - *m_last) <= kIntervalMs) return false;
    m_last = now;
    return true;
}

TDeviceListView::TDeviceListView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(kIconSize, kIconSize));
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWrapping(true);
    setWordWrap(true);
    setUniformItemSizes(true);
    setGridSize(QSize(kIconSize + 40, kIconSize + 64));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Sorting is by item text, whose first line is the key.
    setSortingEnabled(true);
    setDragSource(false);
    connect(this, &QListWidget::itemSelectionChanged, this, &TDeviceListView::selectionChangedByView);
}

void TDeviceListView::setDragSource(bool on) {
    setDragEnabled(on);
    setDragDropMode(on ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

void TDeviceListView::setCameraCommands(TkonfigForm& form) {
    // The menu is created once; later calls keep the first form.
    if (m_cameraCommands) return;
    m_cameraCommands = new TCameraListMenu(form, *this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_cameraCommands->ListView2ContextPopup();
        m_cameraCommands->menu()->popup(viewport()->mapToGlobal(at));
    });
}

QIcon TDeviceListView::deviceIcon(const QImage& picture) {
    // The transparent square keeps the bands around a picture of another shape empty. A 320x240
    // picture is scaled to the full icon width and centred vertically.
    QImage square(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (!picture.isNull()) {
        const QImage fitted =
            picture.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&square);
        p.drawImage((kIconSize - fitted.width()) / 2, (kIconSize - fitted.height()) / 2, fitted);
    }
    return QIcon(QPixmap::fromImage(square));
}

void TDeviceListView::rebuild(const QList<DeviceEntry>& entries) {
    const QList<QListWidgetItem*> selected = selectedItems();
    // The selection is remembered by its full caption, so a device whose name or third line
    // changed is not selected again.
    const QString remembered = selected.size() == 1 ? itemCaption(selected.first()) : QString();
    const int origin = verticalScrollBar()->value();

    clear();
    QListWidgetItem* again = nullptr;
    for (const DeviceEntry& e : entries) {
        auto* item = new QListWidgetItem(deviceIcon(e.picture), QString());
        const QString caption = deviceCaption(e);
        // The names come from the devices: a line break or other control character in one is shown
        // as a mark, so the caption keeps its lines and a screen reader reads one name.
        QStringList shown{e.key, shownText(e.name)};
        if (!e.thirdLine.isEmpty()) shown << shownText(e.thirdLine);
        item->setText(shown.join(QLatin1Char('\n')));
        item->setData(kKeyRole, e.key);
        item->setData(kCaptionRole, caption);
        item->setData(Qt::AccessibleTextRole, shown.join(QStringLiteral(", ")));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        addItem(item);
        if (!remembered.isEmpty() && caption == remembered) again = item;
    }
    // sortItems and doItemsLayout come before the lookup below so that visualItemRect reflects the
    // final order and positions.
    sortItems();
    doItemsLayout();
    if (again) {
        again->setSelected(true);
        setCurrentItem(again, QItemSelectionModel::NoUpdate);
        const int top = visualItemRect(again).top();
        // Scrolls only when the item's top lies more than kRevealDistance below the viewport's
        // top; otherwise the scroll bar is left where clear() put it.
        if (top > kRevealDistance) verticalScrollBar()->setValue(verticalScrollBar()->value() + top);
    } else {
        // When nothing is selected again, the old scroll offset is restored.
        verticalScrollBar()->setValue(origin);
    }
}

QString TDeviceListView::itemKey(const QListWidgetItem* item) {
    return item ? item->data(kKeyRole).toString() : QString();
}

QString TDeviceListView::itemCaption(const QListWidgetItem* item) {
    return item ? item->data(kCaptionRole).toString() : QString();
}

QString TDeviceListView::selectedKey() const {
    const QList<QListWidgetItem*> s = selectedItems();
    // Gives a key only when exactly one item is selected, and an empty string otherwise.
    return s.size() == 1 ? itemKey(s.first()) : QString();
}

QListWidgetItem* TDeviceListView::itemForKey(const QString& key) const {
    for (int i = 0; i < count(); ++i)
        if (itemKey(item(i)) == key) return item(i);
    return nullptr;
}

void TDeviceListView::selectionChangedByView() {
    const QList<QListWidgetItem*> s = selectedItems();
    // Emits only for a single selection, so clearing the selection emits nothing.
    if (s.size() == 1) emit deviceSelected(itemKey(s.first()));
}

void TDeviceListView::startDrag(Qt::DropActions supportedActions) {
    const QList<QListWidgetItem*> items = selectedItems();
    if (items.isEmpty()) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData(items));
    drag->setPixmap(items.first()->icon().pixmap(iconSize()));
    drag->setHotSpot(QPoint(iconSize().width() / 2, iconSize().height() / 2));
    // CopyAction is the default; a drop that some window took ends the drag here.
    if (drag->exec(supportedActions, Qt::CopyAction) != Qt::IgnoreAction) return;
    // The configuration dialog is modal, and the toolkit offers no drag to the windows it blocks; yet
    // devices are dropped from here onto the tiles of the surveillance window beside it. A drag that
    // ended over such a window is handed to the widget under the cursor as the drop it was.
    const QPoint at = QCursor::pos();
    QWidget* target = blockedDropTarget(QApplication::activeModalWidget(), at);
    if (!target) return;
    // A second mime data object is built because QDrag owns and deletes the first one.
    const std::unique_ptr<QMimeData> data(mimeData(items));
    const QPoint local = target->mapFromGlobal(at);
    QDragEnterEvent enter(local, Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The drop is sent only if the target accepted the enter event, as in a real drag.
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(local), Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

QStringList TDeviceListView::mimeTypes() const {
    return {QString::fromLatin1(kDeviceKeyMimeType), QString::fromLatin1(kDeviceDragMimeType)};
}

QMimeData* TDeviceListView::mimeData(const QList<QListWidgetItem*>& items) const {
    // A single device also travels as the surveillance window's device drag (its caption).
    QMimeData* data =
        items.size() == 1 ? deviceDragData(itemCaption(items.first())).release() : new QMimeData;
    QStringList keys;
    for (const QListWidgetItem* i : items) keys << itemKey(i);
    data->setData(QString::fromLatin1(kDeviceKeyMimeType), keys.join(QLatin1Char('\n')).toUtf8());
    return data;
}

}  // namespace portvue
