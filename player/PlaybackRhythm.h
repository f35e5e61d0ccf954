#pragma once
// The arithmetic of playback speed, free of threads and clocks so it can be checked exactly.
//
// One playback pass reads one frame, or at fast speeds (a factor of 2/1 and more) that frame and as
// many further frames as the numerator says, and shows only the last. The pass then waits for the
// recorded time it covered, scaled by the speed, less the time reading and decoding took. When a pass
// runs late, the lateness is kept as debt and paid back from later waits, so the recording keeps its
// overall pace instead of drifting.

#include <cstdint>

#include "recording/VvdFormat.h"

namespace portvue::player {

// A speed factor as a fraction.
struct TBruch {
    int32_t zaehler = 1;  // numerator
    int32_t nenner = 1;   // denominator
    friend bool operator==(const TBruch&, const TBruch&) = default;
};

// Frames one pass reads at this speed: 1, or 1 + numerator from a factor of 2 upwards.
int framesPerPass(TBruch speed);

// The longest recorded step between two frames that playback waits out. Longer steps are gaps, not
// a slow camera: the clock went forward, the camera stalled, a recording paused. Waiting out an hour
// of nothing would look like a hang, so a gap plays as this long.
constexpr int64_t kLongestStepMs = 5000;

// Recorded milliseconds from `prev` to `cur`, across midnight and day changes. Time stamps that go
// backwards (a clock set back while recording) count as no time at all.
int64_t recordedInterval(TTimeStamp prev, TTimeStamp cur);

class TPlaybackRhythm {
  public:
    // After a pause: the next pass has no previous frame and is shown at once.
    void restart() { m_hasPrev = false; }

    // A pass read frames from `first` to `last` (the same stamp for a single frame) and took
    // `elapsedMs`. Returns how long to wait before the next pass, in milliseconds.
    int64_t afterPass(TTimeStamp first, TTimeStamp last, int64_t elapsedMs, TBruch speed);

    int64_t debt() const { return m_debt; }

  private:
    TTimeStamp m_prev;
    bool m_hasPrev = false;
    int64_t m_debt = 0;
};

}  // namespace portvue::player
