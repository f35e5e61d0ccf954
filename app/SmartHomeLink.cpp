#include "app/SmartHomeLink.h"

#include <QLoggingCategory>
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
    m_tracker = new TActionTracker(this);
    m_tracker->show = [](const TActionFeedback& f) {
        if (f.kind == TActionFeedback::Done || f.kind == TActionFeedback::Problem)
            qCInfo(lcRemote).noquote() << "smart home:" << f.text;
    };
    connect(m_home.get(), &smarthome::TSmartHome::commandAccepted, this, &TSmartHomeLink::execute);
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
    TActionTracker& tracker = window && window->actionTracker() ? *window->actionTracker() : *m_tracker;
    const QString door = record->commonName.isEmpty() ? record->Name : record->commonName;

    if (command.kind == TCommandKind::Light) {
        const std::optional<TDoorRequest> request = lightRequest(setup);
        if (!request) return refuse(command, QStringLiteral("no_light"));
        tracker.submit(TDoorAction::Light, *request);
        qCInfo(lcRemote).noquote() << "smart home: light switched at door" << door;
        m_home->lightSwitched(command.door, true);
        m_home->commandResult(command, true, QString());
        return;
    }

    // The serial bus needs the gateway the door's calls come through: the one of the call shown, else
    // the gateway of the same name the search found.
    if (setup.overBus() && setup.destination.isEmpty())
        m_window.withGateways([&](TGatewayList& gateways) {
            for (const auto& gw : gateways)
                if (gw->name() == record->Name) setup.destination = gw->IPAddress();
        });
    if (setup.overBus() && setup.destination.isEmpty()) return refuse(command, QStringLiteral("no_gateway"));

    // The code the user would type when asked each time comes with the command (the gate made sure
    // there is one); otherwise the stored code goes out, as for a click.
    std::optional<QString> entered;
    if (!setup.overBus() && !setup.camAusgang && config.codeTuerOffen()) entered = command.code;

    // Every opening is logged with a picture where the configuration asks for it: taken from the door
    // window showing the door. Without one there is no picture, and the door stays shut, as it does
    // for the button when its log picture cannot be written.
    if (!setup.overBus() && config.protTuerOffen()) {
        if (!window) return refuse(command, QStringLiteral("no_log_picture"));
        const QString who = msg(txt::UserLabel) + msg(txt::SmartHomeUser) + QStringLiteral(" (") +
                            m_home->settings().broker.clientId + QLatin1Char(')');
        if (!window->saveOpeningLog(window->takePicture(), who))
            return refuse(command, QStringLiteral("log_failed"));
    }

    const TDoorOpenerPlan plan = planDoorOpener(setup, entered);
    sendDoorOpener(
        plan,
        [w = &m_window](const QByteArray& t, const QString& d, TActionReport r) {
            w->sendeString(t, d, std::move(r));
        },
        [w = &m_window](const QString& c, const QString& d, TActionReport r) {
            w->sendeStringBaudisch(c, d, std::move(r));
        },
        tracker);
    const QString when = Clock::now().time().toString(QStringLiteral("HH:mm:ss"));
    qCInfo(lcRemote).noquote() << "smart home: door" << door << "opened remotely by"
                               << m_home->settings().broker.clientId << "through" << plan.destination;
    m_window.noteRemoteOpening(msg(txt::SmartHomeDoorOpened).arg(door, when));
    m_home->doorOpened(command.door, true);
    m_home->commandResult(command, true, QString());
}

}  // namespace portvue
