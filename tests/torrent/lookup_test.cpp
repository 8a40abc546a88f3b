// SPDX-License-Identifier: MIT
// The torrent lookup from the result list to the clipboard, against the local torrent site over
// TLS and the real main window.

#include "app/program.h"
#include "catalogue/data_file.h"
#include "gui/main_window.h"
#include "platform/codepage.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"
#include "tests/support/trusted_services.h"
#include "tools/services/local_services.h"
#include "tools/services/torrent_page.h"
#include "torrent/torrent_lookup.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using namespace qs;

namespace {

const char* const kKnownCode = "ABP-123";
const char* const kOtherKnownCode = "SSIS-042";

class LookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::trustLocalServices();
        test_support::testApplication();
        folder = new test::TempFolder;
        Text records = gbk("/名字标题一名字//番号") + kKnownCode + gbk("番号//图片http://c/1.jpg图片/") +
                       gbk("/名字标题二名字//番号") + kOtherKnownCode + gbk("番号//图片http://c/2.jpg图片/");
        std::ofstream((folder->path() / "1.ini").string(), std::ios::binary)
            << encryptDataFile(textToBytes(records), dataFilePassword()).str();
        services::ServicesOptions options;
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = folder->path().string();
        options.torrentDelayMs = 150; // slow enough for a second lookup to start inside the first
        site = new services::LocalServices(options);
        std::string error;
        ASSERT_TRUE(site->start(&error)) << error;
        setenv("QINGSUO_TORRENT_HOST", site->torrentHost().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete site;
        delete folder;
    }

    void SetUp() override {
        window = new MainWindow(programWindowEvents());
        controls = window->controls();
        window->show();
    }
    void TearDown() override { delete window; }

    // A catalogue result row as the search leaves it.
    int addResultRow(const Text& name, const Text& code) {
        int k = controls->超级列表框1.insertRow();
        controls->超级列表框1.setImage(k, 0, 1);
        controls->超级列表框1.setText(k, 0, name);
        controls->超级列表框1.setText(k, 1, code);
        return k;
    }

    void expectTorrentRowsOf(const std::string& code) {
        auto expected = services::torrentResultsFor(code);
        ASSERT_EQ(controls->超级列表框2.rowCount(), static_cast<int>(expected.size()));
        ASSERT_EQ(controls->列表框2.count(), static_cast<int>(expected.size()));
        for (int k = 0; k < static_cast<int>(expected.size()); ++k) {
            EXPECT_EQ(controls->超级列表框2.text(k, 0), gbk(expected[k].title)) << k;
            EXPECT_EQ(controls->超级列表框2.image(k, 0), 1) << k;
            EXPECT_EQ(controls->列表框2.itemText(k), expected[k].infoHash) << k;
        }
    }

    static inline test::TempFolder* folder = nullptr;
    static inline services::LocalServices* site = nullptr;
    MainWindow* window = nullptr;
    std::shared_ptr<MainWindowControls> controls;
};

TEST_F(LookupTest, KnownCodeFillsTheTorrentListAndShowsItsTab) {
    ASSERT_FALSE(services::torrentResultsFor(kKnownCode).empty());
    EXPECT_TRUE(lookupTorrents(kKnownCode));
    expectTorrentRowsOf(kKnownCode);
    EXPECT_EQ(controls->选择夹1.currentTab(), 1);
}

TEST_F(LookupTest, UnknownCodeLeavesBothListsEmptyAndTheTabAlone) {
    lookupTorrents(kKnownCode);
    controls->选择夹1.selectTab(0);
    EXPECT_FALSE(lookupTorrents("NOPE-000"));
    EXPECT_EQ(controls->超级列表框2.rowCount(), 0);
    EXPECT_EQ(controls->列表框2.count(), 0);
    EXPECT_EQ(controls->选择夹1.currentTab(), 0);
}

TEST_F(LookupTest, UnreachableSiteIsNoResultPage) {
    setenv("QINGSUO_TORRENT_HOST", "127.0.0.1:1", 1);
    EXPECT_FALSE(lookupTorrents(kKnownCode));
    setenv("QINGSUO_TORRENT_HOST", site->torrentHost().c_str(), 1);
}

TEST_F(LookupTest, FailedLookupsMarkTheRowOnce) {
    const Text name = gbk("标题");
    int k = addResultRow(name, "NOPE-000");
    controls->超级列表框1.selectRow(k);
    lookupSelectedEntry();
    lookupSelectedEntry();
    EXPECT_EQ(controls->超级列表框1.image(k, 0), 2);
    EXPECT_EQ(controls->超级列表框1.text(k, 0), gbk("【无资源】") + name);
}

TEST_F(LookupTest, NameHoldingTheMarkAnywhereGetsNoSecondOne) {
    const Text name = gbk("标题【无资源】其他");
    int k = addResultRow(name, "NOPE-000");
    controls->超级列表框1.selectRow(k);
    lookupSelectedEntry();
    EXPECT_EQ(controls->超级列表框1.text(k, 0), name);
    EXPECT_EQ(controls->超级列表框1.image(k, 0), 2);
}

TEST_F(LookupTest, RowWithoutNameOrSelectionStartsNoLookup) {
    lookupTorrents(kKnownCode);
    controls->选择夹1.selectTab(0);
    int k = addResultRow("", kOtherKnownCode);
    lookupSelectedEntry(); // nothing selected
    controls->超级列表框1.selectRow(k);
    lookupSelectedEntry(); // empty name
    expectTorrentRowsOf(kKnownCode);
    EXPECT_EQ(controls->选择夹1.currentTab(), 0);
}

TEST_F(LookupTest, SuccessfulLookupFromTheSelectedRow) {
    int k = addResultRow(gbk("标题一"), kKnownCode);
    controls->超级列表框1.selectRow(k);
    lookupSelectedEntry();
    expectTorrentRowsOf(kKnownCode);
    EXPECT_EQ(controls->超级列表框1.image(k, 0), 1);
    EXPECT_EQ(controls->超级列表框1.text(k, 0), gbk("标题一"));
}

TEST_F(LookupTest, MarkGoesToTheRowSelectedWhenTheLookupReturns) {
    int first = addResultRow(gbk("一"), "NOPE-000");
    int second = addResultRow(gbk("二"), kKnownCode);
    controls->超级列表框1.selectRow(first);
    // The user moves the selection while the page loads.
    QTimer::singleShot(20, [&] { controls->超级列表框1.selectRow(second); });
    lookupSelectedEntry();
    EXPECT_EQ(controls->超级列表框1.text(first, 0), gbk("一"));
    EXPECT_EQ(controls->超级列表框1.text(second, 0), gbk("【无资源】二"));
    EXPECT_EQ(controls->超级列表框1.image(second, 0), 2);
}

TEST_F(LookupTest, LookupStartedInsideAnotherOnesWaitKeepsRowsAndHashesPaired) {
    bool outerRunning = true, nestedRan = false;
    QTimer::singleShot(20, [&] {
        EXPECT_TRUE(outerRunning);
        EXPECT_TRUE(lookupTorrents(kOtherKnownCode));
        nestedRan = true;
    });
    EXPECT_TRUE(lookupTorrents(kKnownCode));
    outerRunning = false;
    ASSERT_TRUE(nestedRan);
    // The nested lookup filled the lists first; the outer one appended behind it.
    auto inner = services::torrentResultsFor(kOtherKnownCode);
    auto outer = services::torrentResultsFor(kKnownCode);
    inner.insert(inner.end(), outer.begin(), outer.end());
    ASSERT_EQ(controls->超级列表框2.rowCount(), static_cast<int>(inner.size()));
    ASSERT_EQ(controls->列表框2.count(), static_cast<int>(inner.size()));
    for (int k = 0; k < static_cast<int>(inner.size()); ++k) {
        EXPECT_EQ(controls->超级列表框2.text(k, 0), gbk(inner[k].title)) << k;
        EXPECT_EQ(controls->列表框2.itemText(k), inner[k].infoHash) << k;
    }
}

TEST_F(LookupTest, CopyPutsTheMagnetOnTheClipboardAndMarksTheRowOnce) {
    ASSERT_TRUE(lookupTorrents(kKnownCode));
    const std::string hash = services::torrentResultsFor(kKnownCode)[0].infoHash;
    const Text title = controls->超级列表框2.text(0, 0);
    controls->超级列表框2.selectRow(0);
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::clipboard()->clear();
        copySelectedMagnet();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "magnet:?xt=urn:btih:" + hash);
    }
    EXPECT_EQ(controls->超级列表框2.text(0, 0), gbk("【已复制】") + title);
}

TEST_F(LookupTest, CopyWithoutSelectionOrNameDoesNothing) {
    QGuiApplication::clipboard()->setText("before");
    copySelectedMagnet();
    int k = controls->超级列表框2.insertRow();
    controls->列表框2.addItem("0123");
    controls->超级列表框2.selectRow(k);
    copySelectedMagnet(); // the row's name is empty
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("before"));
    EXPECT_EQ(controls->超级列表框2.text(k, 0), "");
}

// Every cursor the window changes to, in order, for as long as the log lives.
class CursorLog : public QObject {
public:
    explicit CursorLog(QWidget* window) : window_(window) { window->installEventFilter(this); }
    bool busy() const {
        return window_->testAttribute(Qt::WA_SetCursor) && window_->cursor().shape() == Qt::BusyCursor;
    }
    std::vector<Qt::CursorShape> shapes;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::CursorChange) return false;
        Qt::CursorShape now =
            window_->testAttribute(Qt::WA_SetCursor) ? window_->cursor().shape() : Qt::ArrowCursor;
        if (shapes.empty() || shapes.back() != now) shapes.push_back(now); // Qt may tell one change twice
        return false;
    }

private:
    QWidget* window_;
};

TEST_F(LookupTest, BusyCursorShowsWhileALookupWaitsAndGoesHoweverItEnds) {
    struct Case {
        const char* name;
        std::string host;
        const char* code;
        bool found;
    };
    const Case cases[] = {
        {"a result page", site->torrentHost(), kKnownCode, true},
        {"nothing for the code", site->torrentHost(), "NOPE-000", false},
        {"the site unreachable", "127.0.0.1:1", kKnownCode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("QINGSUO_TORRENT_HOST", c.host.c_str(), 1);
        CursorLog log(window);
        EXPECT_EQ(lookupTorrents(c.code), c.found);
        EXPECT_EQ(log.shapes, (std::vector<Qt::CursorShape>{Qt::BusyCursor, Qt::ArrowCursor}));
        EXPECT_FALSE(log.busy());
    }
    setenv("QINGSUO_TORRENT_HOST", site->torrentHost().c_str(), 1);
}

TEST_F(LookupTest, BusyCursorStaysUntilTheOutermostOfNestedLookupsReturns) {
    CursorLog log(window);
    bool busyInOuterWait = false, busyAfterNested = true;
    QTimer::singleShot(20, [&] {
        busyInOuterWait = log.busy();
        lookupTorrents(kOtherKnownCode);
        busyAfterNested = log.busy(); // the outer lookup still waits
    });
    EXPECT_TRUE(lookupTorrents(kKnownCode));
    EXPECT_TRUE(busyInOuterWait);
    EXPECT_TRUE(busyAfterNested);
    EXPECT_FALSE(log.busy());
    EXPECT_EQ(log.shapes, (std::vector<Qt::CursorShape>{Qt::BusyCursor, Qt::ArrowCursor}));
}

TEST_F(LookupTest, WindowClosedDuringTheWaitLeavesTheLookupHarmless) {
    QPointer<MainWindow> closing(window);
    QTimer::singleShot(20, [&] { closing->close(); });
    lookupTorrents(kKnownCode);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    window = nullptr;
    EXPECT_EQ(controls->超级列表框2.rowCount(), 0);
}

// Without the mouse: Down and Return on a title look it up; on the files, Return and Ctrl+C copy.
TEST_F(LookupTest, KeysLookUpTheSelectedTitleAndCopyTheSelectedFile) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    addResultRow(gbk("标题一"), kKnownCode);
    auto* results = window->findChild<QTableView*>(QString::fromUtf8("超级列表框1"));
    results->setFocus(Qt::TabFocusReason);
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    expectTorrentRowsOf(kKnownCode);
    EXPECT_EQ(controls->选择夹1.currentTab(), 1);
    // The focus went along to the list on show.
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8("超级列表框2"));

    const auto files = services::torrentResultsFor(kKnownCode);
    ASSERT_GE(files.size(), 2u);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t file;
    };
    for (const Step& step :
         {Step{Qt::Key_Return, Qt::NoModifier, 0}, Step{Qt::Key_C, Qt::ControlModifier, 1}}) {
        SCOPED_TRACE(step.file);
        QGuiApplication::clipboard()->clear();
        press(Qt::Key_Down);
        press(step.key, step.modifiers);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  "magnet:?xt=urn:btih:" + files[step.file].infoHash);
        EXPECT_EQ(controls->超级列表框2.text(static_cast<int>(step.file), 0),
                  gbk("【已复制】") + gbk(files[step.file].title));
    }
}

} // namespace
