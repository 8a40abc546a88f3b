// SPDX-License-Identifier: MIT
#pragma once
// Writes small ZIP archives for tests with minizip's writer.

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace qs::test {

struct ZipEntry {
    std::string name; // a name ending in '/' is a folder entry
    std::string content;
};

inline bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const auto& e : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        if (ok && !e.content.empty())
            ok =
                zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace qs::test
