// SPDX-License-Identifier: MIT
#include "torrent/merged_files.h"

#include "torrent/source_rows.h"

#include <algorithm>
#include <numeric>

namespace qs {

std::string comparedHash(const Text& infoHash) {
    const std::string raw(infoHash);
    return normalisedInfoHash(raw).value_or(raw);
}

MergedFiles::MergedFiles(int sourceCount) : bySlot_(static_cast<std::size_t>(std::max(sourceCount, 1))) {}

MergedFiles::Insertion MergedFiles::add(int slot, const std::vector<TorrentFile>& files) {
    Insertion insertion;
    if (slot < 0 || slot >= static_cast<int>(bySlot_.size())) return insertion;
    for (int s = 0; s < slot; ++s) insertion.at += static_cast<int>(bySlot_[s].size());
    std::set<std::string> mine;
    for (const TorrentFile& file : files) {
        const std::string key = comparedHash(file.infoHash);
        // The built-in site's page is listed whole, repeats and all, as it always has been.
        if (listed_.count(key) || (slot != 0 && mine.count(key))) continue;
        mine.insert(key);
        insertion.files.push_back(file);
    }
    listed_.insert(mine.begin(), mine.end());
    auto& held = bySlot_[static_cast<std::size_t>(slot)];
    held.insert(held.end(), insertion.files.begin(), insertion.files.end());
    return insertion;
}

int MergedFiles::count() const {
    return std::accumulate(bySlot_.begin(), bySlot_.end(), 0,
                           [](int n, const auto& slot) { return n + static_cast<int>(slot.size()); });
}

std::vector<TorrentFile> MergedFiles::files() const {
    std::vector<TorrentFile> all;
    for (const auto& slot : bySlot_) all.insert(all.end(), slot.begin(), slot.end());
    return all;
}

} // namespace qs
