#include "app/AppParts.h"

#include "app/TaskbarStart.h"
#include "discovery/suchThread.h"

namespace portvue {

namespace {
// The listener is stopped with its own stop(), which also cuts short a relay connection attempt in
// progress, so shutdown never waits for a relay server that does not answer.
class ListenerWorker : public AppWorker {
public:
    explicit ListenerWorker(Tcopyright& window) : m_thread(std::make_unique<suchThread>(QPointer<QObject>(&window))) {}
    ~ListenerWorker() override { ListenerWorker::stop(); }
    void start() override { m_thread->start(); }
    void stop() override {
        if (!m_thread) return;
        m_thread->stop();
        m_thread->wait();
    }

private:
    std::unique_ptr<suchThread> m_thread;
};
}  // namespace

AppParts defaultAppParts() {
    AppParts parts;
    // The listener: created with the main window as the destination of its messages, started at once;
    // stopping it makes its thread release the sockets and the relay reader itself.
    parts.listener = [](Tcopyright& window) -> std::unique_ptr<AppWorker> {
        return std::make_unique<ListenerWorker>(window);
    };
    // The door video window, the listener, the serial gateway link, the surveillance window, the
    // configuration dialog and the player register here as they join the program.
    return parts;
}

}  // namespace portvue
