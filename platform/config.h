// SPDX-License-Identifier: MIT
#pragma once
// Where the program lives and which hosts it talks to. Hosts come from the environment
// (QINGSUO_UPDATE_HOST, QINGSUO_SHARE_HOST, QINGSUO_TORRENT_HOST, each host[:port]) and fall
// back to the defaults chosen when the program was configured.

#include <string>

namespace qs {

std::string updateHost();
std::string shareHost();
std::string torrentHost();

// Extra trusted CA certificates (PEM file) from QINGSUO_CA_FILE, empty when unset.
std::string extraCaFile();

// The folder of the executable, without a trailing slash.
std::string programDirectory();
// Tests point the program at a folder of their own; an empty path restores the real one.
void setProgramDirectory(const std::string& path);

} // namespace qs
