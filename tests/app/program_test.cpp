// SPDX-License-Identifier: MIT
// The whole program in-process, its real window on the offscreen platform, against the local
// services: the start and the end, and the wiring between what the window asks for and what the
// jobs answer: a search, a cover, lookups (the row a lookup's outcome lands on, a lookup
// superseding another, the busy cursor) and the magnet copy.

#include "app/program.h"

#include "catalogue/catalogue_store.h"
#include "gui/cover_window.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/local_server.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"
#include "tests/support/trusted_services.h"
#include "tools/services/source_sites.h"
#include "tools/services/torrent_page.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace qs {
namespace {

namespace fs = std::filesystem;
using services::LocalServices;
using services::ServicesOptions;

QString ui(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string utf8(std::string_view gbkText) {
    return toQString(gbkText).toStdString();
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

// A catalogue of the test's own installed beside the program: titles "测试标题k 青梭样本" with codes
// "QS-k" from 1000 on, and two more, "标题【无资源】其他" (QS-9001) and "无名" (QS-9002). The torrent
// site lists files for every code but those of `unknownCodes`.
class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::testApplication(); }

    void startServices(ServicesOptions options = {}) {
        // The services learn the codes from the catalogue; the program's copy names their cover
        // host, known once they run.
        const Text extra = test::catalogueRecord("标题【无资源】其他", "QS-9001", "") +
                           test::catalogueRecord("无名", "QS-9002", "");
        test::writeCatalogue(folder_.path() / "catalogue", 20, "http://covers/", extra);
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = (folder_.path() / "catalogue").string();
        services_ = std::make_unique<LocalServices>(options);
        std::string error;
        ASSERT_TRUE(services_->start(&error)) << error;
        catalogue_ = test::writeCatalogue(folder_.path() / "program" / "res", 20,
                                          "http://" + services_->updateHost() + "/covers/", extra);
    }

    Environment environment() {
        Environment environment =
            test::servicesEnvironment(*services_, (folder_.path() / "program").string());
        environment.openUrl = [this](const Text& url) { opened_.push_back(url); };
        environment.chooseMenuCommand = [this](const QStringList& labels, QPoint) {
            return static_cast<int>(labels.indexOf(menuCommand_));
        };
        environment.configHome = configHome_;
        environment.sourceStateFile = sourceStateFile_;
        if (!builtInSite_.empty()) environment.hosts.torrent = builtInSite_;
        return environment;
    }

    // The program started and its catalogue loaded.
    void startProgram() {
        program_ = std::make_unique<Program>(environment());
        program_->start();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), 60000));
        ASSERT_TRUE(
            test::processEventsUntil([&] { return *program_->store().current() == catalogue_.text; }));
    }
    MainWindow& window() { return program_->window(); }
    template <class W>
    W* child(const char* name) {
        return window().findChild<W*>(ui(name));
    }

    // Lets the window thread work until every job has ended and its results are shown.
    void settle() {
        ASSERT_TRUE(test::processEventsUntil([&] { return !program_->busy(); }));
        QCoreApplication::sendPostedEvents();
    }

    // Types `text` into the search box as a person does (a click in, the text) and clicks the
    // search button; once the search has ended.
    void searchFor(const char* text) {
        auto* box = child<QLineEdit>("编辑框1");
        QTest::mouseClick(box, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(); // the box's focus routine takes the placeholder away
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace); // what the box held goes, as a person deletes it
        // Typed through the input method, as Chinese text is (QTest types ASCII alone).
        QInputMethodEvent typed;
        typed.setCommitString(QString::fromUtf8(text));
        QCoreApplication::sendEvent(box, &typed);
        QTest::mouseClick(child<QToolButton>("图形按钮1"), Qt::LeftButton);
        settle();
    }
    int rowOfCode(const std::string& code) {
        for (int r = 0; r < window().results().count(); ++r)
            if (window().results().row(r).code == code) return r;
        ADD_FAILURE() << "no row for " << code;
        return -1;
    }
    // Return on a title, as a double click or "打开" asks.
    void lookUpRow(int row) {
        window().selectResultRow(row);
        QTest::keyClick(child<QTableView>("超级列表框1"), Qt::Key_Return);
    }
    std::vector<FileRow> listedFiles() {
        std::vector<FileRow> files;
        for (int r = 0; r < window().files().count(); ++r) files.push_back(window().files().row(r));
        return files;
    }
    static std::vector<FileRow> filesOf(const std::string& code) {
        std::vector<FileRow> files;
        for (const services::TorrentResult& r : services::torrentResultsFor(code))
            files.push_back({gbk(r.title), r.infoHash, {}, FileIcon::Magnet});
        return files;
    }

    test::TempFolder folder_;
    std::unique_ptr<LocalServices> services_;
    test::CatalogueFixture catalogue_;
    std::unique_ptr<Program> program_;
    std::vector<Text> opened_;
    QString menuCommand_;
    std::string configHome_;      // where the user's source definitions are; none when empty
    std::string sourceStateFile_; // the back-off state; in memory when empty
    std::string builtInSite_;     // another host for the built-in site, when set
};

TEST_F(ProgramTest, TheWindowComesUpAtItsSizeWithTheCategoriesAndClosingEndsTheEventLoop) {
    startServices();
    Program program(environment());
    EXPECT_FALSE(program.window().isVisible());
    program.start();
    EXPECT_TRUE(program.window().isVisible());
    // 768 by 520 at the top-left corner where the 768 by 569 template was centred.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(program.window().geometry().size(), QSize(768, 520));
    EXPECT_EQ(program.window().pos(),
              QPoint(screen.x() + (screen.width() - 768) / 2, screen.y() + (screen.height() - 569) / 2));
    auto* selector = program.window().findChild<QComboBox*>(ui("组合框1"));
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->currentText(), ui("关键词"));

    QTimer::singleShot(0, &program.window(), [&] { program.window().close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(program.window().isVisible());
}

// The selector holds the lines of key.ini as they stand, the first selected; without the file it
// is empty.
TEST_F(ProgramTest, TheSelectorHoldsTheLinesOfTheCategoryList) {
    startServices();
    struct Case {
        const char* keyIni; // nullptr: no key.ini
        std::vector<const char*> items;
    };
    const Case cases[] = {
        {"关键词\r\n高级查找\r\n", {"关键词", "高级查找"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyIni ? c.keyIni : "no key.ini");
        fs::remove(folder_.path() / "program" / "res" / "key.ini");
        if (c.keyIni) test::writeDataFile(folder_.path() / "program" / "res" / "key.ini", gbk(c.keyIni));
        Program program(environment());
        program.start();
        auto* selector = program.window().findChild<QComboBox*>(ui("组合框1"));
        ASSERT_EQ(selector->count(), static_cast<int>(c.items.size()));
        EXPECT_EQ(selector->currentIndex(), c.items.empty() ? -1 : 0);
        for (int i = 0; i < selector->count(); ++i)
            EXPECT_EQ(selector->itemText(i), ui(c.items[static_cast<std::size_t>(i)]));
    }
}

// A handler waiting in a loop of its own when the window closes does not keep the program alive.
TEST_F(ProgramTest, ClosingEndsANestedWaitToo) {
    startServices();
    Program program(environment());
    program.start();
    bool nestedReturned = false;
    QTimer::singleShot(0, &program.window(), [&] {
        QTimer::singleShot(0, &program.window(), [&] { program.window().close(); });
        QEventLoop wait;
        wait.exec();
        nestedReturned = true;
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(nestedReturned);
}

// The version gate waits on a server that never answers when the program ends: the program's
// end stops the read and waits for nothing.
TEST_F(ProgramTest, TheEndWaitsForNoServer) {
    ServicesOptions options;
    options.stallVersion = true;
    startServices(options);
    auto program = std::make_unique<Program>(environment());
    program->start();
    ASSERT_TRUE(program->busy());
    const auto start = std::chrono::steady_clock::now();
    program.reset();
    std::printf("[ figures  ] the program destroyed while its version check waits: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    QCoreApplication::sendPostedEvents();
}

TEST_F(ProgramTest, ASearchListsItsTitlesAndCountsThemInTheCaption) {
    startServices();
    startProgram();
    std::vector<std::string> captions;
    QObject::connect(&window(), &QWidget::windowTitleChanged,
                     [&](const QString& title) { captions.push_back(title.toStdString()); });
    searchFor("1007");
    EXPECT_EQ(captions,
              (std::vector<std::string>{"【青梭】正在查找...", "【青梭】搜索完毕，共搜索到1条结果。"}));
    ASSERT_EQ(window().results().count(), 1);
    const ResultRow row = window().results().row(0);
    EXPECT_EQ(utf8(row.name), "测试标题1007 青梭样本");
    EXPECT_EQ(row.code, "QS-1007");
    EXPECT_EQ(row.coverUrl, "http://" + services_->updateHost() + "/covers/QS-1007.jpg");
    EXPECT_EQ(row.icon, ResultIcon::GreenBall);

    searchFor("青梭样本");
    EXPECT_EQ(window().results().count(), 20);
    EXPECT_EQ(captions.back(), "【青梭】搜索完毕，共搜索到20条结果。");
}

TEST_F(ProgramTest, TheCoverCommandShowsTheSelectedTitlesPicture) {
    startServices();
    startProgram();
    searchFor("1003");
    window().selectResultRow(0);
    menuCommand_ = ui("查看封面");
    QTest::keyClick(child<QTableView>("超级列表框1"), Qt::Key_Menu);
    ASSERT_NE(window().coverWindow(), nullptr);
    ASSERT_TRUE(test::processEventsUntil([&] { return !window().coverWindow()->picture().isNull(); }));
}

TEST_F(ProgramTest, ALookupListsTheFilesOfTheTitleOnTheFilesPage) {
    startServices();
    startProgram();
    searchFor("1005");
    CursorLog cursor(&window());
    child<QTableView>("超级列表框1")->setFocus(Qt::TabFocusReason);
    lookUpRow(0);
    settle();
    EXPECT_EQ(listedFiles(), filesOf("QS-1005"));
    EXPECT_EQ(window().currentPage(), 1);
    // The focus went along to the list on show.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), ui("超级列表框2"));
    EXPECT_EQ(window().results().row(0).icon, ResultIcon::GreenBall);
    EXPECT_EQ(utf8(window().results().row(0).shownName()), "测试标题1005 青梭样本");
    EXPECT_EQ(cursor.shapes, (std::vector<Qt::CursorShape>{Qt::BusyCursor, Qt::ArrowCursor}));
}

TEST_F(ProgramTest, ATitleTheSiteHasNothingForIsMarkedOnceAndKeepsAMarkItHasAnywhere) {
    ServicesOptions options;
    options.unknownCodes = {"QS-1002", "QS-9001"};
    startServices(options);
    startProgram();
    searchFor("1002");
    for (int i = 0; i < 2; ++i) {
        lookUpRow(0);
        settle();
    }
    EXPECT_EQ(window().results().row(0).icon, ResultIcon::RedBall);
    EXPECT_EQ(utf8(window().results().row(0).shownName()), "【无资源】测试标题1002 青梭样本");
    EXPECT_EQ(window().currentPage(), 0);
    EXPECT_TRUE(listedFiles().empty());

    searchFor("其他");
    lookUpRow(0);
    settle();
    EXPECT_EQ(window().results().row(0).icon, ResultIcon::RedBall);
    EXPECT_EQ(utf8(window().results().row(0).shownName()), "标题【无资源】其他");
}

// The user moves on while a lookup waits for a slow site: its outcome lands on the title that
// was looked up, wherever the selection is by then.
TEST_F(ProgramTest, TheMarkLandsOnTheLookedUpRowWhereverTheSelectionMoved) {
    ServicesOptions options;
    options.unknownCodes = {"QS-1001"};
    options.torrentDelayMs = 300;
    startServices(options);
    startProgram();
    searchFor("青梭样本");
    const int asked = rowOfCode("QS-1001"), other = rowOfCode("QS-1004");
    lookUpRow(asked);
    window().selectResultRow(other); // before the site has answered
    settle();
    EXPECT_EQ(window().results().row(asked).icon, ResultIcon::RedBall);
    EXPECT_EQ(utf8(window().results().row(asked).shownName()), "【无资源】测试标题1001 青梭样本");
    EXPECT_EQ(window().results().row(other).icon, ResultIcon::GreenBall);
    EXPECT_EQ(utf8(window().results().row(other).shownName()), "测试标题1004 青梭样本");
}

// A lookup's outcome for a list that has been searched anew has no row to land on.
TEST_F(ProgramTest, AnOutcomeForARowNoLongerListedMarksNothing) {
    ServicesOptions options;
    options.unknownCodes = {"QS-1001"};
    options.torrentDelayMs = 2000; // the new search is listed long before
    startServices(options);
    startProgram();
    searchFor("青梭样本");
    lookUpRow(rowOfCode("QS-1001"));
    searchFor("青梭样本"); // the same titles listed again: other rows
    for (int r = 0; r < window().results().count(); ++r)
        EXPECT_EQ(window().results().row(r).icon, ResultIcon::GreenBall) << r;
}

// A second lookup while the first waits supersedes it: the file list holds the second title's
// files alone, the first title is not marked, and the busy cursor stays until the second ends.
TEST_F(ProgramTest, ASecondLookupDuringTheFirstsWaitSupersedesIt) {
    struct Case {
        const char* what;
        std::set<std::string> unknown;
    };
    const Case cases[] = {
        {"both titles have files", {}},
        {"the first title has none", {"QS-1001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesOptions options;
        options.unknownCodes = c.unknown;
        options.torrentDelayMs = 300;
        startServices(options);
        startProgram();
        searchFor("青梭样本");
        const int first = rowOfCode("QS-1001"), second = rowOfCode("QS-1006");
        CursorLog cursor(&window());
        lookUpRow(first);
        lookUpRow(second);
        settle();
        EXPECT_EQ(listedFiles(), filesOf("QS-1006"));
        EXPECT_EQ(window().results().row(first).icon, ResultIcon::GreenBall);
        EXPECT_EQ(cursor.shapes, (std::vector<Qt::CursorShape>{Qt::BusyCursor, Qt::ArrowCursor}));
        program_.reset();
        services_.reset();
    }
}

TEST_F(ProgramTest, TheBusyCursorGoesHoweverALookupEnds) {
    ServicesOptions options;
    options.unknownCodes = {"QS-1002"};
    startServices(options);
    struct Case {
        const char* what;
        bool siteReachable;
        const char* number; // of the title's code
    };
    const Case cases[] = {
        {"a result page", true, "1005"},
        {"nothing for the code", true, "1002"},
        {"the site unreachable", false, "1005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Environment e = environment();
        if (!c.siteReachable) e.hosts.torrent = "127.0.0.1:" + std::to_string(test::closedPort());
        program_ = std::make_unique<Program>(std::move(e));
        program_->start();
        ASSERT_TRUE(
            test::processEventsUntil([&] { return *program_->store().current() == catalogue_.text; }));
        searchFor(c.number);
        CursorLog cursor(&window());
        lookUpRow(0);
        EXPECT_TRUE(cursor.busy());
        settle();
        EXPECT_EQ(cursor.shapes, (std::vector<Qt::CursorShape>{Qt::BusyCursor, Qt::ArrowCursor}));
        EXPECT_FALSE(cursor.busy());
    }
}

TEST_F(ProgramTest, CopyingAFilePutsItsMagnetLinkOnTheClipboardAndMarksItOnce) {
    startServices();
    startProgram();
    searchFor("1008");
    lookUpRow(0);
    settle();
    const std::vector<FileRow> files = filesOf("QS-1008");
    ASSERT_GE(files.size(), 2u);
    auto* fileList = child<QTableView>("超级列表框2");
    window().selectFileRow(1);
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(fileList, i == 0 ? Qt::Key_Return : Qt::Key_C,
                        i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  "magnet:?xt=urn:btih:" + files[1].infoHash);
    }
    EXPECT_EQ(window().files().row(1).title, gbk("【已复制】") + files[1].title);
    EXPECT_EQ(window().files().row(0).title, files[0].title);
}

// The window is closed while a lookup waits on a site that takes a minute: the program's end
// stops the lookup and waits for nothing.
TEST_F(ProgramTest, ClosingDuringAStalledLookupEndsAtOnce) {
    ServicesOptions options;
    options.torrentDelayMs = 60000;
    startServices(options);
    startProgram();
    searchFor("1005");
    lookUpRow(0);
    ASSERT_TRUE(program_->busy());
    window().close();
    const auto start = std::chrono::steady_clock::now();
    program_.reset();
    std::printf("[ figures  ] the program destroyed while a lookup waits: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

} // namespace
} // namespace qs

namespace qs {
namespace {

std::vector<std::string> hashesOf(const std::vector<services::TorrentResult>& results) {
    std::vector<std::string> hashes;
    for (const services::TorrentResult& r : results) hashes.push_back(r.infoHash);
    return hashes;
}

// With sites B and C defined beside the built-in one, a lookup lists every file once: the
// built-in site's first, then B's, then C's, each a repeat of an earlier one left out; the line
// under the list tells each source's verdict. Without definitions there is no line.
TEST_F(ProgramTest, ALookupWithSourcesBesideTheBuiltInSiteMergesTheirFilesAndTellsEachVerdict) {
    startServices();
    configHome_ = (folder_.path() / "config").string();
    startProgram();
    searchFor("1005");
    lookUpRow(0);
    settle();
    EXPECT_EQ(listedFiles(), filesOf("QS-1005")) << "with no definitions the files are the built-in site's";
    EXPECT_FALSE(window().sourceVerdictsShown());

    // Definitions are read at each lookup: no restart needed.
    test::writeShippedSources(*services_, configHome_);
    lookUpRow(0);
    settle();
    std::vector<std::string> expected = hashesOf(services::torrentResultsFor("QS-1005"));
    for (const auto& results : {services::siteBResultsFor("QS-1005"), services::siteCResultsFor("QS-1005")})
        for (const std::string& hash : hashesOf(results))
            if (std::find(expected.begin(), expected.end(), hash) == expected.end()) expected.push_back(hash);
    std::vector<std::string> listed;
    std::set<std::string> sources;
    for (const FileRow& f : listedFiles()) {
        listed.push_back(f.infoHash);
        sources.insert(utf8(f.source));
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(sources, (std::set<std::string>{"", "本机种子站 B", "本机种子站 C"}));
    EXPECT_EQ(window().currentPage(), 1);
    ASSERT_TRUE(window().sourceVerdictsShown());
    const std::string line = window().sourceVerdicts().toStdString();
    EXPECT_EQ(line, "内置 ok " + std::to_string(services::torrentResultsFor("QS-1005").size()) +
                        " · 本机种子站 B ok " + std::to_string(services::siteBResultsFor("QS-1005").size()) +
                        " · 本机种子站 C ok 3");
    // The tooltip says which of C's addresses answered: the second, after the first refused.
    auto* label = child<QLabel>("来源结论");
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->toolTip().indexOf(QString::fromStdString(services_->siteCHost())), -1)
        << label->toolTip().toStdString();
    EXPECT_EQ(label->accessibleName(), ui("来源结论"));
    // Each file from another source names it in its tooltip.
    const int last = window().files().count() - 1;
    EXPECT_EQ(window().files().data(window().files().index(last, 0), Qt::ToolTipRole).toString(),
              ui("来源：本机种子站 C"));
    EXPECT_FALSE(window().files().data(window().files().index(0, 0), Qt::ToolTipRole).isValid());
}

// A slow built-in site answers after sites B and C: the files it shares with them move up to
// its place, so the list ends as it would have had the sites answered in their order.
TEST_F(ProgramTest, FilesALaterSourceListedMoveUpWhenAnEarlierOneAnswersWithThem) {
    ServicesOptions options;
    options.torrentDelayMs = 2000;
    startServices(options);
    configHome_ = (folder_.path() / "config").string();
    test::writeShippedSources(*services_, configHome_);
    startProgram();
    searchFor("1005");
    lookUpRow(0);
    std::vector<std::string> early = hashesOf(services::siteBResultsFor("QS-1005"));
    for (const std::string& hash : hashesOf(services::siteCResultsFor("QS-1005")))
        if (std::find(early.begin(), early.end(), hash) == early.end()) early.push_back(hash);
    const auto listedHashes = [&] {
        std::vector<std::string> hashes;
        for (const FileRow& f : listedFiles()) hashes.push_back(f.infoHash);
        return hashes;
    };
    // B and C have answered, the built-in site not yet: B's files above C's whichever came first.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return window().files().count() == static_cast<int>(early.size()); }));
    EXPECT_EQ(listedHashes(), early);
    EXPECT_EQ(window().currentPage(), 1);
    settle();
    std::vector<std::string> expected = hashesOf(services::torrentResultsFor("QS-1005"));
    for (const std::string& hash : early)
        if (std::find(expected.begin(), expected.end(), hash) == expected.end()) expected.push_back(hash);
    EXPECT_EQ(listedHashes(), expected);
    const std::vector<FileRow> files = listedFiles();
    for (std::size_t i = 0; i < services::torrentResultsFor("QS-1005").size(); ++i)
        EXPECT_TRUE(files[i].source.empty()) << "the built-in site's file " << i << " names no source";
}

// The title is marked only when no source listed a file; the tab goes to the files when another
// source listed some while the built-in site gave nothing.
TEST_F(ProgramTest, ATitleIsMarkedOnlyWhenNoSourceListedAFile) {
    ServicesOptions options;
    options.unknownCodes = {"QS-1002"};
    startServices(options);
    configHome_ = (folder_.path() / "config").string();
    test::writeShippedSources(*services_, configHome_);
    builtInSite_ = "127.0.0.1:" + std::to_string(test::closedPort()); // the built-in site is down
    startProgram();
    searchFor("1005");
    lookUpRow(0);
    settle();
    EXPECT_EQ(window().results().row(0).icon, ResultIcon::GreenBall);
    EXPECT_EQ(window().currentPage(), 1);
    EXPECT_FALSE(listedFiles().empty());
    EXPECT_EQ(window().sourceVerdicts().toStdString().rfind("内置 network · 本机种子站 B ok", 0), 0u)
        << window().sourceVerdicts().toStdString();

    searchFor("1002");
    lookUpRow(0);
    settle();
    EXPECT_EQ(window().results().row(0).icon, ResultIcon::RedBall);
    EXPECT_EQ(utf8(window().results().row(0).shownName()), "【无资源】测试标题1002 青梭样本");
    EXPECT_TRUE(listedFiles().empty());
    EXPECT_EQ(window().sourceVerdicts().toStdString(),
              "内置 network · 本机种子站 B no-results · 本机种子站 C no-results");
}

} // namespace
} // namespace qs
