#pragma once
// Keeps the display on while video flows: the desktop's org.freedesktop.ScreenSaver service is asked
// to inhibit the screen saver while at least one stream shows pictures. Sixteen tiles hold one
// inhibition between them. Without a session bus (a service, a test run) this does nothing.

#include <QString>

namespace portvue::video {

class ScreenSaverInhibitor {
  public:
    // Thread-safe. The first acquire() inhibits, the last release() lifts it.
    static void acquire();
    static void release();
    // Number of streams currently holding the display on (for tests).
    static int holders();
    // True while an inhibition cookie is held from the bus.
    static bool inhibited();
};

// Holds the display on for as long as it is engaged; engage()/disengage() may be called repeatedly.
class DisplayKeepAlive {
  public:
    DisplayKeepAlive() = default;
    ~DisplayKeepAlive() { disengage(); }
    DisplayKeepAlive(const DisplayKeepAlive&) = delete;
    DisplayKeepAlive& operator=(const DisplayKeepAlive&) = delete;
    void engage() {
        if (!m_engaged) {
            m_engaged = true;
            ScreenSaverInhibitor::acquire();
        }
    }
    void disengage() {
        if (m_engaged) {
            m_engaged = false;
            ScreenSaverInhibitor::release();
        }
    }
    bool engaged() const { return m_engaged; }

  private:
    bool m_engaged = false;
};

}  // namespace portvue::video
