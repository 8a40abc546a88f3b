// SPDX-License-Identifier: MIT
// From a code to a source's files: the search URL, the answer's bytes as text, the rows the
// definition's expression finds and their titles and info-hashes.

#include "platform/codepage.h"
#include "torrent/source_definition.h"
#include "torrent/source_page_text.h"
#include "torrent/source_rows.h"
#include "torrent/source_search_url.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

// Parses the JSON and turns a parse failure into a test failure that shows the error text. On
// failure it returns an empty definition, so the checks that follow fail instead of reading a
// missing value.
SourceDefinition definitionOf(const std::string& json) {
    ParsedDefinition parsed = parseSourceDefinition(json);
    EXPECT_TRUE(parsed.ok()) << parsed.error.text();
    return parsed.ok() ? *parsed.definition : SourceDefinition{};
}

TEST(SourceSearchUrl, TheCodeIsPercentEncodedAsUtf8OrAsGbk) {
    struct Case {
        Text code;
        CodeCharset charset;
        std::string encoded;
    };
    // Unreserved characters such as ~ _ . - pass through unchanged. Reserved characters, space and
    // '%' become upper-case %XX. The same code gives different bytes under UTF-8 and under GBK,
    // and an empty code stays empty.
    const Case cases[] = {
        {"ABP-123", CodeCharset::Utf8, "ABP-123"},
        {"a~b_c.d-e", CodeCharset::Gbk, "a~b_c.d-e"},
        {"a+b/c?d&e=f#g%h i", CodeCharset::Utf8, "a%2Bb%2Fc%3Fd%26e%3Df%23g%25h%20i"},
        {gbk("中文 1"), CodeCharset::Utf8, "%E4%B8%AD%E6%96%87%201"},
        {gbk("中文 1"), CodeCharset::Gbk, "%D6%D0%CE%C4%201"},
        {gbk("€"), CodeCharset::Gbk, "%80"},
        {"", CodeCharset::Utf8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(percentEncodedCode(c.code, c.charset), c.encoded) << c.encoded;
    // Every {code} in the template is replaced, whether it sits in the path or the query, and the
    // rest of the template is kept byte for byte.
    EXPECT_EQ(sourceSearchUrl("https://x.example/{code}/s?q={code}&p=1", gbk("中"), CodeCharset::Utf8),
              "https://x.example/%E4%B8%AD/s?q=%E4%B8%AD&p=1");

    SourceDefinition d =
        definitionOf(R"js({"name": "n", "code_charset": "gbk", "row": "(?<title>.)(?<hash>.)",
        "search": ["https://a.example/s?q={code}", "https://b.example/{code}.html"]})js");
    // One URL comes back for each search template, in the definition's order, with the code
    // encoded in the definition's code_charset rather than UTF-8.
    EXPECT_EQ(sourceSearchUrls(d, gbk("文")),
              (std::vector<std::string>{"https://a.example/s?q=%CE%C4", "https://b.example/%CE%C4.html"}));
}

TEST(SourcePageText, CharsetNamesMapAsBrowsersReadThem) {
    // Case and surrounding spaces are ignored, and several GBK aliases map to one converter. An
    // unknown or malformed name, such as one with a quote and markup after it, gives an empty
    // string, meaning no converter.
    const std::pair<const char*, std::string> cases[] = {
        {"utf-8", kUtf8},
        {"UTF8", kUtf8},
        {" Utf-8 ", kUtf8},
        {"gbk", kGbk},
        {"GB2312", kGbk},
        {"x-gbk", kGbk},
        {"cp936", kGbk},
        {"EUC-CN", kGbk},
        {"gb18030", "gb18030"},
        {"big5", kBig5},
        {"iso-8859-1", "ISO-8859-1"},
        {"no-such-charset", ""},
        {"", ""},
        {"utf-8\"><x", ""},
    };
    for (const auto& [name, converter] : cases) EXPECT_EQ(converterForCharsetName(name), converter) << name;

    // Only a charset parameter after a ';' counts, with its quotes removed and later parameters
    // ignored. "text/charset=gbk" has no parameter, so nothing is found.
    EXPECT_EQ(charsetOfContentType("text/html; charset=GBK"), "GBK");
    EXPECT_EQ(charsetOfContentType("text/html;charset=\"utf-8\"; x=y"), "utf-8");
    EXPECT_EQ(charsetOfContentType("text/html"), "");
    EXPECT_EQ(charsetOfContentType("text/charset=gbk"), "");
    EXPECT_EQ(charsetOfMetaTag("<head><meta charset=gbk/></head>"), "gbk");
    EXPECT_EQ(charsetOfMetaTag("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB2312\">"),
              "GB2312");
    // A meta tag whose content merely mentions "charset" is passed over for a later tag that
    // declares one. Text outside meta tags, as in the <p> case, is never read.
    EXPECT_EQ(charsetOfMetaTag("<meta name=\"description\" content=\"about charset\"><meta charset='utf-8'>"),
              "utf-8");
    EXPECT_EQ(charsetOfMetaTag("<p>charset=gbk</p>"), "");
}

TEST(SourcePageText, AutoTakesContentTypeThenMetaThenValidUtf8ThenGbk) {
    const std::string zhongUtf8 = "\xE4\xB8\xAD";
    const std::string zhongGbk = "\xD6\xD0";
    const std::string metaGbk = "<meta charset=\"gbk\">";
    const std::string metaUtf8 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    struct Case {
        std::string body;
        const char* contentType;
        PageCharset charset;
        std::string converter;
        CharsetSource from;
    };
    // The order tried is the definition's word, then the Content-Type header, then a <meta> near
    // the start, then whether the bytes are valid UTF-8, and finally GBK. An unknown header name
    // falls through to the next step.
    const Case cases[] = {
        {zhongGbk, "text/html; charset=gb2312", PageCharset::Auto, kGbk, CharsetSource::ContentType},
        // The answer's header wins over the page's own word.
        {metaGbk + zhongUtf8, "text/html; charset=UTF-8", PageCharset::Auto, kUtf8,
         CharsetSource::ContentType},
        {metaGbk + zhongGbk, "text/html", PageCharset::Auto, kGbk, CharsetSource::Meta},
        {metaUtf8 + zhongUtf8, "", PageCharset::Auto, kUtf8, CharsetSource::Meta},
        // A name nobody knows is passed over.
        {metaGbk + zhongGbk, "text/html; charset=x-unknown", PageCharset::Auto, kGbk, CharsetSource::Meta},
        {zhongUtf8, "text/html", PageCharset::Auto, kUtf8, CharsetSource::ValidUtf8},
        {zhongGbk, "", PageCharset::Auto, kGbk, CharsetSource::Fallback},
        // A <meta> past the page's head is not looked for.
        {std::string(20000, ' ') + metaGbk + zhongGbk, "", PageCharset::Auto, kGbk, CharsetSource::Fallback},
        {std::string(20000, ' ') + metaGbk + zhongUtf8, "", PageCharset::Auto, kUtf8,
         CharsetSource::ValidUtf8},
        // The definition's word wins over everything.
        {zhongGbk, "text/html; charset=utf-8", PageCharset::Gbk, kGbk, CharsetSource::Definition},
        {metaGbk + zhongUtf8, "", PageCharset::Utf8, kUtf8, CharsetSource::Definition},
    };
    // Each body ends in the same character in the chosen encoding, so the text ending in 中 shows
    // the bytes were decoded with the converter named.
    for (const Case& c : cases) {
        const PageText page = sourcePageText(c.body, c.contentType, c.charset);
        EXPECT_EQ(page.charset, c.converter) << c.body.substr(0, 60) << " / " << c.contentType;
        EXPECT_EQ(page.from, c.from) << c.body.substr(0, 60) << " / " << c.contentType;
        EXPECT_TRUE(page.text.endsWith(QStringLiteral("中"))) << page.text.right(10).toStdString();
    }
    // A UTF-8 byte order mark at the start is dropped and does not appear in the text.
    EXPECT_EQ(sourcePageText("\xEF\xBB\xBF"
                             "a",
                             "", PageCharset::Auto)
                  .text,
              QStringLiteral("a"));
    // A byte that is invalid under the chosen charset becomes U+FFFD instead of ending the
    // decoding.
    EXPECT_EQ(sourcePageText("a\xFF"
                             "b",
                             "", PageCharset::Utf8)
                  .text,
              QStringLiteral("a\uFFFDb"));
    // Under the GBK converter chosen from the header, this single byte is read as the euro sign,
    // which the test expects.
    EXPECT_EQ(sourcePageText("\x80", "text/html; charset=gbk", PageCharset::Auto).text, QStringLiteral("€"));
}

TEST(SourceRows, InfoHashesAreFortyLowerCaseHexDigits) {
    const std::string hex = "0123456789abcdef0123456789abcdef01234567";
    // Surrounding white space is trimmed and hex is lower-cased. A 32-character base32 form, in
    // either case, is turned into the same forty hex digits. A wrong length, a non-hex digit or a
    // character outside base32 gives no hash.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {hex, hex},
        {"0123456789ABCDEF0123456789ABCDEF01234567", hex},
        {"  " + hex + "\n", hex},
        {"AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH", hex},
        {"aerukz4jvpg66ajdivtytk6n54asgrlh", hex},
        {"YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK", "c12fe1c06bba254a9dc9f519b335aa7c1367a88a"},
        {hex.substr(1), std::nullopt},
        {hex + "0", std::nullopt},
        {"g123456789abcdef0123456789abcdef01234567", std::nullopt},
        {"AERUKZ4JVPG66AJDIVTYTK6N54ASGRL1", std::nullopt}, // 1 is not base32
        {"AERUKZ4JVPG66AJDIVTYTK6N54ASGRL", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, hash] : cases) EXPECT_EQ(normalisedInfoHash(text), hash) << text;
}

TEST(SourceRows, MagnetUrisGiveTheirBtihParameter) {
    const std::string hex = "0123456789abcdef0123456789abcdef01234567";
    // Scheme and keys match in any case. &amp; separators, percent-encoded keys and values, and
    // numbered xt.N keys are all read. The first xt whose btih is a valid hash is used, so a short
    // one earlier is skipped. Other urn types, dn values, a missing '?' and other schemes give
    // nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"magnet:?xt=urn:btih:" + hex, hex},
        {"MAGNET:?XT=URN:BTIH:0123456789ABCDEF0123456789ABCDEF01234567&dn=x", hex},
        {"magnet:?dn=a%26b&amp;xt=urn:btih:AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH&amp;tr=udp", hex},
        {"magnet:?xt=urn%3Abtih%3A" + hex, hex},
        {"magnet:?%78t=urn:btih:" + hex, hex},
        {"magnet:?xt.1=urn:btmh:1220abcd&xt.2=urn:btih:" + hex, hex},
        {"magnet:?xt=urn:btih:tooshort&xt=urn:btih:" + hex, hex},
        {"magnet:?xt=urn:sha1:" + hex, std::nullopt},
        {"magnet:?dn=" + hex, std::nullopt},
        {"magnet:" + hex, std::nullopt},
        {"http://x/?xt=urn:btih:" + hex, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [uri, hash] : cases) EXPECT_EQ(magnetInfoHash(uri), hash) << uri;
}

TEST(SourceRows, TitleDecodersUndoWhatTheyName) {
    // Invalid code points become U+FFFD: zero, a surrogate, one past the last code point, and a
    // number too large to hold. Unknown or unterminated entities stay as written. Tags are
    // removed, but a '<' that opens no tag is kept, and tags that appear only once entities are
    // decoded are kept.
    const std::pair<QString, QString> html[] = {
        {"A &amp; B &lt;1&gt; &quot;x&quot; &apos;y&apos;", "A & B <1> \"x\" 'y'"},
        {"a&nbsp;b &copy; &hellip;", "a\u00A0b \u00A9 \u2026"},
        {"&#26368;&#x65B0;&#X65b0; &#x1F3AC;", "最新新 \U0001F3AC"},
        {"&#0; &#xD800; &#1114112; &#99999999999999;", "\uFFFD \uFFFD \uFFFD \uFFFD"},
        {"&bogus; &amp &#; &#x; &#12a;", "&bogus; &amp &#; &#x; &#12a;"},
        {"<b>ABP</b>-123 <span class=\"hl\">x</span>", "ABP-123 x"},
        {"a < b, 1<2, <3", "a < b, 1<2, <3"},
        {"&lt;b&gt;kept&lt;/b&gt;", "<b>kept</b>"},
        {"<unclosed", "<unclosed"},
    };
    for (const auto& [in, out] : html) EXPECT_EQ(htmlDecodedTitle(in), out) << in.toStdString();

    // '+' is not read as a space, and a stray or malformed '%' is kept. A truncated UTF-8 sequence
    // becomes one U+FFFD. Decoding is a single pass, so "%2525" gives "%25", not "%".
    const std::pair<QString, QString> percent[] = {
        {"%E4%B8%AD%e6%96%87", "中文"}, {"a+b", "a+b"},   {"100%", "100%"},     {"%zz%4", "%zz%4"},
        {"%E4%B8", "\uFFFD"},           {"%2525", "%25"}, {"中%20文", "中 文"},
    };
    for (const auto& [in, out] : percent) EXPECT_EQ(percentDecodedTitle(in), out) << in.toStdString();

    // In the definition's order, then white space and control characters tidied.
    const QString both = "%26amp%3B";
    // The percent decoder first gives "&amp;", which the HTML decoder then turns into "&". In the
    // reverse order the HTML decoder finds no entity, so "&amp;" is left.
    EXPECT_EQ(decodedTitle(both, {TitleDecoder::Percent, TitleDecoder::Html}), "&");
    EXPECT_EQ(decodedTitle(both, {TitleDecoder::Html, TitleDecoder::Percent}), "&amp;");
    EXPECT_EQ(decodedTitle(both, {}), both);
    // After decoding, runs of white space collapse to one space, the ends are trimmed, and control
    // characters are removed, including the one decoded from &#1;.
    EXPECT_EQ(decodedTitle("\n  a\t\tb &#1; c\x01 ", {TitleDecoder::Html}), "a b c");
}

// A page of rows: <li><a href="/t/HASH">TITLE</a></li> for each (hash, title).
QString listPage(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string page = "<html><ul>\n";
    for (const auto& [hash, title] : rows) page += "<li><a href=\"/t/" + hash + "\">" + title + "</a></li>\n";
    return QString::fromStdString(page + "</ul></html>");
}

TEST(SourceRows, EveryMatchIsOneFileAndInvalidHashesAreCounted) {
    const SourceDefinition d = definitionOf(R"js({"name": "n", "search": ["https://x/{code}"],
        "row": "<li><a href=\"/t/(?<hash>[^\"]*)\">(?<title>[^<]*)</a>", "title_decode": ["percent", "html"]})js");
    const std::string hex = "0123456789abcdef0123456789abcdef01234567";
    const QString page = listPage({
        {"0123456789ABCDEF0123456789ABCDEF01234567", "ABP-123 &amp; %E4%B8%AD"},
        {"not-a-hash", "broken"},
        {"AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH", "Film \xF0\x9F\x8E\xAC \xE4\xB8\xAD"},
        {"c12fe1c06bba254a9dc9f519b335aa7c1367a88a", "   "},
    });
    // matches counts every match of the row expression, invalid counts the matches whose hash was
    // rejected, and rows holds only the accepted ones.
    const SourceRows found = sourceRows(d, page);
    EXPECT_EQ(found.matches, 4);
    EXPECT_EQ(found.invalid, 1);
    ASSERT_EQ(found.rows.size(), 3u);
    // A row holds the title in GBK for the window, the same title in UTF-8, and the normalised
    // hash.
    EXPECT_EQ(found.rows[0], (SourceRow{gbk("ABP-123 & 中"), "ABP-123 & 中", hex}));
    // A character GBK lacks is one '?' for the window; the command line keeps it.
    EXPECT_EQ(found.rows[1], (SourceRow{gbk("Film ? 中"), "Film \xF0\x9F\x8E\xAC 中", hex}));
    // A title left empty is the info-hash.
    EXPECT_EQ(found.rows[2].title, "c12fe1c06bba254a9dc9f519b335aa7c1367a88a");
    // The title of spaces is empty once tidied, so the row takes its info-hash as its title.
    EXPECT_EQ(found.rows[2].infoHash, "c12fe1c06bba254a9dc9f519b335aa7c1367a88a");
}

TEST(SourceRows, AMagnetGroupServesWhenTheHashGroupDidNotMatch) {
    const SourceDefinition d = definitionOf(R"js({"name": "n", "search": ["https://x/{code}"],
        "row": "<a(?: data-hash=\"(?<hash>[^\"]*)\")? href=\"(?<magnet>[^\"]*)\">(?<title>[^<]*)</a>"})js");
    const std::string hex = "0123456789abcdef0123456789abcdef01234567";
    const QString page = QString::fromStdString(
        "<a href=\"magnet:?xt=urn:btih:" + hex + "&amp;dn=x\">one</a>" +
        "<a data-hash=\"AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH\" href=\"magnet:?dn=none\">two</a>" +
        "<a data-hash=\"bad\" href=\"magnet:?xt=urn:btih:" + hex + "\">three</a>" +
        "<a href=\"magnet:?dn=none\">four</a>");
    // "one" has no hash group, so its magnet gives the hash. "two" uses its base32 hash group and
    // ignores the hash-less magnet. "three" is rejected because its matched hash is bad, even
    // though its magnet is good. "four" has neither, so invalid is 2.
    const SourceRows found = sourceRows(d, page);
    EXPECT_EQ(found.matches, 4);
    EXPECT_EQ(found.invalid, 2); // a hash that matched is taken even when it is not valid
    ASSERT_EQ(found.rows.size(), 2u);
    EXPECT_EQ(found.rows[0].titleUtf8, "one");
    EXPECT_EQ(found.rows[1].titleUtf8, "two");
    EXPECT_EQ(found.rows[1].infoHash, hex);
}

TEST(SourceRows, ThePatternKeepsTheEnginesDefaultsUnlessItTurnsThemOn) {
    const QString page = "<A HREF=\"/t/0123456789abcdef0123456789abcdef01234567\">two\nlines</A>";
    const char* base = R"js({"name": "n", "search": ["https://x/{code}"], "row": ")js";
    const char* pattern = R"js(<a href=\"/t/(?<hash>[0-9a-f]{40})\">(?<title>.*?)</a>"})js";
    // By default the match is case-sensitive and '.' stops at a newline. The upper-case tag
    // defeats the plain pattern, and (?i) alone still fails on the newline in the title.
    EXPECT_EQ(sourceRows(definitionOf(std::string(base) + pattern), page).matches, 0);
    EXPECT_EQ(sourceRows(definitionOf(std::string(base) + "(?i)" + pattern), page).matches, 0);
    const SourceRows both = sourceRows(definitionOf(std::string(base) + "(?is)" + pattern), page);
    ASSERT_EQ(both.rows.size(), 1u);
    // With (?is) the title spans the newline, and tidying turns that newline into a single space.
    EXPECT_EQ(both.rows[0].titleUtf8, "two lines");
}

TEST(SourceRows, APageIsReadUpToItsMostRows) {
    // An expression that matches everywhere, even the empty text.
    const SourceDefinition d =
        definitionOf(R"js({"name": "n", "search": ["https://x/{code}"], "row": "(?<title>)(?<hash>)"})js");
    // The text would give twice the cap of matches, but reading stops at kMostRowsPerPage. Each
    // match has an empty hash, so each is counted invalid and no row is kept.
    const SourceRows found = sourceRows(d, QString(kMostRowsPerPage * 2, u'x'));
    EXPECT_EQ(found.matches, kMostRowsPerPage);
    EXPECT_EQ(found.invalid, kMostRowsPerPage);
    EXPECT_TRUE(found.rows.empty());
}

} // namespace
