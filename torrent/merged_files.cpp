// SPDX-License-Identifier: MIT
#include "torrent/merged_files.h"

#include "torrent/source_rows.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace qs {

// A hash that does not normalise is compared as its raw text, so two identical malformed strings
// still count as one file.
std::string comparedHash(const Text& infoHash) {
    const std::string raw(infoHash);
    return normalisedInfoHash(raw).value_or(raw);
}

// There is always at least one slot, even when `sourceCount` is zero or negative.
MergedFiles::MergedFiles(int sourceCount) : bySlot_(static_cast<std::size_t>(std::max(sourceCount, 1))) {}

// The position is `index` plus the sizes of all earlier slots. For example, with slot sizes 3 and
// 2, index 1 in slot 2 is at 6.
int MergedFiles::positionIn(int slot, std::size_t index) const {
    int at = static_cast<int>(index);
    for (int s = 0; s < slot; ++s) at += static_cast<int>(bySlot_[static_cast<std::size_t>(s)].size());
    return at;
}

MergedFiles::Insertion MergedFiles::add(int slot, const std::vector<TorrentFile>& files) {
    Insertion insertion;
    // An out-of-range slot returns an empty insertion and changes nothing.
    if (slot < 0 || slot >= static_cast<int>(bySlot_.size())) return insertion;
    std::set<std::string> mine;
    for (const TorrentFile& file : files) {
        const std::string key = comparedHash(file.infoHash);
        // The built-in site's page is listed whole, repeats and all, as it always has been.
        if (slot != 0 && mine.count(key)) continue;
        const auto owned = owner_.find(key);
        // Slot 0 repeating its own hash finds itself as owner, so nothing moves and the repeat
        // stays listed.
        if (owned != owner_.end() && owned->second != slot) {
            if (owned->second < slot) continue; // an earlier source lists it
            // A later source listed it: it moves up to this one.
            auto& theirs = bySlot_[static_cast<std::size_t>(owned->second)];
            for (std::size_t i = 0; i < theirs.size(); ++i) {
                if (comparedHash(theirs[i].infoHash) != key) continue;
                // The position is recorded before the erase, so each removal counts the list as
                // the earlier removals left it.
                insertion.removed.push_back(positionIn(owned->second, i));
                theirs.erase(theirs.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        mine.insert(key);
        owner_[key] = slot;
        insertion.files.push_back(file);
    }
    // Computed after all removals, as the end of this slot's block in the list as it then stands.
    insertion.at = positionIn(slot, bySlot_[static_cast<std::size_t>(slot)].size());
    auto& held = bySlot_[static_cast<std::size_t>(slot)];
    held.insert(held.end(), insertion.files.begin(), insertion.files.end());
    return insertion;
}

int MergedFiles::count() const {
    return std::accumulate(bySlot_.begin(), bySlot_.end(), 0,
                           [](int n, const auto& slot) { return n + static_cast<int>(slot.size()); });
}

std::vector<MergedFiles::Listed> MergedFiles::files() const {
    std::vector<Listed> all;
    for (std::size_t slot = 0; slot < bySlot_.size(); ++slot)
        for (const TorrentFile& file : bySlot_[slot]) all.push_back({file, static_cast<int>(slot)});
    return all;
}

} // namespace qs
