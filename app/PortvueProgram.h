#pragma once
// The program start, in its order: one instance per login session, the reboot lock, the
// configuration (refusing one written by a newer version), the language (asked on the very first
// start), the application title, the main window, the autostart offer, the message loop, and at the
// end everything freed in reverse order. main() only creates the QApplication and runs this.

#include <QString>
#include <memory>

#include "app/AppParts.h"
#include "app/Autostart.h"

namespace portvue {

class SingleInstance;
class TRebootSperre;
class TVideoConfig;
class Tcopyright;
class TForm1;
class TerminationSignals;

struct StartupOptions {
    QString lockPath;      // empty: the per-session default
    QString registryFile;  // empty: $XDG_CONFIG_HOME/portvue/registry.reg
    AutostartLocations autostart = AutostartLocations::standard();
    QString executable;  // empty: this program's file
    bool handleTerminationSignals = true;
};

class PortvueProgram {
  public:
    enum class Start {
        Running,            // the main window exists; run() enters the message loop
        AlreadyRunning,     // another instance holds the lock; nothing was touched
        VersionTooNew,      // the configuration comes from a newer version; the error was shown
        LanguageCancelled,  // the first-start language dialog was cancelled; nothing was written
        Quit,               // the autostart question was cancelled; the program has shut down
    };

    PortvueProgram(StartupOptions options, AppParts parts);
    ~PortvueProgram();  // frees in reverse order: main window, configuration, reboot lock, lock

    Start start();
    // Shows the splash panel when configured and runs the message loop until the main window closes.
    int run();

    Tcopyright* mainWindow() const { return m_main.get(); }
    TVideoConfig* config() const { return m_config.get(); }

  private:
    // A damaged settings file was set aside while the configuration was read: the user is told,
    // with the name of the set-aside file, before anything else is asked.
    void tellAboutDamagedSettings();

    StartupOptions m_options;
    AppParts m_parts;
    std::unique_ptr<SingleInstance> m_lock;
    std::unique_ptr<TRebootSperre> m_reboot;
    std::unique_ptr<TVideoConfig> m_config;
    std::unique_ptr<Tcopyright> m_main;
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_showSplash = false;
};

}  // namespace portvue
