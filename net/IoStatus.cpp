/*
 * Gives each IoStatus a fixed short name for log lines; the names are string literals, so callers
 * may keep the returned pointer.
 */
#include "net/IoStatus.h"

namespace portvue::net {

const char* ioStatusName(IoStatus s) {
    switch (s) {
        case IoStatus::Ok:
            return "Ok";
        case IoStatus::Timeout:
            return "Timeout";
        case IoStatus::Closed:
            return "Closed";
        case IoStatus::TooLong:
            return "TooLong";
        case IoStatus::Aborted:
            return "Aborted";
        case IoStatus::NotConnected:
            return "NotConnected";
        case IoStatus::Error:
            return "Error";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // IoStatus.
    return "?";
}

}  // namespace portvue::net
