#include "app/AppParts.h"

namespace portvue {

AppParts defaultAppParts() {
    AppParts parts;
    // The door video window, the listener, the serial gateway link, the surveillance window, the
    // configuration dialog and the player register here as they join the program.
    return parts;
}

}  // namespace portvue
