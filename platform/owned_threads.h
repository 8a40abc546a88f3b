// SPDX-License-Identifier: MIT
#pragma once
// The threads a job starts, owned by the job: each is joined, never detached. A thread that has
// ended is joined when the next one starts; the rest when the owner stops (the job cancels its
// work first, so that stop is quick).

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace qs {

class OwnedThreads {
public:
    OwnedThreads() = default;
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;
    ~OwnedThreads() { joinAll(); }

    // Runs `work` on a new thread; false (and nothing runs) when no thread is to be had.
    template <typename Work>
    bool start(Work&& work) {
        std::lock_guard lock(mutex_);
        reapEnded();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        try {
            threads_.push_back({std::thread([ended, work = std::forward<Work>(work)]() mutable {
                                    work();
                                    ended->store(true, std::memory_order_release);
                                }),
                                ended});
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Waits for every thread to end. Never from one of them.
    void joinAll() {
        std::list<Entry> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(threads_);
        }
        for (Entry& entry : all) entry.thread.join();
    }

    // Threads started and not yet joined (ended ones included until the next start).
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void reapEnded() {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->ended->load(std::memory_order_acquire)) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }

    mutable std::mutex mutex_;
    std::list<Entry> threads_;
};

} // namespace qs
