/*
 * Starts a private dbus-daemon, hands out named connections to it, and offers a notification
 * service on one of them. The daemon's printed address is the only thing the connections need, so
 * ok() must be checked first. offer() registers the NotificationServerStandIn object; each Notify
 * call it answers is appended to `shown`. invoke() then sends ActionInvoked back to the most
 * recent sender.
 */
#pragma once
// A D-Bus session bus of the test's own (dbus-daemon), and a stand-in notification server on it that
// answers Notify and notes every call, so tests see what a desktop would have shown.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace portvue::test {

class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        // --nofork keeps the daemon a child of m_bus so the destructor can kill it;
        // --print-address=1 writes the address to standard output.
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        // If nothing is printed within 5 s, m_address stays empty and ok() is false.
        if (!m_bus.waitForReadyRead(5000)) return;
        m_address = QString::fromLatin1(m_bus.readLine().trimmed());
    }
    ~PrivateSessionBus() {
        // Connections opened through connect() are dropped before the daemon is killed.
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished(2000);
        }
    }
    bool ok() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QDBusConnection connect(const QString& name) {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

  private:
    QProcess m_bus;
    QString m_address;
    QStringList m_connections;
};

// Answers org.freedesktop.Notifications.Notify with increasing ids and notes each call.
class NotificationServerStandIn : public QDBusVirtualObject {
  public:
    struct Shown {
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions;
        QImage image;  // from "image-data"
    };
    // Registers the service on `c`; false when the name is taken.
    bool offer(QDBusConnection& c) {
        m_connection = c;
        return c.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               c.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
    }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        // Notify's eight arguments are app name, replaces id, icon, summary, body, actions, hints
        // and timeout, hence indices 3 to 6 below.
        if (m.member() == QLatin1String("Notify") && m.arguments().size() == 8) {
            const QVariantList a = m.arguments();
            Shown s;
            // Ids start at 1: the first Notify gets 1, the second 2.
            s.id = ++m_lastId;
            s.summary = a[3].toString();
            s.body = a[4].toString();
            s.actions = a[5].toStringList();
            const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
            if (hints.contains(QStringLiteral("image-data")))
                s.image = readImage(hints[QStringLiteral("image-data")]);
            // Only the latest caller is kept, so invoke() always targets it.
            m_sender = m.service();
            shown << s;
            c.send(m.createReply(QVariantList{s.id}));
            return true;
        }
        // Any other call, or a Notify with a different argument count, still gets an empty reply.
        c.send(m.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    // The user clicks an action of a notification: the signal goes to the program that sent it.
    void invoke(uint id, const QString& action) {
        QDBusMessage sig = QDBusMessage::createTargetedSignal(
            m_sender, QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        sig << id << action;
        m_connection.send(sig);
    }

    QList<Shown> shown;

  private:
    static QImage readImage(const QVariant& v) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        int w = 0, h = 0, stride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray data;
        arg.beginStructure();
        // Fields are read in the image-data order: width, height, row stride, alpha, bits per
        // sample, channels, bytes.
        arg >> w >> h >> stride >> alpha >> bits >> channels >> data;
        arg.endStructure();
        // Example: w=4, h=2, stride=12 needs at least 24 bytes; anything shorter or not
        // three-channel gives a null image.
        if (w <= 0 || h <= 0 || channels != 3 || data.size() < stride * h) return QImage();
        // The QImage only points into `data`, which dies on return, so copy() gives it its own
        // pixels.
        return QImage(reinterpret_cast<const uchar*>(data.constData()), w, h, stride, QImage::Format_RGB888)
            .copy();
    }
    QDBusConnection m_connection{QString()};
    QString m_sender;
    uint m_lastId = 0;
};

}  // namespace portvue::test
