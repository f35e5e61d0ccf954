#pragma once
// Every logging category of the program, in one list. All are quiet below warnings by default and
// are switched on with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="portvue.stream.debug=true" or
// "portvue.*=true" (README, Troubleshooting, lists them with what each one tells).

#include <QLoggingCategory>

// Variable, category name. Add a category here, and to the README's list.
#define PORTVUE_LOGGING_CATEGORIES(CATEGORY)              \
    CATEGORY(lcShell, "portvue.shell")                    \
    CATEGORY(lcCalls, "portvue.calls")                    \
    CATEGORY(lcGateway, "portvue.gateway")                \
    CATEGORY(lcConfig, "portvue.config")                  \
    CATEGORY(lcReboot, "portvue.rebootlock")              \
    CATEGORY(lcRegistry, "portvue.registry")              \
    CATEGORY(lcWake, "portvue.wake")                      \
    CATEGORY(lcListener, "portvue.listener")              \
    CATEGORY(lcNet, "portvue.net")                        \
    CATEGORY(lcDevices, "portvue.devices")                \
    CATEGORY(lcAxis, "portvue.axis")                      \
    CATEGORY(lcMdns, "portvue.mdns")                      \
    CATEGORY(lcStream, "portvue.stream")                  \
    CATEGORY(lcRecording, "portvue.recording")            \
    CATEGORY(lcDoor, "portvue.door")                      \
    CATEGORY(lcDoorRequests, "portvue.door.requests")     \
    CATEGORY(lcDoorFrame, "portvue.doorframe")            \
    CATEGORY(lcSurv, "portvue.surveillance")              \
    CATEGORY(lcTile, "portvue.surveillance.tile")         \
    CATEGORY(lcPlayer, "portvue.player")                  \
    CATEGORY(lcKonfig, "portvue.konfig")                  \
    CATEGORY(lcDeviceCommand, "portvue.konfig.command")   \
    CATEGORY(lcWriter, "portvue.konfig.writer")           \
    CATEGORY(lcGatewayAdoption, "portvue.konfig.gateway") \
    CATEGORY(lcL10n, "portvue.l10n")

namespace portvue {

#define PORTVUE_DECLARE_CATEGORY(variable, name) Q_DECLARE_LOGGING_CATEGORY(variable)
PORTVUE_LOGGING_CATEGORIES(PORTVUE_DECLARE_CATEGORY)
#undef PORTVUE_DECLARE_CATEGORY

// The names of all categories, in the order above.
QStringList loggingCategoryNames();

}  // namespace portvue
