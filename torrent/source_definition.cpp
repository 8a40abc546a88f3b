// SPDX-License-Identifier: MIT
#include "torrent/source_definition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

#include <cmath>
#include <limits>

namespace qs {
namespace {

// The longest time-out a definition may ask for: a source that takes longer is hanging.
constexpr double kLongestTimeoutSeconds = 3600;

// The first fault ends the reading: it is thrown where it is found and caught once, in
// parseSourceDefinition, so each check below stays one line.
struct Refusal {
    // The fault as parseSourceDefinition returns it.
    DefinitionError error;
};

// Leaves `pattern` empty and `offset` -1, so text() prints the short "field: reason" form.
[[noreturn]] void refuse(std::string field, std::string reason) {
    throw Refusal{DefinitionError{std::move(field), std::move(reason), {}, -1}};
}

// Qt converts to UTF-8 here, the encoding every string of SourceDefinition holds.
std::string utf8(const QString& s) {
    return s.toStdString();
}

// Refuses C0 controls (tab and line breaks included), DEL and the C1 range U+0080 to U+009F,
// checked per UTF-16 code unit.
bool holdsControlCharacter(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            return true;
    return false;
}

// An HTTP token: the characters a header name may have.
bool isHeaderName(const QString& s) {
    // With the letters and digits, these symbols make the HTTP token set: "X-Api-Key" passes, "X
    // Key" fails at the space, and an empty name fails.
    static const QString kSymbols = QStringLiteral("!#$%&'*+-.^_`|~");
    if (s.isEmpty()) return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!alnum && !kSymbols.contains(c)) return false;
    }
    return true;
}

// Returns only when the value is a string; otherwise the refusal names `field`.
QString stringField(const QJsonValue& value, const std::string& field) {
    if (!value.isString()) refuse(field, "must be a string");
    return value.toString();
}

// An array of strings; `field` names the array, its items are named field[i].
std::vector<QString> stringArray(const QJsonValue& value, const std::string& field) {
    // A non-array is refused as a whole; a non-string item is refused by index, as "search[2]:
    // must be a string".
    if (!value.isArray()) refuse(field, "must be an array of strings");
    std::vector<QString> items;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i)
        items.push_back(stringField(array[i], field + "[" + std::to_string(i) + "]"));
    return items;
}

// "utf-8" or "gbk" (any case; "utf8" too), or "auto" where it is allowed.
std::optional<PageCharset> charsetName(const QString& name, bool autoAllowed) {
    // Lower-cased first, so "UTF-8" and "Utf8" are accepted; "utf_8" is not.
    const QString n = name.toLower();
    if (n == u"utf-8" || n == u"utf8") return PageCharset::Utf8;
    if (n == u"gbk") return PageCharset::Gbk;
    if (autoAllowed && n == u"auto") return PageCharset::Auto;
    return std::nullopt;
}

void readSearch(const QJsonObject& o, SourceDefinition& d) {
    if (!o.contains(u"search")) refuse("search", "is missing");
    const QJsonValue value = o.value(u"search");
    // Checked here as well as in stringArray so the message speaks of URL templates.
    if (!value.isArray()) refuse("search", "must be an array of URL templates");
    const std::vector<QString> templates = stringArray(value, "search");
    if (templates.empty()) refuse("search", "must hold at least one URL template");
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const std::string field = "search[" + std::to_string(i) + "]";
        const QString& t = templates[i];
        if (!t.startsWith(u"http://", Qt::CaseInsensitive) && !t.startsWith(u"https://", Qt::CaseInsensitive))
            refuse(field, "must begin with http:// or https://");
        // Asking the same page for every code would list the same files for every title.
        if (!t.contains(u"{code}")) refuse(field, "must hold {code} where the entry code goes");
        if (holdsControlCharacter(t) || t.contains(u' '))
            refuse(field, "must not hold spaces or control characters");
        const QUrl url(QString(t).replace(QStringLiteral("{code}"), QStringLiteral("CODE")),
                       QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) refuse(field, "is not a usable URL");
        d.search.push_back(utf8(t));
    }
}

void readRow(const QJsonObject& o, SourceDefinition& d) {
    if (!o.contains(u"row")) refuse("row", "is missing");
    const QString pattern = stringField(o.value(u"row"), "row");
    QRegularExpression row(pattern);
    // The engine's message and offset are kept with the pattern, so text() prints the long
    // regular-expression form.
    if (!row.isValid())
        throw Refusal{DefinitionError{"row", utf8(row.errorString()), utf8(pattern),
                                      static_cast<int>(row.patternErrorOffset())}};
    // Unnamed groups appear here as empty strings, so only the names are tested.
    const QStringList groups = row.namedCaptureGroups();
    if (!groups.contains(u"title")) refuse("row", "has no group named \"title\" (?<title>...)");
    if (!groups.contains(u"hash") && !groups.contains(u"magnet"))
        refuse("row", "has no group named \"hash\" (?<hash>...) or \"magnet\" (?<magnet>...)");
    // Compiled now rather than at the first page, so every page pays the same.
    row.optimize();
    d.row = std::move(row);
}

// Fields are checked in this order, and the first fault found is the one reported: name, enabled,
// order, search, code_charset, headers, timeout, charset, row, title_decode, then no_results and
// blocked.
SourceDefinition readDefinition(const QJsonObject& o) {
    SourceDefinition d;
    // Fields not read here are left alone: a later version's definition still works.
    if (!o.contains(u"name")) refuse("name", "is missing");
    const QString name = stringField(o.value(u"name"), "name");
    // A name of spaces only is refused, but a usable name is stored without trimming.
    if (name.trimmed().isEmpty()) refuse("name", "must not be empty");
    if (holdsControlCharacter(name))
        refuse("name", "must not hold tabs, line breaks or other control characters");
    d.name = utf8(name);

    if (o.contains(u"enabled")) {
        if (!o.value(u"enabled").isBool()) refuse("enabled", "must be true or false");
        d.enabled = o.value(u"enabled").toBool();
    }
    if (o.contains(u"order")) {
        const QJsonValue v = o.value(u"order");
        const double x = v.toDouble();
        if (!v.isDouble() || std::floor(x) != x || std::fabs(x) > std::numeric_limits<int>::max())
            refuse("order", "must be a whole number");
        d.order = static_cast<int>(x);
    }

    readSearch(o, d);

    if (o.contains(u"code_charset")) {
        const auto c = charsetName(stringField(o.value(u"code_charset"), "code_charset"), false);
        if (!c) refuse("code_charset", "must be \"utf-8\" or \"gbk\"");
        // With `auto` not allowed only Utf8 or Gbk can come back; Gbk maps to CodeCharset::Gbk and
        // anything else to Utf8.
        d.codeCharset = *c == PageCharset::Gbk ? CodeCharset::Gbk : CodeCharset::Utf8;
    }
    if (o.contains(u"headers")) {
        const QJsonValue v = o.value(u"headers");
        if (!v.isObject()) refuse("headers", "must be an object of strings");
        const QJsonObject headers = v.toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            const std::string field = "headers." + utf8(it.key());
            if (!isHeaderName(it.key())) refuse(field, "is not a header name");
            const QString value = stringField(it.value(), field);
            // Refusing CR, LF and NUL keeps a value from starting another request line.
            if (value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0)))
                refuse(field, "must not hold a line break");
            d.headers.emplace_back(utf8(it.key()), utf8(value));
        }
    }
    if (o.contains(u"timeout")) {
        const QJsonValue v = o.value(u"timeout");
        const double seconds = v.toDouble();
        // !(seconds > 0) also refuses NaN.
        if (!v.isDouble() || !(seconds > 0) || seconds > kLongestTimeoutSeconds)
            refuse("timeout", "must be a number of seconds above 0 and at most 3600");
        // Rounded to the nearest millisecond with at least 1: 2.5 s gives 2500 ms, 0.0004 s gives
        // 1 ms.
        d.timeout = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    }
    if (o.contains(u"charset")) {
        // Here `auto` is allowed, unlike for code_charset.
        const auto c = charsetName(stringField(o.value(u"charset"), "charset"), true);
        if (!c) refuse("charset", "must be \"auto\", \"utf-8\" or \"gbk\"");
        d.charset = *c;
    }

    readRow(o, d);

    if (o.contains(u"title_decode")) {
        const QJsonValue v = o.value(u"title_decode");
        if (!v.isArray()) refuse("title_decode", "must be an array of \"percent\" and \"html\"");
        // The default Html decoder is dropped first, so an empty array means no decoding and the
        // listed order is the order applied.
        d.titleDecode.clear();
        const std::vector<QString> names = stringArray(v, "title_decode");
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == u"percent")
                d.titleDecode.push_back(TitleDecoder::Percent);
            else if (names[i] == u"html")
                d.titleDecode.push_back(TitleDecoder::Html);
            else
                refuse("title_decode[" + std::to_string(i) + "]", "must be \"percent\" or \"html\"");
        }
    }
    // Both optional lists are read the same way; `list` points at the field being filled.
    for (auto [key, list] : {std::pair{"no_results", &d.noResults}, std::pair{"blocked", &d.blocked}}) {
        const QString k = QString::fromLatin1(key);
        if (!o.contains(k)) continue;
        *list = stringArray(o.value(k), key);
        for (std::size_t i = 0; i < list->size(); ++i)
            // An empty text is in every page.
            if ((*list)[i].isEmpty())
                refuse(std::string(key) + "[" + std::to_string(i) + "]", "must not be empty");
    }
    return d;
}

} // namespace

// Example: a bad row gives `row: the regular expression "(?<title>" does not compile at offset 9:
// ...`; a file-wide error has no field prefix.
std::string DefinitionError::text() const {
    std::string line = field.empty() ? std::string() : field + ": ";
    // A set `pattern` or a non-negative `offset` chooses the regular-expression form.
    if (!pattern.empty() || offset >= 0)
        return line + "the regular expression \"" + pattern + "\" does not compile at offset " +
               std::to_string(offset) + ": " + reason;
    return line + reason;
}

ParsedDefinition parseSourceDefinition(std::string_view json) {
    // The UTF-8 byte-order mark is passed over before Qt reads the JSON.
    if (json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    // The offset is counted in bytes after any byte-order mark.
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt,
                {{},
                 "is not JSON: " + utf8(parseError.errorString()) + " at offset " +
                     std::to_string(parseError.offset),
                 {},
                 -1}};
    // A top-level array or scalar is refused.
    if (!document.isObject()) return {std::nullopt, {{}, "must hold one JSON object", {}, -1}};
    try {
        // Only a Refusal is caught here; any other exception thrown while reading passes to the
        // caller.
        return {readDefinition(document.object()), {}};
    } catch (const Refusal& r) {
        return {std::nullopt, r.error};
    }
}

} // namespace qs
