// SPDX-License-Identifier: MIT
#pragma once
// Waiting on the thread whose events a test's jobs post to: the thread keeps turning its event
// loop (so the jobs' results arrive) until the state the test needs holds. The limit is a safety
// net against a hang, never the pass condition.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace qs::test {

// True once `done` holds; false when `limitMs` passed first.
inline bool processEventsUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    // Sleeps until an event comes; the timer's ticks look at states that come without one (a file
    // in place, a thread ended).
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace qs::test
