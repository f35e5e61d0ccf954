#include "player/PlaybackRhythm.h"

#include <algorithm>
#include <cmath>

namespace portvue::player {

int framesPerPass(TBruch speed) {
    return speed.zaehler >= 2 ? 1 + speed.zaehler : 1;
}

int64_t recordedInterval(TTimeStamp prev, TTimeStamp cur) {
    const int64_t m = vvd::toMs(cur) - vvd::toMs(prev);
    return m > 0 ? m : 0;
}

int64_t TPlaybackRhythm::afterPass(TTimeStamp first, TTimeStamp last, int64_t elapsedMs, TBruch speed) {
    if (!m_hasPrev) {
        m_prev = first;
        m_hasPrev = true;
    }
    // A pass of n frames covers n steps at most (n - 1 inside it, one from the previous pass).
    const int64_t m = std::min(recordedInterval(m_prev, last), framesPerPass(speed) * kLongestStepMs);
    m_prev = last;
    const int64_t num = speed.zaehler > 0 ? speed.zaehler : 1;
    const int64_t den = speed.nenner > 0 ? speed.nenner : 1;
    // The time this pass should take at this speed.
    const int64_t target = std::llround(double(m) * double(den) / double(num));
    if (target > elapsedMs) {
        int64_t wait = target - elapsedMs;
        if (wait < m_debt) {
            m_debt -= wait;
            wait = 0;
        } else {
            wait -= m_debt;
            m_debt = 0;
        }
        return wait;
    }
    // Late: what the pass overran its time by is paid back later. Frames with no recorded time
    // between them run late by nothing.
    if (m > 0) m_debt += elapsedMs - target;
    return 0;
}

}  // namespace portvue::player
