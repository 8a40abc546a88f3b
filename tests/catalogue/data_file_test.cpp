// SPDX-License-Identifier: MIT
#include "catalogue/data_file.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qs {
namespace {

// Each byte becomes two upper-case hex digits, high nibble first, so the byte 0x3C gives "3C" and
// the output is always twice the input's length.
std::string hexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads two digits at a time; because the loop needs i + 1 < size, an odd trailing digit is
// dropped, and std::stoi throws on a pair that is not hex.
std::string fromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// Bit i moves to bit 7 - i, so 0x01 gives 0x80; applying it twice returns the original byte.
std::uint8_t reversed(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r |= static_cast<std::uint8_t>(0x80 >> i);
    return r;
}

// The password whose derived key is exactly `desKey`: each byte bit-reversed in advance.
std::string passwordForKey(std::string_view desKeyHex) {
    // Because the reversal is its own inverse, pre-reversing an 8-byte key makes dataFileKey's
    // reversal restore it, and eight bytes leave nothing to fold.
    std::string password = fromHex(desKeyHex);
    for (auto& c : password) c = static_cast<char>(reversed(static_cast<std::uint8_t>(c)));
    return password;
}

// A plain block with the given length header and zero bytes elsewhere, encrypted whole.
ByteString containerWithHeader(std::int32_t header, std::size_t length, const Text& password) {
    std::string plain(length, '\0');
    // The header is stored low byte first, so a header of 5 gives the bytes 05 00 00 00.
    for (int i = 0; i < 4; ++i) plain[i] = static_cast<char>(static_cast<std::uint32_t>(header) >> (8 * i));
    // From index 4 on, the filler cycles through the letters, so index 4 holds 'e'.
    for (std::size_t i = 4; i < length; ++i) plain[i] = static_cast<char>('a' + i % 26);
    return encryptBlocks(ByteString(plain), password);
}

TEST(DataFileKey, PasswordFoldsAndEachByteIsBitReversed) {
    const auto key = dataFileKey(gbk("竹影QX"));
    EXPECT_EQ(hexBytes(std::string_view(reinterpret_cast<const char*>(key.data()), 8)), "6B8FCB0D8A1A0000");
    // Nine bytes fold the ninth back onto the first: 'A' ^ 'B' = 0x03, reversed 0xC0.
    const auto folded = dataFileKey("A2345678B");
    EXPECT_EQ(folded[0], 0xC0);
    EXPECT_EQ(dataFilePassword(), gbk("竹影QX"));
}

TEST(DataFileCipher, PublishedDesVectorsHoldThroughTheBitReversedKey) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    // Each key goes in through passwordForKey, so the derived key equals the listed hex, and the
    // cipher column can be checked against the block cipher directly.
    const Vector vectors[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        // The all-zero key is weak: it must still work, not be treated as a failure.
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    };
    for (const auto& v : vectors) {
        const std::string password = passwordForKey(v.key);
        const ByteString cipher = encryptBlocks(ByteString(fromHex(v.plain)), password);
        EXPECT_EQ(hexBytes(cipher.str()), v.cipher) << v.key;
        EXPECT_EQ(hexBytes(decryptBlocks(cipher, password).str()), v.plain) << v.key;
    }
    // The empty password folds to the all-zero key.
    EXPECT_EQ(hexBytes(encryptBlocks(ByteString(std::string(8, '\0')), "").str()), "8CA64DE9C1B123A7");
}

TEST(DataFileContainer, KnownContainers) {
    struct Known {
        const char* payload;
        const char* container;
    };
    const Known known[] = {{"abc", "89874ACB9B22A794"}, {"hello", "52D62062B746382E7D5E1637D59E4FF1"}};
    for (const auto& k : known) {
        const ByteString container = encryptDataFile(ByteString(k.payload), dataFilePassword());
        EXPECT_EQ(hexBytes(container.str()), k.container);
        EXPECT_EQ(decryptDataFile(ByteString(fromHex(k.container)), dataFilePassword()).str(), k.payload);
    }
}

TEST(DataFileContainer, PlainBlockLengthIsPayloadPlusHeaderRoundedToBlocks) {
    // The container size is payload plus the 4-byte header, rounded up to 8: 5 + 4 = 9 gives 16,
    // 12 + 4 = 16 stays 16, 13 + 4 = 17 gives 24.
    const std::pair<std::size_t, std::size_t> sizes[] = {{1, 8},   {4, 8},   {5, 16},
                                                         {10, 16}, {12, 16}, {13, 24}};
    for (auto [payload, container] : sizes) {
        const ByteString plain(std::string(payload, 'x'));
        const ByteString sealed = encryptDataFile(plain, dataFilePassword());
        EXPECT_EQ(sealed.size(), container) << payload;
        EXPECT_EQ(decryptDataFile(sealed, dataFilePassword()), plain) << payload;
    }
    // An empty payload gives an empty container rather than an 8-byte one holding only a header.
    EXPECT_TRUE(encryptDataFile(ByteString(), dataFilePassword()).empty());
}

TEST(DataFileContainer, LengthHeaderMustLieInTheRangeAWriterProduces) {
    // A 16-byte container accepts exactly the headers 5..12 (16 - 12 < n <= 16 - 4).
    for (std::int32_t header :
         {-1, 0, 1, 4, 5, 8, 12, 13, 16, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u)}) {
        std::size_t offset = 0, length = 0;
        ByteString container = containerWithHeader(header, 16, dataFilePassword());
        const DataFileRefusal refusal =
            decryptDataFileInPlace(container.data(), container.size(), dataFilePassword(), &offset, &length);
        // For 16 bytes, a header of 4 or less would have fitted in 8 bytes, and more than 12 would
        // not fit after the header, so only 5 to 12 pass.
        const bool accepted = header >= 5 && header <= 12;
        EXPECT_EQ(refusal == DataFileRefusal::None, accepted) << header;
        // A fresh container is built because decryptDataFileInPlace has already overwritten the
        // first one.
        const ByteString payload =
            decryptDataFile(containerWithHeader(header, 16, dataFilePassword()), dataFilePassword());
        EXPECT_EQ(payload.size(), accepted ? static_cast<std::size_t>(header) : 0u) << header;
        if (!accepted) {
            EXPECT_EQ(refusal, DataFileRefusal::LengthOutOfRange);
        }
    }
}

TEST(DataFileContainer, RefusedFilesGiveTheEmptyPayload) {
    struct Case {
        std::string bytes;
        DataFileRefusal why;
    };
    // "a longer payload" is 16 bytes, 16 + 4 = 20 rounds to 24; with 8 more bytes the container is
    // 32, which needs a header of 21 to 28, so 16 is refused.
    const ByteString good = encryptDataFile(ByteString("a longer payload"), dataFilePassword());
    const Case cases[] = {
        {"", DataFileRefusal::Empty},
        {std::string(15, 'x'), DataFileRefusal::NotMultipleOf8},
        {good.str() + "x", DataFileRefusal::NotMultipleOf8},
        {good.str() + std::string(8, '\0'), DataFileRefusal::LengthOutOfRange}, // header now too small
    };
    for (const auto& c : cases) {
        // The in-place call overwrites its buffer, so each case works on a copy and the original
        // bytes stay for decryptDataFile.
        std::string copy = c.bytes;
        std::size_t offset = 0, length = 0;
        EXPECT_EQ(decryptDataFileInPlace(copy.data(), copy.size(), dataFilePassword(), &offset, &length),
                  c.why);
        EXPECT_TRUE(decryptDataFile(ByteString(c.bytes), dataFilePassword()).empty());
    }
    // A wrong password is noticed only through the length header.
    EXPECT_TRUE(decryptDataFile(good, gbk("竹影QY")).empty());
}

TEST(DataFileCipher, ElectronicCodebookAndParityBits) {
    // Equal plain blocks anywhere give equal cipher blocks; encryption is deterministic.
    const std::string block = "8 bytes!";
    // The two copies of the block sit at offsets 0 and 24, since 8 + 9 + 7 = 24, so both start on
    // a block border.
    const ByteString twice =
        encryptBlocks(ByteString(block + "middle..." + "xxxxxxx" + block), dataFilePassword());
    EXPECT_EQ(twice.str().substr(0, 8), twice.str().substr(24, 8));
    EXPECT_EQ(encryptDataFile(ByteString("same"), dataFilePassword()),
              encryptDataFile(ByteString("same"), dataFilePassword()));
    // The top bit of a password byte lands on the DES parity bit, which DES ignores.
    std::string flipped = dataFilePassword();
    // After bit reversal a password byte's 0x80 bit becomes the key byte's lowest bit, which DES
    // leaves out of the key schedule.
    flipped[4] = static_cast<char>(flipped[4] ^ 0x80);
    flipped[1] = static_cast<char>(flipped[1] ^ 0x80);
    EXPECT_EQ(encryptDataFile(ByteString("parity"), flipped),
              encryptDataFile(ByteString("parity"), dataFilePassword()));
    // The 0x01 bit reverses to the key byte's top bit, which DES does use, so the cipher must
    // change.
    flipped[1] = static_cast<char>(flipped[1] ^ 0x01);
    EXPECT_NE(encryptDataFile(ByteString("parity"), flipped),
              encryptDataFile(ByteString("parity"), dataFilePassword()));
}

TEST(DataFileCipher, LargeBuffersSharedOverCoresMatchBlockByBlock) {
    // Big enough to be cut into slices; every block must still be the block cipher of its
    // own plain block, wherever the slice borders fall.
    std::string plain;
    // Blocks are added until the buffer reaches at least 3 MiB plus 56 bytes; each block is its
    // index in eight hex digits, so no two blocks are equal.
    for (std::size_t i = 0; plain.size() < (3u << 20) + 8 * 7; ++i) {
        char block[9];
        // snprintf needs the ninth byte for its terminating zero; only the eight digits are
        // appended.
        std::snprintf(block, sizeof block, "%08zx", i);
        plain.append(block, 8);
    }
    const ByteString cipher = encryptBlocks(ByteString(plain), dataFilePassword());
    ASSERT_EQ(cipher.size(), plain.size());
    // Every 4099th block, 32792 bytes apart, is checked against encrypting that block alone.
    for (std::size_t at = 0; at < plain.size(); at += 8 * 4099) {
        const ByteString one = encryptBlocks(ByteString(plain.substr(at, 8)), dataFilePassword());
        ASSERT_EQ(cipher.str().substr(at, 8), one.str()) << at;
    }
    // Both the raw blocks and the sealed container must round-trip at this size too.
    EXPECT_EQ(decryptBlocks(cipher, dataFilePassword()).str(), plain);
    const ByteString sealed = encryptDataFile(ByteString(plain), dataFilePassword());
    EXPECT_EQ(decryptDataFile(sealed, dataFilePassword()).str(), plain);
}

} // namespace
} // namespace qs
