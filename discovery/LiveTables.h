#pragma once
// Small tables of the listener that several threads touch, each behind a lock of its own, plus the
// interfaces by which the device-discovery side plugs its objects into the listener's live tables.

#include <QString>
#include <cstdint>
#include <mutex>

#include "config/cfgTypes.h"
#include "platform/SortedStringList.h"

namespace portvue {

// Last accepted sequence number of one sender.
struct intObjekt {
    int32_t sequenceNumber = 0;
    uint32_t lastUsed = 0;  // tick of the last check, used only to bound the table
};

// The sequence table shared by the door-station and state-change handlers (and by every receive
// thread): one entry per sender address.
class SequenceTable {
  public:
    // More senders than any installation has; beyond it the least recently heard sender is forgotten,
    // so a peer inventing sender addresses cannot grow the table without limit.
    static constexpr int kMaxEntries = 4096;

    // True when `number` is new for `sender`: greater than the last accepted one, or below 10 (a
    // station that wrapped past 255 or restarted is heard again). A new number is stored.
    bool checkSequence(int number, const QString& sender);
    int count() const;
    void clear();

  private:
    mutable std::mutex m_mutex;
    OwningSortedList<intObjekt> m_list{Duplicates::Ignore};
};

// Time of the last processed answer of one address.
struct gefundenesObjekt {
    uint32_t timestamp = 0;
};

// The per-address hold-off of the discovery handlers.
class HoldOffTable {
  public:
    static constexpr int kMaxEntries = 4096;

    // True when an answer from `address` is to be processed: the address is new, or its entry is at
    // least `holdOffMs` old. The entry is then stamped with now.
    bool accept(const QString& address, uint32_t holdOffMs);
    int count() const;
    void clear();

  private:
    mutable std::mutex m_mutex;
    OwningSortedList<gefundenesObjekt> m_list{Duplicates::Ignore};
};

// What the listener needs to know of a camera server object to age it out. The device-discovery side
// derives its server objects from this.
class LiveServerEntry {
  public:
    virtual ~LiveServerEntry() = default;
    virtual uint32_t timing() const = 0;  // tick of creation or last refresh
    virtual TVideoServerType serverTyp() const = 0;
    virtual QString adresse() const = 0;  // IPv4 address
};

// A running input monitor as the listener sees it: destroying it stops the monitor and waits for it.
class LiveMonitor {
  public:
    virtual ~LiveMonitor() = default;
    // Asks the monitor to stop without waiting.
    virtual void requestStop() = 0;
};

// Age of an entry stamped `stamp`, as a signed 32-bit value (a stamp "in the future", after the tick
// counter wrapped, gives a negative age).
inline int32_t entryAge(uint32_t now, uint32_t stamp) {
    return static_cast<int32_t>(now - stamp);
}
// Entries older than this, or with a negative age, are removed.
constexpr int32_t kLiveEntryMaxAgeMs = 60000;
inline bool entryExpired(uint32_t now, uint32_t stamp) {
    const int32_t age = entryAge(now, stamp);
    return age > kLiveEntryMaxAgeMs || age < 0;
}

}  // namespace portvue
