// SPDX-License-Identifier: MIT
#include "torrent/source_rows.h"

#include "platform/codepage.h"

#include <QRegularExpressionMatchIterator>

#include <array>
#include <cctype>
#include <utility>

namespace qs {
namespace {

// Extracts file rows from a source's decoded page: sourceRows runs the definition's row expression
// over the text and, per match, takes an info-hash from the hash group or from a magnet URI, then
// decodes the title group. Both hash forms, 40 hex digits and 32 base32 characters, are reduced to
// one 20-byte array and printed as 40 lower-case hex digits, so rows from different sources
// compare equal. Titles pass through the definition's decoders in order, then control characters,
// white space and Unicode form are normalised before the title is also encoded to GBK.
int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 4648's alphabet, either case; -1 for anything else.
int base32Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

// Two digits per byte, high nibble first: 20 bytes give 40 characters, and byte 0xA5 gives "a5".
std::string lowerHex(const std::array<unsigned char, 20>& bytes) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// %XX escapes of bytes decoded; everything else as it stands.
std::string percentDecodedBytes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' is decoded only with two hex digits after it; "%zz" or a trailing "%4" is copied
        // through unchanged, while "%41" gives "A".
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Only s is folded to lower case, so every prefix passed here must be written in lower case.
bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The common named character references; titles rarely use others.
const std::pair<const char16_t*, char16_t> kNamedEntities[] = {
    {u"amp", u'&'},     {u"lt", u'<'},      {u"gt", u'>'},       {u"quot", u'"'},    {u"apos", u'\''},
    {u"nbsp", 0x00A0},  {u"copy", 0x00A9},  {u"reg", 0x00AE},    {u"trade", 0x2122}, {u"hellip", 0x2026},
    {u"mdash", 0x2014}, {u"ndash", 0x2013}, {u"middot", 0x00B7}, {u"laquo", 0x00AB}, {u"raquo", 0x00BB},
    {u"lsquo", 0x2018}, {u"rsquo", 0x2019}, {u"ldquo", 0x201C},  {u"rdquo", 0x201D}, {u"times", 0x00D7},
    {u"bull", 0x2022},  {u"deg", 0x00B0},   {u"yen", 0x00A5},    {u"euro", 0x20AC},
};

// The character a numeric reference's digits (after "&#", before ";") stand for; U+FFFD for
// zero, surrogates and numbers past U+10FFFF; nothing when the digits are not a number.
std::optional<char32_t> numericReference(QStringView digits) {
    // A leading x or X selects hex; "x" alone, or no digits at all, is not a reference.
    const bool hex = !digits.isEmpty() && (digits[0] == u'x' || digits[0] == u'X');
    if (hex) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    char32_t value = 0;
    for (QChar c : digits) {
        const int d = hex ? hexValue(c.unicode()) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (d < 0) return std::nullopt;
        // The value is capped at 0x110000 after every digit, so a long run of digits cannot
        // overflow and still ends as U+FFFD.
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return value;
}

QString withoutTags(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
        // A '<' opens a tag only before a letter, '/', '!' or '?', and only when a '>' follows
        // somewhere; "1 < 2" and a lone "<b" stay as text, "<b>x</b>" gives "x".
        const bool opensTag =
            s[i] == u'<' && (next.isLetter() || next == u'/' || next == u'!' || next == u'?');
        const qsizetype close = opensTag ? s.indexOf(u'>', i) : -1;
        if (close == -1) {
            out += s[i];
            continue;
        }
        // The loop's ++i then resumes just after the '>'.
        i = close;
    }
    return out;
}

} // namespace

std::optional<std::string> normalisedInfoHash(std::string_view hash) {
    while (!hash.empty() && std::isspace(static_cast<unsigned char>(hash.front()))) hash.remove_prefix(1);
    while (!hash.empty() && std::isspace(static_cast<unsigned char>(hash.back()))) hash.remove_suffix(1);
    std::array<unsigned char, 20> bytes{};
    // Surrounding white space is trimmed; only lengths 40 and 32 are accepted, and any other
    // length gives nothing.
    if (hash.size() == 40) {
        for (std::size_t i = 0; i < 40; i += 2) {
            const int high = hexValue(static_cast<unsigned char>(hash[i]));
            const int low = hexValue(static_cast<unsigned char>(hash[i + 1]));
            if (high < 0 || low < 0) return std::nullopt;
            bytes[i / 2] = static_cast<unsigned char>(high * 16 + low);
        }
        return lowerHex(bytes);
    }
    if (hash.size() == 32) {
        // 32 characters of 5 bits are exactly the 160 bits of the hash.
        std::uint32_t buffer = 0;
        int bits = 0;
        std::size_t out = 0;
        for (char c : hash) {
            const int v = base32Value(c);
            if (v < 0) return std::nullopt;
            buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
            bits += 5;
            // Whenever 8 bits are held the top 8 become the next byte and only the leftover low
            // bits are kept, so buffer never holds more than 12 bits. For "AB...": A adds 5 bits,
            // B makes 10, byte 0 is written and the 2 low bits 01 carry over.
            if (bits >= 8) {
                bits -= 8;
                bytes[out++] = static_cast<unsigned char>(buffer >> bits);
                buffer &= (1u << bits) - 1;
            }
        }
        return lowerHex(bytes);
    }
    return std::nullopt;
}

std::optional<std::string> magnetInfoHash(std::string_view magnet) {
    while (!magnet.empty() && std::isspace(static_cast<unsigned char>(magnet.front())))
        magnet.remove_prefix(1);
    // Leading white space is allowed, the scheme is matched ignoring case, and the parameters
    // start after the first '?'.
    if (!startsWithIgnoringCase(magnet, "magnet:")) return std::nullopt;
    const std::size_t query = magnet.find('?');
    if (query == std::string_view::npos) return std::nullopt;
    std::string_view rest = magnet.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        std::string_view parameter = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        // A URI copied out of HTML keeps its "&amp;" between parameters.
        if (startsWithIgnoringCase(parameter, "amp;")) parameter.remove_prefix(4);
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        // The key is percent-decoded before the test, so "x%74" counts as xt; the xt.N form needs
        // something after the dot.
        const std::string key = percentDecodedBytes(parameter.substr(0, equals));
        const bool exactTopic = key.size() == 2 && startsWithIgnoringCase(key, "xt");
        if (!exactTopic && !(key.size() > 3 && startsWithIgnoringCase(key, "xt."))) continue;
        const std::string value = percentDecodedBytes(parameter.substr(equals + 1));
        if (!startsWithIgnoringCase(value, "urn:btih:")) continue;
        // An xt that is not urn:btih: or whose hash is invalid is skipped and the next parameter
        // tried; the first valid one wins.
        if (auto hash = normalisedInfoHash(std::string_view(value).substr(9))) return hash;
    }
    return std::nullopt;
}

QString percentDecodedTitle(const QString& title) {
    // A title without '%' is returned untouched, skipping the round trip through bytes.
    if (!title.contains(u'%')) return title;
    // Read by the same converter as the built-in site's pages: a broken sequence is one U+FFFD.
    return QString::fromStdU16String(decodeToUtf16(percentDecodedBytes(title.toStdString()), kUtf8));
}

QString htmlDecodedTitle(const QString& title) {
    const QString s = withoutTags(title);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Only a '&' starts a reference; its body is what lies between it and the next ';'.
        const qsizetype semicolon = s[i] == u'&' ? s.indexOf(u';', i + 1) : -1;
        // References are short; a ';' further on belongs to something else.
        if (semicolon == -1 || semicolon - i > 32) {
            out += s[i];
            continue;
        }
        const QStringView body = QStringView(s).mid(i + 1, semicolon - i - 1);
        std::optional<char32_t> character;
        if (body.startsWith(u'#')) {
            character = numericReference(body.mid(1));
        } else {
            // A name must match a table entry exactly, so "AMP" stays as written.
            for (const auto& [name, value] : kNamedEntities)
                if (body == QStringView(name)) character = value;
        }
        // An unknown or malformed reference keeps its '&' and scanning goes on with the next
        // character, leaving the rest as text.
        if (!character) {
            out += s[i];
            continue;
        }
        const char32_t c = *character;
        out += QString::fromUcs4(&c, 1);
        // Jumping to the ';' consumes the whole reference; "&#65;" gives "A".
        i = semicolon;
    }
    return out;
}

QString decodedTitle(const QString& title, const std::vector<TitleDecoder>& decoders) {
    QString t = title;
    for (TitleDecoder d : decoders)
        t = d == TitleDecoder::Percent ? percentDecodedTitle(t) : htmlDecodedTitle(t);
    // Controls become spaces before simplified() collapses white-space runs and trims, so a tab or
    // newline inside a title ends as one space.
    for (QChar& c : t)
        if (c.category() == QChar::Other_Control) c = u' ';
    return t.simplified();
}

SourceRows sourceRows(const SourceDefinition& definition, const QString& page) {
    SourceRows found;
    // Group 0, the whole match, is listed first with an empty name, and indexOf gives -1 for a
    // missing name, so only a position above zero means the named group exists.
    const QStringList groups = definition.row.namedCaptureGroups();
    const qsizetype titleGroup = groups.indexOf(u"title");
    const qsizetype hashGroup = groups.indexOf(u"hash");
    const qsizetype magnetGroup = groups.indexOf(u"magnet");
    // Without a title group and at least one of hash or magnet no row can be built, so the page
    // yields no matches at all.
    if (titleGroup <= 0 || (hashGroup <= 0 && magnetGroup <= 0)) return found;

    QRegularExpressionMatchIterator it = definition.row.globalMatch(page);
    // Matching stops after kMostRowsPerPage matches, those without a valid hash counted too.
    while (it.hasNext() && found.matches < kMostRowsPerPage) {
        const QRegularExpressionMatch match = it.next();
        ++found.matches;
        std::optional<std::string> hash;
        // The hash group is used whenever it took part in the match, even if its text is invalid;
        // only when it did not does the magnet group supply the hash.
        if (hashGroup > 0 && match.capturedStart(static_cast<int>(hashGroup)) >= 0)
            hash = normalisedInfoHash(match.captured(static_cast<int>(hashGroup)).toStdString());
        else if (magnetGroup > 0)
            hash = magnetInfoHash(match.captured(static_cast<int>(magnetGroup)).toStdString());
        if (!hash) {
            ++found.invalid;
            continue;
        }
        QString title = decodedTitle(match.captured(static_cast<int>(titleGroup)), definition.titleDecode)
                            .normalized(QString::NormalizationForm_C);
        // A title emptied by decoding falls back to the hash, so every row has a name.
        if (title.isEmpty()) title = QString::fromStdString(*hash);
        // The title is stored twice: encoded to GBK for the window and as UTF-8 for the command
        // line and logs.
        found.rows.push_back({encodeFromUtf16(title.toStdU16String(), kGbk), title.toStdString(), *hash});
    }
    return found;
}

} // namespace qs
