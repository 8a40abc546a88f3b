// SPDX-License-Identifier: MIT
#include "gui/window_access.h"

#include "gui/main_window.h"

#include <QCoreApplication>
#include <QThread>
#include <semaphore>

namespace qs {

void WindowAccess::run(const std::function<void(MainWindow&)>& f) {
    std::unique_lock lock(mutex_);
    if (!window_) return;
    MainWindow* window = window_;
    if (QThread::currentThread() == thread_) {
        lock.unlock();
        f(*window);
        return;
    }
    std::binary_semaphore done{0};
    // Posted under the lock: the window cannot retire between the check above and the queueing,
    // and once queued the event either runs or is destroyed with the window; both release us.
    auto* call = new WindowCallEvent(f, done);
    QS_HANDOFF_SENT(call);
    QCoreApplication::postEvent(window, call);
    lock.unlock();
    done.acquire();
}

bool WindowAccess::onWindowThread() const {
    std::lock_guard lock(mutex_);
    return thread_ && QThread::currentThread() == thread_;
}

void WindowAccess::attach(MainWindow* window) {
    std::lock_guard lock(mutex_);
    window_ = window;
    thread_ = window->thread();
}

void WindowAccess::detach() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
}

bool WindowAccess::isAttached(const MainWindow* window) const {
    std::lock_guard lock(mutex_);
    return window_ == window;
}

} // namespace qs
