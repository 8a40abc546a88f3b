// SPDX-License-Identifier: MIT
#pragma once
// Unpacking a ZIP archive into a folder (the ZIP control's extract operation). Every entry goes
// below the folder under its own relative name, folders are created and files of the same name
// replaced. Two guards: an entry named absolutely, climbing out with "..", or with a name no file
// system could hold (a zero byte, a part or a whole path too long) is skipped, and every
// file is first inflated into a temporary file beside its place; only when all of them arrived
// with good checksums do they replace the old files. A damaged archive thus changes no file: the
// catalogue's parts are never left half new, half old, nor replaced by broken ones.

#include <string>

namespace qs {

// True when every entry was unpacked. Not an archive, a missing one, or one with a damaged
// entry anywhere: no file is written.
bool extractZip(const std::string& archivePath, const std::string& destinationFolder);

} // namespace qs
