// SPDX-License-Identifier: MIT
#include "search/candidates.h"

#include <algorithm>
#include <system_error>

namespace qs {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// Below this size a second thread costs more than it saves.
constexpr std::size_t kParallelThreshold = 4u << 20;
// The helper keeps at most this many occurrences; past them the near side searches again.
constexpr std::size_t kMaxKept = 1u << 16;

std::size_t characterWidth(std::string_view t, std::size_t p) {
    return static_cast<unsigned char>(t[p]) >= 0x80 ? 2 : 1;
}

} // namespace

CandidateFinder::CandidateFinder(std::string_view catalogue, std::string_view expected)
    : catalogue_(catalogue), expected_(expected) {
    if (expected.empty() || catalogue.size() < kParallelThreshold || std::thread::hardware_concurrency() < 2)
        return;
    // The byte after one below 0x80 always starts a character, so the far half starts there.
    std::size_t split = catalogue.size() / 2;
    const std::size_t limit = std::min(catalogue.size(), split + 4096);
    while (split < limit && static_cast<unsigned char>(catalogue[split - 1]) >= 0x80) ++split;
    if (split >= limit) return;
    split_ = split;
    farEnd_ = split;
    try {
        helper_ = std::thread([this] { scanFarHalf(); });
        joined_ = false;
    } catch (const std::system_error&) {
        split_ = 0; // no thread to be had: search on alone
    }
}

CandidateFinder::~CandidateFinder() {
    stop_.store(true, std::memory_order_relaxed);
    waitForFarHalf();
}

void CandidateFinder::scanFarHalf() {
    std::size_t at = split_;
    while (at < catalogue_.size() && far_.size() < kMaxKept && !stop_.load(std::memory_order_relaxed)) {
        const std::size_t p = findText(catalogue_, expected_, at);
        if (p == npos) {
            at = catalogue_.size();
            break;
        }
        far_.push_back(p);
        at = p + characterWidth(catalogue_, p);
    }
    farEnd_ = at;
}

void CandidateFinder::waitForFarHalf() {
    if (joined_) return;
    helper_.join();
    joined_ = true;
}

std::size_t CandidateFinder::next(std::string_view text, std::size_t from) {
    if (split_ == 0 || text != expected_) return findText(catalogue_, text, from);
    if (from < split_) {
        // Occurrences that start on the near side, even those reaching over the split.
        const std::size_t nearEnd = std::min(catalogue_.size(), split_ + expected_.size() - 1);
        const std::size_t p = findText(catalogue_.substr(0, nearEnd), text, from);
        if (p != npos) return p;
        from = split_;
    }
    waitForFarHalf();
    if (from < farEnd_) {
        const auto it = std::lower_bound(far_.begin(), far_.end(), from);
        if (it != far_.end()) return *it;
        from = farEnd_; // the helper stopped early or reached the end; search on from there
    }
    return findText(catalogue_, text, from);
}

} // namespace qs
