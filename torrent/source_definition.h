// SPDX-License-Identifier: MIT
#pragma once
// A torrent source beside the built-in site, defined by one JSON file: where to ask, how to read
// the answer and how to tell "nothing found" and "refused" from a page that changed. A file that
// cannot be used names the field at fault and why, so its author can mend it.

#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qs {

// How the entry code is written into a search URL.
enum class CodeCharset { Utf8, Gbk };
// How the answer's bytes are read: Auto looks at the answer itself.
enum class PageCharset { Auto, Utf8, Gbk };
// What is undone in a title after it is cut out of the page, in the definition's order.
enum class TitleDecoder { Percent, Html };

struct SourceDefinition {
    std::string name; // UTF-8, never empty, no control characters (it is a field of tab-separated lines)
    bool enabled = true;
    int order = 100; // lower first; the built-in site counts as 0
    // Absolute http:// or https:// URLs, each holding {code} at least once; the second and later
    // are mirrors.
    std::vector<std::string> search;
    CodeCharset codeCharset = CodeCharset::Utf8;
    // Extra request lines, name and value, in the file's order; names are HTTP tokens, values
    // hold no line break.
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{15000};
    PageCharset charset = PageCharset::Auto;
    // Compiled with the regular expression engine's defaults (case matters, "." stops at a line
    // break); an author turns on (?s) or (?i) inside the expression. Has a group named "title"
    // and one named "hash" or "magnet" (or both: "hash" is taken when it matched).
    QRegularExpression row;
    std::vector<TitleDecoder> titleDecode{TitleDecoder::Html};
    // Texts of the decoded page, matched exactly (case included); none of them is empty.
    std::vector<QString> noResults;
    std::vector<QString> blocked;
};

// Why a definition cannot be used. `field` is the JSON field at fault ("search[1]", "headers.X"),
// empty when the file as a whole is (not JSON, not an object, unreadable). For a row expression
// that does not compile, `pattern` is the expression and `offset` where the engine stopped.
struct DefinitionError {
    std::string field;
    std::string reason; // English, UTF-8
    std::string pattern;
    int offset = -1;

    // One line for people: `row: the regular expression "(?<title>" does not compile at offset
    // 9: missing closing parenthesis`, `search: is missing`.
    std::string text() const;
};

struct ParsedDefinition {
    std::optional<SourceDefinition> definition;
    DefinitionError error; // when there is no definition
    bool ok() const { return definition.has_value(); }
};

// One definition file's bytes (UTF-8 JSON; a leading byte-order mark is passed over). Fields the
// program does not know are passed over, so a definition written for a later version still
// works here; a known field of the wrong type is an error.
ParsedDefinition parseSourceDefinition(std::string_view json);

} // namespace qs
