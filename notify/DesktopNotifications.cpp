/*
 * Sends desktop notifications to the freedesktop Notifications service over D-Bus and maps the
 * server's ids back to the caller's tags. notify() builds the Notify arguments and calls without
 * waiting. On the reply it stores id to tag in m_tags and emits shown, or emits failed. The
 * ActionInvoked and NotificationClosed signals, subscribed in the constructor, are looked up in
 * m_tags to emit actionInvoked and closed with the tag. m_toldMissing keeps the warning to one
 * until a notification succeeds again.
 */
#include "notify/DesktopNotifications.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotify, "portvue.notify", QtWarningMsg)

namespace portvue {

namespace {

// The "image-data" hint: width, height, rowstride, has alpha, bits per sample, channels, data.
struct ImageData {
    QImage image;
};

// Marshals the image as the (iiibiiay) structure. After conversion to 24-bit RGB, has-alpha is
// false with 8 bits per sample and 3 channels. The rowstride is bytesPerLine, which can include
// QImage's scan-line padding.
QDBusArgument& operator<<(QDBusArgument& arg, const ImageData& d) {
    const QImage img = d.image.convertToFormat(QImage::Format_RGB888);
    arg.beginStructure();
    arg << img.width() << img.height() << int(img.bytesPerLine()) << false << 8 << 3
        << QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes()));
    arg.endStructure();
    return arg;
}
// Needed for qDBusRegisterMetaType; this type is only ever sent.
const QDBusArgument& operator>>(const QDBusArgument& arg, ImageData&) {
    return arg;  // never read
}

constexpr int kMaxImageWidth = 256;

}  // namespace

}  // namespace portvue

Q_DECLARE_METATYPE(portvue::ImageData)

namespace portvue {

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // Registered before anything is sent, even when the bus is not connected.
    qDBusRegisterMetaType<ImageData>();
    // Without a connection no signals are subscribed, and notify() returns false.
    if (!m_bus.isConnected()) return;
    const QString service = QString::fromLatin1(kService), path = QString::fromLatin1(kPath);
    m_bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

QList<QVariant> DesktopNotifications::notifyArguments(const QString& appName, const DesktopNotification& n) {
    QStringList actions;
    // Actions become alternating key and label strings: {("default", "Open")} becomes ["default",
    // "Open"].
    for (const auto& [key, label] : n.actions) actions << key << label;
    QVariantMap hints;
    if (!n.image.isNull()) {
        // Wider images are scaled down keeping their aspect ratio, so 1024x768 becomes 256x192.
        const QImage small = n.image.width() > kMaxImageWidth
                                 ? n.image.scaledToWidth(kMaxImageWidth, Qt::SmoothTransformation)
                                 : n.image;
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData{small}));
    }
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("portvue"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    // The order is Notify's argument order. The replaces-id of 0 asks for a new notification.
    return {appName, uint(0), n.iconName, n.summary, n.body, actions, hints, n.timeoutMs};
}

bool DesktopNotifications::notify(const DesktopNotification& n, quint64 tag) {
    if (!m_bus.isConnected()) {
        if (!m_toldMissing) qCWarning(lcNotify) << "no session bus: no desktop notifications";
        m_toldMissing = true;
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    call.setArguments(notifyArguments(QStringLiteral("Portvue"), n));
    // A notification server that is not running is not started for this.
    call.setAutoStartService(false);
    // The call times out after 10 s. The watcher is parented to this object and deletes itself
    // after handling the reply.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, tag](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (!m_toldMissing)
                qCWarning(lcNotify) << "desktop notifications not shown:" << reply.error().message();
            m_toldMissing = true;
            emit failed(tag);
            return;
        }
        // A success re-arms the one-time warning.
        m_toldMissing = false;
        // The mapping stays until the server reports NotificationClosed for this id.
        m_tags.insert(reply.value(), tag);
        emit shown(tag);
    });
    return true;
}

void DesktopNotifications::close(quint64 tag) {
    // This is a reverse lookup by value, linear in the number of entries. A tag that is unknown,
    // or whose reply has not arrived yet, gives 0, and nothing is sent.
    const uint id = m_tags.key(tag, 0);
    if (!id) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kService), QStringLiteral("CloseNotification"));
    call.setArguments({id});
    call.setAutoStartService(false);
    // The reply is ignored; the entry leaves m_tags only when NotificationClosed arrives.
    m_bus.asyncCall(call);
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    const auto it = m_tags.constFind(id);
    if (it == m_tags.cend()) return;  // another program's notification
    emit actionInvoked(*it, action);
}

void DesktopNotifications::onClosed(uint id, uint) {
    const auto it = m_tags.find(id);
    if (it == m_tags.end()) return;
    const quint64 tag = *it;
    // Erased before emitting, so a receiver of closed no longer finds the tag.
    m_tags.erase(it);
    emit closed(tag);
}

}  // namespace portvue
