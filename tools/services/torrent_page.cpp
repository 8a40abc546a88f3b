// SPDX-License-Identifier: MIT
#include "tools/services/torrent_page.h"

#include "torrent/site_markup.h"

#include <openssl/sha.h>

namespace qs::services {
namespace {

// Returns the SHA-1 digest as 40 lower-case hex digits, high nibble of each byte first.
std::string sha1Hex(const std::string& text) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Every byte outside unreserved ASCII as %XX: the site writes some titles this way, and the
// program decodes the whole page before it cuts titles out.
std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Only digits, ASCII letters, '-', '.' and '_' pass through; even '~' and space are
        // encoded. Each byte of a multi-byte UTF-8 character is encoded on its own, so a
        // three-byte character becomes nine characters.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
            c == '.' || c == '_')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Escapes the four characters that matter in element text and in double-quoted attributes; single
// quotes pass unchanged.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Indexed by file number. At most four files are made, so every index has a pattern.
const char* const kTitlePatterns[] = {"%s 高清版.mp4", "%s 合集 [1080p]", "[中文字幕] %s.mkv", "%s 花絮.avi"};

} // namespace

std::vector<TorrentResult> torrentResultsFor(const std::string& code) {
    std::string seed = sha1Hex("qingsuo:" + code);
    // The first seed byte (0–255) mod 3 gives 0 to 2 extra files. For example, a seed starting
    // "a7" gives 167 % 3 = 2, so four files.
    int count = 2 + std::stoi(seed.substr(0, 2), nullptr, 16) % 3; // two to four files
    std::vector<TorrentResult> results;
    for (int k = 0; k < count; ++k) {
        std::string title = kTitlePatterns[k];
        // The code replaces the single "%s" by plain substitution, so a '%' in the code itself
        // cannot upset formatting.
        title.replace(title.find("%s"), 2, code);
        // Each file's info-hash depends on the code and its index, so every run gives the same
        // hashes.
        results.push_back({title, sha1Hex("qingsuo:" + code + ":" + std::to_string(k))});
    }
    return results;
}

std::string torrentResultPage(const std::string& base, const std::string& code) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(code) +
                       "</title></head>\n<body><div class=\"container\"><div class=\"row\">\n"
                       "<div class=\"" +
                       std::string(torrent_site::kResultMarker) + "\">\n<ul class=\"results\">\n";
    int k = 0;
    for (const auto& r : torrentResultsFor(code)) {
        // Every second title travels percent-encoded, as the real site does for some of them.
        std::string attribute = k++ % 2 ? percentEncode(r.title) : escapeHtml(r.title);
        // Each link is base + hash link path + info-hash + title delimiter + title attribute. The
        // visible link text is always the escaped title.
        page += "<li><a href=\"" + base + std::string(torrent_site::kHashLinkPath) + r.infoHash +
                std::string(torrent_site::kTitleDelimiter) + attribute + "\">" + escapeHtml(r.title) +
                "</a></li>\n";
    }
    page += "</ul>\n</div></div></div></body></html>\n";
    return page;
}

// The page lacks the result marker, so a lookup finds no files in it.
std::string torrentEmptyPage(const std::string& code) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(code) +
           "</title></head>\n<body><div class=\"empty\">没有找到与 " + escapeHtml(code) +
           " 相关的资源</div></body></html>\n";
}

} // namespace qs::services
