// SPDX-License-Identifier: MIT
#pragma once
// Unpacking a ZIP archive into a folder (the ZIP control's extract operation). Every entry goes
// below the folder under its own relative name, folders are created and files of the same name
// replaced. Three guards: an entry named absolutely, climbing out with "..", or with a name no
// file system could hold (a zero byte, a part or a whole path too long) is skipped; every file is
// first inflated into a temporary file beside its place, and only when all of them arrived whole
// with good checksums and are safely on disk do they replace the old files, so a damaged archive
// or a full disk changes no file; and one entry may be named to take its place last, so that its
// presence says the others are in place even when the program is killed in between. The
// catalogue's parts are thus never left half new, half old, nor replaced by broken ones.

#include <string>

namespace qs {

struct ZipExtraction {
    // The archive could be read to its end and its files were put in place. False for what is no
    // archive, a missing one, a damaged entry anywhere or a file that could not be written whole
    // (the disk full): no file was written then.
    bool unpacked = false;
    // Entries left out: names no folder may hold, a folder entry blocked by a file, a file that
    // could not take its place.
    int skipped = 0;

    bool complete() const { return unpacked && skipped == 0; }
};

// `lastInPlace`, when given, is the relative name of the entry put in place after every other,
// and only when every other took its place. Temporary files an earlier unpacking into the same
// folder left behind (it was killed) are removed first.
ZipExtraction extractZip(const std::string& archivePath, const std::string& destinationFolder,
                         const std::string& lastInPlace = {});

} // namespace qs
