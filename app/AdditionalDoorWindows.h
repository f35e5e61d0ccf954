#pragma once
// The additional door windows (further calls while the main display is busy) and the on-demand
// preview windows, by the address of what they show, in creation order. This list is their one
// owner: a call window leaves it only through close(), which stops and frees it; a preview frees
// itself when it closes and is only forgotten here.

#include <QList>
#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

#include "app/DoorCallDecision.h"

namespace portvue {

class TVideobild;

class TAdditionalDoorWindows {
  public:
    TAdditionalDoorWindows() = default;
    TAdditionalDoorWindows(const TAdditionalDoorWindows&) = delete;
    TAdditionalDoorWindows& operator=(const TAdditionalDoorWindows&) = delete;
    ~TAdditionalDoorWindows() { closeAll(); }

    // Takes `window` into the list under `address`.
    void add(const QString& address, TVideobild* window);
    // The first window of `address` that still exists.
    TVideobild* find(const QString& address) const;
    QList<TVideobild*> all() const;
    int count() const { return int(m_windows.size()); }
    // What each window shows, for the dispatch's decisions.
    QList<AdditionalViewState> states() const;

    // Stops and frees the first window listed under `address`.
    void close(const QString& address);
    // Stops and frees `window` if it is in the list; false when it is not (any more).
    bool close(TVideobild* window);
    // Removes `window` from the list without freeing it (a preview that frees itself).
    void forget(TVideobild* window);
    // Stops and frees every window (the program ends).
    void closeAll();

  private:
    static void stopAndFree(TVideobild* window);

    std::vector<std::pair<QString, QPointer<TVideobild>>> m_windows;
};

}  // namespace portvue
