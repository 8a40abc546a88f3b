// SPDX-License-Identifier: MIT
#pragma once
// The files of several sources as one list, filled as the sources answer: the built-in site's
// first, in its page's order, then each other source's in the order the sources are asked, so a
// source that answers late still lands in its place. A file whose info-hash is already listed is
// not listed again: hashes are compared as 40 lower-case hex digits whatever form a page gave.

#include "torrent/torrent_lookup.h"

#include <set>
#include <string>
#include <vector>

namespace qs {

class MergedFiles {
public:
    // `sourceCount` sources, the built-in site being slot 0.
    explicit MergedFiles(int sourceCount);

    struct Insertion {
        int at = 0;                     // where the files go in the list as it stands
        std::vector<TorrentFile> files; // the source's files not listed before, in its order
    };
    // Adds the files of the source in `slot` (each slot once). The built-in site's rows are all
    // kept, as its page lists them; another source's repeats of one hash are listed once.
    Insertion add(int slot, const std::vector<TorrentFile>& files);

    int count() const;
    // The whole list as it stands.
    std::vector<TorrentFile> files() const;

private:
    std::vector<std::vector<TorrentFile>> bySlot_;
    std::set<std::string> listed_;
};

// The key a file's info-hash is compared by: 40 lower-case hex digits when it is a valid hash in
// any form, else the text as it stands.
std::string comparedHash(const Text& infoHash);

} // namespace qs
