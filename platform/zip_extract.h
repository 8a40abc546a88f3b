// SPDX-License-Identifier: MIT
#pragma once
// Unpacking a ZIP archive into a folder (the ZIP control's extract operation). Every entry goes
// below the folder under its own relative name, folders are created and files of the same name
// replaced. Two guards: an entry named absolutely, climbing out with "..", or with a name no file
// system could hold (a zero byte, a part or a whole path too long) is skipped, and each
// file is inflated into a temporary file that replaces the old one only once it is complete, so
// a damaged archive never leaves a half-written file where a good one stood.

#include <string>

namespace qs {

// True when every entry was unpacked. Not an archive, or a missing one: nothing is written.
// Unpacking stops at the first damaged entry; the entries before it stay.
bool extractZip(const std::string& archivePath, const std::string& destinationFolder);

} // namespace qs
