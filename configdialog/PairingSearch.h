#pragma once
// "Assign videoserver": finds the video server that is wired to a serial gateway. The bus's video is
// switched off, on and off again; after each switch the search waits until discovery has fetched
// fresh previews, and keeps the servers whose picture followed (none, a picture, none). The first
// one left is the gateway's video server.
//
// The search never blocks the window: each wait is a deadline on the program's clock, checked by a
// short timer, so the dialog keeps drawing and a fake clock drives it in tests. However it ends
// (found, nothing found, cancelled, destroyed) it sends video mode 3 ("output video during voice
// connection") last, so the bus is never left with its video switched on.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace portvue {

// Serial bus telegrams of the gateway page: 0x1F, kind, value, check byte (XOR of the three).
QByteArray gatewayTelegram(char kind, uint8_t value);
// 'V': 1 video off, 2 video on.
inline QByteArray videoStatusTelegram(int status) {
    return gatewayTelegram('V', uint8_t(status));
}
// 'L': 2 "Always output video", 3 "output video during voice connection".
inline QByteArray videoModeTelegram(int mode) {
    return gatewayTelegram('L', uint8_t(mode));
}

struct PairingTimings {
    int stepWaitMs = 4 * 10 * 210;  // long enough for two discovery rounds with fresh previews
    int pollMs = 100;
};

class TPairingSearch : public QObject {
    Q_OBJECT
  public:
    using Sender = std::function<void(const QByteArray& telegram, const QString& address)>;
    // Every device key the listener knows.
    using AllKeys = std::function<QStringList()>;
    // The keys of `keys`, in order, whose device is listed with that picture state (makeList).
    using Filter = std::function<QStringList(const QStringList& keys, bool withPicture)>;

    TPairingSearch(QString gatewayAddress, Sender send, AllKeys allKeys, Filter filter,
                   PairingTimings timings = {}, QObject* parent = nullptr);
    // A search still running is cancelled (video mode 3 is sent).
    ~TPairingSearch() override;

    void start();
    // Ends the search now; it finishes without a result.
    void cancel();
    bool running() const { return m_step != Step::Idle && m_step != Step::Done; }
    int progress() const { return m_progress; }
    QStringList candidates() const { return m_candidates; }

  signals:
    void progressChanged(int percent);
    // The first server whose picture followed the gateway's video; empty when none did or the search
    // was cancelled. Video mode 3 has been sent by then.
    void finished(const QString& key);

  private:
    enum class Step { Idle, FirstOff, On, SecondOff, Done };
    void poll();
    void setProgress(int p);
    void finish(bool found);

    QString m_address;
    Sender m_send;
    AllKeys m_allKeys;
    Filter m_filter;
    PairingTimings m_timings;
    QTimer m_timer;
    Step m_step = Step::Idle;
    uint32_t m_stepStart = 0;
    int m_progress = 0;
    QStringList m_candidates;
};

}  // namespace portvue
