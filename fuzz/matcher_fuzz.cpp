// SPDX-License-Identifier: MIT
// The catalogue search: the records it lists must be exactly those that testing every record
// alone by the character walk lists, in catalogue order. Most inputs are the whole catalogue; a
// sample is set in the middle of a catalogue large enough that the search splits its work, with
// the input where the halves meet.
//
// Input: a byte of mode and size (252 and above asks for large), two bytes placing the input around the
// middle of a large catalogue, the selector text and the search text (each ending at a zero byte), then
// the catalogue. An input that asks for large gets it when the hash of fuzz_input.h picks it, one in
// eight: a large catalogue costs as much as a few dozen small ones. The seeds in corpus/ that ask
// for large are ones the hash picks.
//
// A large catalogue is whole filler records, the input, whole filler records. Walking all of it
// by characters for the reference would cost a second an input, so the reference walks only the
// input with the records that touch it: every filler record wholly before or after them is its
// own record in the walk too, tested alike, so it is expected as one run of copies (or none).

#include "fuzz/fuzz_input.h"
#include "platform/codepage.h"
#include "search/matcher.h"
#include "search/record.h"
#include "tests/support/reference_search.h"

#include <string>
#include <vector>

using namespace qs;

namespace {

// The size from which the search looks for its text on two threads, with room to spare.
constexpr std::size_t kLargeCatalogue = (4u << 20) + (64u << 10);

// The records around the input, each ending in the record delimiter. The letters of the
// dictionary's usual search texts occur in them, so a large catalogue holds many hits as well as
// few, and so often that the far half's occurrences of a short text overflow what the second
// thread keeps. A long cover field makes a record 4 KiB: the search's work grows with the
// records it lists, the split's with the size, and a thousand records keep an input quick.
const std::string& fillerRecord() {
    static const std::string record = [] {
        std::string padding;
        for (int k = 0; k < 370; ++k) padding += "Film A 片 ";
        return gbk("/名字Film A 片名字//番号ABC-123番号//图片http://c/a.jpg?" + padding + "图片/");
    }();
    return record;
}

// Appends whole filler records until `bytes` more are there.
void appendFiller(std::string& out, std::size_t bytes) {
    const std::size_t end = out.size() + bytes;
    while (out.size() < end) out += fillerRecord();
}

// What the search must list, in order: `before` copies of the filler's record, the records of
// the input's stretch, `after` copies again.
struct Expected {
    std::size_t before = 0;
    std::vector<std::string> stretch;
    std::size_t after = 0;
    std::string filler; // the filler's record as listed (without its delimiter)
};

void checkSearch(std::string_view catalogue, SearchMode mode, const SearchTexts& texts, const Expected& e) {
    std::size_t listed = 0;
    const bool finished = matchRecords(
        catalogue, mode, [&] { return texts; },
        [&](std::string_view record) {
            // Every record handed out lies inside the catalogue.
            FUZZ_CHECK(record.data() >= catalogue.data() &&
                       record.data() + record.size() <= catalogue.data() + catalogue.size());
            const std::size_t k = listed++;
            if (k < e.before)
                FUZZ_CHECK(record == e.filler);
            else if (k - e.before < e.stretch.size())
                FUZZ_CHECK(record == e.stretch[k - e.before]);
            else
                FUZZ_CHECK(k - e.before - e.stretch.size() < e.after && record == e.filler);
            return true;
        });
    FUZZ_CHECK(finished);
    FUZZ_CHECK(listed == e.before + e.stretch.size() + e.after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t shape = input.byte();
    const std::uint32_t placement = input.number(2);
    const std::string selector = input.text();
    const std::string search = input.text();
    const std::string rest = input.rest();

    const SearchMode mode = static_cast<SearchMode>(shape % 3);
    Expected expected;
    std::string_view catalogue = rest;
    if (shape >= 252 && fuzz::pickedForCostlyCase(data, size)) {
        // Large: the input straddles the middle, where the far half begins. One buffer serves
        // every input, so its pages are not made afresh each time.
        static std::string large;
        const std::size_t record = fillerRecord().size();
        const std::size_t before = kLargeCatalogue / 2 - placement % (rest.size() + 1);
        large.clear();
        appendFiller(large, before);
        large.resize(before);
        large += rest;
        const std::size_t tail = large.size();
        appendFiller(large, kLargeCatalogue - before);
        catalogue = large;
        // The stretch runs from the end of the last whole record before the input to the end of
        // the first record after it: whatever the input does to the walk, it is back in step by
        // then, as the record holds plain ASCII before its delimiter.
        const std::size_t from = before / record * record, to = tail + record;
        const bool fillerListed = !reference::matches(fillerRecord(), mode, selector, search).empty();
        expected.before = fillerListed ? from / record : 0;
        expected.after = fillerListed ? (large.size() - to) / record : 0;
        expected.filler = reference::split(fillerRecord(), recordDelimiter())[0];
        expected.stretch = reference::matches(catalogue.substr(from, to - from), mode, selector, search);
    } else {
        expected.stretch = reference::matches(catalogue, mode, selector, search);
    }
    const SearchTexts texts{selector, search};
    checkSearch(catalogue, mode, texts, expected);

    // A sink that stops the search ends it at once: nothing after the first record it refuses.
    int handedOut = 0;
    const bool finished = matchRecords(
        catalogue, mode, [&] { return texts; },
        [&](std::string_view) {
            ++handedOut;
            return false;
        });
    FUZZ_CHECK(finished == (handedOut == 0) && handedOut <= 1);
    return 0;
}
