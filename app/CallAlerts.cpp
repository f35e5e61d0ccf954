/*
 * Joins the call chime, the call history and its recorder, desktop notifications and the "Do not
 * disturb" submenu. The constructor wires them together. The recorder reports missed calls. A
 * missed call becomes a notification keyed by its history row, and the notification's action opens
 * the calls window at that row. Do-not-disturb is stored in the settings and rechecked by a
 * single-shot timer when it runs out. A six-hourly timer prunes the history by the configured
 * retention. stateChanged is emitted whenever the missed count or the do-not-disturb state may
 * have changed.
 */
#include "app/CallAlerts.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>

#include "appmsg/CallEvents.h"
#include "callhistory/CallHistory.h"
#include "callhistory/CallHistoryRecorder.h"
#include "calls/CanberraPlayer.h"
#include "calls/Chime.h"
#include "callswindow/CallsForm.h"
#include "config/cfgUnit.h"
#include "l10n/MessageIds.h"
#include "l10n/QtTranslations.h"
#include "l10n/sprachen.h"
#include "notify/DesktopNotifications.h"
#include "platform/Clock.h"
#include "ui/AppTitle.h"
#include "ui/Prompts.h"

Q_LOGGING_CATEGORY(lcAlerts, "portvue.calls", QtWarningMsg)

namespace portvue {

namespace {
// 21,600,000 ms, which is six hours and fits in an int.
constexpr int kRetentionEveryMs = 6 * 3600 * 1000;
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
}  // namespace

CallAlerts::Parts CallAlerts::defaultParts() {
    Parts p;
    p.player = [] { return std::make_unique<CanberraPlayer>(); };
    return p;
}

CallAlerts::CallAlerts(TVideoConfig& config, Parts parts, QObject* parent)
    : QObject(parent), m_config(config), m_parts(std::move(parts)), m_settings(config.registryFile()) {
    m_player = m_parts.player ? m_parts.player() : nullptr;
    // Without a player there is no chime, and every m_chime use is guarded.
    if (m_player) m_chime = std::make_unique<TChime>(callEvents(), m_settings, *m_player);

    m_history = std::make_unique<CallHistory>(config.registryFile());
    // A history that cannot be opened is only logged; construction goes on with it.
    if (!m_history->open())
        qCWarning(lcAlerts) << "no call history:" << m_history->filePath() << "cannot be opened";
    // The recorder is handed notAround(), which combines do-not-disturb with the screen lock.
    m_recorder =
        std::make_unique<CallHistoryRecorder>(callEvents(), *m_history, [this] { return notAround(); });
    connect(m_recorder.get(), &CallHistoryRecorder::callMissed, this, &CallAlerts::callMissed);
    connect(m_recorder.get(), &CallHistoryRecorder::changed, this, &CallAlerts::historyChanged);
    // A damaged history is said like damaged settings, once the start is over.
    const QString aside = CallHistory::takeDamagedNotice();
    if (!aside.isEmpty())
        QTimer::singleShot(0, this, [aside] {
            prompts().warn(nullptr, applicationTitle(), msg(txt::HistorySetAside).arg(aside));
        });

    m_notifications = std::make_unique<DesktopNotifications>(m_parts.bus);
    connect(m_notifications.get(), &DesktopNotifications::actionInvoked, this,
            [this](quint64 row, const QString&) { openCalls(qint64(row)); });

    m_dndEnd = new QTimer(this);
    m_dndEnd->setSingleShot(true);
    connect(m_dndEnd, &QTimer::timeout, this, &CallAlerts::showDoNotDisturb);
    m_retention = new QTimer(this);
    m_retention->setInterval(kRetentionEveryMs);
    connect(m_retention, &QTimer::timeout, this, &CallAlerts::applyRetention);
    m_retention->start();
    // Runs once now, rather than first after six hours.
    applyRetention();
    // A screenLocked function given in the parts replaces the D-Bus watch, and notAround() then
    // asks it instead.
    if (!m_parts.screenLocked) watchScreenLock();
}

CallAlerts::~CallAlerts() {
    if (m_callsForm) delete m_callsForm.data();
    delete m_callsAction;
    delete m_dndMenu;
    // The recorder and the chime stop following the hub before what they use goes.
    m_recorder.reset();
    m_chime.reset();
}

void CallAlerts::installInMenu(QMenu* menu, QAction* callsAfter, QAction* dndAfter) {
    // Returns the action after `after`, or nullptr when `after` is missing or last. With nullptr,
    // insertAction appends at the end.
    auto behind = [menu](QAction* after) -> QAction* {
        const QList<QAction*> actions = menu->actions();
        const int at = actions.indexOf(after);
        return at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    };
    // Looked up before inserting, so the calls item lands directly after callsAfter.
    QAction* before = behind(callsAfter);

    m_callsAction = new QAction(menu);
    m_callsAction->setObjectName(QStringLiteral("Calls1"));
    connect(m_callsAction, &QAction::triggered, this, [this] { openCalls(); });
    menu->insertAction(before, m_callsAction);

    m_dndMenu = new QMenu(menu);
    m_dndMenu->setObjectName(QStringLiteral("DoNotDisturb1"));
    // A QActionGroup is exclusive by default, so at most one choice is checked.
    m_dndGroup = new QActionGroup(m_dndMenu);
    auto add = [this](const char* name, std::function<DoNotDisturb()> choice) {
        QAction* a = m_dndMenu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        m_dndGroup->addAction(a);
        // choice() runs at click time, so "one hour" counts from the click.
        connect(a, &QAction::triggered, this, [this, choice] { setDoNotDisturb(choice()); });
        return a;
    };
    m_dndOff = add("DndOff", [] { return DoNotDisturb::off(); });
    m_dndForever = add("DndForever", [] { return DoNotDisturb::untilSwitchedOff(); });
    m_dndHour = add("DndHour", [] { return DoNotDisturb::forOneHour(Clock::now()); });
    m_dndTomorrow = add("DndTomorrow", [] { return DoNotDisturb::untilTomorrow(Clock::now()); });
    // Looked up after the calls item went in. Example: with menu [X, Y] and both anchors X, the
    // result is [X, DoNotDisturb, Calls, Y].
    menu->insertMenu(behind(dndAfter), m_dndMenu)->setObjectName(QStringLiteral("DoNotDisturbItem"));
    // The actions were created without text; this names them and sets their check marks.
    retranslate();
    showDoNotDisturb();
}

void CallAlerts::retranslate() {
    if (m_callsAction) m_callsAction->setText(msg(txt::CallsMenu));
    if (m_dndMenu) {
        m_dndMenu->setTitle(msg(txt::DoNotDisturb));
        m_dndOff->setText(msg(txt::DndOff));
        m_dndForever->setText(msg(txt::DndUntilOff));
        m_dndHour->setText(msg(txt::DndOneHour));
        m_dndTomorrow->setText(msg(txt::DndUntilTomorrow));
    }
    if (m_callsForm) m_callsForm->reload();
}

int CallAlerts::missedCalls() const {
    return m_history->unseenMissed();
}

DoNotDisturb CallAlerts::doNotDisturb() const {
    const DoNotDisturb d = m_settings.doNotDisturb();
    // A stored period that has already ended reads as off.
    return d.activeAt(Clock::now()) ? d : DoNotDisturb::off();
}

void CallAlerts::setDoNotDisturb(const DoNotDisturb& d) {
    m_settings.setDoNotDisturb(d);
    // What rings now falls silent too.
    if (d.activeAt(Clock::now()) && m_chime) m_chime->silence();
    showDoNotDisturb();
}

void CallAlerts::showDoNotDisturb() {
    const DoNotDisturb d = doNotDisturb();
    if (m_dndMenu) {
        m_dndOff->setChecked(d.kind == DoNotDisturb::Kind::Off);
        // An hour and "until tomorrow" both end at a time; the item that set it is not remembered,
        // so the time is what the tray's tooltip tells.
        m_dndForever->setChecked(d.kind == DoNotDisturb::Kind::UntilSwitchedOff);
        m_dndHour->setChecked(false);
        m_dndTomorrow->setChecked(false);
        if (d.kind == DoNotDisturb::Kind::Until) {
            // "Until tomorrow" is recognised as ending at 07:00 on a later date. Example: one hour
            // set at 06:00 ends at 07:00 today, so the hour item is checked.
            const bool tomorrow = d.until.time() == QTime(7, 0) && d.until.date() > Clock::now().date();
            (tomorrow ? m_dndTomorrow : m_dndHour)->setChecked(true);
        }
    }
    m_dndEnd->stop();
    if (d.kind == DoNotDisturb::Kind::Until) {
        const qint64 ms = Clock::now().msecsTo(d.until);
        // Fires one second after the end, clamped to between 1 s and 24 h. Example: 90 minutes
        // left gives 5,401,000 ms. An end already past gives 1000 ms. Longer periods re-arm here
        // at each 24-hour firing.
        m_dndEnd->start(int(std::clamp<qint64>(ms + 1000, 1000, 24LL * 3600 * 1000)));
    }
    emit stateChanged();
}

bool CallAlerts::notAround() const {
    // Reads the stored value directly and checks it against now.
    if (m_settings.doNotDisturb().activeAt(Clock::now())) return true;
    // m_screenLocked stays false until the screen saver answers or signals.
    return m_parts.screenLocked ? m_parts.screenLocked() : m_screenLocked;
}

void CallAlerts::watchScreenLock() {
    // The screen saver says when it starts and stops; asked once at the start. Nothing waits.
    QDBusConnection& bus = m_parts.bus;
    if (!bus.isConnected()) return;
    bus.connect(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
                QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActive(bool)));
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       kScreenSaver, QStringLiteral("GetActive"));
    // Only asks a screen saver that is already running, without starting one.
    ask.setAutoStartService(false);
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(ask, 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // deleteLater, because the watcher is still inside its own signal.
        w->deleteLater();
        const QDBusPendingReply<bool> r = *w;
        // On error the last known state is kept.
        if (!r.isError()) m_screenLocked = r.value();
    });
}

void CallAlerts::screenSaverActive(bool active) {
    m_screenLocked = active;
}

void CallAlerts::historyChanged() {
    if (m_callsForm) m_callsForm->reload();
    emit stateChanged();
}

void CallAlerts::callMissed(qint64 row, const CallEvent& ended) {
    // With notifications switched off, a missed call shows no desktop notice.
    if (!m_settings.notifications()) return;
    const std::optional<CallRecord> r = m_history->call(row);
    DesktopNotification n;
    n.summary = msg(txt::MissedCallTitle);
    n.body = msg(txt::MissedCallBody)
                 .arg(r ? r->stationLabel() : ended.call.camera,
                      languageLocale().toString(ended.call.time.time(), QLocale::ShortFormat));
    n.image = QImage::fromData(ended.jpeg);
    // "default" is the freedesktop key for clicking the notice itself; the handler ignores the
    // key, so both open the calls.
    n.actions = {{QStringLiteral("default"), msg(txt::ShowAction)},
                 {QStringLiteral("show"), msg(txt::ShowAction)}};
    // Without a notification server the tray's count and tooltip say it.
    m_notifications->notify(n, quint64(row));
}

void CallAlerts::openCalls(qint64 row) {
    if (!m_callsForm) {
        // Created on demand and deleted on close, so a later open builds a new form.
        m_callsForm = new TCallsForm(*m_history);
        m_callsForm->setAttribute(Qt::WA_DeleteOnClose);
        // playRecording is read at call time, so it may be set after the form exists.
        m_callsForm->playRecording = [this](const QString& file) {
            if (playRecording) playRecording(file);
        };
    } else {
        m_callsForm->reload();
    }
    // Only a positive row selects a call.
    if (row > 0) m_callsForm->showCall(row);
    m_callsForm->show();
    m_callsForm->raise();
    m_callsForm->activateWindow();
    // Opening the window counts as seeing the missed calls. The form reloads to show them as seen,
    // and stateChanged lets listeners update their count.
    if (m_history->unseenMissed() > 0) {
        m_history->markAllSeen();
        m_callsForm->reload();
        emit stateChanged();
    }
}

void CallAlerts::applyRetention() {
    const int days = m_config.retentionTime();
    // Zero or fewer days keeps every call.
    if (days <= 0) return;
    // Example: 30 days removes calls older than now minus 30 days.
    const int gone = m_history->removeOlderThan(Clock::now().addDays(-days));
    if (gone > 0) historyChanged();
}

}  // namespace portvue
