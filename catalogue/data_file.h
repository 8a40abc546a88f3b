// SPDX-License-Identifier: MIT
#pragma once
// The data-file container and its cipher. A container is L bytes of DES-ECB ciphertext
// (L a positive multiple of 8) over a plain block holding a little-endian 32-bit payload
// length n, the payload and zero padding, with L - 12 < n <= L - 4. The DES key is the
// password folded by exclusive-or into 8 bytes, each byte then bit-reversed.

#include "core/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

// The one password of all data files, "竹影QX" in GBK.
const Text& dataFilePassword();

// The 8 DES key bytes for a password, bit reversal applied.
std::array<std::uint8_t, 8> dataFileKey(std::string_view password);

// The bare cipher in electronic-codebook mode: the blocks of `data` (its length a multiple of
// 8, else the result is empty) encrypted or decrypted under the password's key.
ByteString encryptBlocks(const ByteString& data, std::string_view password);
ByteString decryptBlocks(const ByteString& data, std::string_view password);

// Why a container was refused; None when it was accepted.
enum class DataFileRefusal { None, Empty, NotMultipleOf8, LengthOutOfRange };
const char* describeRefusal(DataFileRefusal refusal);

// Decrypts `length` bytes at `data` in place. On success *payloadOffset and *payloadLength
// locate the payload inside them; on refusal the bytes are unspecified. Large buffers are
// shared out over the machine's cores, which ECB allows because every block stands alone.
DataFileRefusal decryptDataFileInPlace(char* data, std::size_t length, std::string_view password,
                                       std::size_t* payloadOffset, std::size_t* payloadLength);

// The payload of a container, or the empty ByteString when it is refused. Thread-safe.
ByteString decryptDataFile(const ByteString& data, const Text& password);

// The container of a payload; an empty payload has no container and gives the empty ByteString.
ByteString encryptDataFile(const ByteString& payload, const Text& password);

// A whole file's bytes; a missing or unreadable file (a folder too) reads as the empty ByteString.
ByteString readWholeFile(const std::string& path);
// Reads a whole regular file into `buffer` from `offset` on, resizing the buffer to end there;
// false (the buffer cut back to `offset`) when it cannot be read or is empty.
bool readFileAt(const std::string& path, std::string& buffer, std::size_t offset);

} // namespace qs
