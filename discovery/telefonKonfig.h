#pragma once
// telefonKonfig: reads and writes registers of one door station, and restarts it, with the station's
// configuration telegrams (UDP to port 8113). The station answers with ordinary door-station telegrams
// on port 8112; the listener's handler passes register answers and acknowledgements to checkPacket of
// the current object, which wakes the waiting sender.
//
// At most one object exists, reachable only through the process-wide reference (create / current /
// release). The receive thread holds a shared reference while it calls checkPacket, so releasing the
// object while an answer is being matched is safe.

#include <QByteArray>
#include <QString>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "net/NetPorts.h"
#include "net/UdpSender.h"

namespace portvue {

struct StationConfigTiming {
    int answerWaitMs = 1000;   // per datagram
    int maxRepeats = 6;        // repetitions after the first send while unanswered (up to 7 sends)
    int resetPauseMs = 20000;  // the station restarts
};

class telefonKonfig {
  public:
    using Timing = StationConfigTiming;

    // Makes a new object the current one (a previous one is released) and returns it.
    static std::shared_ptr<telefonKonfig> create(const QString& address, const QString& code,
                                                 uint16_t port = net::kPortStationConfig, Timing timing = {});
    static std::shared_ptr<telefonKonfig> current();
    static void release();

    ~telefonKonfig();
    telefonKonfig(const telefonKonfig&) = delete;
    telefonKonfig& operator=(const telefonKonfig&) = delete;

    // The address was valid and the socket is ready; otherwise no packet is ever sent.
    bool isInit() const { return inited; }

    void setCode(const QString& code);
    static QString codeComplete(const QString& code);
    // On success fills deviceIP.
    bool isValidIP(const QString& address);

    // Reads one register; empty when the station did not answer.
    QString leseAdresse(int registerAddress);
    // Writes one register in three confirmed steps; false at the first unconfirmed step.
    bool schreibeDaten(int registerAddress, int value);
    // Restarts the station; true when it acknowledged.
    bool reset();
    // Ends the operation in progress at once (it reports no answer) and every later one: for a window
    // that closes while an operation runs on its worker. Callable from any thread.
    void cancel();
    bool cancelled() const;

    // Called with a door-station telegram of code 0x1E or 0x32 (receive thread).
    void checkPacket(const QByteArray& telegram);

    // Inspection.
    QByteArray deviceIPHex() const;
    QString code() const;
    int baudischSequenz() const;
    QByteArray lastPacket() const;
    bool lastTimedOut() const;

  private:
    telefonKonfig(const QString& address, const QString& code, uint16_t port, Timing timing);

    void generierePaket(const QByteArray& datenField);
    void generiereReset();
    void sendePaket();
    bool writeStep(char question, const QByteArray& datenField);

    std::array<int, 4> deviceIP{};
    QString deviceIPString;
    uint16_t devicePort = net::kPortStationConfig;
    Timing m_timing;
    bool inited = false;
    net::UdpSender IdUDPClient1;

    // Shared with checkPacket on the receive thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_signalled = false;
    bool m_cancelled = false;
    QString FCode;
    int32_t FBaudischSequenz = 0;
    QByteArray paket;
    QByteArray FDeviceIPHex;
    int32_t sendTrials = 0;
    bool timeout = false;
    char question = 'a';
    QByteArray myRes;
    QByteArray daten;
    bool writeOK = false;
};

}  // namespace portvue
