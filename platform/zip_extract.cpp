// SPDX-License-Identifier: MIT
#include "platform/zip_extract.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qs {
namespace {

namespace fs = std::filesystem;

// The entry's name as a path below the destination, or empty when it would leave it or no file
// system could hold it (a zero byte, a part longer than a file name may be). Both slash kinds
// separate folders, since archives made on Windows may use backslashes.
fs::path safeRelativePath(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name.front() == '/') return {};
    if (name.find('\0') != std::string::npos) return {};
    if (name.size() >= 2 && name[1] == ':') return {}; // a drive letter
    fs::path relative;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == ".." || part.size() > NAME_MAX) return {};
        if (!part.empty() && part != ".") relative /= part;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return relative;
}

// Inflates the current entry into a temporary file beside `target`; its name, or empty when the
// entry did not arrive whole with a good checksum (the temporary file is gone then). minizip
// checks the checksum only once it has handed out as many bytes as the entry's size says, so a
// stream that ends early is caught by counting them.
std::string inflateEntry(unzFile zip, const fs::path& target, std::uint64_t size) {
    // The temporary name is the target's behind a dot, cut so that it stays a legal file name.
    const std::string base = target.filename().string().substr(0, NAME_MAX - 8);
    std::string pattern = (target.parent_path() / ("." + base + ".XXXXXX")).string();
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    int fd = mkstemp(tempName.data());
    if (fd < 0) return {};
    fchmod(fd, 0644); // mkstemp's 0600 would hide the catalogue from other users
    std::FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(tempName.data());
        return {};
    }
    bool ok = unzOpenCurrentFile(zip) == UNZ_OK;
    if (ok) {
        std::vector<char> buffer(64 * 1024);
        std::uint64_t written = 0;
        int n;
        while ((n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
            if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) !=
                static_cast<std::size_t>(n)) {
                ok = false;
                break;
            }
            written += static_cast<std::uint64_t>(n);
        }
        if (n < 0 || (ok && written != size)) ok = false;
        // Closing checks the CRC once the entry has been read to its end.
        if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    }
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        unlink(tempName.data());
        return {};
    }
    return tempName.data();
}

// An entry inflated and checked, waiting to take its place.
struct StagedFile {
    std::string temporary;
    fs::path target;
};

} // namespace

bool extractZip(const std::string& archivePath, const std::string& destinationFolder) {
    unzFile zip = unzOpen64(archivePath.c_str());
    if (!zip) return false;
    bool complete = true;
    bool damaged = false;
    std::vector<StagedFile> staged;
    std::error_code ec;
    fs::path destination(destinationFolder);
    int step = unzGoToFirstFile(zip);
    for (; step == UNZ_OK; step = unzGoToNextFile(zip)) {
        // minizip terminates the name only when it is shorter than the buffer, so a name that
        // fills it is never read; no path that long could be opened anyway.
        unz_file_info64 info;
        char name[PATH_MAX];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            damaged = true;
            break;
        }
        if (info.size_filename >= sizeof name) {
            complete = false;
            continue;
        }
        std::string entryName(name, info.size_filename);
        fs::path relative = safeRelativePath(entryName);
        fs::path target = destination / relative;
        if (relative.empty() || target.native().size() >= PATH_MAX) {
            complete = false;
            continue;
        }
        bool folderEntry = entryName.back() == '/' || entryName.back() == '\\';
        fs::create_directories(folderEntry ? target : target.parent_path(), ec);
        if (folderEntry) {
            // A file of the same name stands in the way: that entry is not unpacked.
            if (ec) complete = false;
            continue;
        }
        std::string temporary = inflateEntry(zip, target, info.uncompressed_size);
        if (temporary.empty()) {
            damaged = true;
            break;
        }
        staged.push_back({std::move(temporary), target});
    }
    if (step != UNZ_OK && step != UNZ_END_OF_LIST_OF_FILE) damaged = true;
    unzClose(zip);
    for (const StagedFile& file : staged) {
        if (damaged) {
            unlink(file.temporary.c_str());
            continue;
        }
        fs::rename(file.temporary, file.target, ec);
        if (ec) {
            unlink(file.temporary.c_str());
            complete = false;
        }
    }
    return complete && !damaged;
}

} // namespace qs
