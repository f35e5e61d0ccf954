// The door-call side of the main window: which door video to show for an event, where (the main
// door window, an additional cascaded window, or nowhere), and when to end it; the serial gateway
// calls with their queue; "Show video" on demand.

#include <QApplication>
#include <QComboBox>
#include <QLoggingCategory>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include "app/GatewayLink.h"
#include "app/TaskbarStart.h"
#include "appmsg/AppPayloads.h"
#include "appmsg/CallEvents.h"
#include "config/RebootSperre.h"
#include "config/cfgUnit.h"
#include "devices/ServerUpdate.h"
#include "devices/serverObjekt.h"
#include "dialogs/adminPass.h"
#include "dialogs/videoWaehlen.h"
#include "discovery/suchThread.h"
#include "doorwindow/DoorDisplay.h"
#include "doorwindow/HauptProgramm.h"
#include "l10n/MessageIds.h"
#include "l10n/sprachen.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "resources/PortvueResources.h"
#include "ui/Prompts.h"
#include "ui/ScreenFit.h"

namespace portvue {

namespace {
// The name panel of an additional window turns this colour while its gateway call is shown;
// gatewayTelegram resets it to the header colour when that call ends.
const QColor kCallSignal(0xF5, 0x64, 0x64);

// The surveillance window's door frame, when that window has one.
TDoorDisplay* doorDisplay(QWidget* surveillance) {
    // The cast yields nullptr when there is no surveillance window or it is not a TDoorDisplay, so
    // every caller checks the result.
    return dynamic_cast<TDoorDisplay*>(surveillance);
}

// Tells the call events hub that `key` rings for record `r`.
void announceRing(const QString& key, const TSingleConfig& r, const QString& station, const QString& number,
                  bool videoOnly = false) {
    // For gateway rings `r` may be a default record, when no gateway record matched the address.
    CallInfo info;
    info.key = key;
    info.station = station;
    info.number = number;
    info.record = r.Name;
    info.camera = r.displayName();
    info.videoOnly = videoOnly;
    callEvents().ring(info);
}
}  // namespace

TVideobild* Tcopyright::doorWindow() const {
    // Null when there is no door window or it is not a TVideobild.
    return qobject_cast<TVideobild*>(m_videoFenster.data());
}

void Tcopyright::sendeString(const QByteArray& telegram, const QString& destination, TActionReport report) {
    m_link->sendeString(telegram, destination, std::move(report));
}

void Tcopyright::sendeStringBaudisch(const QString& command, const QString& destination,
                                     TActionReport report) {
    m_link->sendeStringBaudisch(command, destination, std::move(report));
}

TVideobild* Tcopyright::additionalWindow(const QString& a) const {
    return m_additional.find(a);
}

QList<TVideobild*> Tcopyright::additionalWindows() const {
    return m_additional.all();
}

// This builds a full snapshot only to answer this one question, so it stays in line with what
// decideDoorCall sees.
bool Tcopyright::mainDisplayFree(const QString& a) const {
    return doorCallSnapshot(a).mainDisplayFree(a);
}

DoorCallSnapshot Tcopyright::doorCallSnapshot(const QString& address) const {
    DoorCallSnapshot s;
    s.allowMultiple = m_config.allowMultipleWindows();
    s.showDoor = m_config.showDoor();
    s.surveillanceOn = m_config.surveillance();
    s.hasSurveillance = m_surveillance != nullptr;
    if (const TVideobild* v = doorWindow())
        s.mainWindow = DoorViewState{true, v->isVisible(), v->videoOnly(), v->telefonIP()};
    if (TDoorDisplay* d = doorDisplay(m_surveillance))
        s.doorFrame =
            DoorViewState{true, d->doorFrameVisible(), d->doorFrameVideoOnly(), d->doorFrameTelefonIP()};
    s.additional = m_additional.states();
    s.actIP = actIP;
    // openCalls holds at most the queried address, the only one the decision asks about.
    if (callEvents().openCall(address)) s.openCalls << address;
    return s;
}

// Steps run in the order given, and each is logged. AnnounceRing, ShowInMainDisplay and the two
// OpenAdditional steps dereference call.record, which must therefore be set.
void Tcopyright::applyDoorCall(const DoorCallActions& actions, const DoorCallContext& call) {
    const QString& A = call.address;
    for (const DoorCallAction& act : actions) {
        qCDebug(lcCalls) << A << doorCallStepName(act.step);
        switch (act.step) {
            case DoorCallStep::AnsweredElsewhere: {
                CallEvent e = CallEvent::forCall(CallEventKind::AnsweredElsewhere, A);
                // `by` carries the number the station called, which belongs to the other
                // workstation.
                e.by = call.number;
                callEvents().publish(e);
                break;
            }
            case DoorCallStep::StoreVideoOnly:
                // call.stored is set only by station telegrams, so camera and server events store
                // nothing here.
                if (call.stored)
                    m_config.changeInPlace(call.stored,
                                           [&](TSingleConfig& c) { c.videoOnly = call.videoOnly; });
                break;
            case DoorCallStep::AnnounceRing:
                announceRing(A, *call.record, call.station, call.number, call.videoOnly);
                break;
            case DoorCallStep::EndCall:
                callEvents().end(A);
                break;
            case DoorCallStep::ShowInMainDisplay:
                // actIP is set before playVideo, so its log line and later events already see the
                // new address.
                actIP = A;
                playVideo(*call.record);
                break;
            case DoorCallStep::EndMainDisplay:
                playVideoEnd();
                break;
            case DoorCallStep::ClearActIP:
                actIP.clear();
                break;
            case DoorCallStep::DropHiddenAdditional:
                // The window found for the address is passed as a pointer, not the address itself.
                m_additional.close(additionalWindow(A));
                break;
            case DoorCallStep::OpenAdditional:
                openAdditionalWindow(A, *call.record);
                break;
            case DoorCallStep::OpenAdditionalClosingOnBlack:
                openAdditionalWindow(A, *call.record, true);
                break;
            case DoorCallStep::CloseAdditional:
                closeAdditionalWindow(A);
                break;
            case DoorCallStep::RefreshVideoOnly:
            case DoorCallStep::EndVideoOnly: {
                const bool refresh = act.step == DoorCallStep::RefreshVideoOnly;
                if (act.target == DoorViewTarget::DoorFrame) {
                    // When there is no surveillance door display any more, the step does nothing.
                    if (TDoorDisplay* d = doorDisplay(m_surveillance))
                        refresh ? d->doorFrameRefreshVideoOnly() : d->doorFrameSetVideoOnly(false);
                    break;
                }
                // Every target other than MainWindow means the station's additional window.
                TVideobild* w = act.target == DoorViewTarget::MainWindow ? doorWindow() : additionalWindow(A);
                if (w) refresh ? w->refreshVideoOnly() : w->setVideoOnly(false);
                break;
            }
        }
    }
}

void Tcopyright::bringToFront(QWidget* w) {
    // A minimised window is restored first, because show() alone leaves it minimised.
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    // Desktops that refuse focus stealing keep the window on top but not active; the tray tells the
    // user that someone is at the door.
    QPointer<QWidget> guard(w);
    // After 200 ms the guard skips a window that was deleted in the meantime. A tray message shows
    // for 5000 ms, but only while the tray icon is visible and supports messages.
    QTimer::singleShot(200, this, [this, guard] {
        if (guard && guard->isVisible() && !guard->isActiveWindow() && trayIcon() &&
            trayIcon()->isVisible() && QSystemTrayIcon::supportsMessages())
            trayIcon()->showMessage(applicationTitle(), guard->windowTitle(), QSystemTrayIcon::Information,
                                    5000);
    });
}

void Tcopyright::playVideo(const TSingleConfig& r) {
    // The surveillance window takes the call only when door calls go there and it really is a door
    // display.
    const bool toSurveillance = m_config.showDoor() && doorDisplay(m_surveillance);
    QWidget* target = toSurveillance ? m_surveillance.data() : m_videoFenster.data();
    // With no window to show in, even the missed ring is not noted.
    if (!target) return;
    if (toSurveillance && target->isMinimized()) target->showNormal();
    // While paused, a minimised surveillance window is still restored, but no video starts.
    if (paused()) {
        noteMissedRing();  // suspended calls leave a trace in the tray
        return;
    }
    if (toSurveillance) {
        bringToFront(target);
        doorDisplay(target)->startDoorVideo(r);
        return;
    }
    TVideobild* v = doorWindow();
    if (!v) return;
    // Every call starts at the stored size, not maximised, and on the screen; the picture's
    // proportions then adjust it.
    if (!v->isVisible()) {
        if (v->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
            v->setWindowState(Qt::WindowNoState);
        const TWindowSettings s = m_config.fensterKoordinaten();
        QRect client = v->geometry();
        // The stored size is used only when it is wider than 10 and at least 75 high; otherwise
        // the window keeps its current size.
        if (s.width > 10 && s.height >= 75) client.setSize(QSize(s.width, s.height));
        placeOnScreen(v, client, QSize(11, 75));
    }
    // The send functions are set again on each call, routing the view's telegrams through this
    // window's gateway link.
    v->sendFunction = [this](const QByteArray& t, const QString& d, TActionReport r) {
        sendeString(t, d, std::move(r));
    };
    v->sendFunctionBaudisch = [this](const QString& c, const QString& d, TActionReport r) {
        sendeStringBaudisch(c, d, std::move(r));
    };
    v->startVideo(r, false);
    bringToFront(v);
    qCInfo(lcCalls) << "door video of" << r.Name << "shown for" << actIP;
}

void Tcopyright::playVideoEnd() {
    // This makes the same choice as playVideo: with showDoor set but no door display, the door
    // window is stopped instead.
    if (m_config.showDoor()) {
        if (TDoorDisplay* d = doorDisplay(m_surveillance)) {
            d->stopDoorVideo();
            return;
        }
    }
    if (TVideobild* v = doorWindow()) {
        v->stopVideo();
        qCInfo(lcCalls) << "door video of" << v->stationName() << "ended";
    }
}

TVideobild* Tcopyright::newDoorWindow() {
    // The window gets no parent, so whoever keeps it is responsible for placing and closing it.
    auto* w = new TVideobild(m_config);
    w->sendFunction = [this](const QByteArray& t, const QString& d, TActionReport r) {
        sendeString(t, d, std::move(r));
    };
    w->sendFunctionBaudisch = [this](const QString& c, const QString& d, TActionReport r) {
        sendeStringBaudisch(c, d, std::move(r));
    };
    return w;
}

TVideobild* Tcopyright::openAdditionalWindow(const QString& a, const TSingleConfig& r, bool closeOnBlack) {
    TVideobild* w = newDoorWindow();
    const TWindowSettings s = m_config.fensterKoordinaten();
    // The count is taken before the window is added, so the first additional window gets index 0.
    const int k = m_additional.count();
    // Half a window further per window, as long as that stays on the screen of the stored window.
    const QRect stored(s.left, s.top, s.width, s.height);
    const QMargins frame = windowFrameMargins(w);
    w->setGeometry(
        cascadeClientRect(stored, k, frame, areaForRect(stored.marginsAdded(frame), availableAreas())));
    // Only windows meant to close on a black picture get a black handle.
    if (closeOnBlack) w->blackHandle = this;
    m_additional.add(a, w);
    w->startVideo(r, false);
    return w;
}

void Tcopyright::closeAdditionalWindow(const QString& a) {
    m_additional.close(a);
}

void Tcopyright::entferneVideoVonListe(TVideobild* window) {
    // callEnd of on-demand windows points here and only hands the window to forget, whereas
    // WMSECVIDEOCLOSE calls close.
    m_additional.forget(window);
}

void Tcopyright::WMSECVIDEOCLOSE(TVideobild* w) {
    m_additional.close(w);
}

void Tcopyright::WMTELUPDATEEVENT(std::unique_ptr<telefonObjekt> t) {
    // Station events are dropped during shutdown. ACK packets go to the link, and statuses other
    // than the four handled are ignored.
    if (!t || isDestroying) return;
    StationCallEvent e;
    e.address = t->adresse();
    e.number = t->nummer();
    switch (t->status()) {
        case Verbindung:
            e.kind = StationCallEvent::Call;
            break;
        case Video:
            e.kind = StationCallEvent::VideoOnly;
            break;
        case Idle:
            e.kind = StationCallEvent::Idle;
            break;
        case ACK:
            m_link->baudischAcknowledged(t->packet());
            return;
        default:
            return;
    }
    DoorCallContext call;
    call.address = e.address;
    call.number = e.number;
    call.station = t->name();
    call.videoOnly = e.kind == StationCallEvent::VideoOnly;
    TSingleConfig r;
    // Idle skips the lookups: the record stays default and both flags stay false, which the Idle
    // branch of the decision never reads.
    if (e.kind != StationCallEvent::Idle) {
        QStringList ids;
        m_config.liesID(ids);
        e.forThisWorkstation = ids.contains(e.number);
        // The record is looked up by station address only when the called number is one of this
        // workstation's identifiers.
        call.stored = e.forThisWorkstation ? m_config.getConfigByPhone(e.address) : nullptr;
        e.hasRecord = call.stored != nullptr;
        if (call.stored) {
            // The copy carries this telegram's videoOnly; the stored record receives it only
            // through StoreVideoOnly.
            r.Assign(call.stored);
            r.videoOnly = call.videoOnly;
            r.moxaIP = call.stored->moxaIP;
            r.resString = call.stored->resString;
            r.secondaryCommonName = call.stored->secondaryCommonName;
        }
    }
    // This points at a local, so it is valid only until applyDoorCall returns.
    call.record = &r;
    applyDoorCall(decideDoorCall(doorCallSnapshot(e.address), e), call);
}

void Tcopyright::WMSTATECHANGEDEVENT(std::unique_ptr<stateChangeObjekt> s) {
    if (!s || isDestroying) return;
    const QString A = s->adresse();
    const TSingleConfig* stored = m_config.getConfigByIP(A + QLatin1Char(':') + s->port());
    // Records with a door station get their calls from telegrams, so camera inputs for them are
    // ignored.
    if (!stored || !stored->telefonIP.isEmpty()) return;
    if (stored->typ != BaudischCam && stored->typ != AxisCam && stored->typ != VarnekCam1000duro) return;
    TSingleConfig R;
    R.Assign(stored);
    R.resString = stored->resString;
    R.Ip = A;
    CameraInputEvent e;
    e.address = A;
    e.ohneBT = R.ohneBT;
    // For multi-analog records, analogObjektListe decides from the status, the tick count and the
    // record; otherwise status1 alone decides.
    e.show = stored->analog_multi ? analogObjektListe.decide(A, s->status1(), Clock::ticks(), *stored)
                                  : s->status1();
    DoorCallContext call;
    call.address = A;
    call.record = &R;
    applyDoorCall(decideDoorCall(doorCallSnapshot(A), e), call);
}

void Tcopyright::WMUPDATEEVENT(std::unique_ptr<serverObjekt> o) {
    if (!o || isDestroying) return;
    const QString A = o->FIpAdresse;
    const QString port = o->FPort;
    const QString name = o->FName;
    // verarbeiteBild runs before FHasPict is read, and every value is copied out before `o` is
    // moved into storeServerObject.
    const bool hasPict = [&] {
        o->verarbeiteBild();
        return o->FHasPict;
    }();
    const QString pfad = o->FPfad;
    const int reduktion = o->FReduktion;
    if (m_such) storeServerObject(*m_such, std::move(o), QPointer<QObject>(this), &m_config);
    // Any server update lifts an earlier "Show video" refusal.
    showVideoRefused = false;
    const TSingleConfig* rec = m_config.getConfigByName(name);
    if (!rec || !hasPict) return;
    TSingleConfig R;
    R.Assign(rec);
    R.resString = rec->resString;
    aimAtFoundDevice(R, A, port);
    if (R.typ == ViperCam) {
        R.viperPath = pfad;
        R.viperReduction = reduktion;
    }
    // Gateway devices and devices with a door station take no picture calls here. Three of the
    // listed camera types have their calls handled in WMSTATECHANGEDEVENT.
    if (R.moxa || !R.telefonIP.isEmpty()) return;
    switch (R.typ) {
        case BaudischCam:
        case MobotixCam:
        case VarnekCam:
        case AxisCam:
        case VarnekCam1000duro:
            return;
        default:
            break;
    }
    DoorCallContext call;
    call.address = A;
    call.record = &R;
    applyDoorCall(decideDoorCall(doorCallSnapshot(A), ServerPictureEvent{A}), call);
}

void Tcopyright::gatewayTelegram(const GatewayTelegram& t, const QString& S) {
    // An input follows the station's additional window or, when the station is actIP, the door
    // window; otherwise it is dropped.
    if (t.kind == GatewayTelegram::Input) {
        if (TVideobild* w = additionalWindow(S))
            w->setInput(t.inputOn);
        else if (S == actIP)
            if (TVideobild* v = doorWindow()) v->setInput(t.inputOn);
        return;
    }
    if (t.kind != GatewayTelegram::Call) return;
    // The queue of waiting calls shows in the tray.
    const auto showQueue = qScopeGuard([this] { updateTrayState(); });
    if (!t.number.isEmpty()) {
        QStringList ids;
        m_config.liesID(ids);
        // A number that belongs to no identifier of this workstation does not ring.
        if (!ids.contains(t.number)) return;
        announceGatewayRing(S, t.number);
        const TVideobild* v = doorWindow();
        // For example, while gateway A shows and gateway B calls, B is queued; when A's empty
        // telegram arrives, B is taken from the queue and shown.
        if ((v && v->isVisible()) || vorschauActive) {
            ipListe.append(S);
        } else {
            actIP = S;
            zeigeMoxaVideo(S);
        }
        return;
    }
    // A telegram without a number ends the call, even when it was only queued.
    callEvents().end(S);
    if (S != actIP) {
        // A call that was not showing leaves the queue, and only its first entry is removed.
        ipListe.removeOne(S);
        return;
    }
    // An additional window stays open and only loses its call colour; otherwise the door display
    // stops.
    if (TVideobild* w = additionalWindow(S)) {
        w->setNamePanelColour(TVideobild::headerColour());
        vorschauActive = false;
    } else {
        playVideoEnd();
    }
    // Any further queued copies of the address go as well, so the next call taken differs from it.
    ipListe.removeAll(S);
    actIP.clear();
    if (!ipListe.isEmpty()) {
        actIP = ipListe.takeFirst();
        zeigeMoxaVideo(actIP);
    }
}

void Tcopyright::announceGatewayRing(const QString& G, const QString& number) {
    // A gateway call rings while it waits in the queue too; the record is the gateway's device.
    TSingleConfig r;
    // If several gateways share the address, the last one with a record wins; if none does, the
    // ring uses a default record.
    withGateways([&](TGatewayList& gateways) {
        for (const auto& gw : gateways)
            if (gw->IPAddress() == G)
                if (const TSingleConfig* rec = m_config.getConfigByName(gw->name())) r.Assign(rec);
    });
    announceRing(G, r, QString(), number);
}

void Tcopyright::zeigeMoxaVideo(const QString& G) {
    if (paused()) {
        noteMissedRing();
        return;
    }
    // An existing window of the gateway comes forward instead. vorschauActive then makes later
    // gateway calls wait in the queue.
    if (TVideobild* w = additionalWindow(G)) {
        bringToFront(w);
        w->setNamePanelColour(kCallSignal);
        vorschauActive = true;
        return;
    }
    // The device is shown where it was found; the record itself keeps its stored address, the only
    // one its credentials go to.
    std::optional<TSingleConfig> found;
    // Gateway lock first, listener lock inside it.
    withGateways([&](TGatewayList& gateways) {
        for (const auto& gw : gateways) {
            if (gw->IPAddress() != G) continue;
            const QString gwName = gw->name();
            TSingleConfig* rec = m_config.getConfigByName(gwName);
            if (!rec) continue;
            TSingleConfig r;
            r.Assign(rec);
            r.resString = rec->resString;
            if (m_such) {
                std::lock_guard lock(m_such->kritischerAbschnitt);
                // When a found server has the gateway's name, the copy takes the stored
                // credentials and is aimed at the server's address; the last match wins.
                for (int i = 0; i < m_such->servers.count(); ++i) {
                    auto* so = dynamic_cast<serverObjekt*>(m_such->servers.at(i));
                    if (so && so->FName == gwName) {
                        r.UserName = rec->UserName;
                        r.Passwort = rec->Passwort;
                        r.AdminPass = rec->AdminPass;
                        aimAtFoundDevice(r, so->FIpAdresse, so->FPort);
                    }
                }
            }
            // For gateway records, the stored moxaIP is updated to this gateway and the copy then
            // takes it.
            if (rec->moxa) m_config.changeInPlace(rec, [&](TSingleConfig& c) { c.moxaIP = G; });
            r.moxaIP = rec->moxaIP;
            found = r;
        }
    });
    // The video starts only after withGateways has returned, so it runs outside the gateway lock.
    if (found) playVideo(*found);
}

void Tcopyright::zeigeVideobild(const TSingleConfig* cfg) {
    // Without a record, the user is offered the configuration instead.
    if (!cfg) {
        if (prompts().message(nullptr, Prompts::Kind::Critical, applicationTitle(),
                              msg(txt::NoVideoServerAskConfigure),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            Konfiguration1Click();
        return;
    }
    TSingleConfig R;
    R.Assign(cfg);
    R.resString = cfg->resString;
    R.moxaIP.clear();
    if (m_such) {
        std::lock_guard lock(m_such->kritischerAbschnitt);
        auto* exact = dynamic_cast<serverObjekt*>(m_such->servers.value(cfg->ipKey()));
        // If the server at the record's own address carries the record's name, the record keeps
        // its address; otherwise it is aimed at any found server of that name.
        if (!(exact && exact->FName == cfg->Name)) {
            for (int i = 0; i < m_such->servers.count(); ++i) {
                auto* so = dynamic_cast<serverObjekt*>(m_such->servers.at(i));
                if (so && so->FName == cfg->Name) {
                    R.UserName = cfg->UserName;
                    R.Passwort = cfg->Passwort;
                    R.AdminPass = cfg->AdminPass;
                    aimAtFoundDevice(R, so->FIpAdresse, so->FPort);
                }
            }
        }
    }
    // For a gateway record, the copy is taken again from the stored record, which undoes any
    // aiming above, and gets the gateway's address.
    if (cfg->moxa)
        withGateways([&](TGatewayList& gateways) {
            for (const auto& gw : gateways)
                if (gw->name() == cfg->Name) {
                    R.Assign(cfg);
                    R.resString = cfg->resString;
                    R.moxaIP = gw->IPAddress();
                }
        });
    TVideobild* w = newDoorWindow();
    placeDoorWindow(w);
    // Not exactly on top of a call that is showing, which would hide it (and its door opener).
    const QMargins frame = windowFrameMargins(w);
    const QRect area = areaForRect(w->frameGeometry(), availableAreas());
    QList<QWidget*> running{m_videoFenster.data()};
    for (TVideobild* other : additionalWindows()) running << other;
    // A move away from one window can land exactly on another, so up to one pass more than there
    // are windows is made; the loop stops at the first pass that changes nothing.
    for (int tries = 0; tries < running.size() + 1; ++tries) {
        QRect wanted = w->geometry();
        for (QWidget* other : running)
            if (other && other != w && other->isVisible())
                wanted = avoidExactOverlap(wanted, other->geometry(), frame, area);
        if (wanted == w->geometry()) break;
        w->setGeometry(wanted);
    }
    w->callEnd = [this](TVideobild* window) { entferneVideoVonListe(window); };
    // The key is R.moxaIP, which is empty unless a gateway matched the record.
    m_additional.add(R.moxaIP, w);
    w->startVideo(R, true);
    bringToFront(w);
}

void Tcopyright::zeigeVideoAuswahl() {
    if (isDestroying) return;
    // The refusal stays in force until the next server update clears it.
    if (TRebootSperre* lock = rebootSperre(); lock && lock->bblocked()) showVideoRefused = true;
    if (showVideoRefused) return;
    // A password is asked only when both the admin and the video password are set; a failed entry
    // also clears the dialog flag.
    if (m_config.hasAdminPass() && m_config.hasVideoPass()) {
        if (!askAdminPassword()) {
            menuDialogShowing = false;
            return;
        }
    }
    // The device names are read under the listener's lock; no lock is held while a dialog shows.
    QStringList names;
    if (m_such) {
        std::lock_guard lock(m_such->kritischerAbschnitt);
        for (int i = 0; i < m_such->servers.count(); ++i)
            if (auto* so = dynamic_cast<serverObjekt*>(m_such->servers.at(i))) names << so->FName;
    }
    // With one device found, it is shown directly; a missing record then leads to the
    // configuration prompt.
    if (names.size() == 1) {
        zeigeVideobild(m_config.getConfigByName(names.first()));
        return;
    }
    if (names.size() >= 2) {
        // The flag keeps a second selection dialog from opening while exec runs its event loop.
        if (menuDialogShowing) return;
        menuDialogShowing = true;
        std::unique_ptr<TvideoWaehl> dialog;
        QStringList added;
        for (const QString& n : names) {
            const TSingleConfig* rec = m_config.getConfigByName(n);
            // Names without a record are left out, and a record that appears twice is offered only
            // once.
            if (!rec || added.contains(rec->Name)) continue;
            if (!dialog) dialog = std::make_unique<TvideoWaehl>();
            dialog->serverBox()->addItem(rec->displayName(), rec->Name);
            added << rec->Name;
        }
        if (dialog) {
            dialog->serverBox()->setCurrentIndex(0);
            const bool ok = dialog->exec() == QDialog::Accepted;
            // The choice is read before the dialog is destroyed.
            const QString chosen = dialog->serverBox()->currentData().toString();
            dialog.reset();
            menuDialogShowing = false;
            if (ok) zeigeVideobild(m_config.getConfigByName(chosen));
            return;
        }
        menuDialogShowing = false;
    }
    // This is reached with no devices found or with no found device having a record.
    zeigeVideobild(nullptr);
}

}  // namespace portvue
