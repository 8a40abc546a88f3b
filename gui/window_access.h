// SPDX-License-Identifier: MIT
#pragma once
// How any thread gets work done on the window thread. A call from the window thread runs at
// once; a call from another thread is queued to the window and the caller waits until it has
// run, so calls take effect in order and are complete on return. Once the window is gone a call
// does nothing, and a caller still waiting is released.

#include "core/handoff_annotations.h"

#include <QEvent>
#include <functional>
#include <mutex>
#include <semaphore>

class QThread;

namespace qs {

class MainWindow;

class WindowAccess {
public:
    // Runs f on the window thread with the live window; returns without running it when the
    // window is gone (or goes before the call's turn comes).
    void run(const std::function<void(MainWindow&)>& f);

    bool onWindowThread() const;

    // Window thread only.
    void attach(MainWindow* window);
    void detach();
    bool isAttached(const MainWindow* window) const;

private:
    mutable std::mutex mutex_;
    MainWindow* window_ = nullptr;
    QThread* thread_ = nullptr;
};

// One queued call. Its destruction releases the waiting caller, whether it ran or was dropped
// because the window went first. The caller marks it sent once made; the window thread marks it
// received before it reads it (MainWindow::event) and here before it goes.
class WindowCallEvent : public QEvent {
public:
    WindowCallEvent(const std::function<void(MainWindow&)>& f, std::binary_semaphore& done)
        : QEvent(eventType()), f_(f), done_(done) {}
    ~WindowCallEvent() override {
        QS_HANDOFF_RECEIVED(this);
        done_.release();
    }
    void run(MainWindow& window) const { f_(window); }
    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

private:
    const std::function<void(MainWindow&)>& f_;
    std::binary_semaphore& done_;
};

} // namespace qs
