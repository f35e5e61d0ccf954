#pragma once
// One listener shared by every input of a fuzz run. It is never started and has no window, so its
// handlers run on the fuzzer's thread and whatever they post is freed at once; its tables carry over
// from input to input, as they do in the running program.

#include "discovery/suchThread.h"

inline portvue::suchThread& fuzzListener() {
    static portvue::suchThread* listener = [] {
        portvue::ListenerOptions o;
        o.senderAddresses = QList<portvue::net::LocalIPv4>{};
        return new portvue::suchThread(
            QPointer<QObject>(), [] { return portvue::RelaySettings{}; }, o);
    }();
    return *listener;
}
