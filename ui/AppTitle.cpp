/*
 * Loads the program's window icon from the resources.
 */
#include "ui/AppTitle.h"

#include "resources/PortvueResources.h"

namespace portvue {

QIcon applicationWindowIcon() {
    return resourceIcon(QStringLiteral("nvarnekWeiss"));
}

}  // namespace portvue
