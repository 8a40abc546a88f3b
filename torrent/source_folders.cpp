// SPDX-License-Identifier: MIT
#include "torrent/source_folders.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A definition is a few hundred bytes; anything this large was put there by mistake.
constexpr std::uintmax_t kLargestDefinition = 1024 * 1024;

ParsedDefinition readDefinitionFile(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kLargestDefinition) return {std::nullopt, {{}, "is larger than 1 MiB", {}, -1}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, {{}, std::string("cannot be read: ") + std::strerror(errno), {}, -1}};
    // Read no further than the limit, whatever the file claimed its size was.
    std::string bytes(kLargestDefinition + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return {std::nullopt, {{}, "cannot be read", {}, -1}};
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kLargestDefinition) return {std::nullopt, {{}, "is larger than 1 MiB", {}, -1}};
    return parseSourceDefinition(bytes);
}

// The *.json files of one folder by file name.
void collect(const std::string& folder, bool installed, std::map<std::string, SourceFile>& files) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || it->path().extension() != ".json") continue;
        std::error_code typeError;
        if (!fs::is_regular_file(it->path(), typeError)) continue;
        files[name] = SourceFile{name, it->path().string(), installed, {}};
    }
}

} // namespace

std::string installedSourcesFolder(const std::string& programDirectory) {
    return programDirectory + "/" QINGSUO_INSTALLED_SOURCES_FROM_PROGRAM;
}

std::string userSourcesFolder(const std::string& configHome) {
    return configHome + "/qingsuo/sources";
}

std::string defaultConfigHome() {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QFile::encodeName(home).toStdString();
}

std::vector<SourceFile> loadSourceFiles(const std::string& programDirectory, const std::string& configHome) {
    std::map<std::string, SourceFile> byName;
    collect(installedSourcesFolder(programDirectory), true, byName);
    // Second, so a user's file of the same name takes the installation's place.
    if (!configHome.empty()) collect(userSourcesFolder(configHome), false, byName);

    std::vector<SourceFile> files;
    for (auto& [name, file] : byName) {
        file.parsed = readDefinitionFile(file.path);
        files.push_back(std::move(file));
    }
    std::stable_sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
        // Files that cannot be used go last; the map gave file-name order already.
        if (a.parsed.ok() != b.parsed.ok()) return a.parsed.ok();
        if (!a.parsed.ok()) return false;
        const SourceDefinition& x = *a.parsed.definition;
        const SourceDefinition& y = *b.parsed.definition;
        if (x.order != y.order) return x.order < y.order;
        return QString::fromStdString(x.name).compare(QString::fromStdString(y.name), Qt::CaseInsensitive) <
               0;
    });
    return files;
}

} // namespace qs
