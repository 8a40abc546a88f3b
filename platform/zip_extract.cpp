// SPDX-License-Identifier: MIT
#include "platform/zip_extract.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <minizip/unzip.h>
#include <string_view>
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

// A temporary file is named after its target, hidden behind a dot and marked as unpacking:
// ".1.ini.unpacking-XXXXXX". The mark lets a later unpacking find what a killed one left.
constexpr std::string_view kTemporaryMark = ".unpacking-";
constexpr std::size_t kTemporaryUnique = 6; // mkstemp's XXXXXX

bool isTemporaryName(const std::string& name) {
    if (name.size() < 1 + kTemporaryMark.size() + kTemporaryUnique || name.front() != '.') return false;
    return name.compare(name.size() - kTemporaryUnique - kTemporaryMark.size(), kTemporaryMark.size(),
                        kTemporaryMark) == 0;
}

// Removes the temporary files an unpacking into `destination` left when it was killed.
void removeLeftovers(const fs::path& destination) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(destination, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && isTemporaryName(it->path().filename().string())) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// Inflates the current entry into a temporary file beside `target`; its name, or empty when the
// entry did not arrive whole with a good checksum or could not be written whole to the disk (the
// temporary file is gone then). minizip checks the checksum only once it has handed out as many
// bytes as the entry's size says, so a stream that ends early is caught by counting them.
std::string inflateEntry(unzFile zip, const fs::path& target, std::uint64_t size) {
    // Cut so that the temporary name stays a legal file name.
    const std::string base =
        target.filename().string().substr(0, NAME_MAX - 1 - kTemporaryMark.size() - kTemporaryUnique);
    std::string pattern = (target.parent_path() /
                           ("." + base + std::string(kTemporaryMark) + std::string(kTemporaryUnique, 'X')))
                              .string();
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
    // On the disk before it takes its place: a crash right after the rename must not leave a
    // part whose name is there but whose bytes are not. A full disk shows here at the latest.
    if (std::fflush(out) != 0 || fsync(fd) != 0) ok = false;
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

ZipExtraction extractZip(const std::string& archivePath, const std::string& destinationFolder,
                         const std::string& lastInPlace) {
    ZipExtraction result;
    fs::path destination(destinationFolder);
    removeLeftovers(destination);
    unzFile zip = unzOpen64(archivePath.c_str());
    if (!zip) return result;
    bool failed = false;
    std::vector<StagedFile> staged;
    std::error_code ec;
    int step = unzGoToFirstFile(zip);
    for (; step == UNZ_OK; step = unzGoToNextFile(zip)) {
        // minizip terminates the name only when it is shorter than the buffer, so a name that
        // fills it is never read; no path that long could be opened anyway.
        unz_file_info64 info;
        char name[PATH_MAX];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            failed = true;
            break;
        }
        if (info.size_filename >= sizeof name) {
            ++result.skipped;
            continue;
        }
        std::string entryName(name, info.size_filename);
        fs::path relative = safeRelativePath(entryName);
        fs::path target = destination / relative;
        if (relative.empty() || target.native().size() >= PATH_MAX) {
            ++result.skipped;
            continue;
        }
        bool folderEntry = entryName.back() == '/' || entryName.back() == '\\';
        fs::create_directories(folderEntry ? target : target.parent_path(), ec);
        if (folderEntry) {
            // A file of the same name stands in the way: that entry is not unpacked.
            if (ec) ++result.skipped;
            continue;
        }
        std::string temporary = inflateEntry(zip, target, info.uncompressed_size);
        if (temporary.empty()) {
            failed = true;
            break;
        }
        staged.push_back({std::move(temporary), target});
    }
    if (step != UNZ_OK && step != UNZ_END_OF_LIST_OF_FILE) failed = true;
    unzClose(zip);
    if (failed) {
        for (const StagedFile& file : staged) unlink(file.temporary.c_str());
        return result;
    }
    // The named entry goes last, and only after every other has taken its place.
    const fs::path last = lastInPlace.empty() ? fs::path() : destination / safeRelativePath(lastInPlace);
    std::stable_partition(staged.begin(), staged.end(),
                          [&](const StagedFile& file) { return last.empty() || file.target != last; });
    bool othersInPlace = true;
    for (const StagedFile& file : staged) {
        const bool isLast = !last.empty() && file.target == last;
        if (!isLast || othersInPlace) fs::rename(file.temporary, file.target, ec);
        if ((isLast && !othersInPlace) || ec) {
            unlink(file.temporary.c_str());
            ++result.skipped;
            othersInPlace = false;
        }
    }
    result.unpacked = true;
    return result;
}

} // namespace qs
