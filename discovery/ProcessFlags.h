#pragma once
// Process-wide flags shared between the configuration dialog and the discovery side.

#include <atomic>

namespace portvue {

// Set while the configuration dialog is shown: new camera server objects then fetch a preview
// picture. The listener clears it when it is created.
inline std::atomic<bool> configDialogOpen{false};

}  // namespace portvue
