// SPDX-License-Identifier: MIT
#pragma once
// Sources that failed are left alone for a while: 1 minute after the first failure in a row,
// then 5, 15 and at most 60 minutes; a success ends it. The state outlives the program in a small
// file, so a source that was down a minute ago is not asked again at every start.

#include "torrent/source_verdict.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qs {

class SourceBackoff {
public:
    using Clock = std::chrono::system_clock;

    // Reads the state from `stateFile`; a missing or unreadable file, or one that is not what
    // this class writes, means no source is backed off. An empty path keeps the state in memory.
    explicit SourceBackoff(std::string stateFile);

    // $XDG_STATE_HOME/qingsuo/source-backoff.json, ~/.local/state/... when the variable is unset
    // or not an absolute path; empty without a home.
    static std::string defaultStateFile();

    // How long a source is left alone after its n-th failure in a row (n >= 1).
    static std::chrono::minutes pauseAfter(int failures);

    // Until when the source (by its definition's file name) is backed off; nothing when it may
    // be asked at `now`. A time further ahead than the longest pause (the clock was turned back,
    // the file edited) is not believed.
    std::optional<Clock::time_point> backedOffUntil(const std::string& fileName, Clock::time_point now) const;
    bool isBackedOff(const std::string& fileName, Clock::time_point now) const {
        return backedOffUntil(fileName, now).has_value();
    }
    // Failures in a row so far.
    int failures(const std::string& fileName) const;

    // Applies the verdict's effect (backoffEffect) and, when the state changed, writes the file
    // whole under a temporary name first. False when it could not be written; the state in
    // memory holds either way. Safe to call from several threads.
    bool record(const std::string& fileName, const Verdict& verdict, Clock::time_point now);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point until;
    };
    bool save() const; // with mutex_ held

    std::string stateFile_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace qs
