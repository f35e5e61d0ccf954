/*
 * Keeps the open door calls of the process and turns what publishers report into an ordered stream
 * of event signals. ring opens a call under its key and hands out an id; publish fills each call
 * event with the stored CallInfo and folds it into the call's outcome; Ended removes the call.
 * Every event passes through one queue guarded by m_mutex, and enqueue posts a single queued
 * deliver call, which swaps the queue out and emits outside the lock. callEvents creates the one
 * hub on first use and parents it to the application, and a process-state reset empties it.
 */
#include "appmsg/CallEvents.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include "config/cfgTypes.h"
#include "platform/Clock.h"
#include "platform/ProcessState.h"

namespace portvue {

namespace {
// A QPointer, so a hub deleted with the application leaves null behind and the next callEvents()
// creates a new one.
QPointer<CallEvents> g_hub;
std::mutex g_creatingHub;
// Calls a run left open are not the next run's.
[[maybe_unused]] const bool g_resetCallEvents = (registerProcessStateReset([] {
                                                     std::lock_guard lock(g_creatingHub);
                                                     if (g_hub) g_hub->forgetAll();
                                                     return QString();
                                                 }),
                                                 true);
}  // namespace

CallEvent CallEvent::forCall(CallEventKind kind, const QString& key) {
    CallEvent e;
    e.kind = kind;
    e.call.key = key;
    return e;
}

CallEvent CallEvent::forCamera(CallEventKind kind, const QString& camera, const QString& address) {
    CallEvent e;
    e.kind = kind;
    e.camera = camera;
    e.cameraAddress = address;
    return e;
}

QString doorCallKey(const TSingleConfig& r) {
    if (!r.telefonIP.isEmpty()) return r.telefonIP;
    if (r.moxa && !r.moxaIP.isEmpty()) return r.moxaIP;
    return r.Ip;
}

CallEvents::CallEvents(QObject* parent) : QObject(parent) {
    qRegisterMetaType<CallEvent>("portvue::CallEvent");
}

CallEvents::~CallEvents() = default;

quint64 CallEvents::ring(CallInfo info) {
    std::lock_guard lock(m_mutex);
    if (info.time.isNull()) info.time = Clock::now();
    const auto it = m_open.find(info.key);
    if (it != m_open.end()) {
        // The same station again: a repeated telegram, or a video-only picture that now calls.
        if (it->info.videoOnly && !info.videoOnly) {
            it->info.videoOnly = false;
            CallEvent e = CallEvent::forCall(CallEventKind::Ring, info.key);
            e.call = it->info;
            e.time = info.time;
            enqueue(std::move(e));
        }
        // A repeated telegram for a call that already rings publishes nothing; either way the id
        // handed out before is returned.
        return it->info.id;
    }
    // Ids count up from 1, so 0 stays free for events without an open call.
    info.id = m_nextId++;
    m_open.insert(info.key, Open{info, {}});
    CallEvent e =
        CallEvent::forCall(info.videoOnly ? CallEventKind::VideoOnly : CallEventKind::Ring, info.key);
    e.call = info;
    e.time = info.time;
    enqueue(std::move(e));
    return info.id;
}

void CallEvents::publish(CallEvent e) {
    std::lock_guard lock(m_mutex);
    if (e.time.isNull()) e.time = Clock::now();
    // Relies on the enum order: every door-call kind is declared before CameraOnline.
    const bool callEvent = e.kind < CallEventKind::CameraOnline;
    if (!callEvent) {
        enqueue(std::move(e));
        return;
    }
    const auto it = m_open.find(e.call.key);
    if (it == m_open.end()) {
        // Nothing to end; anything else still tells (a window opened on demand, a remote opener).
        if (e.kind == CallEventKind::Ring || e.kind == CallEventKind::VideoOnly ||
            e.kind == CallEventKind::Ended)
            return;
        e.call.id = 0;
        enqueue(std::move(e));
        return;
    }
    CallOutcome& o = it->outcome;
    switch (e.kind) {
        case CallEventKind::Attended:
            o.attended = true;
            break;
        case CallEventKind::DoorOpened:
            o.doorOpened = true;
            o.openedBy = e.by;
            // Only an opener sent from this workstation (empty by) counts as attending; a door
            // opened elsewhere does not.
            if (e.by.isEmpty()) o.attended = true;
            break;
        case CallEventKind::LightSwitched:
            o.light = true;
            o.attended = true;
            break;
        case CallEventKind::PictureSaved:
            o.pictureSaved = true;
            o.attended = true;
            break;
        case CallEventKind::AnsweredElsewhere:
            o.answeredElsewhere = true;
            o.answeredBy = e.by;
            break;
        default:
            break;
    }
    // Any call details the publisher set are replaced by the stored ones, and every event carries
    // the outcome so far.
    e.call = it->info;
    e.outcome = o;
    if (e.kind == CallEventKind::Ended) m_open.erase(it);
    enqueue(std::move(e));
}

void CallEvents::end(const QString& key) {
    publish(CallEvent::forCall(CallEventKind::Ended, key));
}

void CallEvents::endAll() {
    QStringList keys;
    {
        std::lock_guard lock(m_mutex);
        keys = m_open.keys();
    }
    // The keys are copied under the lock and ended outside it, since end() goes through publish(),
    // which locks the same non-recursive mutex.
    for (const QString& k : keys) end(k);
}

std::optional<CallInfo> CallEvents::openCall(const QString& key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.constFind(key);
    if (it == m_open.cend()) return std::nullopt;
    return it->info;
}

int CallEvents::openCallCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_open.size());
}

void CallEvents::enqueue(CallEvent e) {
    m_queue.push_back(std::move(e));
    // At most one deliver call is posted at a time; later events join the queue that this call
    // will take.
    if (m_deliveryPosted) return;
    m_deliveryPosted = true;
    QMetaObject::invokeMethod(this, &CallEvents::deliver, Qt::QueuedConnection);
}

void CallEvents::deliver() {
    std::vector<CallEvent> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_queue);
        m_deliveryPosted = false;
    }
    // Emitted outside the lock, so a subscriber may publish: its events land in the new queue and
    // post a fresh delivery.
    for (const CallEvent& e : batch) emit event(e);
}

void CallEvents::flush() {
    // Whatever the subscribers publish while they run is delivered too (an Ended that follows from
    // another event), with a bound so that two subscribers answering each other cannot loop for ever.
    for (int rounds = 0; rounds < 8; ++rounds) {
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) return;
        }
        deliver();
    }
}

void CallEvents::forgetAll() {
    std::lock_guard lock(m_mutex);
    m_open.clear();
    m_queue.clear();
    m_nextId = 1;
}

CallEvents& callEvents() {
    std::lock_guard lock(g_creatingHub);
    if (!g_hub) {
        g_hub = new CallEvents;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // A hub first used from another thread is moved to the application's thread, so the
            // queued delivery runs there.
            if (g_hub->thread() != app->thread()) g_hub->moveToThread(app->thread());
            // Parented to the application so it is deleted with it; without an application object
            // the hub has no parent.
            g_hub->setParent(app);
        }
    }
    return *g_hub;
}

}  // namespace portvue
