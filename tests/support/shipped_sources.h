// SPDX-License-Identifier: MIT
#pragma once
// The source definitions of dist/sources/ (the local services' sites B and C) with the default
// ports replaced by the ones the services took, written into a folder as a user's definitions.
// A test program using it defines QINGSUO_SOURCE_DIR.

#include "tools/services/local_services.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace qs::test {

inline std::string shippedSourceDefinition(const char* fileName, const services::LocalServices& services) {
    std::ifstream in(std::string(QINGSUO_SOURCE_DIR) + "/dist/sources/" + fileName, std::ios::binary);
    std::string json((std::istreambuf_iterator<char>(in)), {});
    const std::pair<std::string, std::string> hosts[] = {{"127.0.0.1:18445", services.siteBHost()},
                                                         {"127.0.0.1:18446", services.siteCHost()},
                                                         {"127.0.0.1:18447", services.siteCRefusingHost()}};
    for (const auto& [from, to] : hosts)
        for (std::size_t at; (at = json.find(from)) != std::string::npos;) json.replace(at, from.size(), to);
    return json;
}

// Writes site-b.json and site-c.json into configHome/qingsuo/sources.
inline void writeShippedSources(const services::LocalServices& services,
                                const std::filesystem::path& configHome) {
    const std::filesystem::path folder = configHome / "qingsuo" / "sources";
    std::filesystem::create_directories(folder);
    for (const char* name : {"site-b.json", "site-c.json"})
        std::ofstream(folder / name, std::ios::binary) << shippedSourceDefinition(name, services);
}

} // namespace qs::test
