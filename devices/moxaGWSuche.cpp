/*
 * Finds serial gateways through a shared GatewayLibrary and wraps each one in a TGatewayObject.
 * Each round of moxaThread's run loop calls searchOnce. That clears the private dsList, lets
 * dsc_EnumSearch feed every descriptor to rueckruf, and queries each found gateway's settings
 * without holding the lock. It then replaces openList under kritischerAbschnitt with copies sorted
 * by address text. Every read or change on a TGatewayObject attaches to its descriptor, acts and
 * detaches. Changes also log in with a password and save and restart the gateway on success. stop
 * wakes the pause between rounds so the thread can end at once.
 */
#include "devices/moxaGWSuche.h"

#include <algorithm>
#include <cstring>

#include "appmsg/AppEvent.h"

namespace portvue {

QString TGatewayObject::ipToStr(uint32_t v) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v & 0xFF)
        .arg((v >> 8) & 0xFF)
        .arg((v >> 16) & 0xFF)
        .arg((v >> 24) & 0xFF);
}

uint32_t TGatewayObject::strToIp(const QString& dotted) {
    const QStringList p = dotted.split(QLatin1Char('.'));
    uint32_t v = 0;
    // Part i goes to byte i. A missing or non-numeric part yields 0, and each part is masked to 8
    // bits, so "300" contributes 44.
    for (int i = 0; i < 4; ++i) v |= (uint32_t(p.value(i).toUInt()) & 0xFF) << (8 * i);
    return v;
}

TGatewayObject::TGatewayObject(std::shared_ptr<GatewayLibrary> lib, const _DS_INFO& info)
    : m_lib(std::move(lib)), gwInfo(std::make_unique<_DS_INFO>(info)) {
    // The address comes from the descriptor alone. getName needs the library loaded and a
    // successful attach, otherwise FName stays as it was.
    FIPAddress = ipToStr(info.pseudo_ip_addr);
    getName();
}

void TGatewayObject::getName() {
    // Each query returns without change when the library is absent or not loaded or attach fails,
    // leaving the fields as they were.
    if (!m_lib || !gwInfo || !m_lib->loaded()) return;
    GatewayLibrary::Handle h = 0;
    if (m_lib->dsc_Attach(*gwInfo, h) != 1) return;
    // The buffer is zero-filled and strnlen is bounded by its size, so a name without a terminator
    // still yields at most 40 characters.
    std::array<char, 40> buf{};
    if (m_lib->dsc_GetName(h, buf) == 1) {
        const size_t n = strnlen(buf.data(), buf.size());
        FName = QString::fromLatin1(buf.data(), qsizetype(n));
    } else {
        FName.clear();
    }
    // Detach runs on both paths once attach has succeeded.
    m_lib->dsc_Detach(h);
}

void TGatewayObject::getIpConfig() {
    if (!m_lib || !gwInfo || !m_lib->loaded()) return;
    GatewayLibrary::Handle h = 0;
    if (m_lib->dsc_Attach(*gwInfo, h) != 1) return;
    int value = 0;
    // DHCP counts as on only when the call succeeds and reports 1; any failure reads as off.
    FDHCP = m_lib->dsc_GetIPConfig(h, 255, value) == 1 && value == 1;
    m_lib->dsc_Detach(h);
}

void TGatewayObject::getIFConfig() {
    if (!m_lib || !gwInfo || !m_lib->loaded()) return;
    GatewayLibrary::Handle h = 0;
    if (m_lib->dsc_Attach(*gwInfo, h) != 1) return;
    int count = 0;
    std::array<uint8_t, 16> b{};
    if (m_lib->dsc_GetIfConfig(h, 1, count, b) == 1) {
        uint32_t gw = 0, mask = 0;
        // The 16-byte reply is read as bytes 0–1 interface id, 8–11 gateway and 12–15 netmask,
        // copied byte for byte and shown in ipToStr's lowest-byte-first order.
        std::memcpy(&gw, b.data() + 8, 4);
        std::memcpy(&mask, b.data() + 12, 4);
        // Every setter passes FIFID as the interface, and it stays 0 until this call has
        // succeeded.
        std::memcpy(&FIFID, b.data(), 2);
        FGateway = ipToStr(gw);
        FNetmask = ipToStr(mask);
        // The address is refreshed from the descriptor, not from the reply.
        FIPAddress = ipToStr(gwInfo->pseudo_ip_addr);
    }
    m_lib->dsc_Detach(h);
}

void TGatewayObject::getKrnlInfo() {
    if (!m_lib || !gwInfo || !m_lib->loaded()) return;
    GatewayLibrary::Handle h = 0;
    if (m_lib->dsc_Attach(*gwInfo, h) != 1) return;
    std::array<uint8_t, 16> b{};
    if (m_lib->dsc_GetKernelInfo(h, b) == 1) {
        uint32_t flag = 0;
        // Bytes 0–3 hold the firmware and 4–7 the BIOS. Only a value of exactly 1 in bytes 12–15
        // marks the gateway as needing a password.
        std::memcpy(&FFirmware, b.data(), 4);
        std::memcpy(&FBIOS, b.data() + 4, 4);
        std::memcpy(&flag, b.data() + 12, 4);
        FHasPwd = flag == 1;
    }
    m_lib->dsc_Detach(h);
}

template <typename Op>
bool TGatewayObject::change(Op op, const QByteArray& password) {
    // Returns true only when attach, login and op all report 1. Save-and-restart is issued then,
    // but its result is not checked. Logout follows only a successful login, and detach follows
    // every successful attach.
    if (!m_lib || !gwInfo || !m_lib->loaded()) return false;
    GatewayLibrary::Handle h = 0;
    if (m_lib->dsc_Attach(*gwInfo, h) != 1) return false;
    bool done = false;
    if (m_lib->dsc_Login(h, password) == 1) {
        if (op(h) == 1) {
            done = true;
            m_lib->dsc_SaveAndRestart(h);
        }
        m_lib->dsc_Logout(h);
    }
    m_lib->dsc_Detach(h);
    return done;
}

bool TGatewayObject::checkPass() {
    // A gateway without a password is logged into with an empty one, whatever was typed into
    // FPassword.
    if (!FHasPwd) FPassword.clear();
    if (!m_lib || !gwInfo || !m_lib->loaded()) return false;
    GatewayLibrary::Handle h = 0;
    if (m_lib->dsc_Attach(*gwInfo, h) != 1) return false;
    // The login only tests the password, so it is undone at once.
    const bool ok = m_lib->dsc_Login(h, FPassword.toLatin1()) == 1;
    if (ok) m_lib->dsc_Logout(h);
    m_lib->dsc_Detach(h);
    return ok;
}

bool TGatewayObject::setIP(const QString& v) {
    if (!FHasPwd) FPassword.clear();
    // FIPAddress changes only after the gateway accepted the value, keeping the object in step
    // with the device; the other setters follow the same rule.
    if (!change([&](auto h) { return m_lib->dsc_SetIP(h, FIFID, strToIp(v)); }, FPassword.toLatin1()))
        return false;
    FIPAddress = v;
    return true;
}
bool TGatewayObject::setNetmask(const QString& v) {
    if (!FHasPwd) FPassword.clear();
    if (!change([&](auto h) { return m_lib->dsc_SetNetmask(h, FIFID, strToIp(v)); }, FPassword.toLatin1()))
        return false;
    FNetmask = v;
    return true;
}
bool TGatewayObject::setGateway(const QString& v) {
    if (!FHasPwd) FPassword.clear();
    if (!change([&](auto h) { return m_lib->dsc_SetGateway(h, FIFID, strToIp(v)); }, FPassword.toLatin1()))
        return false;
    FGateway = v;
    return true;
}
bool TGatewayObject::setDHCP(bool v) {
    if (!FHasPwd) FPassword.clear();
    if (!change([&](auto h) { return m_lib->dsc_SetIPConfig(h, FIFID, v ? 1 : 0); }, FPassword.toLatin1()))
        return false;
    FDHCP = v;
    return true;
}
bool TGatewayObject::setName(const QString& v) {
    if (!FHasPwd) FPassword.clear();
    if (!change([&](auto h) { return m_lib->dsc_SetName(h, v.toLatin1()); }, FPassword.toLatin1()))
        return false;
    FName = v;
    return true;
}
bool TGatewayObject::setPassword(const QString& newPassword, const QString& oldPassword) {
    // Logs in with the given old password, not the stored one. Afterwards an empty new password
    // means none is required, and the stored password is cleared.
    if (!change([&](auto h) { return m_lib->dsc_SetPassword(h, newPassword.toLatin1()); },
                oldPassword.toLatin1()))
        return false;
    FHasPwd = !newPassword.isEmpty();
    FPassword = FHasPwd ? newPassword : QString();
    return true;
}

// The descriptor is deep-copied so each object owns its own. m_lib is shared, which keeps the
// library alive while any copy exists.
void TGatewayObject::AssignTo(TGatewayObject& t) const {
    t.m_lib = m_lib;
    t.gwInfo = gwInfo ? std::make_unique<_DS_INFO>(*gwInfo) : nullptr;
    t.FName = FName;
    t.FIPAddress = FIPAddress;
    t.FGateway = FGateway;
    t.FNetmask = FNetmask;
    t.FDHCP = FDHCP;
    t.FFirmware = FFirmware;
    t.FBIOS = FBIOS;
    t.FHasPwd = FHasPwd;
    t.FIFID = FIFID;
    t.FPassword = FPassword;
}

bool IPCompare(const TGatewayObject& a, const TGatewayObject& b) {
    // Used by searchOnce's stable_sort, so gateways with equal address text keep the order
    // rueckruf received them in.
    return a.IPAddress() < b.IPAddress();
}

// ---- the search thread ------------------------------------------------------------------------------

moxaThread::moxaThread(QPointer<QObject> win, std::unique_ptr<GatewayLibrary> library, int pauseMs)
    : winHandle(std::move(win)),
      m_lib(library ? std::move(library) : std::make_unique<NullGatewayLibrary>()),
      m_pauseMs(pauseMs) {}

// Blocks until run has returned, so the thread never touches m_lib or the lists after destruction
// begins.
moxaThread::~moxaThread() {
    stop();
    wait();
}

void moxaThread::stop() {
    requestInterruption();
    {
        // m_stop is set under m_sleepMutex so run's wait_for predicate cannot miss it between its
        // check and its sleep. notify_all then cuts the pause short.
        std::lock_guard lock(m_sleepMutex);
        m_stop = true;
    }
    m_sleepCv.notify_all();
}

int moxaThread::rueckruf(const _DS_INFO* info) {
    // Returns 1 for every non-null descriptor, foreign ones included, so enumeration goes on; only
    // the accepted apid becomes a gateway.
    if (!info) return 0;
    if (info->apid == kGatewayApid) {
        // Built outside the lock because the constructor attaches to the gateway to read its name.
        auto gw = std::make_unique<TGatewayObject>(m_lib, *info);
        std::lock_guard lock(kritischerAbschnitt);
        dsList.push_back(std::move(gw));
    }
    return 1;
}

void moxaThread::searchOnce() {
    {
        std::lock_guard lock(kritischerAbschnitt);
        dsList.clear();
    }
    // The library must not be called when it could not be loaded: then nothing is found.
    const bool ok =
        m_lib->loaded() && m_lib->dsc_EnumSearch(-1, [this](const _DS_INFO* i) { return rueckruf(i); }) == 1;
    if (ok) {
        // dsList is this thread's own; the published list stays readable while the gateways are
        // asked (a gateway that does not answer takes seconds).
        for (auto& gw : dsList) {
            gw->getName();
            gw->getIFConfig();
            gw->getIpConfig();
            gw->getKrnlInfo();
        }
    }
    // Only the swap of openList holds the lock. The copies keep the published objects separate
    // from dsList, which the next round clears.
    std::lock_guard lock(kritischerAbschnitt);
    openList.clear();
    for (const auto& gw : dsList) {
        auto copy = std::make_unique<TGatewayObject>();
        gw->AssignTo(*copy);
        openList.push_back(std::move(copy));
    }
    std::stable_sort(openList.begin(), openList.end(),
                     [](const auto& a, const auto& b) { return IPCompare(*a, *b); });
}

std::vector<TGatewayObject> moxaThread::gateways() const {
    std::lock_guard lock(const_cast<std::mutex&>(kritischerAbschnitt));
    // Each entry is another deep copy, so the caller can keep them after a later search has
    // replaced openList.
    std::vector<TGatewayObject> out(openList.size());
    for (size_t i = 0; i < openList.size(); ++i) openList[i]->AssignTo(out[i]);
    return out;
}

void moxaThread::withGateways(const std::function<void(TGatewayList&)>& use) {
    std::lock_guard lock(kritischerAbschnitt);
    use(openList);
}

void moxaThread::run() {
    setObjectName(QStringLiteral("moxaSucher"));
    for (;;) {
        {
            std::lock_guard lock(m_sleepMutex);
            // Checked once per round. A stop that arrives during searchOnce takes effect after the
            // message is posted, when wait_for's predicate sees it at once.
            if (m_stop || isInterruptionRequested()) return;
        }
        searchOnce();
        // The window is told after every round, also when nothing was found or the library is not
        // loaded.
        postAppMessage(winHandle, AppMessage::WMMOXAEVENT);
        std::unique_lock lock(m_sleepMutex);
        // True only when woken with m_stop set; a timeout or a spurious wake with m_stop false
        // starts the next search.
        if (m_sleepCv.wait_for(lock, std::chrono::milliseconds(m_pauseMs), [this] { return m_stop; })) return;
    }
}

}  // namespace portvue
