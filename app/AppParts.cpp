#include "app/AppParts.h"

#include "app/TaskbarStart.h"
#include "discovery/suchThread.h"

namespace portvue {

AppParts defaultAppParts() {
    AppParts parts;
    // The listener: created with the main window as the destination of its messages, started at once;
    // stopping it (interrupt, wait) makes its thread release the sockets and the relay reader itself.
    parts.listener = [](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<ThreadWorker>(std::make_unique<suchThread>(QPointer<QObject>(&window)));
    };
    // The door video window, the listener, the serial gateway link, the surveillance window, the
    // configuration dialog and the player register here as they join the program.
    return parts;
}

}  // namespace portvue
