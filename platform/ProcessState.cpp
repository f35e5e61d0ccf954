/*
 * Holds registered resets in a mutex-guarded list made on first use and runs them in order,
 * gathering the non-empty texts they return.
 */
#include "platform/ProcessState.h"

#include <mutex>
#include <vector>

namespace portvue {

namespace {
struct Resets {
    std::mutex mutex;
    std::vector<ProcessStateReset> list;
};
// Made on first use: registrations come from static initializers of other files.
Resets& resets() {
    static Resets r;
    return r;
}
}  // namespace

void registerProcessStateReset(ProcessStateReset reset) {
    std::lock_guard lock(resets().mutex);
    resets().list.push_back(std::move(reset));
}

QStringList resetProcessState() {
    // Runs a copy outside the lock, so a reset that registers another does not deadlock.
    std::vector<ProcessStateReset> list;
    {
        std::lock_guard lock(resets().mutex);
        list = resets().list;
    }
    QStringList leftovers;
    for (const ProcessStateReset& reset : list) {
        const QString what = reset();
        if (!what.isEmpty()) leftovers << what;
    }
    return leftovers;
}

}  // namespace portvue
