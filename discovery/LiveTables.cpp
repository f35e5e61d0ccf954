/*
 * Two small lock-guarded tables kept per sender address, each capped at kMaxEntries. SequenceTable
 * keeps the last accepted sequence number of each sender so that repeated telegrams are dropped.
 * HoldOffTable keeps the time each address's answer was last processed so that answers arriving
 * too soon are refused. When a table is full, the shared dropOldest helper evicts the entry with
 * the largest tick age before a new sender is added.
 */
#include "discovery/LiveTables.h"

#include "platform/Clock.h"

namespace portvue {

namespace {
// Removes the entry used longest ago.
template <typename List, typename Stamp>
void dropOldest(List& list, Stamp stampOf) {
    // Ages are taken as unsigned differences, so a stamp from just before the tick counter wrapped
    // still gives a small positive age and is not picked as the oldest.
    const uint32_t now = Clock::ticks();
    int oldest = -1;
    uint32_t oldestAge = 0;
    for (int i = 0; i < list.count(); ++i) {
        const uint32_t age = now - stampOf(list.at(i));
        // On ties the first entry scanned is kept.
        if (oldest < 0 || age > oldestAge) {
            oldest = i;
            oldestAge = age;
        }
    }
    list.removeAt(oldest);
}
}  // namespace

bool SequenceTable::checkSequence(int number, const QString& sender) {
    std::lock_guard lock(m_mutex);
    intObjekt* entry = m_list.value(sender);
    if (!entry) {
        // The eviction happens only for an unknown sender, so a full table still updates senders
        // it already holds.
        if (m_list.count() >= kMaxEntries) dropOldest(m_list, [](const intObjekt* o) { return o->lastUsed; });
        auto fresh = std::make_unique<intObjekt>();
        entry = fresh.get();
        m_list.add(sender, std::move(fresh));
    }
    entry->lastUsed = Clock::ticks();
    // A new entry starts at 0, so its first number is accepted: 0 passes the "below 10" rule and
    // any larger number passes the comparison. With a stored 200, 201 is accepted, 200 is refused
    // as a repeat, and 5 is accepted again.
    const bool isNew = number > entry->sequenceNumber || number < 10;
    if (isNew) entry->sequenceNumber = number;
    return isNew;
}

int SequenceTable::count() const {
    std::lock_guard lock(m_mutex);
    return m_list.count();
}

void SequenceTable::clear() {
    std::lock_guard lock(m_mutex);
    m_list.clear();
}

bool HoldOffTable::accept(const QString& address, uint32_t holdOffMs) {
    std::lock_guard lock(m_mutex);
    const uint32_t now = Clock::ticks();
    if (gefundenesObjekt* entry = m_list.value(address)) {
        // Unsigned subtraction keeps this correct across a tick wrap; a refused answer leaves the
        // old stamp, so the hold-off counts from the last accepted answer.
        if (now - entry->timestamp < holdOffMs) return false;
        entry->timestamp = now;
        return true;
    }
    if (m_list.count() >= kMaxEntries)
        dropOldest(m_list, [](const gefundenesObjekt* o) { return o->timestamp; });
    auto fresh = std::make_unique<gefundenesObjekt>();
    fresh->timestamp = now;
    m_list.add(address, std::move(fresh));
    return true;
}

int HoldOffTable::count() const {
    std::lock_guard lock(m_mutex);
    return m_list.count();
}

void HoldOffTable::clear() {
    std::lock_guard lock(m_mutex);
    m_list.clear();
}

}  // namespace portvue
