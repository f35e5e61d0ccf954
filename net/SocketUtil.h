#pragma once
// Small POSIX socket helpers shared by the transport classes (not part of the public interface).

#include <netinet/in.h>
#include <QString>
#include <optional>

namespace portvue::net::detail {

// Parses dotted IPv4 text; an empty text means 0.0.0.0.
std::optional<in_addr> parseIPv4(const QString& text);
sockaddr_in makeAddress(const in_addr& addr, uint16_t port);
QString addressText(const in_addr& addr);
QString lastErrorText();

// A non-blocking eventfd used to wake a thread that waits in poll(); -1 on failure.
int makeWakeFd();
void signalWakeFd(int fd);
void drainWakeFd(int fd);

// Binds a socket to a network device (needs CAP_NET_RAW); false when the kernel refused.
bool bindToDevice(int fd, const QString& interfaceName);

}  // namespace portvue::net::detail
