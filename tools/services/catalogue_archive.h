// SPDX-License-Identifier: MIT
#pragma once
// The catalogue archive the local archive host serves, and the codes of the catalogue it holds.

#include <set>
#include <string>

namespace qs::services {

// A ZIP archive (bytes) of the catalogue parts found in `folder`, at its top level; empty when
// none is there. With `firstEntryName`, an entry of that name and a line of text comes first.
std::string zipCatalogue(const std::string& folder, const std::string& firstEntryName = {});

// The entry codes of the catalogue in `folder` (its parts decrypted and joined).
std::set<std::string> catalogueCodes(const std::string& folder);

} // namespace qs::services
