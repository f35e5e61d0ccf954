#include "app/SmartHomeLink.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTime>

#include "app/TaskbarStart.h"
#include "config/cfgUnit.h"
#include "devices/moxaGWSuche.h"
#include "doorwindow/ActionTracker.h"
#include "doorwindow/DoorOpener.h"
#include "doorwindow/HauptProgramm.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"

// Remote openings are logged whether or not logging was switched on.
Q_LOGGING_CATEGORY(lcRemote, "portvue.smarthome.remote", QtInfoMsg)

namespace portvue {

using smarthome::TCommand;
using smarthome::TCommandKind;

smarthome::TSmartHomeInventory smartHomeInventory(const TVideoConfig& config) {
    smarthome::TSmartHomeInventory inv;
    const bool codeAlways = config.codeTuerOffen();
    for (const TSingleConfig& r : config.copyAllConfigs()) {
        if (r.Name.isEmpty()) continue;
        inv.doors.append(smarthome::TDoorDefinition{r.Name, r.commonName.isEmpty() ? r.Name : r.commonName,
                                                    r.tuerCode, codeAlways, r.typ == AxisCam});
    }
    for (const auto& [key, cam] : config.copySurvList()) {
        if (cam.name.isEmpty()) continue;
        inv.cameras.append(
            smarthome::TCameraInfo{cam.name, cam.commonName.isEmpty() ? cam.name : cam.commonName});
    }
    return inv;
}

TSmartHomeLink::TSmartHomeLink(Tcopyright& window)
    : m_window(window), m_home(std::make_unique<smarthome::TSmartHome>()) {
    connect(m_home.get(), &smarthome::TSmartHome::commandAccepted, this, &TSmartHomeLink::execute);
    connect(&callEvents(), &CallEvents::event, this, &TSmartHomeLink::callEvent);
}

namespace {
// Who opened, as the door-opening log picture and the call history say it.
QString remoteName(const smarthome::TSmartHome& home) {
    return msg(txt::SmartHomeUser) + QStringLiteral(" (") + home.settings().broker.clientId +
           QLatin1Char(')');
}

QString outcomeName(const CallOutcome& o) {
    if (o.doorOpened) return QStringLiteral("opened");
    if (o.answeredElsewhere) return QStringLiteral("answered_elsewhere");
    if (o.attended) return QStringLiteral("attended");
    return QStringLiteral("missed");
}
}  // namespace

void TSmartHomeLink::callEvent(const CallEvent& e) {
    if (!m_home->active()) return;
    const QString& door = e.call.record;
    switch (e.kind) {
        case CallEventKind::Ring:
            if (!door.isEmpty()) m_home->ringing(door, e.call.number);
            break;
        case CallEventKind::FirstPicture:
            if (!door.isEmpty()) m_home->firstPicture(door, e.jpeg);
            break;
        case CallEventKind::DoorOpened:
            // Remote openings are told by the command itself (also when no call is open).
            if (!door.isEmpty() && e.by != remoteName(*m_home)) m_home->doorOpened(door, !e.by.isEmpty());
            break;
        case CallEventKind::LightSwitched:
            if (!door.isEmpty() && e.by != remoteName(*m_home)) m_home->lightSwitched(door, !e.by.isEmpty());
            break;
        case CallEventKind::Ended:
            if (!door.isEmpty()) m_home->callEnded(door, outcomeName(e.outcome));
            break;
        case CallEventKind::CameraOnline:
            m_home->cameraOnline(m_cameras.value(e.cameraAddress, e.camera));
            break;
        case CallEventKind::CameraDisturbance:
            m_home->cameraDisturbance(m_cameras.value(e.cameraAddress, e.camera), e.errorNo, e.text);
            break;
        case CallEventKind::CameraRecording:
            m_home->cameraRecording(m_cameras.value(e.cameraAddress, e.camera), e.on);
            break;
        default:
            break;
    }
}

TSmartHomeLink::~TSmartHomeLink() {
    TSmartHomeLink::stop();
}

void TSmartHomeLink::start() {
    apply();
}

void TSmartHomeLink::stop() {
    if (m_home) m_home->stop();
}

void TSmartHomeLink::settingsChanged() {
    if (!m_window.isDestroying) apply();
}

void TSmartHomeLink::apply() {
    const TVideoConfig& config = m_window.config();
    m_cameras.clear();
    for (const auto& [key, cam] : config.copySurvList())
        m_cameras.insert(cam.ipAddr + QLatin1Char(':') + QString::number(cam.port), cam.name);
    m_home->configure(smarthome::loadSmartHomeSettings(config.registryFile()), smartHomeInventory(config));
}

TVideobild* TSmartHomeLink::windowShowing(const TSingleConfig& r) const {
    QList<TVideobild*> windows = m_window.additionalWindows();
    windows.prepend(m_window.doorWindow());
    for (TVideobild* w : windows) {
        if (!w || !w->running() || !w->isVisible()) continue;
        const TServerAttributes& a = w->mainAttributes();
        if (a.IP == r.Ip && a.Port == r.Port.toInt() && w->telefonIP() == r.telefonIP) return w;
    }
    return nullptr;
}

void TSmartHomeLink::refuse(const TCommand& command, const QString& reason) {
    qCWarning(lcRemote).noquote() << "smart home:"
                                  << (command.kind == TCommandKind::OpenDoor ? "opener" : "light")
                                  << "for door" << command.door << "not carried out:" << reason;
    m_home->commandResult(command, false, reason);
}

void TSmartHomeLink::execute(const TCommand& command) {
    if (m_window.isDestroying) return;
    TVideoConfig& config = m_window.config();
    const std::optional<TSingleConfig> record = config.copyConfigByName(command.door);
    if (!record) return refuse(command, QStringLiteral("unknown"));
    TVideobild* window = windowShowing(*record);
    TDoorOpenerSetup setup = window ? window->openerSetup() : TDoorOpenerSetup::fromRecord(*record);
    const QString door = record->commonName.isEmpty() ? record->Name : record->commonName;
    const bool opener = command.kind == TCommandKind::OpenDoor;

    if (!opener && !lightRequest(setup)) return refuse(command, QStringLiteral("no_light"));
    // The serial bus needs the gateway the door's calls come through: the one of the call shown, else
    // the gateway of the same name the search found.
    if (opener && setup.overBus() && setup.destination.isEmpty())
        m_window.withGateways([&](TGatewayList& gateways) {
            for (const auto& gw : gateways)
                if (gw->name() == record->Name) setup.destination = gw->IPAddress();
        });
    if (opener && setup.overBus() && setup.destination.isEmpty())
        return refuse(command, QStringLiteral("no_gateway"));
    // Every opening is logged with a picture where the configuration asks for it: taken from the door
    // window showing the door. Without one there is no picture, and the door stays shut, as it does
    // for the button when its log picture cannot be written.
    if (opener && !setup.overBus() && config.protTuerOffen()) {
        if (!window) return refuse(command, QStringLiteral("no_log_picture"));
        if (!window->saveOpeningLog(window->takePicture(), msg(txt::UserLabel) + remoteName(*m_home)))
            return refuse(command, QStringLiteral("log_failed"));
    }

    // The send is followed for the log and, where a door window shows the door, said there as for its
    // own buttons. (The window's own follower would count the send as this workstation's.)
    auto* tracker = new TActionTracker(this);
    QPointer<TVideobild> shownIn(window);
    tracker->show = [tracker, shownIn](const TActionFeedback& f) {
        if (shownIn && shownIn->isVisible()) {
            if (f.kind == TActionFeedback::Pending)
                shownIn->showNotice(f.text, NoticeKind::Info, 0);
            else if (f.kind == TActionFeedback::Done)
                shownIn->showNotice(f.text, NoticeKind::Done, TVideobild::kNoticeShortMs);
            else if (f.kind == TActionFeedback::Problem)
                shownIn->showNotice(f.text, NoticeKind::Problem, TVideobild::kNoticeLongMs);
        }
        if (f.kind == TActionFeedback::Pending) return;
        if (f.kind != TActionFeedback::Nothing) qCInfo(lcRemote).noquote() << "smart home:" << f.text;
        tracker->deleteLater();
    };
    // The call, and its history, learn who did it.
    CallEvent told = CallEvent::forCall(opener ? CallEventKind::DoorOpened : CallEventKind::LightSwitched,
                                        doorCallKey(*record));
    told.by = remoteName(*m_home);

    if (!opener) {
        tracker->submit(TDoorAction::Light, *lightRequest(setup));
        callEvents().publish(told);
        qCInfo(lcRemote).noquote() << "smart home: light switched at door" << door << "by"
                                   << m_home->settings().broker.clientId;
        m_home->lightSwitched(command.door, true);
        m_home->commandResult(command, true, QString());
        return;
    }

    // The code the user would type when asked each time comes with the command (the gate made sure
    // there is one); otherwise the stored code goes out, as for a click.
    std::optional<QString> entered;
    if (!setup.overBus() && !setup.camAusgang && config.codeTuerOffen()) entered = command.code;
    const TDoorOpenerPlan plan = planDoorOpener(setup, entered);
    sendDoorOpener(
        plan,
        [w = &m_window](const QByteArray& t, const QString& d, TActionReport r) {
            w->sendeString(t, d, std::move(r));
        },
        [w = &m_window](const QString& c, const QString& d, TActionReport r) {
            w->sendeStringBaudisch(c, d, std::move(r));
        },
        *tracker);
    callEvents().publish(told);
    const QString when = Clock::now().time().toString(QStringLiteral("HH:mm:ss"));
    qCInfo(lcRemote).noquote() << "smart home: door" << door << "opened remotely by"
                               << m_home->settings().broker.clientId << "through" << plan.destination;
    m_window.noteRemoteOpening(msg(txt::SmartHomeDoorOpened).arg(door, when));
    m_home->doorOpened(command.door, true);
    m_home->commandResult(command, true, QString());
}

}  // namespace portvue
