#pragma once
// What the main window does with a server object a configure thread posted (WMUPDATEEVENT): decode
// its picture into the thumbnail, store it in the listener's `servers` under "address:port" (an
// older object under that key is freed), and start the input monitor of a configured Axis camera or
// door camera that has no door station of its own. GUI thread.

#include <QPointer>
#include <memory>

namespace portvue {

class serverObjekt;
class suchThread;
class TVideoConfig;

struct ServerUpdateResult {
    bool stored = false;
    bool replaced = false;  // an older object under the same key was freed
    bool monitorStarted = false;
};

ServerUpdateResult storeServerObject(suchThread& listener, std::unique_ptr<serverObjekt> o,
                                     const QPointer<QObject>& winHandle, TVideoConfig* config);

}  // namespace portvue
