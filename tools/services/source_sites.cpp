// SPDX-License-Identifier: MIT
#include "tools/services/source_sites.h"

#include "platform/codepage.h"

#include <openssl/sha.h>

namespace qs::services {
namespace {

// Each digest byte becomes two lower-case hex digits, high nibble first (0xA3 gives "a3"), for 40
// characters in all.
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

// Works byte by byte, so multi-byte UTF-8 passes through unchanged. Single quotes are left as they
// are.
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

// Encodes every byte, letters included, so "A" becomes "%41". Site C's title uses it to carry
// "中文字幕" as percent-encoded UTF-8.
std::string percentEncodeAll(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// The catalogue's codes are GBK; the pages are composed in UTF-8.
std::string utf8Code(const std::string& code) {
    return encodeFromUtf16(gbkToUtf16(code), kUtf8);
}

// Every occurrence of "%s" is replaced by the code.
std::string replaceCode(std::string pattern, const std::string& code) {
    for (std::size_t at; (at = pattern.find("%s")) != std::string::npos;) pattern.replace(at, 2, code);
    return pattern;
}

// Each file of site B as the page writes its title (HTML, "%s" the code) and as it is shown.
struct TitleForms {
    const char* html;
    const char* shown;
};
// Each html form must reduce to its shown form through entity decoding (named, decimal and
// hexadecimal), tag stripping and whitespace collapsing. For example, "<b>%s</b>\n      花絮
// &lt;预告&gt;" reduces to "%s 花絮 <预告>". The four entries cover siteBCount's maximum.
const TitleForms kSiteBTitles[] = {
    {"%s 高清版 &amp; 字幕.mp4", "%s 高清版 & 字幕.mp4"},
    {"%s &quot;导演剪辑版&quot; [1080p]", "%s \"导演剪辑版\" [1080p]"},
    // 最新, then a clapper board GBK has no character for.
    {"&#26368;&#x65B0; %s &#x1F3AC; 合集", "最新 %s \xF0\x9F\x8E\xAC 合集"},
    {"<b>%s</b>\n      花絮 &lt;预告&gt;", "%s 花絮 <预告>"},
};

int siteBCount(const std::string& code) {
    // Example: if the first two hex digits are "7f", that is 127, and 127 % 3 = 1 gives 3 files.
    // The count depends only on the code, so every page for it agrees.
    return 2 + std::stoi(sha1Hex("qingsuo-b:" + code).substr(0, 2), nullptr, 16) % 3; // two to four
}

std::string siteBHash(const std::string& code, int k) {
    // The first file is the built-in site's first: the same torrent listed by two sites.
    return k == 0 ? torrentResultsFor(code)[0].infoHash
                  : sha1Hex("qingsuo-b:" + code + ":" + std::to_string(k));
}

// Site C's files: its title in the GBK page, UTF-8 parts percent-encoded, and as it is shown.
struct SiteCFile {
    std::string written; // UTF-8 here; the page converts it
    std::string shown;
    std::string hash;
};

// The first file shares its hash with the built-in site's second result, and the second file
// shares it with site B's second file. Site B always lists at least two files, so that torrent is
// always on both sites. written embeds the HTML-escaped code; shown embeds the raw code.
std::vector<SiteCFile> siteCFiles(const std::string& code) {
    const std::string c = utf8Code(code);
    const std::string html = escapeHtml(c);
    return {
        {replaceCode("%s 高清版（站C）.mp4", html), replaceCode("%s 高清版（站C）.mp4", c),
         torrentResultsFor(code)[1].infoHash},
        {replaceCode("[" + percentEncodeAll("中文字幕") + "] %s.mkv", html),
         replaceCode("[中文字幕] %s.mkv", c), siteBHash(code, 1)},
        {replaceCode("%s 花絮 &amp; 预告.avi", html), replaceCode("%s 花絮 & 预告.avi", c),
         sha1Hex("qingsuo-c:" + code + ":2")},
    };
}

std::string lowerCase(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

std::string toGbk(const std::string& utf8) {
    return encodeFromUtf16(decodeToUtf16(utf8, kUtf8), kGbk);
}

// The tracker is already percent-encoded and goes into the tr parameter as it is.
const char* const kTracker = "udp%3A%2F%2Ftracker.example.org%3A6969%2Fannounce";

} // namespace

// Uses the RFC 4648 base32 alphabet without padding. Forty hex digits are 160 bits, exactly 32
// characters, so no partial group is left. For "ff": 255 emits (255>>3)&31 = 31, which is "7",
// leaving 3 bits; (255<<2)&31 = 28 then gives "4", so the result is "74". Bits shifted out of the
// unsigned buffer are never read again. An odd last hex digit is ignored.
std::string base32InfoHash(const std::string& hex) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        buffer = (buffer << 8) | static_cast<unsigned>(std::stoi(hex.substr(i, 2), nullptr, 16));
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += alphabet[(buffer >> bits) & 31];
        }
    }
    if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
    return out;
}

// These are the titles and hashes a reader of siteBResultPage should extract.
std::vector<TorrentResult> siteBResultsFor(const std::string& code) {
    std::vector<TorrentResult> results;
    for (int k = 0; k < siteBCount(code); ++k)
        results.push_back({replaceCode(kSiteBTitles[k].shown, utf8Code(code)), siteBHash(code, k)});
    return results;
}

std::string siteBResultPage(const std::string& code) {
    const std::string c = escapeHtml(utf8Code(code));
    std::string page = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n<title>" + c +
                       " 的搜索结果 - 种子站 B</title></head>\n<body>\n<h1>“" + c +
                       "” 的搜索结果</h1>\n<table class=\"torrent-list\">\n"
                       "<tr><th>名称</th><th>大小</th><th>下载</th></tr>\n";
    for (int k = 0; k < siteBCount(code); ++k) {
        const std::string hash = siteBHash(code, k);
        const std::string shown = replaceCode(kSiteBTitles[k].shown, utf8Code(code));
        std::string dn;
        // The dn parameter keeps ASCII letters, digits, '-' and '.', and encodes every other byte,
        // so a space becomes "%20" and each three-byte UTF-8 character becomes nine characters.
        for (unsigned char ch : shown) {
            static const char* hex = "0123456789ABCDEF";
            if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                ch == '-' || ch == '.')
                dn += static_cast<char>(ch);
            else
                dn += std::string("%") + hex[ch >> 4] + hex[ch & 15];
        }
        // Sizes run 700, 1000, 1300, 1600 MB. The & separators are written as &amp; because they
        // sit inside an HTML attribute.
        page += "<tr class=\"torrent\">\n  <td class=\"name\"><a href=\"/torrent/" + hash + "\">" +
                replaceCode(kSiteBTitles[k].html, c) + "</a></td>\n  <td class=\"size\">" +
                std::to_string(700 + 300 * k) +
                " MB</td>\n  <td class=\"links\"><a class=\"magnet\" href=\"magnet:?xt=urn:btih:" + hash +
                "&amp;dn=" + dn + "&amp;tr=" + kTracker + "\">磁力链接</a></td>\n</tr>\n";
    }
    return page + "</table>\n</body></html>\n";
}

std::string siteBEmptyPage(const std::string& code) {
    const std::string c = escapeHtml(utf8Code(code));
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + c +
           " 的搜索结果 - 种子站 B</title></head>\n<body>\n<h1>“" + c +
           "” 的搜索结果</h1>\n<p class=\"empty\">没有找到相关种子。No results.</p>\n</body></html>\n";
}

std::string siteBBlockPage() {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>请稍候</title></head>\n<body>\n"
           "<h1>请完成人机验证</h1>\n<form class=\"captcha\" action=\"/verify\"><img src=\"/captcha.png\">"
           "<input name=\"answer\"></form>\n</body></html>\n";
}

// The titles are re-escaped from their shown forms, so a card's h3 text decodes to exactly what
// siteBResultsFor lists.
std::string siteBChangedPage(const std::string& code) {
    // The site moved to cards: the same files, but no table row the definition knows.
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                       escapeHtml(utf8Code(code)) + "</title></head>\n<body>\n<div class=\"cards\">\n";
    for (const TorrentResult& r : siteBResultsFor(code))
        page += "<div class=\"card\" data-hash=\"" + r.infoHash + "\"><h3>" + escapeHtml(r.title) +
                "</h3></div>\n";
    return page + "</div>\n</body></html>\n";
}

std::vector<TorrentResult> siteCResultsFor(const std::string& code) {
    std::vector<TorrentResult> results;
    for (const SiteCFile& f : siteCFiles(code)) results.push_back({f.shown, f.hash});
    return results;
}

std::string siteCResultPage(const std::string& code) {
    const std::string c = escapeHtml(utf8Code(code));
    std::string page = "<html>\n<head>\n<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
                       "<meta charset=\"gbk\">\n<title>搜索 " +
                       c + " - 种子站C</title>\n</head>\n<body>\n<div class=\"list\">\n";
    int k = 0;
    for (const SiteCFile& f : siteCFiles(code)) {
        // Upper-case base32 for some files, lower-case for the others.
        const std::string base32 = k++ % 2 ? lowerCase(base32InfoHash(f.hash)) : base32InfoHash(f.hash);
        // f.written already holds the escaped code, so it is not escaped again.
        page += "<dl class=\"item\"><dt><a href=\"/detail/" + base32 + "\">" + f.written +
                "</a></dt><dd>哈希：<span class=\"hash\">" + base32 + "</span></dd><dd>大小：" +
                std::to_string(600 + 200 * k) + " MB</dd></dl>\n";
    }
    // The page is composed in UTF-8 and converted to GBK as a whole at the end.
    return toGbk(page + "</div>\n</body>\n</html>\n");
}

std::string siteCEmptyPage(const std::string& code) {
    // The code is escaped twice over, once for the title and once for the message.
    return toGbk("<html>\n<head>\n<meta charset=\"gbk\">\n<title>搜索 " + escapeHtml(utf8Code(code)) +
                 " - 种子站C</title>\n</head>\n<body>\n<p class=\"none\">抱歉，没有找到与“" +
                 escapeHtml(utf8Code(code)) + "”相关的种子。</p>\n</body>\n</html>\n");
}

std::string siteCBlockPage() {
    return toGbk("<html>\n<head>\n<meta charset=\"gbk\">\n<title>安全验证</title>\n</head>\n<body>\n"
                 "<p>访问过于频繁，请输入验证码后继续。</p>\n<img src=\"/code.gif\">\n</body>\n</html>\n");
}

std::string siteCChangedPage(const std::string& code) {
    std::string page = "<html>\n<head>\n<meta charset=\"gbk\">\n</head>\n<body>\n<ul class=\"new-list\">\n";
    for (const TorrentResult& r : siteCResultsFor(code))
        page += "<li data-btih=\"" + base32InfoHash(r.infoHash) + "\">" + escapeHtml(r.title) + "</li>\n";
    return toGbk(page + "</ul>\n</body>\n</html>\n");
}

} // namespace qs::services
