/*
 * Tells from the edges of a camera input whether a multi-button door station's call is to be
 * shown: classifyPulse maps the length of the first pulse to a button, and decide walks one entry
 * per address through Start, Pause and Bild.
 */
#include "app/analogPulse.h"

#include "config/cfgTypes.h"

namespace portvue {

int classifyPulse(uint32_t d) {
    if (d >= 150 && d < 450) return 1;
    for (int button = 2; button <= 9; ++button) {
        const uint32_t low = 450 + uint32_t(button - 2) * 300;
        // The borders fall outside every range: 450 and 750 give 0, while 800 gives button 3 (750
        // < 800 < 1050).
        if (d > low && d < low + 300) return button;
    }
    return 0;
}

const TAnalogObjekt* TAnalogDecoder::find(const QString& address) const {
    auto it = analogObjektListe.find(address);
    return it == analogObjektListe.end() ? nullptr : &it->second;
}

bool TAnalogDecoder::decide(const QString& address, bool inputOn, uint32_t now, const TSingleConfig& record) {
    auto it = analogObjektListe.find(address);
    if (it == analogObjektListe.end()) {
        if (inputOn) analogObjektListe[address] = TAnalogObjekt{address, now, true, 0, Start};
        return false;
    }
    TAnalogObjekt& o = it->second;
    if (inputOn) {
        bool show = false;
        // Example: on at 1000, off at 1600 (a 600 ms pulse, button 2), on again at 1800; the gap
        // of 200 ms is in range, so the picture shows if button 2 is enabled.
        const uint32_t gap = now - o.Zeitpunkt;
        if (!o.Status && o.Zustand == Pause && gap >= kMinGapMs && gap < kMaxGapMs)
            show = o.erkannt >= 1 && o.erkannt <= 9 && record.analogButton(o.erkannt);
        if (show) {
            o.Zustand = Bild;
        } else if (o.Zustand == Bild) {
            show = true;
        } else {
            analogObjektListe.erase(it);
        }
        return show;
    }
    // Only the end of the first pulse goes on; an off after Bild, or any other off, drops the
    // entry.
    if (!o.Status || o.Zustand != Start) {
        analogObjektListe.erase(it);
        return false;
    }
    if (const int b = classifyPulse(now - o.Zeitpunkt); b != 0) o.erkannt = b;
    o.Zeitpunkt = now;
    o.Zustand = Pause;
    o.Status = false;
    return false;
}

}  // namespace portvue
