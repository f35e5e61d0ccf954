#pragma once
// Small POSIX socket helpers shared by the transport classes (not part of the public interface).

#include <netinet/in.h>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "net/IoStatus.h"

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

// The end of a blocking call's time allowance. A negative allowance means no limit.
class Deadline {
  public:
    static Deadline after(int ms);
    bool unlimited() const { return m_unlimited; }
    // Milliseconds left, 0 once it has passed, -1 without a limit (what poll() wants).
    int remainingMs() const;
    bool passed() const;
    // The earlier of the two.
    static Deadline earlier(const Deadline& a, const Deadline& b);

  private:
    std::chrono::steady_clock::time_point m_at{};
    bool m_unlimited = true;
};

// The one wait behind every blocking socket call of the transport classes: poll() on the socket and on
// a wake descriptor that another thread signals to end the wait at once. A poll() interrupted by a
// signal is resumed with the time that is left, not with the whole allowance again. Whether a wake-up
// means "stop" is the caller's predicate, asked before every poll() and after it, so a stop that
// arrives just before the wait begins is never missed.
class WakeablePoll {
  public:
    WakeablePoll();
    ~WakeablePoll();
    WakeablePoll(const WakeablePoll&) = delete;
    WakeablePoll& operator=(const WakeablePoll&) = delete;

    // Any thread: ends a pending wait (and the next one, until drain()).
    void wake();
    // The waiting thread, before a new connection: forgets wake-ups that were dealt with.
    void drain();
    // Ok when `fd` is ready for `events`; Aborted when `stopped()` is true or a wake-up came; Timeout
    // when `deadline` passed; Error when poll() failed.
    IoStatus wait(int fd, short events, const Deadline& deadline, const std::function<bool()>& stopped);

  private:
    int m_fd = -1;
};

// Binds a socket to a network device (needs CAP_NET_RAW); false when the kernel refused.
bool bindToDevice(int fd, const QString& interfaceName);

}  // namespace portvue::net::detail
