// SPDX-License-Identifier: MIT
// The data-file container, the category list and the catalogue loading. Random bytes almost never
// decrypt to a container, so most parts are made by encrypting a payload from the input and then
// damaging it the way a disk or a server would: a flipped bit, cut short, grown, a wrong password.
// Checks: a container gives back exactly its payload; bare bytes give what the container rules
// make of their plain text; the loaders give the parts' payloads cut at their first zero byte
// and joined (the catalogue), or split into lines (the category list).
//
// Input: a byte that says which part, if any, asks to be made large enough to be decrypted on
// several cores (1 to 3 modulo 64); then per part a byte saying how the part is made, a 16-bit
// length and that many payload bytes (and for a flipped bit, three bytes of its position).
//
// A large part is decrypted half a dozen times over (the reference, the checks, the loaders), as
// much work as a few hundred small inputs, so it is made just past the size from which the cipher
// shares its work out, and only for the inputs the hash of fuzz_input.h picks (one in eight of
// those that ask). The seeds in corpus/ that ask for a large part are ones the hash picks.

#include "catalogue/catalogue_store.h"
#include "catalogue/data_file.h"
#include "catalogue/loading.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/reference_text.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <fstream>

using namespace qs;

namespace {

namespace fs = std::filesystem;

// The plain text of whole blocks, worked out one slice at a time below the size from which the
// cipher shares its work out over several cores, so that sharing is checked against it.
std::string plainText(const std::string& container) {
    constexpr std::size_t kSlice = 64 * 1024;
    std::string plain;
    for (std::size_t at = 0; at < container.size(); at += kSlice)
        plain += decryptBlocks(ByteString(container.substr(at, kSlice)), dataFilePassword()).str();
    if (container.size() >= (1u << 20))
        FUZZ_CHECK(decryptBlocks(ByteString(container), dataFilePassword()).str() == plain);
    return plain;
}

// What the container rules make of bytes: the plain text of whole blocks, a little-endian
// length n first, and the payload when L - 12 < n <= L - 4.
std::string referencePayload(const std::string& container) {
    if (container.empty() || container.size() % 8 != 0) return {};
    const std::string plain = plainText(container);
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i])); };
    const std::int32_t n = static_cast<std::int32_t>(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
    const long long L = static_cast<long long>(container.size());
    if (n <= 0 || n > L - 4 || n <= L - 12) return {};
    return plain.substr(4, static_cast<std::size_t>(n));
}

struct Part {
    bool present = true;
    std::string bytes;   // the file's bytes
    std::string payload; // what it must decrypt to
};

// A large payload: the input's repeated up to just past the size from which the cipher shares
// its work out, far enough that a container cut short by a few bytes still lies past it.
constexpr std::size_t kLargePayload = (1u << 20) + 64;

Part makePart(fuzz::FuzzInput& input, bool large) {
    const std::uint8_t how = input.byte();
    std::string payload = input.block(input.number(2));
    if (large && !payload.empty()) {
        while (payload.size() < kLargePayload) payload += payload;
        payload.resize(kLargePayload);
    }
    Part part;
    switch (how % 7) {
    case 0: // bare bytes, read as a container
        part.bytes = payload;
        part.payload = referencePayload(payload);
        return part;
    case 1: // a container as a writer makes it
        part.bytes = encryptDataFile(ByteString(payload), dataFilePassword()).str();
        FUZZ_CHECK(part.bytes.size() == (payload.empty() ? 0 : (payload.size() + 4 + 7) / 8 * 8));
        part.payload = payload;
        return part;
    case 2: // a flipped bit
        part.bytes = encryptDataFile(ByteString(payload), dataFilePassword()).str();
        if (const std::size_t at = input.number(3); !part.bytes.empty())
            part.bytes[at % part.bytes.size()] ^= static_cast<char>(1 << (how % 8));
        break;
    case 3: // cut short
        part.bytes = encryptDataFile(ByteString(payload), dataFilePassword()).str();
        part.bytes.resize(part.bytes.size() - std::min<std::size_t>(part.bytes.size(), 1 + how / 7));
        break;
    case 4: // grown
        part.bytes =
            encryptDataFile(ByteString(payload), dataFilePassword()).str() + std::string(how / 7, 'x');
        break;
    case 5: // another password
        part.bytes = encryptDataFile(ByteString(payload), "QX").str();
        break;
    default:
        part.present = false;
        return part;
    }
    part.payload = referencePayload(part.bytes);
    return part;
}

std::string cutAtZero(const std::string& s) {
    return s.substr(0, s.find('\0'));
}

// The parts are written here for the loaders; it goes when the run ends.
const fs::path& folder() {
    static const test::TempFolder scratch;
    return scratch.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t large = input.byte();
    const bool picked = fuzz::pickedForCostlyCase(data, size);
    Part parts[3];
    for (int k = 0; k < 3; ++k)
        parts[k] = makePart(input, picked && large % 64 == static_cast<std::uint8_t>(k + 1));

    std::string catalogue;
    for (int k = 0; k < 3; ++k) {
        const Part& p = parts[k];
        FUZZ_CHECK(decryptDataFile(ByteString(p.bytes), dataFilePassword()).str() == p.payload);
        const fs::path file = folder() / (std::to_string(k + 1) + ".ini");
        fs::remove(file);
        if (p.present) std::ofstream(file, std::ios::binary) << p.bytes;
        if (p.present) catalogue += cutAtZero(p.payload);
    }
    CatalogueStore store;
    loadCatalogue(folder().string(), store);
    FUZZ_CHECK(*store.current() == catalogue);

    // The first part read as the category list.
    const Text lines = cutAtZero(parts[0].payload);
    FUZZ_CHECK(readCategoryList((folder() / "1.ini").string()) == reference::split(lines, "\r\n"));
    return 0;
}
