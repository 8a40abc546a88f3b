// SPDX-License-Identifier: MIT
#pragma once
// GBK text primitives. Every parser of the program rests on these, so their edge rules are
// fixed: byte positions count from 1, a search that finds nothing gives -1, a byte of 0x80
// or more and the byte after it form one double-byte character that searches step over whole,
// and out-of-range arguments are clamped rather than refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// GBK bytes without zero bytes. The empty Text stands for "no value".
using Text = std::string;
// An ordered list of Text; items are numbered from 1 in the routines' terms, from 0 in C++.
using TextList = std::vector<Text>;

// A length-counted byte buffer that may hold zero bytes. Kept a distinct type so a
// payload is never mistaken for text without going through bytesToText.
class ByteString {
public:
    ByteString() = default;
    explicit ByteString(std::string bytes) : bytes_(std::move(bytes)) {}
    ByteString(const char* data, std::size_t n) : bytes_(data, n) {}

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const char* data() const { return bytes_.data(); }
    char* data() { return bytes_.data(); }
    const std::string& str() const { return bytes_; }
    std::string& str() { return bytes_; }
    unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

    friend bool operator==(const ByteString&, const ByteString&) = default;
    friend ByteString operator+(const ByteString& a, const ByteString& b) {
        return ByteString(a.bytes_ + b.bytes_);
    }
    ByteString& operator+=(const ByteString& b) {
        bytes_ += b.bytes_;
        return *this;
    }

private:
    std::string bytes_;
};

int byteLength(std::string_view t);
Text leftBytes(std::string_view t, int n);
Text rightBytes(std::string_view t, int n);
Text midBytes(std::string_view t, int p, int n);

// Position (from 1) of the first occurrence of s at or after `from`, stepping over whole
// double-byte characters; -1 when there is none. `from` <= 0 counts as 1.
int indexOf(std::string_view t, std::string_view s, int from = 1, bool ignoreCase = false);

// The same search over zero-based positions for scanners working in place: the first
// occurrence of a non-empty s at or after `from` (which must start a character) that starts a
// character; npos when none. An empty s is found at `from` when a byte lies there.
std::size_t findText(std::string_view t, std::string_view s, std::size_t from = 0);
// True when byte p of t starts a character, given that byte `known` <= p does.
bool atCharacterStart(std::string_view t, std::size_t known, std::size_t p);

TextList splitBy(std::string_view t, std::string_view d);
Text trimSpaces(std::string_view t);

// Replaces occurrences of s by r from position `from` on; count < 0 means every occurrence.
Text replaceText(std::string_view t, std::string_view s, std::string_view r = {}, int from = 1,
                 int count = -1, bool caseSensitive = true);
Text replaceRange(std::string_view t, int from, int n, std::string_view r = {});

Text asciiUpper(std::string_view t);
Text asciiLower(std::string_view t);
int compareText(std::string_view a, std::string_view b, bool caseSensitive = true);

double parseNumber(std::string_view t);
Text formatNumber(int x);
Text formatNumber(long long x);
Text formatNumber(double x);
Text formatNumber(bool x);

Text byteChar(int code);
ByteString textToBytes(std::string_view t);
Text bytesToText(const ByteString& b);
ByteString bytesHead(const ByteString& b, int n);
Text blankText(int n);
ByteString zeroBytes(int n);

} // namespace qs
