// SPDX-License-Identifier: MIT
#pragma once
// The search between the window and the search job, wired as the program wires it: the search
// button starts a search of the store's catalogue with the window's fields, and what the job
// says becomes the caption and the result rows. Program uses it; the benchmark runs the window's
// search with it and nothing else of the program.

namespace qs {

class CatalogueSearch;
class CatalogueStore;
class MainWindow;

void wireCatalogueSearch(MainWindow& window, CatalogueSearch& search, const CatalogueStore& store);

} // namespace qs
