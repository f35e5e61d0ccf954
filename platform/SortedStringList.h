#pragma once
// A list of (text key, object) pairs kept sorted by key in code-unit order, case-sensitive.
// The configuration indexes and the discovery tables all use it:
//  - duplicates are accepted, ignored or rejected, fixed per list;
//  - look-up by key gives the first entry with that key;
//  - an owning list frees its objects when entries are removed; a pointing list never does.
// A new entry goes before existing entries with the same key (it lands on the first position whose
// key is not smaller), so a look-up of a duplicated key finds the newest one.

#include <QString>
#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace portvue {

enum class Duplicates { Accept, Ignore, Reject };

template <typename T, bool Owning>
class SortedStringList {
  public:
    using Ptr = std::conditional_t<Owning, std::unique_ptr<T>, T*>;

    explicit SortedStringList(Duplicates d) : m_dups(d) {}
    SortedStringList(const SortedStringList&) = delete;
    SortedStringList& operator=(const SortedStringList&) = delete;
    SortedStringList(SortedStringList&&) = default;
    SortedStringList& operator=(SortedStringList&&) = default;

    Duplicates duplicates() const { return m_dups; }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Adds an entry. Returns its position; for an ignored duplicate the position of the existing entry;
    // -1 when the key exists and duplicates are rejected. An owning list frees an object it does not keep.
    int add(const QString& key, Ptr obj) {
        int pos = 0;
        const bool found = find(key, pos);
        if (found && m_dups == Duplicates::Reject) return -1;
        if (found && m_dups == Duplicates::Ignore) return pos;
        m_entries.insert(m_entries.begin() + pos, Entry{key, std::move(obj)});
        return pos;
    }

    // True when the key exists; pos is the first entry with the key, or where it would be inserted.
    bool find(const QString& key, int& pos) const {
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                   [](const Entry& e, const QString& k) { return compare(e.key, k) < 0; });
        pos = int(it - m_entries.begin());
        return it != m_entries.end() && compare(it->key, key) == 0;
    }

    int indexOf(const QString& key) const {
        int pos = 0;
        return find(key, pos) ? pos : -1;
    }

    // Position of the first entry holding exactly this object, or -1.
    int indexOfObject(const T* obj) const {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (get(m_entries[i].obj) == obj) return int(i);
        return -1;
    }

    T* value(const QString& key) const {
        const int i = indexOf(key);
        return i < 0 ? nullptr : get(m_entries[size_t(i)].obj);
    }

    T* at(int i) const { return (i >= 0 && i < count()) ? get(m_entries[size_t(i)].obj) : nullptr; }
    const QString& keyAt(int i) const { return m_entries[size_t(i)].key; }

    // Removes an entry; an owning list frees its object.
    void removeAt(int i) {
        if (i >= 0 && i < count()) m_entries.erase(m_entries.begin() + i);
    }

    // Removes an entry and hands its object to the caller.
    Ptr takeAt(int i) {
        Ptr p = std::move(m_entries[size_t(i)].obj);
        m_entries.erase(m_entries.begin() + i);
        return p;
    }

    void clear() { m_entries.clear(); }

    template <typename F>
    void forEach(F&& f) const {
        for (const Entry& e : m_entries) f(e.key, get(e.obj));
    }

    static int compare(const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive); }

  private:
    struct Entry {
        QString key;
        Ptr obj;
    };
    static T* get(const std::unique_ptr<T>& p) { return p.get(); }
    static T* get(T* p) { return p; }

    Duplicates m_dups;
    std::vector<Entry> m_entries;
};

template <typename T>
using OwningSortedList = SortedStringList<T, true>;
template <typename T>
using PointingSortedList = SortedStringList<T, false>;

}  // namespace portvue
