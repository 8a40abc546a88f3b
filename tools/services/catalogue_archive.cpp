// SPDX-License-Identifier: MIT
#include "tools/services/catalogue_archive.h"

#include "catalogue/loading.h"
#include "search/record.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <minizip/zip.h>
#include <unistd.h>

namespace qs::services {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::string zipCatalogue(const std::string& folder, const std::string& firstEntryName) {
    // The temporary name includes the process id, so separate processes do not share one file.
    fs::path temp = fs::temp_directory_path() / ("qingsuo-archive-" + std::to_string(getpid()) + ".zip");
    zipFile zip = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return {};
    // Entries carry the time the archive was made.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // minizip takes the month counted from 0, as struct tm gives it, but the full year, which is
    // why 1900 is added.
    tm_zip stamp{static_cast<uInt>(local.tm_sec),  static_cast<uInt>(local.tm_min),
                 static_cast<uInt>(local.tm_hour), static_cast<uInt>(local.tm_mday),
                 static_cast<uInt>(local.tm_mon),  static_cast<uInt>(local.tm_year + 1900)};
    bool ok = true;
    auto add = [&](const std::string& name, const std::string& content) {
        zip_fileinfo info{};
        info.tmz_date = stamp;
        // Once any step fails, ok stays false and the remaining zip calls in add are skipped; the
        // last argument asks for ZIP64 only when the content is 4 GiB or larger.
        ok =
            ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, content.size() >= 0xffffffffu) == ZIP_OK;
        if (ok && !content.empty())
            ok = zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    };
    if (!firstEntryName.empty()) add(firstEntryName, "an entry before the catalogue\n");
    bool any = false;
    // Only parts present as regular files are added, each under its bare name at the top level;
    // any records whether at least one was found.
    for (const char* part : kCatalogueParts) {
        fs::path path = fs::path(folder) / part;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        add(part, readFile(path));
        any = true;
    }
    // zipClose comes first in the condition, so the archive is closed even after a failed entry.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    // The archive is read back only when every step succeeded and at least one part was added;
    // once the archive has been opened, the temporary file is removed in every case.
    std::string bytes = ok && any ? readFile(temp) : std::string();
    std::error_code ec;
    fs::remove(temp, ec);
    return bytes;
}

} // namespace qs::services

namespace qs::services {
std::set<std::string> catalogueCodes(const std::string& folder) {
    std::set<std::string> codes;
    Text catalogue = readCatalogueParts(folder);
    RecordCursor cursor(catalogue);
    std::string_view record;
    while (cursor.next(&record)) {
        std::string_view code = entryOf(record).code;
        // Records without a code are skipped, and the set drops duplicate codes and keeps them
        // sorted.
        if (!code.empty()) codes.emplace(code);
    }
    return codes;
}
} // namespace qs::services
