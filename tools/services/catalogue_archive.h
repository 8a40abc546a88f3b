// SPDX-License-Identifier: MIT
#pragma once
// The catalogue archive the local archive host serves, and the codes of the catalogue it holds.

#include <set>
#include <string>

namespace qs::services {

// The parts names of a catalogue, in the order they are packed.
inline const char* const kCatalogueParts[] = {"1.ini", "2.ini", "3.ini"};

// A ZIP archive (bytes) of the catalogue parts found in `folder`, at its top level; empty when
// none is there.
std::string zipCatalogue(const std::string& folder);

// The entry codes of the catalogue in `folder` (its parts decrypted and joined).
std::set<std::string> catalogueCodes(const std::string& folder);

} // namespace qs::services
