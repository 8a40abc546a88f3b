// SPDX-License-Identifier: MIT
#pragma once
// Reading the data files of a catalogue folder (platform/catalogue_folder.h): the category list
// and the three catalogue parts, joined into the catalogue store. Nothing here reports an error:
// whatever cannot be read or decrypted counts as empty.

#include "core/text.h"

#include <string>

namespace qs {

class CatalogueStore;

// The catalogue's parts, in the order they are joined. A start downloads the catalogue when the
// first is missing (startup_job.cpp), so an unpacking puts the first in place last.
inline const char* const kCatalogueParts[] = {"1.ini", "2.ini", "3.ini"};

// Whether `folder` holds a catalogue: its first part is there. The start-up downloads one when
// it is not; the command line says where it looked.
bool hasCatalogue(const std::string& folder);

// Decrypts the parts in `folder`, joins them in their order and makes the result the catalogue
// of `store`, even when it is empty; returns its size in bytes. Safe on any thread. Loads into
// one store take turns (CatalogueStore::loadTurn): the start-up's load and the one after an
// unpacking may overlap, and one that read the parts while they were being unpacked must not
// replace the complete catalogue after the other has put it in place.
std::size_t loadCatalogue(const std::string& folder, CatalogueStore& store);

// The lines of a category list file (decrypted, cut at the first zero byte, split by CR LF).
TextList readCategoryList(const std::string& path);

// The joined text of 1.ini, 2.ini and 3.ini in `folder`, each part cut at its first zero byte.
Text readCatalogueParts(const std::string& folder);

} // namespace qs
