#pragma once
// The smart-home bridge as a part of the program: started with the main window when it is switched
// on, configured again when the configuration dialog closes, stopped first at shutdown. It follows
// the call events hub (rings, first pictures, what was done at the door, how calls ended, the
// cameras) for the bridge and carries out the commands that passed the bridge's gate, the
// door opener through the very path of the door window's button (DoorOpener.h): the serial bus
// gateway, the Baudisch telegram, the camera output or the form POST, with the same code rules. Every
// remote opening is logged, shown in the tray and, where a door window shows the door, there too.

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/AppParts.h"
#include "appmsg/CallEvents.h"
#include "smarthome/SmartHome.h"

namespace portvue {

class Tcopyright;
class TVideobild;
class TActionTracker;
class TSingleConfig;
class TVideoConfig;

class TSmartHomeLink : public QObject, public AppWorker {
    Q_OBJECT
  public:
    explicit TSmartHomeLink(Tcopyright& window);
    ~TSmartHomeLink() override;

    void start() override;
    void stop() override;
    void settingsChanged() override;

    smarthome::TSmartHome& bridge() { return *m_home; }
    // The door window showing the record's door now, if any.
    TVideobild* windowShowing(const TSingleConfig& record) const;

  private:
    void apply();
    void callEvent(const CallEvent& e);
    void execute(const smarthome::TCommand& command);
    void refuse(const smarthome::TCommand& command, const QString& reason);

    Tcopyright& m_window;
    std::unique_ptr<smarthome::TSmartHome> m_home;
    // Camera names by "address:port", as the surveillance tiles report them.
    QHash<QString, QString> m_cameras;
};

// The doors and cameras of the configuration, as the bridge announces them.
smarthome::TSmartHomeInventory smartHomeInventory(const TVideoConfig& config);

}  // namespace portvue
