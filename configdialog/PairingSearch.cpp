/*
 * Finds the video server showing a gateway's bus picture by switching the bus video off, on and
 * off again, narrowing the candidate keys by the filter after each step's wait. The timer drives
 * poll, which advances once stepWaitMs have passed; finish sends the video mode telegram and
 * reports the first candidate.
 */
#include "configdialog/PairingSearch.h"

#include "config/cfgHelpers.h"
#include "platform/Clock.h"

namespace portvue {

// Four bytes: the 0x1F start, the kind, the value, then the checksum over those three.
QByteArray gatewayTelegram(char kind, uint8_t value) {
    QByteArray t;
    t.append('\x1F');
    t.append(kind);
    t.append(char(value));
    t.append(char(checksum(t)));
    return t;
}

TPairingSearch::TPairingSearch(QString gatewayAddress, Sender send, AllKeys allKeys, Filter filter,
                               PairingTimings timings, QObject* parent)
    : QObject(parent),
      m_address(std::move(gatewayAddress)),
      m_send(std::move(send)),
      m_allKeys(std::move(allKeys)),
      m_filter(std::move(filter)),
      m_timings(timings) {
    // A pollMs of 0 or below still gives a 1 ms interval.
    m_timer.setInterval(qMax(1, m_timings.pollMs));
    connect(&m_timer, &QTimer::timeout, this, &TPairingSearch::poll);
}

TPairingSearch::~TPairingSearch() {
    // Signals are blocked so finished reaches nobody during destruction; the video mode telegram
    // still goes out.
    if (running()) {
        const QSignalBlocker quiet(this);
        finish(false);
    }
}

void TPairingSearch::setProgress(int p) {
    m_progress = p;
    emit progressChanged(p);
}

void TPairingSearch::start() {
    // A start while running is ignored, so candidates and step are not reset midway.
    if (running()) return;
    m_candidates.clear();
    setProgress(10);
    m_send(videoStatusTelegram(1), m_address);
    m_step = Step::FirstOff;
    m_stepStart = Clock::ticks();
    m_timer.start();
}

void TPairingSearch::cancel() {
    if (running()) finish(false);
}

void TPairingSearch::poll() {
    if (!running() || Clock::ticksSince(m_stepStart) < uint32_t(qMax(0, m_timings.stepWaitMs))) return;
    switch (m_step) {
        case Step::FirstOff:
            // The servers without a picture while the bus shows none.
            m_candidates = m_filter(m_allKeys(), false);
            setProgress(33);
            m_send(videoStatusTelegram(2), m_address);
            m_step = Step::On;
            break;
        case Step::On:
            // Only survivors are filtered, so a server must be dark, lit, then dark again to
            // remain.
            m_candidates = m_filter(m_candidates, true);
            setProgress(66);
            m_send(videoStatusTelegram(1), m_address);
            m_step = Step::SecondOff;
            break;
        case Step::SecondOff:
            m_candidates = m_filter(m_candidates, false);
            setProgress(100);
            finish(true);
            return;
        default:
            return;
    }
    m_stepStart = Clock::ticks();
}

void TPairingSearch::finish(bool found) {
    m_timer.stop();
    m_step = Step::Done;
    // Cancelled or with no survivor, value(0) yields an empty key.
    if (!found) m_candidates.clear();
    m_send(videoModeTelegram(3), m_address);
    emit finished(m_candidates.value(0));
}

}  // namespace portvue
