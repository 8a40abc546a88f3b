// SPDX-License-Identifier: MIT
// A torrent source's definition and a page read with it. Checks: a definition that cannot be
// used says why (and names its field first when it has one); one that can has what every later
// step counts on (a name, URL templates with {code} and no {code} left once a code is put in, a
// row expression with its groups); the page's verdict agrees with its rows, every row's
// info-hash is 40 lower-case hex digits, every title is GBK without a zero byte and not empty,
// and the matches add up. The info-hash readers alone give nothing or 40 lower-case hex digits.
//
// Input: the definition up to a zero byte, the entry code up to the next one, a byte choosing
// the answer's Content-Type, then the page.

#include "fuzz/fuzz_input.h"
#include "torrent/source_definition.h"
#include "torrent/source_page_text.h"
#include "torrent/source_rows.h"
#include "torrent/source_search_url.h"
#include "torrent/source_verdict.h"

using namespace qs;

namespace {

bool isLowerHexHash(const std::string& hash) {
    if (hash.size() != 40) return false;
    for (char c : hash)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void checkHash(const std::optional<std::string>& hash) {
    if (hash) FUZZ_CHECK(isLowerHexHash(*hash));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::string json = input.text();
    const Text code = input.text();
    static const char* const kContentTypes[] = {"",
                                                "text/html",
                                                "text/html; charset=utf-8",
                                                "text/html; charset=gbk",
                                                "text/html; charset=gb18030",
                                                "text/html; charset=iso-8859-1"};
    const std::string contentType = kContentTypes[input.byte() % std::size(kContentTypes)];
    const std::string page = input.rest();

    checkHash(normalisedInfoHash(page));
    checkHash(magnetInfoHash(page));

    const ParsedDefinition parsed = parseSourceDefinition(json);
    if (!parsed.ok()) {
        const std::string text = parsed.error.text();
        FUZZ_CHECK(!parsed.error.reason.empty());
        FUZZ_CHECK(text.compare(0, parsed.error.field.size(), parsed.error.field) == 0);
        return 0;
    }
    const SourceDefinition& d = *parsed.definition;
    FUZZ_CHECK(!d.name.empty() && !d.search.empty() && d.row.isValid() && d.timeout.count() > 0);
    FUZZ_CHECK(d.row.namedCaptureGroups().contains(QStringLiteral("title")));
    const std::vector<std::string> urls = sourceSearchUrls(d, code);
    FUZZ_CHECK(urls.size() == d.search.size());
    for (const std::string& url : urls) FUZZ_CHECK(url.find("{code}") == std::string::npos);

    const SourceOutcome outcome =
        judgeSourceAnswer(d, SourceAnswer{SourceAnswer::Failure::None, 200, contentType, page});
    FUZZ_CHECK((outcome.verdict.kind == VerdictKind::Ok) == !outcome.rows.empty());
    FUZZ_CHECK(outcome.verdict.kind == VerdictKind::Ok || outcome.verdict.kind == VerdictKind::Blocked ||
               outcome.verdict.kind == VerdictKind::NoResults ||
               outcome.verdict.kind == VerdictKind::LayoutChanged);
    if (outcome.verdict.kind == VerdictKind::Ok)
        FUZZ_CHECK(outcome.verdict.count == static_cast<int>(outcome.rows.size()));
    FUZZ_CHECK(outcome.matches == static_cast<int>(outcome.rows.size()) + outcome.invalid);
    FUZZ_CHECK(outcome.matches <= kMostRowsPerPage);
    for (const SourceRow& row : outcome.rows) {
        FUZZ_CHECK(isLowerHexHash(row.infoHash));
        FUZZ_CHECK(!row.title.empty() && row.title.find('\0') == std::string::npos);
        FUZZ_CHECK(!row.titleUtf8.empty() && row.titleUtf8.find('\0') == std::string::npos);
        FUZZ_CHECK(row.titleUtf8.find('\t') == std::string::npos &&
                   row.titleUtf8.find('\n') == std::string::npos);
    }
    return 0;
}
