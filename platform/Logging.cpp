/*
 * Expands the single category list twice: once defining every category with warnings and above
 * enabled by default, once collecting their names in list order.
 */
#include "platform/Logging.h"

#include <QStringList>

namespace portvue {

#define PORTVUE_DEFINE_CATEGORY(variable, name) Q_LOGGING_CATEGORY(variable, name, QtWarningMsg)
PORTVUE_LOGGING_CATEGORIES(PORTVUE_DEFINE_CATEGORY)
#undef PORTVUE_DEFINE_CATEGORY

QStringList loggingCategoryNames() {
#define PORTVUE_CATEGORY_NAME(variable, name) QStringLiteral(name),
    return {PORTVUE_LOGGING_CATEGORIES(PORTVUE_CATEGORY_NAME)};
#undef PORTVUE_CATEGORY_NAME
}

}  // namespace portvue
