// SPDX-License-Identifier: MIT
#include "platform/config.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace qs {
namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give the fallback.
    return value && *value ? value : fallback;
}

// Guards directoryOverride, since setProgramDirectory may write it while programDirectory reads it
// on another thread.
std::mutex directoryMutex;
std::string directoryOverride;

} // namespace

std::string updateHost() {
    return fromEnvironment("QINGSUO_UPDATE_HOST", QINGSUO_DEFAULT_UPDATE_HOST);
}
std::string shareHost() {
    return fromEnvironment("QINGSUO_SHARE_HOST", QINGSUO_DEFAULT_SHARE_HOST);
}
std::string torrentHost() {
    return fromEnvironment("QINGSUO_TORRENT_HOST", QINGSUO_DEFAULT_TORRENT_HOST);
}
std::string extraCaFile() {
    return fromEnvironment("QINGSUO_CA_FILE", "");
}

std::string programDirectory() {
    {
        std::lock_guard lock(directoryMutex);
        if (!directoryOverride.empty()) return directoryOverride;
    }
    char buffer[4096];
    // One byte of the buffer is kept spare; a failed or empty read gives ".".
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    // "/usr/bin/q" gives "/usr/bin", "/q" gives "/" because a slash at 0 keeps one character, and
    // a path with no slash gives "".
    return slash == std::string::npos || slash == 0 ? path.substr(0, slash == 0 ? 1 : 0)
                                                    : path.substr(0, slash);
}

void setProgramDirectory(const std::string& path) {
    std::lock_guard lock(directoryMutex);
    directoryOverride = path;
}

} // namespace qs
