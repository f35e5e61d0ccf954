#pragma once
// The device lists of the configuration dialog: copies of what the listener knows, taken under its
// lock, and the icon list that shows them.
//
// A rebuild clears and refills a list from a fresh snapshot; the selected device (by caption) and,
// without a selection, the scroll position survive it. Rebuilds are throttled to one per 5 s
// (RebuildThrottle) because each one redraws every preview picture.
//
// The list can also be a drag source: the key of a dragged device travels as kDeviceKeyMimeType, so
// another page (the surveillance layout) can take devices from it, and a single device also as the
// surveillance window's device drag (appmsg/DeviceDrag.h), so it can be dropped onto a tile.

#include <QImage>
#include <QList>
#include <QListWidget>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

#include "config/cfgTypes.h"

namespace portvue {

class suchThread;
class serverObjekt;
class TVideoConfig;
class TkonfigForm;
class TCameraListMenu;

// One device as the dialog lists it.
struct DeviceEntry {
    QString key;        // the listener's key, "address:port"
    QString name;       // the device's own name
    QString thirdLine;  // its display name, else that of the surveillance camera at the key, else empty
    TVideoServerType type = unknown;
    QString address;
    bool hasPicture = false;  // a preview was fetched and it is not black
    QImage picture;           // the preview thumbnail (may be null)
};

struct DeviceSnapshot {
    QList<DeviceEntry> entries;  // in the listener's order
    bool videoServerFound = false;
    bool cameraFound = false;  // a device of any other type
};

// Copies of the listener's devices that have a preview attempt behind them (the others were built
// while no list was shown). `config` supplies the surveillance display names.
DeviceSnapshot takeDeviceSnapshot(suchThread* listener, const TVideoConfig* config);

// A private copy of the listener's device under `key`, or nothing. With `withNames` it also holds the
// display name and the stream path, which serverObjekt::Copy leaves out.
std::unique_ptr<serverObjekt> copyListedDevice(suchThread* listener, const QString& key,
                                               bool withNames = false);

// (name, address) of every device the listener knows, of any type.
QList<QPair<QString, QString>> listedDeviceNames(suchThread* listener);

// The keys of `keys`, in order, whose device is listed and whose "has picture" state is `withPicture`.
QStringList makeList(suchThread* listener, const QStringList& keys, bool withPicture);

// "key\r\nname[\r\nthird line]".
QString deviceCaption(const DeviceEntry& e);
// The key part of a caption (up to the first line break).
QString captionKey(const QString& caption);

// At most one rebuild per interval: an event that comes 5000 ms or less after the last accepted one
// is ignored (the tick difference is unsigned, so the 32-bit wrap does not matter). The first event
// after reset() is always accepted.
class RebuildThrottle {
  public:
    static constexpr uint32_t kIntervalMs = 5000;
    bool accept(uint32_t now);
    void reset() { m_last.reset(); }
    std::optional<uint32_t> lastTicks() const { return m_last; }

  private:
    std::optional<uint32_t> m_last;
};

inline constexpr const char* kDeviceKeyMimeType = "application/x-portvue-device-key";

class TDeviceListView : public QListWidget {
    Q_OBJECT
  public:
    static constexpr int kIconSize = 110;
    // A re-selected item further down than this is scrolled up into view after a rebuild.
    static constexpr int kRevealDistance = 145;

    explicit TDeviceListView(QWidget* parent = nullptr);

    // Clears the list and fills it with `entries`, sorted by caption; the item selected before (by
    // caption) is selected again, otherwise the scroll position is kept.
    void rebuild(const QList<DeviceEntry>& entries);
    // Devices can be dragged out of the list (their keys as kDeviceKeyMimeType).
    void setDragSource(bool on);
    // A right click offers the camera commands of `form` ("Add camera", "Rename camera", ...; see
    // CameraListCommands.h) for the device under the selection.
    void setCameraCommands(TkonfigForm& form);
    TCameraListMenu* cameraCommands() const { return m_cameraCommands; }

    QString selectedKey() const;
    QListWidgetItem* itemForKey(const QString& key) const;
    static QString itemKey(const QListWidgetItem* item);
    static QString itemCaption(const QListWidgetItem* item);
    // The preview fitted into the square icon.
    static QIcon deviceIcon(const QImage& picture);

  signals:
    // Exactly one item became selected (by the user or by a rebuild).
    void deviceSelected(const QString& key);

  protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    // The toolkit's drag, and then the drop on a window the dialog blocks (see the .cpp).
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    void selectionChangedByView();
    TCameraListMenu* m_cameraCommands = nullptr;
};

}  // namespace portvue
