/*
 * Simulates two bus devices that talk to the program by UDP datagrams. A door station sends
 * numbered telegrams, and answers register reads, register writes, resets and opener commands
 * addressed to it. A serial gateway sends call and input frames closed by an XOR check byte, and
 * echoes back every frame it receives. Each device opens its sender before its receiver in
 * start(), and the receiver hands each datagram to onCommand or onDatagram. m_mutex guards the
 * door station's sequence counter, registers and write state, and the gateway's last sent frame
 * and video-switch callback.
 */
#include "SimDevices.h"

#include "discovery/Telegrams.h"

namespace portvue::sim {

using namespace std::chrono_literals;
namespace tg = portvue::telegram;

// ---------------------------------------------------------------- door station

SimDoorStation::SimDoorStation(QString name, QString address, Options options, Log log)
    : m_name(std::move(name)),
      m_address(std::move(address)),
      m_options(std::move(options)),
      m_log(std::move(log)),
      m_sequence(m_options.firstSequence) {}

SimDoorStation::~SimDoorStation() {
    // The receiver's callback uses this object, so it is switched off before the members go away.
    m_commands.deactivate();
}

bool SimDoorStation::start() {
    // Sending is set up first; if the receiver then fails, start() returns false with the sender
    // still open.
    if (!m_sender.open(m_address)) {
        m_log(
            QStringLiteral("door %1 cannot send from %2: %3").arg(m_name, m_address, m_sender.errorString()));
        return false;
    }
    if (!m_commands.activate(m_address, m_options.commandPort,
                             [this](const net::Datagram& d) { return onCommand(d); })) {
        m_log(QStringLiteral("door %1 cannot listen on %2:%3: %4")
                  .arg(m_name, m_address)
                  .arg(m_options.commandPort)
                  .arg(m_commands.errorString()));
        return false;
    }
    m_log(QStringLiteral("door %1 ready %2").arg(m_name, m_address));
    return true;
}

// The sequence runs 0..255 and wraps, and answer() draws from the same counter, so replies and
// spontaneous telegrams share one numbering. A length of 0 selects the configured telegram length.
void SimDoorStation::sendTelegram(int code, const QByteArray& payload, int length) {
    int seq;
    {
        std::lock_guard l(m_mutex);
        seq = m_sequence;
        m_sequence = (m_sequence + 1) % 256;
    }
    const QByteArray t =
        tg::buildDoorStationTelegram(seq, code, payload, length ? length : m_options.telegramLength);
    m_sender.sendTo(t, m_options.targetHost, m_options.targetPort);
}

void SimDoorStation::sendRaw(const QByteArray& bytes) {
    // Goes out unchanged and uses no sequence number.
    m_sender.sendTo(bytes, m_options.targetHost, m_options.targetPort);
}

void SimDoorStation::ring(const QString& number) {
    sendTelegram(0x01, number.toLatin1());
    m_log(QStringLiteral("door %1 ring %2").arg(m_name, number));
}

void SimDoorStation::idle() {
    sendTelegram(0x02, QByteArray());
    m_log(QStringLiteral("door %1 idle").arg(m_name));
}

void SimDoorStation::videoOnly(const QString& number) {
    sendTelegram(0x5D, number.toLatin1());
    m_log(QStringLiteral("door %1 video %2").arg(m_name, number));
}

void SimDoorStation::sendName(const QString& name) {
    sendTelegram(0x14, name.toLatin1());
    m_log(QStringLiteral("door %1 name %2").arg(m_name, name));
}

void SimDoorStation::sendType(char generation) {
    sendTelegram(0x0A, QByteArray(1, generation));
    m_log(QStringLiteral("door %1 type %2").arg(m_name).arg(QLatin1Char(generation)));
}

QString SimDoorStation::registerValue(int address) const {
    std::lock_guard l(m_mutex);
    return m_registers.value(address);
}

void SimDoorStation::setRegister(int address, const QString& value) {
    std::lock_guard l(m_mutex);
    m_registers[address] = value;
}

// The reply goes to the requester's address but at the configured target port, not at the port the
// request came from.
void SimDoorStation::answer(int code, const QByteArray& payload, const QString& to, int length) {
    int seq;
    {
        std::lock_guard l(m_mutex);
        seq = m_sequence;
        m_sequence = (m_sequence + 1) % 256;
    }
    m_sender.sendTo(tg::buildDoorStationTelegram(seq, code, payload, length), to, m_options.targetPort);
}

int SimDoorStation::acknowledgementLength(const QByteArray& packet) {
    // The receiver takes every payload character of an acknowledgement as the acknowledged packet,
    // blanks included, and compares it with what it sent. So the station echoes a packet in the
    // telegram whose payload it fills exactly: the 24 characters of a reset packet or of an opener
    // with a four-digit code in the short telegram, 28 (an eight-digit code) in the long one. A
    // packet padded with blanks would never be recognised, and the sender would repeat it to the end.
    return packet.size() <= tg::kDoorTelegramShort - 8 ? tg::kDoorTelegramShort : tg::kDoorTelegramLong;
}

std::chrono::milliseconds SimDoorStation::onCommand(const net::Datagram& d) {
    const QByteArray& p = d.data;
    // Every packet ends in the byte sum of what precedes it, as two hex digits.
    if (p.size() < 7) return 0ms;
    const auto sum = tg::hexByteAt(p, p.size() - 2);
    if (!sum || *sum != tg::byteSum(p, 0, p.size() - 2)) {
        m_log(QStringLiteral("door %1 dropped a packet with a wrong checksum").arg(m_name));
        return 0ms;
    }
    const auto parts = tg::parseStationAddress(m_address);
    // An address that does not parse leaves myHex empty, so no BSRCMD packet can match it.
    const QByteArray myHex = parts ? tg::stationAddressHex(*parts) : QByteArray();

    // Layout: "BSRCMD", the station as 8 hex characters at 6, two unchecked characters, then the
    // code, one question letter, 4 data characters and the 2-digit checksum. In a 27-byte packet
    // the code is 16..19, the question 20, the data 21..24 and the checksum 25..26.
    if (p.startsWith("BSRCMD") && p.size() >= 27) {
        if (p.mid(6, 8) != myHex) return 0ms;
        const QByteArray code = p.mid(16, p.size() - 27 + 4);
        if (QString::fromLatin1(code) != tg::codeComplete(m_options.code)) {
            m_log(QStringLiteral("door %1 refused a command with a wrong code").arg(m_name));
            return 0ms;
        }
        const qsizetype q = 16 + code.size();
        const char question = p[q];
        const QByteArray daten = p.mid(q + 1, 4);
        // Pads the value with blanks to 15 characters, or cuts a longer one to 15.
        auto value15 = [](QByteArray v) { return v.leftJustified(15, ' ', true); };
        if (question == 'a') {
            // The register number comes as 4 hex digits, e.g. "0010" reads register 16.
            const int reg = daten.toInt(nullptr, 16);
            const QByteArray v = registerValue(reg).toLatin1();
            // Logged before the answer goes out: whoever waits for the answer finds the line.
            m_log(QStringLiteral("door %1 read register %2 = %3")
                      .arg(m_name)
                      .arg(reg)
                      .arg(QString::fromLatin1(v)));
            answer(0x32, myHex + 'b' + value15(v), d.senderAddress);
        } else {
            std::unique_lock l(m_mutex);
            // A write takes three packets in order: 'e' with "AA00" unlocks, 'c' selects a
            // register, 'd' writes it. Out of order, 'c' or 'd' get no answer.
            if (question == 'e' && daten == "AA00") {
                m_unlocked = true;
            } else if (question == 'c' && m_unlocked) {
                m_selectedRegister = daten.toInt(nullptr, 16);
            } else if (question == 'd' && m_unlocked && m_selectedRegister >= 0) {
                // Only the first two data characters count: "1F00" writes 31, stored as "1F". The
                // write then locks again, so every write needs all three steps.
                const int value = daten.left(2).toInt(nullptr, 16);
                // The station answers a read with the value as two hex digits.
                m_registers[m_selectedRegister] = QString::fromLatin1(tg::upperHex(uint32_t(value), 2));
                const int reg = m_selectedRegister;
                m_unlocked = false;
                m_selectedRegister = -1;
                l.unlock();
                m_log(QStringLiteral("door %1 wrote register %2 = %3").arg(m_name).arg(reg).arg(value));
            } else {
                return 0ms;
            }
            // Released before answering, because answer() takes m_mutex itself and std::mutex is
            // not recursive.
            if (l.owns_lock()) l.unlock();
            answer(0x32, myHex + question + value15(daten), d.senderAddress);
        }
        return 0ms;
    }
    // A reset needs this station's 8 hex characters at 5 and "F5A" at 15. Everything else is
    // logged as an opener with the characters from 15 up to the checksum. Both echo the whole
    // packet, checksum included.
    if (p.startsWith("BSREM")) {
        // A reset packet of this station, or a Baudisch door-opener command: both are acknowledged by
        // echoing the telegram in a 0x1E answer. Logged first, as above.
        if (p.mid(5, 8) == myHex && p.mid(15, 3) == "F5A")
            m_log(QStringLiteral("door %1 reset").arg(m_name));
        else
            m_log(QStringLiteral("door %1 opener %2")
                      .arg(m_name, QString::fromLatin1(p.mid(15, p.size() - 17))));
        answer(0x1E, p, d.senderAddress, acknowledgementLength(p));
    }
    return 0ms;
}

// ---------------------------------------------------------------- serial gateway

SimGateway::SimGateway(QString name, QString address, Options options, Log log)
    : m_name(std::move(name)),
      m_address(std::move(address)),
      m_options(std::move(options)),
      m_log(std::move(log)) {}

SimGateway::~SimGateway() {
    m_receiver.deactivate();
}

// Appends the XOR of all bytes: "\x04\x05" gets 0x01 after it.
QByteArray SimGateway::withCheck(const QByteArray& body) {
    uint8_t x = 0;
    for (const char c : body) x ^= uint8_t(c);
    return body + char(x);
}

bool SimGateway::start() {
    if (!m_sender.open(m_address)) {
        m_log(QStringLiteral("gateway %1 cannot send from %2").arg(m_name, m_address));
        return false;
    }
    if (!m_receiver.activate(m_address, m_options.listenPort,
                             [this](const net::Datagram& d) { return onDatagram(d); })) {
        m_log(QStringLiteral("gateway %1 cannot listen on %2:%3")
                  .arg(m_name, m_address)
                  .arg(m_options.listenPort));
        return false;
    }
    m_log(QStringLiteral("gateway %1 ready %2").arg(m_name, m_address));
    return true;
}

void SimGateway::sendRaw(const QByteArray& bytes) {
    {
        // Recorded before sending so the echo in onDatagram is recognised as an acknowledgement.
        // Only the latest frame is remembered, so a late echo of an earlier one is logged as a new
        // telegram.
        std::lock_guard l(m_mutex);
        m_lastSent = bytes;
    }
    m_sender.sendTo(bytes, m_options.targetHost, m_options.targetPort);
}

void SimGateway::setVideoSwitch(std::function<void(int status)> f) {
    std::lock_guard l(m_mutex);
    m_videoSwitch = std::move(f);
}

void SimGateway::call(const QString& number) {
    // Frame: 0x04, the number's characters, 0x05, check byte; endCall sends the same frame without
    // a number.
    sendRaw(withCheck(QByteArray("\x04") + number.toLatin1() + '\x05'));
    m_log(QStringLiteral("gateway %1 call %2").arg(m_name, number));
}

void SimGateway::endCall() {
    sendRaw(withCheck(QByteArray("\x04\x05", 2)));
    m_log(QStringLiteral("gateway %1 end").arg(m_name));
}

void SimGateway::input(bool on) {
    // Frame: 0x1F, 'D', then '2' for on or '0' for off, then the check byte.
    sendRaw(withCheck(QByteArray("\x1F") + 'D' + (on ? '2' : '0')));
    m_log(QStringLiteral("gateway %1 input %2").arg(m_name, on ? "on" : "off"));
}

std::chrono::milliseconds SimGateway::onDatagram(const net::Datagram& d) {
    const QByteArray& p = d.data;
    if (p.isEmpty()) return 0ms;
    bool ownTelegram;
    {
        std::lock_guard l(m_mutex);
        ownTelegram = p == m_lastSent;
    }
    if (ownTelegram) {
        // The program acknowledged one of our bus telegrams; acknowledgements are not echoed.
        m_log(QStringLiteral("gateway %1 acknowledged").arg(m_name));
        return 0ms;
    }
    QString what = QStringLiteral("telegram %1").arg(QString::fromLatin1(p.toHex(' ')));
    // Recognised frames start with 0x1F and a letter. 'T' needs at least 3 bytes; 'V' and 'L' need
    // 4 and carry their value in the third byte.
    if (p.size() >= 3 && p[0] == '\x1F' && p[1] == 'T') what = QStringLiteral("opener");
    if (p.size() >= 4 && p[0] == '\x1F' && p[1] == 'V') {
        what = QStringLiteral("video status %1").arg(int(p[2]));
        // The callback is copied under the lock and called without it, so it may call
        // setVideoSwitch without a deadlock.
        std::function<void(int)> videoSwitch;
        {
            std::lock_guard l(m_mutex);
            videoSwitch = m_videoSwitch;
        }
        if (videoSwitch) videoSwitch(int(p[2]));
    }
    if (p.size() >= 4 && p[0] == '\x1F' && p[1] == 'L') what = QStringLiteral("video mode %1").arg(int(p[2]));
    m_log(QStringLiteral("gateway %1 %2").arg(m_name, what));
    // What reaches the bus is echoed back: that is how the program knows it was delivered.
    m_sender.sendTo(p, d.senderAddress, m_options.targetPort);
    return 0ms;
}

}  // namespace portvue::sim
