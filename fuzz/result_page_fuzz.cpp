// SPDX-License-Identifier: MIT
// The torrent site's result page: percent-decoding, the UTF-8 to GBK conversion and the cut into
// (title, info-hash) rows. Checks: escapes decode as the page decoder always read them (a '%' and
// the two bytes after it, whatever they are); plain ASCII without escapes comes through
// unchanged; the decoded page holds no zero byte; the rows are the k-th title with the k-th
// hash, each cut at its first double quote, exactly as the character walk finds them.
//
// Input: a byte choosing the hash link prefix (the site's own, or the next text), the page up to
// a zero byte, the prefix text.

#include "fuzz/fuzz_input.h"
#include "tests/support/reference_text.h"
#include "torrent/page_decoding.h"
#include "torrent/result_page.h"
#include "torrent/site_markup.h"

using namespace qs;

namespace {

int escapeDigit(const std::string& page, std::size_t at) {
    if (at >= page.size()) return 0;
    const char c = page[at];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -2;
}

std::string referencePercentDecode(const std::string& page) {
    std::string out;
    for (std::size_t i = 0; i < page.size();) {
        if (page[i] != '%') {
            out += page[i++];
            continue;
        }
        const int code = escapeDigit(page, i + 1) * 16 + escapeDigit(page, i + 2);
        const int low = ((code % 256) + 256) % 256;
        if (low != 0) out += static_cast<char>(low);
        i += 3;
    }
    return out;
}

std::string beforeQuote(const std::string& item) {
    const std::size_t quote = reference::find(item, "\"");
    return quote == std::string::npos ? item : item.substr(0, quote);
}

bool isPlainAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '%') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string page = input.text();
    const std::string ownPrefix = input.text();
    const std::string prefix =
        choice % 2 ? ownPrefix : "https://127.0.0.1:18444" + std::string(torrent_site::kHashLinkPath);

    FUZZ_CHECK(percentDecode(page).str() == referencePercentDecode(page));
    const Text decoded = decodeResultPage(page);
    FUZZ_CHECK(decoded.find('\0') == std::string::npos);
    if (isPlainAscii(page)) FUZZ_CHECK(decoded == page);
    FUZZ_CHECK(isResultPage(page) == reference::occurs(page, torrent_site::kResultMarker));

    const std::vector<TorrentRow> rows = parseResultPage(decoded, prefix);
    const auto titles = reference::split(decoded, torrent_site::kTitleDelimiter);
    const auto hashes = reference::split(decoded, prefix);
    const std::size_t count = std::min(titles.size(), hashes.size());
    FUZZ_CHECK(rows.size() == (count == 0 ? 0 : count - 1));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        FUZZ_CHECK(rows[k].title == beforeQuote(titles[k + 1]));
        FUZZ_CHECK(rows[k].hash == beforeQuote(hashes[k + 1]));
    }

    // The conversions below the decoder, on bytes that need not be UTF-8 or whole code units.
    const ByteString utf16 = utf8ToUtf16(ByteString(page));
    FUZZ_CHECK(utf16.size() % 2 == 0);
    FUZZ_CHECK(utf16ToGbk(ByteString(page)).find('\0') == std::string::npos);
    return 0;
}
