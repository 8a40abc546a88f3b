// SPDX-License-Identifier: MIT
#pragma once
// Where the catalogue lives: the category list, the three catalogue parts and the archive while
// it is downloaded and unpacked.

#include <string>

namespace qs {

// The catalogue folder of the program in `programFolder`, without a trailing slash. The folder
// "res" beside the program when it
// can be written there: it exists and is writable, or the program's folder is writable and holds
// a program that was not installed (no installed data beside it). Otherwise the user's data
// folder, $XDG_DATA_HOME/qingsuo/res, which is created here and receives a copy of the installed
// category list when it has none. Every reader and writer of catalogue files asks this one
// function (through Environment::catalogueFolder), so they all agree.
std::string catalogueFolderFor(const std::string& programFolder);

} // namespace qs
