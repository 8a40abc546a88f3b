// SPDX-License-Identifier: MIT
// Unpacking a ZIP archive, the input, into a folder of a fresh box. Checks: nothing appears in the
// box beside the folder and the archive, which stays as it was; the folder holds only plain files
// and folders, never a link, and no temporary file; an unpacking that failed wrote no file; and
// when the unpacking reports success, every entry the archive lists is there under its name, as a
// file of the size the archive gives or as a folder. The entry 1.ini is asked to go last.

#include "fuzz/fuzz_input.h"
#include "platform/zip_extract.h"
#include "tests/support/temp_folder.h"

#include <minizip/unzip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

using namespace qs;

namespace {

namespace fs = std::filesystem;

// The boxes are made here; it goes when the run ends.
const fs::path& workFolder() {
    static const test::TempFolder scratch;
    return scratch.path();
}

// An entry name as the relative path it must end up at: both slash kinds separate folders, and
// empty and "." parts go. Empty for a name the unpacking must refuse, which this check then skips.
std::string expectedPath(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name.front() == '/' || (name.size() >= 2 && name[1] == ':')) return {};
    std::string path;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        if (part == "..") return {};
        if (!part.empty() && part != ".") path += (path.empty() ? "" : "/") + part;
        start = slash + 1;
    }
    return path;
}

struct Listed {
    bool folder = false;
    std::uint64_t size = 0;
};

// What the archive lists, the last entry of a name winning as it does on disk.
std::map<std::string, Listed> listing(const fs::path& archive) {
    std::map<std::string, Listed> entries;
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip) return entries;
    std::vector<char> name(1 << 16);
    for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        const std::string raw(name.data(), std::min<std::size_t>(info.size_filename, name.size() - 1));
        const std::string path = expectedPath(raw);
        if (path.empty()) continue;
        const bool folder = raw.back() == '/' || raw.back() == '\\';
        entries[path] = Listed{folder, info.uncompressed_size};
    }
    unzClose(zip);
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path box = workFolder() / "box";
    const fs::path folder = box / "res";
    const fs::path archive = box / "Y1.zip";
    std::error_code ec;
    fs::remove_all(box, ec);
    fs::create_directories(folder);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(archive, std::ios::binary) << bytes;

    const ZipExtraction result = extractZip(archive.string(), folder.string(), "1.ini");
    const std::map<std::string, Listed> entries = listing(archive);

    for (const auto& entry : fs::directory_iterator(box))
        FUZZ_CHECK(entry.path() == folder || entry.path() == archive);
    for (const auto& entry : fs::directory_iterator(workFolder())) FUZZ_CHECK(entry.path() == box);
    FUZZ_CHECK(test::readWholeFile(archive) == bytes);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
        FUZZ_CHECK(result.unpacked || !fs::is_regular_file(status));
        // A temporary file left behind; an entry may bear such a name itself.
        if (entry.path().filename().string().find(".unpacking-") != std::string::npos)
            FUZZ_CHECK(entries.count(fs::relative(entry.path(), folder).string()) == 1);
    }
    if (result.complete()) {
        for (const auto& [path, listed] : entries) {
            const fs::path target = folder / path;
            if (listed.folder) {
                FUZZ_CHECK(fs::is_directory(fs::symlink_status(target)));
            } else {
                FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(target)));
                FUZZ_CHECK(fs::file_size(target) == listed.size);
            }
        }
    }
    return 0;
}
