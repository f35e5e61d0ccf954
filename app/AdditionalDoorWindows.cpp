/*
 * Keeps the extra door windows as address and guarded-pointer pairs in the order they were added.
 * Because each entry is a QPointer, a window destroyed elsewhere reads as null, and find, all and
 * states skip it. Both close variants take the entry out of the list before stopping and deleting
 * the window.
 */
#include "app/AdditionalDoorWindows.h"

#include <algorithm>

#include "doorwindow/HauptProgramm.h"

namespace portvue {

void TAdditionalDoorWindows::add(const QString& address, TVideobild* window) {
    m_windows.emplace_back(address, window);
}

TVideobild* TAdditionalDoorWindows::find(const QString& address) const {
    for (const auto& [key, w] : m_windows)
        if (key == address && w) return w.data();
    return nullptr;
}

QList<TVideobild*> TAdditionalDoorWindows::all() const {
    QList<TVideobild*> out;
    for (const auto& [key, w] : m_windows)
        if (w) out << w.data();
    return out;
}

QList<AdditionalViewState> TAdditionalDoorWindows::states() const {
    QList<AdditionalViewState> out;
    for (const auto& [key, w] : m_windows)
        if (w) out << AdditionalViewState{key, w->isVisible(), w->videoOnly()};
    return out;
}

void TAdditionalDoorWindows::stopAndFree(TVideobild* window) {
    if (!window) return;
    // Cleared first, so the window's end-of-call hook cannot run while it is stopped and deleted.
    window->callEnd = nullptr;
    window->stopVideo();
    delete window;
}

void TAdditionalDoorWindows::close(const QString& address) {
    const auto it =
        std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& e) { return e.first == address; });
    if (it == m_windows.end()) return;
    // Copied before erase, because erase invalidates the iterator.
    QPointer<TVideobild> w = it->second;
    m_windows.erase(it);
    stopAndFree(w.data());
}

bool TAdditionalDoorWindows::close(TVideobild* window) {
    if (!window) return false;
    const auto before = m_windows.size();
    // Drops every entry that holds this window, not just the first one.
    std::erase_if(m_windows, [&](const auto& e) { return e.second == window; });
    if (m_windows.size() == before) return false;  // not ours (any more): freed by whoever holds it
    stopAndFree(window);
    return true;
}

void TAdditionalDoorWindows::forget(TVideobild* window) {
    std::erase_if(m_windows, [&](const auto& e) { return e.second == window; });
}

void TAdditionalDoorWindows::closeAll() {
    // The list is emptied before any window is stopped. A close() reached during stopping then
    // finds nothing and returns false. clear() leaves the moved-from vector definitely empty.
    auto windows = std::move(m_windows);
    m_windows.clear();
    for (auto& [key, w] : windows) stopAndFree(w.data());
}

}  // namespace portvue
