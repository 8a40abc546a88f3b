// SPDX-License-Identifier: MIT
#pragma once
// What every fuzz target shares: carving the input into the values a target needs, and the
// check that stops the run with a message when a property fails (libFuzzer then keeps the input
// as a crasher; a replay run ends with a non-zero status).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace qs::fuzz {

// One input in eight, picked by the top bits of an FNV-1a hash of all its bytes (the low bits
// follow the bytes' low bits alone). For work that costs as much as dozens of ordinary inputs:
// the fuzzer learns the comparisons of a target and mutates mostly what it kept, so a byte
// alone that asks for the costly case would soon make most inputs take it, while the hash picks
// each mutant afresh.
inline bool pickedForCostlyCase(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash >> 29 == 0;
}

// Reads an input front to back. Texts are pieces ending at a zero byte (GBK text holds none), so
// a seed file reads as its texts with zero bytes between them; numbers and counted blocks take
// the bytes they need. Past the end everything reads as zero or empty.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return at_ >= bytes_.size(); }

    std::uint8_t byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }

    // A little-endian number of `width` bytes.
    std::uint32_t number(int width) {
        std::uint32_t n = 0;
        for (int i = 0; i < width; ++i) n |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return n;
    }

    // The bytes up to the next zero byte (which is passed over), or to the end.
    std::string text() {
        if (at_ >= bytes_.size()) return {};
        std::size_t end = bytes_.find('\0', at_);
        if (end == std::string_view::npos) end = bytes_.size();
        std::string piece(bytes_.substr(at_, end - at_));
        at_ = end + 1;
        return piece;
    }

    // Up to n bytes as they stand, zero bytes included.
    std::string block(std::size_t n) {
        std::string piece(bytes_.substr(std::min(at_, bytes_.size()), n));
        at_ += piece.size();
        return piece;
    }

    // Everything not read yet.
    std::string rest() { return block(bytes_.size()); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

} // namespace qs::fuzz
