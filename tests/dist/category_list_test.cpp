// SPDX-License-Identifier: MIT
// The category list an installation ships, as the program reads it.

#include "catalogue/loading.h"
#include "search/matcher.h"
#include "tools/sample_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

TEST(InstalledCategoryList, OpensWithTheProgramsPasswordAndOffersBothSearchModesThenCategories) {
    const TextList lines = readCategoryList(QINGSUO_BUILD_DIR "/dist/key.ini");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(searchModeFor(lines[0]), SearchMode::Keyword);
    EXPECT_EQ(searchModeFor(lines[1]), SearchMode::Advanced);
    // The local services' sample catalogue has titles of every category a new installation
    // offers, so each of them finds something there.
    const TextList categories(lines.begin() + 2, lines.end());
    EXPECT_EQ(categories, sampleCategories());
    for (const Text& c : categories) EXPECT_EQ(searchModeFor(c), SearchMode::Category);
}

} // namespace
} // namespace qs
