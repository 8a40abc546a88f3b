// SPDX-License-Identifier: MIT
#include "platform/environment.h"

#include "platform/catalogue_folder.h"
#include "platform/curl_session.h"

#include <cstdlib>
#include <unistd.h>

namespace qs {
namespace {

// The named environment variable, or `fallback` when it is unset or empty, so an empty variable
// never overrides a default.
std::string fromProcess(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

} // namespace

std::string Environment::catalogueFolder() const {
    return catalogueFolderFor(programFolder);
}

Hosts hostsFromProcess() {
    return {fromProcess("QINGSUO_UPDATE_HOST", QINGSUO_DEFAULT_UPDATE_HOST),
            fromProcess("QINGSUO_SHARE_HOST", QINGSUO_DEFAULT_SHARE_HOST),
            fromProcess("QINGSUO_TORRENT_HOST", QINGSUO_DEFAULT_TORRENT_HOST)};
}

std::string programFolderFromProcess() {
    char buffer[4096];
    // readlink ends its result with no null, so the path is built from the length n it returns.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    const std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A program in the root folder gives "/" rather than an empty name; when the link cannot be
    // read or holds no slash, the current folder "." is used.
    return slash == 0 ? "/" : path.substr(0, slash);
}

Environment environmentFromProcess() {
    Environment environment;
    environment.programFolder = programFolderFromProcess();
    environment.hosts = hostsFromProcess();
    // An unset or empty QINGSUO_CA_FILE gives an empty name, so the session trusts only the
    // system's authorities.
    environment.web = std::make_shared<WebSession>(fromProcess("QINGSUO_CA_FILE", ""));
    return environment;
}

} // namespace qs
