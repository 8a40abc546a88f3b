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

// The hosts sites B and C and C's refusing address were given.
struct SiteHosts {
    std::string siteB, siteC, siteCRefusing;
};

inline SiteHosts siteHostsOf(const services::LocalServices& services) {
    return {services.siteBHost(), services.siteCHost(), services.siteCRefusingHost()};
}

inline std::string shippedSourceDefinition(const char* fileName, const SiteHosts& hosts) {
    std::ifstream in(std::string(QINGSUO_SOURCE_DIR) + "/dist/sources/" + fileName, std::ios::binary);
    std::string json((std::istreambuf_iterator<char>(in)), {});
    const std::pair<std::string, std::string> replaced[] = {{"127.0.0.1:18445", hosts.siteB},
                                                            {"127.0.0.1:18446", hosts.siteC},
                                                            {"127.0.0.1:18447", hosts.siteCRefusing}};
    for (const auto& [from, to] : replaced)
        for (std::size_t at; (at = json.find(from)) != std::string::npos;) json.replace(at, from.size(), to);
    return json;
}

inline std::string shippedSourceDefinition(const char* fileName, const services::LocalServices& services) {
    return shippedSourceDefinition(fileName, siteHostsOf(services));
}

// Writes site-b.json and site-c.json into configHome/qingsuo/sources.
inline void writeShippedSources(const SiteHosts& hosts, const std::filesystem::path& configHome) {
    const std::filesystem::path folder = configHome / "qingsuo" / "sources";
    std::filesystem::create_directories(folder);
    for (const char* name : {"site-b.json", "site-c.json"})
        std::ofstream(folder / name, std::ios::binary) << shippedSourceDefinition(name, hosts);
}

inline void writeShippedSources(const services::LocalServices& services,
                                const std::filesystem::path& configHome) {
    writeShippedSources(siteHostsOf(services), configHome);
}

} // namespace qs::test
