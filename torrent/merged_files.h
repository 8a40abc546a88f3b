// SPDX-License-Identifier: MIT
#pragma once
// The files of several sources as one list, filled as the sources answer: the built-in site's
// first, in its page's order, then each other source's in the order the sources are asked, so a
// source that answers late still lands in its place. A file is listed once, by the first source
// in that order that has it: hashes are compared as 40 lower-case hex digits whatever form a page
// gave. A file a later source listed moves up when an earlier one answers with it, so the list
// ends the same whichever source answered first.

#include "torrent/torrent_lookup.h"

#include <map>
#include <string>
#include <vector>

namespace qs {

class MergedFiles {
public:
    // `sourceCount` sources, the built-in site being slot 0.
    explicit MergedFiles(int sourceCount);

    struct Insertion {
        // Rows a later source listed that are this source's now: taken out first, one after the
        // other, each position counted in the list as the ones before left it.
        std::vector<int> removed;
        int at = 0;                     // where the files go in the list as it stands then
        std::vector<TorrentFile> files; // the source's files not listed by an earlier one, in its order
    };
    // Adds the files of the source in `slot` (each slot once). The built-in site's rows are all
    // kept, as its page lists them; another source's repeats of one hash are listed once.
    Insertion add(int slot, const std::vector<TorrentFile>& files);

    int count() const;
    struct Listed {
        TorrentFile file;
        int slot = 0; // the source that listed it
    };
    // The whole list as it stands.
    std::vector<Listed> files() const;

private:
    int positionIn(int slot, std::size_t index) const;

    std::vector<std::vector<TorrentFile>> bySlot_;
    std::map<std::string, int> owner_; // each listed hash, and the slot that lists it
};

// The key a file's info-hash is compared by: 40 lower-case hex digits when it is a valid hash in
// any form, else the text as it stands.
std::string comparedHash(const Text& infoHash);

} // namespace qs
