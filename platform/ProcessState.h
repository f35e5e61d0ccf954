#pragma once
// State that lives as long as the process: the door request queue, notices given once per run, the
// folder a save dialog opened last, the language in use, overrides a caller installs (the fake clock,
// the prompts). Whoever keeps such state registers here how to bring it back to how it was at start.
//
// The program never calls resetProcessState(): its run is one process. A test program runs many tests
// one after the other in one process and calls it after each, so that no test sees what an earlier
// one left behind.

#include <QString>
#include <QStringList>
#include <functional>

namespace portvue {

// Brings one piece of state back to its start. Returns what the caller should have undone itself and
// did not (an override still installed), for the test to be told; empty when there was nothing.
using ProcessStateReset = std::function<QString()>;

// Usually from a namespace-scope initializer beside the state it resets.
void registerProcessStateReset(ProcessStateReset reset);

// Runs every registered reset, in the order they were registered; what they report.
QStringList resetProcessState();

}  // namespace portvue
