// SPDX-License-Identifier: MIT
#include "catalogue/data_file.h"

#include "platform/codepage.h"

#include <nettle/des.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace qs {

namespace {

// Swaps the nibbles, then the bit pairs, then neighbouring bits, so the byte ends up mirrored:
// 0x01 becomes 0x10, then 0x40, then 0x80.
std::uint8_t reverseBits(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

// Each encrypt or decrypt call builds the schedule afresh from the key that dataFileKey derives
// from the password.
des_ctx keySchedule(std::string_view password) {
    const auto key = dataFileKey(password);
    des_ctx ctx;
    // A weak key (the all-zero key of an empty password among them) makes des_set_key
    // return 0, yet the schedule it builds is the right one, so the result is not checked.
    des_set_key(&ctx, key.data());
    return ctx;
}

// Below this size a second thread costs more than it saves.
constexpr std::size_t kParallelThreshold = 1 << 20;

enum class Direction { Decrypt, Encrypt };

void cryptBlocks(const des_ctx& ctx, Direction direction, std::uint8_t* data, std::size_t length) {
    if (direction == Direction::Decrypt)
        des_decrypt(&ctx, length, data, data);
    else
        des_encrypt(&ctx, length, data, data);
}

// Electronic codebook: every block stands alone, so the buffer is cut into whole-block
// slices that the cores work on at the same time.
void cryptInPlace(const des_ctx& ctx, Direction direction, std::uint8_t* data, std::size_t length) {
    // hardware_concurrency may report 0, so the count is clamped to between 1 and 4 threads.
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    if (length < kParallelThreshold || cores == 1) {
        cryptBlocks(ctx, direction, data, length);
        return;
    }
    const std::size_t blocks = length / DES_BLOCK_SIZE;
    // Slices are rounded up to whole blocks so no block is split between threads. For 1 MiB on 4
    // cores, 131072 blocks give 32768 blocks (262144 bytes) per slice.
    const std::size_t perSlice = (blocks + cores - 1) / cores * DES_BLOCK_SIZE;
    std::vector<std::thread> helpers;
    // The loop starts at the second slice because the calling thread does the first slice itself
    // further down. For 1 MiB the helpers start at 262144, 524288 and 786432.
    for (std::size_t start = perSlice; start < length; start += perSlice) {
        const std::size_t n = std::min(perSlice, length - start);
        try {
            helpers.emplace_back(
                [&ctx, direction, data, start, n] { cryptBlocks(ctx, direction, data + start, n); });
        } catch (const std::system_error&) {
            // The helpers hold ctx by reference, which stays valid because every helper is joined
            // before this function returns.
            cryptBlocks(ctx, direction, data + start, n); // no thread to be had: do it here
        }
    }
    cryptBlocks(ctx, direction, data, std::min(perSlice, length));
    for (auto& t : helpers) t.join();
}

} // namespace

const Text& dataFilePassword() {
    static const Text password = gbk("竹影QX");
    return password;
}

// Folds the password into 8 bytes by XOR, cycling over the key. In a 10-byte password, bytes 0 and
// 8 land in key[0] and bytes 1 and 9 in key[1]. Each key byte is then bit-mirrored.
std::array<std::uint8_t, 8> dataFileKey(std::string_view password) {
    std::array<std::uint8_t, 8> key{};
    for (std::size_t i = 0; i < password.size(); ++i) key[i % 8] ^= static_cast<std::uint8_t>(password[i]);
    for (auto& b : key) b = reverseBits(b);
    return key;
}

namespace {

// Works on a copy, so the input is left untouched. A size that is not a multiple of 8 yields an
// empty result rather than a partial one.
ByteString cryptCopy(const ByteString& data, std::string_view password, Direction direction) {
    if (data.size() % DES_BLOCK_SIZE != 0) return {};
    ByteString out = data;
    const des_ctx ctx = keySchedule(password);
    cryptInPlace(ctx, direction, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    return out;
}

} // namespace

ByteString encryptBlocks(const ByteString& data, std::string_view password) {
    return cryptCopy(data, password, Direction::Encrypt);
}

ByteString decryptBlocks(const ByteString& data, std::string_view password) {
    return cryptCopy(data, password, Direction::Decrypt);
}

const char* describeRefusal(DataFileRefusal refusal) {
    switch (refusal) {
    case DataFileRefusal::None:
        return "accepted";
    case DataFileRefusal::Empty:
        return "the file is empty";
    case DataFileRefusal::NotMultipleOf8:
        return "the file length is not a multiple of 8";
    case DataFileRefusal::LengthOutOfRange:
        return "the length header is out of range (wrong password or damaged file)";
    }
    return "refused";
}

// The first 4 decrypted bytes hold the payload length n in little-endian order. A writer pads n +
// 4 up to a multiple of 8, so n + 4 <= L < n + 12. For example, n = 10 gives L = 16, and 4 < 10 <=
// 12 passes. The output pointers are written only on success.
DataFileRefusal decryptDataFileInPlace(char* data, std::size_t length, std::string_view password,
                                       std::size_t* payloadOffset, std::size_t* payloadLength) {
    if (length == 0) return DataFileRefusal::Empty;
    if (length % DES_BLOCK_SIZE != 0) return DataFileRefusal::NotMultipleOf8;
    const des_ctx ctx = keySchedule(password);
    auto* bytes = reinterpret_cast<std::uint8_t*>(data);
    cryptInPlace(ctx, Direction::Decrypt, bytes, length);
    const std::int32_t n = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    // Exactly the lengths a writer produces: L - 12 < n <= L - 4.
    const long long L = static_cast<long long>(length);
    if (n <= 0 || n > L - 4 || L >= static_cast<long long>(n) + 12) return DataFileRefusal::LengthOutOfRange;
    *payloadOffset = 4;
    *payloadLength = static_cast<std::size_t>(n);
    return DataFileRefusal::None;
}

// Any refusal gives an empty result, so the caller cannot tell which refusal it was. Erasing the
// 4-byte header and then resizing to n drops the padding.
ByteString decryptDataFile(const ByteString& data, const Text& password) {
    std::string copy = data.str();
    std::size_t offset = 0, length = 0;
    if (decryptDataFileInPlace(copy.data(), copy.size(), password, &offset, &length) != DataFileRefusal::None)
        return {};
    copy.erase(0, offset);
    copy.resize(length);
    return ByteString(std::move(copy));
}

ByteString encryptDataFile(const ByteString& payload, const Text& password) {
    // The upper bound keeps n a positive int32, which is the range the reader accepts.
    if (payload.empty() || payload.size() > 0x7FFFFFF0u) return {};
    const std::size_t n = payload.size();
    // Rounds n + 4 up to whole blocks: a 10-byte payload becomes 16 bytes. The zero fill of the
    // string supplies the padding.
    const std::size_t length = (n + 4 + 7) / 8 * 8;
    std::string block(length, '\0');
    const auto n32 = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 4; ++i) block[i] = static_cast<char>(n32 >> (8 * i) & 0xFF);
    std::memcpy(block.data() + 4, payload.data(), n);
    const des_ctx ctx = keySchedule(password);
    cryptInPlace(ctx, Direction::Encrypt, reinterpret_cast<std::uint8_t*>(block.data()), length);
    return ByteString(std::move(block));
}

// Keeps the first `offset` bytes of buffer and appends the file after them. Both a failure and an
// empty file leave buffer at exactly `offset` bytes.
bool readFileAt(const std::string& path, std::string& buffer, std::size_t offset) {
    buffer.resize(offset);
    std::error_code error;
    // Only a regular file: a folder opens as a stream too and reports a nonsense size.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    buffer.resize(offset + static_cast<std::size_t>(size));
    // A short read catches a file that shrank, and peek() finding more bytes catches one that
    // grew.
    if (!in.read(buffer.data() + offset, static_cast<std::streamsize>(size)) || in.peek() != EOF) {
        buffer.resize(offset); // unreadable, or it changed size under us
        return false;
    }
    return true;
}

// A missing, unreadable or empty file all give an empty ByteString.
ByteString readWholeFile(const std::string& path) {
    std::string bytes;
    readFileAt(path, bytes, 0);
    return ByteString(std::move(bytes));
}

} // namespace qs
