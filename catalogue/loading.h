// SPDX-License-Identifier: MIT
#pragma once
// Reading the data files of the catalogue folder (platform/catalogue_folder.h): the category
// list into 组合框1 and the three catalogue parts into the shared catalogue. Nothing here
// reports an error: whatever cannot be read or decrypted counts as empty.

#include "core/text.h"

#include <string>

namespace qs {

// The catalogue's parts, in the order they are joined. A start downloads the catalogue when the
// first is missing (startup_worker.cpp), so an unpacking puts the first in place last.
inline const char* const kCatalogueParts[] = {"1.ini", "2.ini", "3.ini"};

// Clears 组合框1, fills it with the lines of res/key.ini and selects the first. Window thread.
void loadCategoryList();

// Decrypts res/1.ini, res/2.ini and res/3.ini, joins them in that order and makes the result
// the catalogue, even when it is empty. Called by the start-up worker and after an archive has
// been unpacked; safe on any thread.
void loadCatalogue();

// loadCatalogue over the parts in `folder` instead of the catalogue folder.
void loadCatalogueFrom(const std::string& folder);

// The lines of a category list file (decrypted, cut at the first zero byte, split by CR LF).
TextList readCategoryList(const std::string& path);

// The joined text of 1.ini, 2.ini and 3.ini in `folder`, each part cut at its first zero byte.
Text readCatalogueParts(const std::string& folder);

} // namespace qs
