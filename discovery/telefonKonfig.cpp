/*
 * Configures one door station over UDP through a single process-wide current instance, which
 * create replaces and release drops, also on a process state reset. Each operation builds a packet
 * from the station's hex address, a rolling sequence number, the access code, a question letter
 * and a data field. sendePaket sends it and waits on a condition variable until checkPacket
 * reports a matching answer, a cancel arrives or the repeats run out. Reads take the value from
 * the answer; writes need three confirmed steps. All mutable state is guarded by m_mutex.
 */
#include "discovery/telefonKonfig.h"

#include "discovery/Telegrams.h"
#include "platform/ProcessState.h"

namespace portvue {

namespace {
std::mutex g_currentMutex;
std::shared_ptr<telefonKonfig> g_current;
}  // namespace
namespace {
// The station being configured belongs to the dialog's run.
[[maybe_unused]] const bool g_resetTelefonKonfig = (registerProcessStateReset([] {
                                                        telefonKonfig::release();
                                                        return QString();
                                                    }),
                                                    true);
}  // namespace

// The object is built outside the lock; any previous current instance lives on only while others
// still hold it.
std::shared_ptr<telefonKonfig> telefonKonfig::create(const QString& address, const QString& code,
                                                     uint16_t port, Timing timing) {
    std::shared_ptr<telefonKonfig> object(new telefonKonfig(address, code, port, timing));
    std::lock_guard lock(g_currentMutex);
    g_current = object;
    return object;
}

std::shared_ptr<telefonKonfig> telefonKonfig::current() {
    std::lock_guard lock(g_currentMutex);
    return g_current;
}

void telefonKonfig::release() {
    std::shared_ptr<telefonKonfig> old;
    {
        std::lock_guard lock(g_currentMutex);
        old.swap(g_current);
    }
    // `old` goes here, outside the lock; a receive thread still matching an answer keeps it alive.
}

// inited is set only when the address parses and the socket opens; every public operation checks
// it first and otherwise returns empty or false.
telefonKonfig::telefonKonfig(const QString& address, const QString& code, uint16_t port, Timing timing)
    : deviceIPString(address), m_timing(timing) {
    if (!isValidIP(address)) return;
    FDeviceIPHex = telegram::stationAddressHex(deviceIP);
    devicePort = port;
    FCode = codeComplete(code);
    if (!IdUDPClient1.open(QString::fromLatin1(net::kAnyAddress), 0, false)) return;
    inited = true;
}

telefonKonfig::~telefonKonfig() {
    IdUDPClient1.close();
}

QString telefonKonfig::codeComplete(const QString& code) {
    return telegram::codeComplete(code);
}

void telefonKonfig::setCode(const QString& code) {
    std::lock_guard lock(m_mutex);
    FCode = codeComplete(code);
}

// Besides checking, stores the parsed address parts in deviceIP, which the constructor turns into
// the hex form.
bool telefonKonfig::isValidIP(const QString& address) {
    const auto parts = telegram::parseStationAddress(address);
    if (!parts) return false;
    deviceIP = *parts;
    return true;
}

QByteArray telefonKonfig::deviceIPHex() const {
    std::lock_guard lock(m_mutex);
    return FDeviceIPHex;
}

QString telefonKonfig::code() const {
    std::lock_guard lock(m_mutex);
    return FCode;
}

int telefonKonfig::baudischSequenz() const {
    std::lock_guard lock(m_mutex);
    return FBaudischSequenz;
}

QByteArray telefonKonfig::lastPacket() const {
    std::lock_guard lock(m_mutex);
    return paket;
}

bool telefonKonfig::lastTimedOut() const {
    std::lock_guard lock(m_mutex);
    return timeout;
}

// daten is kept so checkPacket can match the answer against this request.
void telefonKonfig::generierePaket(const QByteArray& datenField) {
    std::lock_guard lock(m_mutex);
    daten = datenField;
    paket = telegram::buildCommandPacket(FDeviceIPHex, FBaudischSequenz, FCode.toLatin1(), question, daten);
}

void telefonKonfig::generiereReset() {
    std::lock_guard lock(m_mutex);
    paket = telegram::buildResetPacket(FDeviceIPHex, FBaudischSequenz, FCode.toLatin1());
}

// Wakes both the answer wait in sendePaket and the pause in reset; later sendePaket calls then
// return as timed out without sending.
void telefonKonfig::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_answered.notify_all();
}

bool telefonKonfig::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// With maxRepeats 2 and no answer, the packet goes out three times with answerWaitMs of waiting
// after each, and timeout ends true.
void telefonKonfig::sendePaket() {
    std::unique_lock lock(m_mutex);
    if (m_cancelled) {
        timeout = true;
        return;
    }
    m_signalled = false;  // a fresh wait for every operation step: late answers of older steps are void
    timeout = false;
    sendTrials = 0;
    bool answered = false;
    const QByteArray packet = paket;
    // Sending unlocked lets checkPacket take the mutex if the answer comes back at once.
    lock.unlock();
    IdUDPClient1.sendTo(packet, deviceIPString, devicePort);
    lock.lock();
    for (;;) {
        // A cancel also ends the wait, but only m_signalled counts as an answer.
        answered = m_answered.wait_for(lock, std::chrono::milliseconds(m_timing.answerWaitMs), [this] {
            return m_signalled || m_cancelled;
        }) && m_signalled;
        if (answered || m_cancelled || sendTrials >= m_timing.maxRepeats) break;
        ++sendTrials;
        lock.unlock();
        IdUDPClient1.sendTo(packet, deviceIPString, devicePort);
        lock.lock();
    }
    // Only an operation that got no answer at all counts as timed out.
    timeout = !answered;
    m_signalled = false;
    // The sequence stays two hex digits so every packet keeps its length (and acknowledgements, which
    // are compared over a fixed length, keep matching).
    FBaudischSequenz = (FBaudischSequenz + 1) % 256;
}

QString telefonKonfig::leseAdresse(int registerAddress) {
    if (!inited) return QString();
    {
        std::lock_guard lock(m_mutex);
        question = 'a';
        myRes.clear();
    }
    // Only the low 16 bits are sent, e.g. 74565 (0x12345) gives 2345.
    generierePaket(telegram::upperHex(uint32_t(registerAddress) & 0xFFFF, 4));
    sendePaket();
    std::lock_guard lock(m_mutex);
    // myRes was cleared before sending, so an unanswered read cannot return an older value.
    return timeout ? QString() : QString::fromLatin1(myRes);
}

bool telefonKonfig::writeStep(char q, const QByteArray& datenField) {
    {
        std::lock_guard lock(m_mutex);
        question = q;
        writeOK = false;
    }
    generierePaket(datenField);
    sendePaket();
    std::lock_guard lock(m_mutex);
    return writeOK;
}

// The steps run in order, e with AA00, c with the register, d with the value's low byte plus 00
// (300 gives 2C00), and stop at the first one not confirmed.
bool telefonKonfig::schreibeDaten(int registerAddress, int value) {
    if (!inited) return false;
    if (!writeStep('e', "AA00")) return false;
    if (!writeStep('c', telegram::upperHex(uint32_t(registerAddress) & 0xFFFF, 4))) return false;
    return writeStep('d', telegram::upperHex(uint32_t(value) & 0xFF, 2) + "00");
}

// The pause of resetPauseMs, negative treated as zero, runs even when no answer came; a cancel
// during it makes the result false.
bool telefonKonfig::reset() {
    if (!inited) return false;
    generiereReset();
    {
        std::lock_guard lock(m_mutex);
        writeOK = false;
    }
    sendePaket();
    bool confirmed = false;
    {
        std::lock_guard lock(m_mutex);
        confirmed = writeOK;
    }
    // The station restarts meanwhile; a cancel ends the wait.
    std::unique_lock lock(m_mutex);
    m_answered.wait_for(lock, std::chrono::milliseconds(qMax(0, m_timing.resetPauseMs)),
                        [this] { return m_cancelled; });
    return confirmed && !m_cancelled;
}

// Telegrams that do not match are ignored; a matching answer that confirms no write still ends the
// wait, so writeStep then returns false.
void telefonKonfig::checkPacket(const QByteArray& telegramBytes) {
    std::lock_guard lock(m_mutex);
    const telegram::ConfigAnswer a =
        telegram::matchConfigAnswer(telegramBytes, FDeviceIPHex, question, daten, paket);
    if (!a.matches) return;
    if (question == 'a' && !a.confirmsWrite) myRes = a.readValue;
    if (a.confirmsWrite) writeOK = true;
    m_signalled = true;
    m_answered.notify_all();
}

}  // namespace portvue
