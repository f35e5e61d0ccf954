#pragma once
// The outcome of a blocking socket operation, shared by the transport classes.

namespace portvue::net {

enum class IoStatus { Ok, Timeout, Closed, TooLong, Aborted, NotConnected, Error };

// A short name for logs ("Timeout", "Closed", ...).
const char* ioStatusName(IoStatus s);

}  // namespace portvue::net
