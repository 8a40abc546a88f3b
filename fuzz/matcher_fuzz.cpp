// SPDX-License-Identifier: MIT
// The catalogue search: the records it lists must be exactly those that testing every record
// alone by the character walk lists, in catalogue order. Some inputs are set in the middle of a
// catalogue large enough that the search splits its work, with the input where the halves meet.
//
// Input: a byte of mode and size (252 and above large), two bytes placing the input around the middle of a
// large catalogue, the selector text and the search text (each ending at a zero byte), then the catalogue.

#include "fuzz/fuzz_input.h"
#include "platform/codepage.h"
#include "search/matcher.h"
#include "tests/support/reference_search.h"

#include <string>
#include <vector>

using namespace qs;

namespace {

// The size from which the search looks for its text on two threads, with room to spare.
constexpr std::size_t kLargeCatalogue = (4u << 20) + (64u << 10);

// Records as the catalogue holds them, around the input. The letters of the dictionary's usual
// search texts occur in them, so a large catalogue holds many hits as well as few.
const std::string& fillerRecord() {
    static const std::string record = gbk("/名字Film A 片名字//番号ABC-123番号//图片http://c/a.jpg图片/");
    return record;
}

std::string filler(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + fillerRecord().size());
    while (out.size() < bytes) out += fillerRecord();
    return out;
}

std::vector<std::string> searchResults(std::string_view catalogue, SearchMode mode,
                                       const SearchTexts& texts) {
    std::vector<std::string> found;
    const bool finished = matchRecords(
        catalogue, mode, [&] { return texts; },
        [&](std::string_view record) {
            // Every record handed out lies inside the catalogue.
            FUZZ_CHECK(record.data() >= catalogue.data() &&
                       record.data() + record.size() <= catalogue.data() + catalogue.size());
            found.emplace_back(record);
            return true;
        });
    FUZZ_CHECK(finished);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t shape = input.byte();
    const std::uint32_t placement = input.number(2);
    const std::string selector = input.text();
    const std::string search = input.text();
    std::string catalogue = input.rest();

    const SearchMode mode = static_cast<SearchMode>(shape % 3);
    if (shape >= 252) {
        // Large: the input straddles the middle, where the far half begins.
        const std::size_t before = kLargeCatalogue / 2 - placement % (catalogue.size() + 1);
        std::string head = filler(before);
        head.resize(before);
        catalogue = head + catalogue + filler(kLargeCatalogue - before);
    }
    const SearchTexts texts{selector, search};
    FUZZ_CHECK(searchResults(catalogue, mode, texts) ==
               reference::matches(catalogue, mode, selector, search));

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
