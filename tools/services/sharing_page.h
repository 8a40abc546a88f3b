// SPDX-License-Identifier: MIT
#pragma once
// The pages of the local file-sharing service: the page of a shared file, whose download calls
// hold the archive's link, and the page of an id nothing is shared under.

#include <cstddef>
#include <string>

namespace qs::services {

// The page of the shared archive: its name and size, and two download calls, the first with
// `archiveLink` itself, the second with a mirror of it.
std::string sharedFilePage(const std::string& archiveLink, std::size_t archiveSize);
std::string missingFilePage();

} // namespace qs::services
