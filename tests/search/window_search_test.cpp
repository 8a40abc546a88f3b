// SPDX-License-Identifier: MIT
// The search and the category list through the real main window (offscreen).

#include "search/catalogue_search.h"

#include "catalogue/catalogue_store.h"
#include "catalogue/data_file.h"
#include "catalogue/loading.h"
#include "gui/main_window.h"
#include "platform/codepage.h"
#include "platform/config.h"
#include "search/matcher.h"
#include "search/record.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"
#include "tools/sample_catalogue.h"

#include <QElapsedTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace qs {
namespace {

// Each test gets its own temporary folder with a res subfolder, set as the program directory. It
// also gets a fresh main window whose search click runs startSearch, and a handle to that window's
// controls.
class WindowSearch : public ::testing::Test {
protected:
    // One application object serves the whole suite, so widgets can be created in every test.
    static void SetUpTestSuite() { test_support::testApplication(); }

    void SetUp() override {
        std::filesystem::create_directories(folder_.path() / "res");
        // This is set before the window and the loaders run, so the files writeData puts under res
        // are the ones they read.
        setProgramDirectory(folder_.path().string());
        WindowEvents events;
        events.searchClicked = startSearch;
        window_ = std::make_unique<MainWindow>(events);
        controls_ = window_->controls();
    }

    // Any running search is waited out before the window is destroyed. The catalogue is then
    // released and the program directory reset, so the next test does not inherit this one's
    // state.
    void TearDown() override {
        waitUntil([] { return !searchInProgress(); });
        window_.reset();
        releaseCatalogue();
        setProgramDirectory("");
    }

    // Keeps the window thread turning until `done` holds; a hang fails instead of blocking.
    static void waitUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 60000) {
                ADD_FAILURE() << "gave up waiting";
                return;
            }
        }
    }

    // The payload is encrypted with the data-file password and written in binary, as the program's
    // own data files are.
    void writeData(const char* name, const Text& payload) {
        std::ofstream(folder_.path() / "res" / name, std::ios::binary)
            << encryptDataFile(ByteString(payload), dataFilePassword()).str();
    }

    void useCategories(const Text& keyIni) {
        writeData("key.ini", keyIni);
        loadCategoryList();
    }

    // Each item is selected in turn until the text matches. If none matches, the last item stays
    // selected and the assertion fails the test.
    void choose(const char* selector, const Text& search) {
        const Text wanted = gbk(selector);
        for (int i = 0; i < controls_->组合框1.count(); ++i) {
            controls_->组合框1.selectItem(i);
            if (controls_->组合框1.text() == wanted) break;
        }
        ASSERT_EQ(controls_->组合框1.text(), wanted);
        controls_->编辑框1.setText(search);
    }

    // The click only starts the search and returns at once. Callers that need the result use
    // clickAndWait.
    void click() { window_->findChild<QToolButton*>(QStringLiteral("图形按钮1"))->click(); }

    void clickAndWait() {
        click();
        waitUntil([] { return !searchInProgress(); });
    }

    // formatNumber(n) supplies the count exactly as the window is expected to format it.
    static Text doneCaption(int n) {
        return gbk("【青梭】搜索完毕，共搜索到") + formatNumber(n) + gbk("条结果。");
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int r = 0; r < controls_->超级列表框1.rowCount(); ++r)
            out.push_back(controls_->超级列表框1.text(r, 0));
        return out;
    }

    // Both lists hold the same rows, row k of each from the same record, and the caption says how many.
    void expectPairedRows() {
        const ListViewControl& rows = controls_->超级列表框1;
        const ListBoxControl& covers = controls_->列表框1;
        ASSERT_EQ(rows.rowCount(), covers.count());
        EXPECT_EQ(controls_->caption(), doneCaption(rows.rowCount()));
        for (int r = 0; r < rows.rowCount(); ++r) {
            ASSERT_EQ(rows.image(r, 0), 1) << r;
            // The sample's cover file is named after the code: ABP-123 gives abp123pl.jpg.
            Text file = replaceText(asciiLower(rows.text(r, 1)), "-") + "pl.jpg";
            ASSERT_NE(covers.itemText(r).find(file), std::string::npos) << r;
        }
    }

    test::TempFolder folder_;
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<MainWindowControls> controls_;
};

// key.ini is removed before each case so an earlier case's file cannot leak in. Every line becomes
// an item, including an empty middle line. A final "\r\n" adds no empty item, and a missing file
// leaves no items, index -1 and an empty text.
TEST_F(WindowSearch, CategoryListFillsTheSelector) {
    struct Case {
        const char* keyIni; // nullptr: no key.ini
        std::vector<const char*> items;
    };
    const Case cases[] = {
        {"关键词\r\n高级查找\r\n", {"关键词", "高级查找"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder_.path() / "res" / "key.ini");
        if (c.keyIni) writeData("key.ini", gbk(c.keyIni));
        loadCategoryList();
        ComboBoxControl& combo = controls_->组合框1;
        ASSERT_EQ(combo.count(), static_cast<int>(c.items.size()));
        EXPECT_EQ(combo.currentIndex(), c.items.empty() ? -1 : 0);
        EXPECT_EQ(combo.text(), c.items.empty() ? Text() : gbk(c.items[0]));
    }
}

// The third record has a category but no name. Keyword mode matches only "甲AB" because the second
// record holds "AB" only in its code and cover.
TEST_F(WindowSearch, ResultRowsCodesAndCoversInEachMode) {
    useCategories(gbk("关键词\r\n高级查找\r\n剧情\r\n"));
    replaceCatalogue(gbk("/名字甲AB名字//番号A-1番号//类型剧情类型//图片http://c/a1.jpg图片/\r\n"
                         "/名字乙名字//番号AB-2番号//图片http://c/ab2.jpg图片/\r\n"
                         "/番号C-3番号//类型剧情类型//图片http://c/c3.jpg图片/\r\n"));
    struct Case {
        const char* selector;
        const char* search;
        std::vector<std::string> names;
        std::vector<std::string> codes;
        std::vector<std::string> covers;
    };
    // "剧情" with "乙" finds nothing, because the record holding "乙" has no "剧情" category.
    const Case cases[] = {
        {"关键词", "AB", {"甲AB"}, {"A-1"}, {"http://c/a1.jpg"}},
        {"高级查找", "AB", {"甲AB", "乙"}, {"A-1", "AB-2"}, {"http://c/a1.jpg", "http://c/ab2.jpg"}},
        // A record without a name still gets its row; the trailing line break is a record too.
        {"剧情", "", {"甲AB", ""}, {"A-1", "C-3"}, {"http://c/a1.jpg", "http://c/c3.jpg"}},
        {"高级查找",
         "",
         {"甲AB", "乙", "", ""},
         {"A-1", "AB-2", "C-3", ""},
         {"http://c/a1.jpg", "http://c/ab2.jpg", "http://c/c3.jpg", ""}},
        {"剧情", "乙", {}, {}, {}},
    };
    // Cases run on the same window. The row count checks that each search replaces the previous
    // rows rather than adding to them.
    for (const auto& c : cases) {
        choose(c.selector, gbk(c.search));
        clickAndWait();
        const ListViewControl& rows = controls_->超级列表框1;
        ASSERT_EQ(rows.rowCount(), static_cast<int>(c.names.size())) << c.selector << c.search;
        ASSERT_EQ(controls_->列表框1.count(), rows.rowCount());
        for (int r = 0; r < rows.rowCount(); ++r) {
            EXPECT_EQ(rows.text(r, 0), gbk(c.names[r].c_str()));
            EXPECT_EQ(rows.text(r, 1), c.codes[r]);
            EXPECT_EQ(rows.image(r, 0), 1);
            EXPECT_EQ(controls_->列表框1.itemText(r), c.covers[r]);
        }
        EXPECT_EQ(controls_->caption(), doneCaption(rows.rowCount()));
    }
}

TEST_F(WindowSearch, PlaceholderIsSearchedForAsIt) {
    useCategories(gbk("高级查找\r\n"));
    replaceCatalogue(gbk("/名字one名字//图片u1图片//名字请输入搜索内容...名字//图片u2图片/"));
    // The box still shows its placeholder: that text is what the search looks for.
    EXPECT_EQ(controls_->编辑框1.text(), gbk("请输入搜索内容..."));
    clickAndWait();
    EXPECT_EQ(names(), std::vector<std::string>{gbk("请输入搜索内容...")});
}

// With no key.ini the selector text is empty, which searchModeFor treats as a category held by
// every record, so only the search text decides.
TEST_F(WindowSearch, EmptyCategoryListAndEmptyCatalogue) {
    loadCategoryList(); // no key.ini: an empty selector is a category that every record holds
    replaceCatalogue(gbk("/名字x名字//图片u图片//名字y名字//图片v图片/"));
    controls_->编辑框1.setText("y");
    clickAndWait();
    EXPECT_EQ(names(), std::vector<std::string>{"y"});

    // With the catalogue released, the search still finishes and reports zero results with both
    // lists emptied.
    releaseCatalogue();
    clickAndWait();
    EXPECT_EQ(controls_->超级列表框1.rowCount(), 0);
    EXPECT_EQ(controls_->列表框1.count(), 0);
    EXPECT_EQ(controls_->caption(), doneCaption(0));
}

// Fifteen clicks start searches without waiting for each other, and some rounds let events through
// so earlier searches get partly under way. Only the last search's rows may remain, still paired
// with their covers.
TEST_F(WindowSearch, RapidClicksLeaveTheListsPairedWithTheLastSearch) {
    useCategories(gbk("关键词\r\n高级查找\r\n"));
    const Text catalogue = sampleCatalogueText(30000, 5);
    replaceCatalogue(catalogue);
    choose("高级查找", "");
    const Text texts[] = {"", sampleCommonWord(), "HD", "", "Best"};
    for (int round = 0; round < 15; ++round) {
        controls_->编辑框1.setText(texts[round % std::size(texts)]);
        click();
        if (round % 4 == 0) QCoreApplication::processEvents();
    }
    waitUntil([] { return !searchInProgress(); });
    expectPairedRows();
    int expected = 0;
    // Round 14 uses texts[14 % 5], that is texts[4], "Best".
    const SearchTexts last{gbk("高级查找"), texts[14 % std::size(texts)]};
    matchRecords(
        catalogue, SearchMode::Advanced, [&] { return last; },
        [&](std::string_view) {
            ++expected;
            return true;
        });
    EXPECT_EQ(controls_->超级列表框1.rowCount(), expected);
}

// The search must keep working on the catalogue it started with, even after that catalogue is
// replaced and released. It must deliver all 60000 rows from the first catalogue.
TEST_F(WindowSearch, CatalogueSwappedDuringASearchIsSearchedWhole) {
    useCategories(gbk("高级查找\r\n"));
    controls_->编辑框1.setText("");
    const Text first = sampleCatalogueText(60000, 8);
    replaceCatalogue(first);
    click();
    // Rows appear once the search holds the first catalogue; swap and free it from under it.
    waitUntil([&] { return controls_->超级列表框1.rowCount() > 0; });
    replaceCatalogue(gbk("/名字other名字//图片u图片/"));
    releaseCatalogue();
    waitUntil([] { return !searchInProgress(); });
    EXPECT_EQ(controls_->超级列表框1.rowCount(), 60000);
    expectPairedRows();
    RecordCursor cursor(first);
    std::string_view record;
    int r = 0;
    // Every 997th row's code is compared with the record the cursor gives at that position in the
    // first catalogue. The final count confirms the first catalogue has exactly 60000 records.
    for (; cursor.next(&record); ++r)
        if (r % 997 == 0) {
            EXPECT_EQ(controls_->超级列表框1.text(r, 1), Text(entryOf(record).code)) << r;
        }
    EXPECT_EQ(r, 60000);
}

// The search's rows are views into the catalogue: the lists must keep the text alive on their
// own, copy when nothing keeps it, and let a later setText replace a viewed cell.
TEST(ResultRowViews, ListsKeepTheirSourceAliveAndCopyWithoutOne) {
    // The lists are used on their own, without a window.
    ListViewControl rows(2);
    ListBoxControl covers;
    {
        auto source = std::make_shared<const Text>("name-one|code-1|http://c/1.jpg");
        const std::string_view s = *source;
        EXPECT_EQ(rows.appendRow({s.substr(0, 8), s.substr(9, 6)}, 1, source), 0);
        covers.addItem(s.substr(16), source);
    } // the only other holder is gone
    std::string transient = "copied name";
    // A null source means the cells hold their own copies. Overwriting transient with '#'
    // afterwards shows the row no longer depends on it.
    EXPECT_EQ(rows.appendRow({transient, "C-2"}, 1, nullptr), 1);
    transient.assign(transient.size(), '#');

    EXPECT_EQ(rows.text(0, 0), "name-one");
    EXPECT_EQ(rows.text(0, 1), "code-1");
    EXPECT_EQ(rows.image(0, 0), 1);
    EXPECT_EQ(covers.itemText(0), "http://c/1.jpg");
    EXPECT_EQ(rows.text(1, 0), "copied name");
    EXPECT_EQ(rows.text(1, 1), "C-2");

    // Replacing one viewed cell leaves the other cell of that row still reading from the shared
    // source.
    rows.setText(0, 0, "marked");
    EXPECT_EQ(rows.text(0, 0), "marked");
    EXPECT_EQ(rows.text(0, 1), "code-1");
    rows.deleteAllRows();
    covers.clear();
    EXPECT_EQ(rows.rowCount(), 0);
    // Reading a row that no longer exists gives an empty text.
    EXPECT_EQ(rows.text(0, 0), "");
}

} // namespace
} // namespace qs
