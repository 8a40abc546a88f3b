// SPDX-License-Identifier: MIT
#pragma once
// Where a text occurs in the catalogue, for the matcher: the first occurrence at or after a
// position that starts a record. On a large catalogue the far half is searched ahead on a second
// thread while the near half is worked through, which nearly halves a search for a rare word.

#include "core/text.h"

#include <atomic>
#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

namespace qs {

class CandidateFinder {
public:
    // `expected` is the text the search starts with; other texts are searched for directly.
    CandidateFinder(std::string_view catalogue, std::string_view expected);
    ~CandidateFinder();
    CandidateFinder(const CandidateFinder&) = delete;
    CandidateFinder& operator=(const CandidateFinder&) = delete;

    // Same as findText(catalogue, text, from); `from` must start a character.
    std::size_t next(std::string_view text, std::size_t from);

private:
    void scanFarHalf();
    void waitForFarHalf();

    std::string_view catalogue_;
    Text expected_;
    std::size_t split_ = 0;        // the far half starts here, at a character start; 0: no helper
    std::vector<std::size_t> far_; // occurrences of expected_ from split_ on, in order
    std::size_t farEnd_ = 0;       // far_ is complete below this position
    std::atomic<bool> stop_{false};
    bool joined_ = true;
    std::thread helper_;
};

} // namespace qs
