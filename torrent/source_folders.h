// SPDX-License-Identifier: MIT
#pragma once
// Where source definitions live: the user's folder ($XDG_CONFIG_HOME/qingsuo/sources) and the
// installation's (share/qingsuo/sources, put there by a distributor), each holding *.json files.
// A user's file replaces the installation's file of the same name, so a shipped source is
// changed or switched off ("enabled": false) by a file of its name.

#include "torrent/source_definition.h"

#include <string>
#include <vector>

namespace qs {

struct SourceFile {
    std::string fileName; // "example.json": what names the source where it is remembered
    std::string path;
    bool installed = false; // from the installation's folder, not the user's
    ParsedDefinition parsed;
};

// The installation's folder, found relative to the program's folder (share/qingsuo/sources from
// bin/), so the prefix may move. It may not exist.
std::string installedSourcesFolder(const std::string& programDirectory);
// configHome/qingsuo/sources.
std::string userSourcesFolder(const std::string& configHome);
// The user's configuration folder ($XDG_CONFIG_HOME, ~/.config when unset); empty without a home.
std::string defaultConfigHome();

// Every *.json file of both folders (names beginning with "." are passed over), read and parsed,
// in the order the sources are asked: usable definitions by `order`, then by name (ignoring case),
// then by file name; after them the files that cannot be used, by file name, so their verdict can
// still be shown. A file larger than 1 MiB or one that cannot be read is such a file. Missing
// folders hold nothing.
std::vector<SourceFile> loadSourceFiles(const std::string& programDirectory, const std::string& configHome);

} // namespace qs
