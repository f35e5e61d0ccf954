#pragma once
// Pulse decoder for analogue door stations with several call buttons. Such a station tells which
// button was pressed by the length of a first pulse on the camera input, then raises the input again
// for the call itself. One TAnalogObjekt per camera address keeps what the decoder saw so far.

#include <QString>
#include <cstdint>
#include <map>

namespace portvue {

class TSingleConfig;

enum TAnalogState : int32_t { Start = 0, Pause = 1, Bild = 2 };

struct TAnalogObjekt {
    QString IPAdresse;
    uint32_t Zeitpunkt = 0;  // tick of the last edge
    bool Status = false;     // the input was seen on
    int32_t erkannt = 0;     // recognised call button 1..9, 0 = none
    TAnalogState Zustand = Start;
};

// The call button a first pulse of `d` ms stands for: 1 for 150 <= d < 450, then one button per
// 300 ms step up to 9 (2550 < d < 2850). The step borders themselves and anything outside give 0.
int classifyPulse(uint32_t d);

class TAnalogDecoder {
  public:
    // Gap between the first pulse and the call: shorter is a bounce, longer a new first pulse.
    static constexpr uint32_t kMinGapMs = 50;
    static constexpr uint32_t kMaxGapMs = 500;

    // One input change of camera `address` at tick `now`; true when the picture is to be shown
    // (the call of an enabled button has begun, or goes on).
    bool decide(const QString& address, bool inputOn, uint32_t now, const TSingleConfig& record);

    const TAnalogObjekt* find(const QString& address) const;
    int count() const { return int(analogObjektListe.size()); }

  private:
    std::map<QString, TAnalogObjekt> analogObjektListe;
};

}  // namespace portvue
