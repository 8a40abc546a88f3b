// SPDX-License-Identifier: MIT
// The search job without a window: the entries it hands over in each mode, with the texts a
// source gives it as the window's fields would; batches however many entries come at once; only
// the newest search heard; a catalogue replaced under a running search; and a stop at the end.

#include "search/catalogue_search.h"

#include "platform/codepage.h"
#include "search/matcher.h"
#include "search/record.h"
#include "tests/support/event_wait.h"
#include "tools/sample_catalogue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qs {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "catalogue_search_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// The selector's and the search box's texts as the window keeps them, readable from the search's
// thread; each search reads its own copy, refreshed before every record.
class Fields {
public:
    void set(const Text& selector, const Text& search) {
        std::lock_guard lock(mutex_);
        selector_ = selector;
        search_ = search;
    }
    SearchTextSource source() {
        return [this, selector = Text(), search = Text()]() mutable {
            std::lock_guard lock(mutex_);
            selector = selector_;
            search = search_;
            ++reads_;
            return SearchTexts{selector, search};
        };
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    std::mutex mutex_;
    Text selector_, search_;
    int reads_ = 0;
};

// What the window would show: the list as started() clears it and entriesFound() fills it, and
// the count of the last finished().
struct Listing {
    explicit Listing(CatalogueSearch& search) {
        QObject::connect(&search, &CatalogueSearch::started, [this] {
            ++starts;
            entries.clear();
            kept.clear();
            count = -1;
        });
        QObject::connect(&search, &CatalogueSearch::entriesFound, [this](const EntryBatch& batch) {
            ++batches;
            entries.insert(entries.end(), batch.entries.begin(), batch.entries.end());
            kept.push_back(batch.catalogue);
        });
        QObject::connect(&search, &CatalogueSearch::finished, [this](int n) {
            ++finishes;
            count = n;
        });
    }
    std::vector<CatalogueEntry> entries;
    std::vector<CatalogueText> kept; // what the rows' views point into, as the window keeps it
    int count = -1;
    int starts = 0, batches = 0, finishes = 0;
};

class CatalogueSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void search(const char* selector, const Text& text) {
        fields_.set(gbk(selector), text);
        job_.start(store_.current(), fields_.source());
        waitUntilDone();
    }
    void waitUntilDone() {
        ASSERT_TRUE(test::processEventsUntil([&] { return !job_.running(); }));
        QCoreApplication::sendPostedEvents();
    }

    static std::vector<std::string> field(const std::vector<CatalogueEntry>& entries,
                                          std::string_view CatalogueEntry::*member) {
        std::vector<std::string> out;
        for (const CatalogueEntry& e : entries) out.emplace_back(e.*member);
        return out;
    }

    CatalogueStore store_;
    Fields fields_;
    CatalogueSearch job_;
    Listing listing_{job_};
};

std::vector<std::string> gbkAll(std::vector<std::string> utf8) {
    for (std::string& s : utf8) s = gbk(s);
    return utf8;
}

TEST_F(CatalogueSearchTest, EntriesNamesCodesAndCoversInEachMode) {
    store_.replace(gbk("/名字甲AB名字//番号A-1番号//类型剧情类型//图片http://c/a1.jpg图片/\r\n"
                       "/名字乙名字//番号AB-2番号//图片http://c/ab2.jpg图片/\r\n"
                       "/番号C-3番号//类型剧情类型//图片http://c/c3.jpg图片/\r\n"));
    struct Case {
        const char* selector;
        const char* search;
        std::vector<std::string> names;
        std::vector<std::string> codes;
        std::vector<std::string> covers;
    };
    const Case cases[] = {
        {"关键词", "AB", {"甲AB"}, {"A-1"}, {"http://c/a1.jpg"}},
        {"高级查找", "AB", {"甲AB", "乙"}, {"A-1", "AB-2"}, {"http://c/a1.jpg", "http://c/ab2.jpg"}},
        // A record without a name still gets its entry; the trailing line break is a record too.
        {"剧情", "", {"甲AB", ""}, {"A-1", "C-3"}, {"http://c/a1.jpg", "http://c/c3.jpg"}},
        {"高级查找",
         "",
         {"甲AB", "乙", "", ""},
         {"A-1", "AB-2", "C-3", ""},
         {"http://c/a1.jpg", "http://c/ab2.jpg", "http://c/c3.jpg", ""}},
        {"剧情", "乙", {}, {}, {}},
        // The search box's placeholder is a text like any other: it is what the search looks for.
        {"高级查找", "请输入搜索内容...", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + c.search);
        search(c.selector, gbk(c.search));
        EXPECT_EQ(field(listing_.entries, &CatalogueEntry::name), gbkAll(c.names));
        EXPECT_EQ(field(listing_.entries, &CatalogueEntry::code), c.codes);
        EXPECT_EQ(field(listing_.entries, &CatalogueEntry::cover), c.covers);
        EXPECT_EQ(listing_.count, static_cast<int>(c.names.size()));
    }
}

TEST_F(CatalogueSearchTest, AnEmptySelectorIsACategoryEveryRecordHoldsAndAnEmptyCatalogueFindsNothing) {
    store_.replace(gbk("/名字x名字//图片u图片//名字y名字//图片v图片/"));
    search("", "y");
    EXPECT_EQ(field(listing_.entries, &CatalogueEntry::name), std::vector<std::string>{"y"});
    store_.replace(Text());
    search("高级查找", "");
    EXPECT_TRUE(listing_.entries.empty());
    EXPECT_EQ(listing_.count, 0);
}

// However many entries a search finds while the window thread is busy, they come as one batch.
TEST_F(CatalogueSearchTest, EntriesFoundWhileTheWindowIsBusyComeAsOneBatch) {
    store_.replace(sampleCatalogueText(30000, 3));
    fields_.set(gbk("高级查找"), "");
    job_.start(store_.current(), fields_.source());
    // The window thread takes nothing until the search's thread has ended.
    while (job_.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(listing_.starts, 1);
    EXPECT_EQ(listing_.batches, 1);
    EXPECT_EQ(listing_.finishes, 1);
    EXPECT_EQ(listing_.entries.size(), 30000u);
    EXPECT_EQ(listing_.count, 30000);
}

// The texts are read afresh for each record tested, as the window's fields may change while a
// search runs.
TEST_F(CatalogueSearchTest, TheTextsAreReadForEveryRecordTested) {
    store_.replace(sampleCatalogueText(2000, 4));
    search("高级查找", "");
    EXPECT_GE(fields_.reads(), 2000);
}

TEST_F(CatalogueSearchTest, RapidStartsLeaveTheEntriesOfTheLastSearchAlone) {
    const Text catalogue = sampleCatalogueText(30000, 5);
    store_.replace(catalogue);
    const Text texts[] = {"", sampleCommonWord(), "HD", "", "Best"};
    for (int round = 0; round < 15; ++round) {
        fields_.set(gbk("高级查找"), texts[round % std::size(texts)]);
        job_.start(store_.current(), fields_.source());
        if (round % 4 == 0) QCoreApplication::processEvents();
    }
    waitUntilDone();
    int expected = 0;
    const SearchTexts last{gbk("高级查找"), texts[14 % std::size(texts)]};
    matchRecords(
        catalogue, SearchMode::Advanced, [&] { return last; },
        [&](std::string_view) {
            ++expected;
            return true;
        });
    EXPECT_EQ(static_cast<int>(listing_.entries.size()), expected);
    EXPECT_EQ(listing_.count, expected);
}

// A search holds the catalogue it started with; the batches keep it alive for the window, which
// may show them long after the store moved on.
TEST_F(CatalogueSearchTest, ACatalogueReplacedDuringASearchIsSearchedWhole) {
    const Text first = sampleCatalogueText(60000, 8);
    store_.replace(first);
    fields_.set(gbk("高级查找"), "");
    job_.start(store_.current(), fields_.source());
    ASSERT_TRUE(test::processEventsUntil([&] { return !listing_.entries.empty(); }));
    store_.replace(gbk("/名字other名字//图片u图片/"));
    store_.replace(Text());
    waitUntilDone();
    ASSERT_EQ(listing_.entries.size(), 60000u);
    RecordCursor cursor(first);
    std::string_view record;
    int r = 0;
    for (; cursor.next(&record); ++r)
        if (r % 997 == 0) {
            EXPECT_EQ(Text(listing_.entries[static_cast<std::size_t>(r)].code), Text(entryOf(record).code))
                << r;
        }
    EXPECT_EQ(r, 60000);
}

// The job goes while its search runs: the search stops at its next record and the job waits for
// its thread.
TEST_F(CatalogueSearchTest, AJobThatGoesStopsItsSearch) {
    CatalogueStore store;
    store.replace(sampleCatalogueText(200000, 9));
    Fields fields;
    fields.set(gbk("高级查找"), "");
    auto job = std::make_unique<CatalogueSearch>();
    int heard = 0;
    QObject::connect(job.get(), &CatalogueSearch::entriesFound, [&](const EntryBatch&) { ++heard; });
    job->start(store.current(), fields.source());
    ASSERT_TRUE(test::processEventsUntil([&] { return heard > 0; }));
    const auto start = std::chrono::steady_clock::now();
    job.reset();
    std::printf("[ figures  ] a running search's job destroyed in %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    QCoreApplication::sendPostedEvents(); // what it had posted went with it
}

} // namespace
} // namespace qs
