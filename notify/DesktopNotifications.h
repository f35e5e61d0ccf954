#pragma once
// Desktop notifications over the session bus (the desktop's org.freedesktop.Notifications
// service): a summary, a body, a picture sent with the message ("image-data"), and
// actions the user can take on it. Nothing waits: the notification is sent without waiting for the
// server, whose answer (the notification's id) and later signals (an action was invoked, the
// notification was closed) arrive on the GUI thread.
//
// Without a notification server (no session bus, or nobody owns the name) notify() tells the caller
// through `failed` and says so once in the log (portvue.notify); the caller falls back on what it has
// (the tray tooltip).

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

class QDBusMessage;

namespace portvue {

struct DesktopNotification {
    QString summary;
    QString body;
    QImage image;                            // sent as "image-data" (at most 256 pixels wide)
    QList<QPair<QString, QString>> actions;  // key, label; "default" is a click on the notification
    int timeoutMs = -1;                      // -1: the server's choice; 0: until closed
    QString iconName = QStringLiteral("portvue");
};

class DesktopNotifications : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    // Sends the notification; `tag` comes back with its action or its closing. Returns false when
    // there is no session bus (failed is not emitted then).
    bool notify(const DesktopNotification& n, quint64 tag);
    // Closes a notification that was shown (by its tag), if the server still shows it.
    void close(quint64 tag);

    // The arguments of the Notify call for `n` (for tests).
    static QList<QVariant> notifyArguments(const QString& appName, const DesktopNotification& n);

  signals:
    void shown(quint64 tag);
    void actionInvoked(quint64 tag, const QString& action);
    void closed(quint64 tag);
    // The notification could not be shown (no server, or it refused).
    void failed(quint64 tag);

  private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

  private:
    QDBusConnection m_bus;
    QHash<uint, quint64> m_tags;  // notification id -> tag
    bool m_toldMissing = false;
};

}  // namespace portvue
