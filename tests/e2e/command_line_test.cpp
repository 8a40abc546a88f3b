// SPDX-License-Identifier: MIT
// The real program on the command line, with no display at all, against a catalogue and a torrent
// site the test makes: what `qingsuo --search` and `qingsuo --lookup` print is compared field by
// field with what the window lists for the same search and the same lookup (an in-process Program
// on the same program folder and site); the exit statuses; the message for a missing catalogue;
// no version check; and the two piped into each other as the README shows.

#include "app/program.h"
#include "catalogue/catalogue_store.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "tests/support/child_process.h"
#include "tests/support/event_wait.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"
#include "tests/support/trusted_services.h"
#include "tools/sample_catalogue.h"
#include "tools/services/local_services.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBuild = QINGSUO_BUILD_DIR;

// A word for the shell.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A field as the command line prints it: UTF-8, the line's own separators turned to spaces.
std::string printed(std::string_view gbkText) {
    std::string text = toQString(gbkText).toStdString();
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

class CommandLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::testApplication(); }

    void SetUp() override {
        // A catalogue the test makes, a program folder holding it beside the program (the
        // portable layout), and the torrent site for its codes.
        writeSampleCatalogue((folder_.path() / "catalogue").string(), 3000, 11);
        fs::create_directories(program() / "res");
        fs::copy_file(kBuild / "qingsuo", program() / "qingsuo");
        for (const char* name : {"key.ini", "1.ini", "2.ini", "3.ini"})
            fs::copy_file(folder_.path() / "catalogue" / name, program() / "res" / name);
        services::ServicesOptions options;
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = (folder_.path() / "catalogue").string();
        services_ = std::make_unique<services::LocalServices>(options);
        std::string error;
        ASSERT_TRUE(services_->start(&error)) << error;
        std::ofstream(folder_.path() / "ca.pem") << services_->caPem();
        // The command line's update server answers nothing and keeps what it is asked (the window
        // checks its version with the services' own).
        updateServer_ =
            std::make_unique<test::LoopbackServer>([](const std::string&) { return std::string(); });
    }

    fs::path program() const { return folder_.path() / "program"; }

    // The real program with `arguments`, no display, nothing of the toolkit's set; its standard
    // output and error apart.
    Outcome run(const std::string& arguments) {
        const fs::path out = folder_.path() / "out", err = folder_.path() / "err";
        test::ChildProcess child({"sh", "-c",
                                  "exec " + quoted((program() / "qingsuo").string()) + " " + arguments +
                                      " >" + quoted(out.string()) + " 2>" + quoted(err.string())},
                                 environment(), (folder_.path() / "sh.log").string());
        Outcome r;
        r.status = child.waitForExit(120s);
        r.out = test::readWholeFile(out);
        r.err = test::readWholeFile(err);
        return r;
    }
    std::map<std::string, std::string> environment() const {
        return {{"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"QT_QPA_PLATFORM", ""},
                {"LANG", "C.UTF-8"},
                {"QINGSUO_UPDATE_HOST", "127.0.0.1:" + std::to_string(updateServer_->port())},
                {"QINGSUO_SHARE_HOST", services_->shareHost()},
                {"QINGSUO_TORRENT_HOST", services_->torrentHost()},
                {"QINGSUO_CA_FILE", (folder_.path() / "ca.pem").string()}};
    }

    // The same program folder and site in the window.
    std::unique_ptr<Program> startWindow() {
        Environment environment = test::servicesEnvironment(*services_, program().string());
        auto window = std::make_unique<Program>(std::move(environment));
        window->start();
        EXPECT_TRUE(test::processEventsUntil([&] { return !window->store().current()->empty(); }));
        return window;
    }
    // The window's lines for a search in `mode`: what --search prints for it.
    static std::string windowSearch(Program& p, const std::string& mode, const std::string& text) {
        MainWindow& window = p.window();
        auto* selector = window.findChild<QComboBox*>(QString::fromUtf8("组合框1"));
        selector->setCurrentIndex(selector->findText(QString::fromStdString(mode)));
        auto* box = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框1"));
        QTest::mouseClick(box, Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace); // what the box held goes, as a person deletes it
        QInputMethodEvent typed;
        typed.setCommitString(QString::fromStdString(text));
        QCoreApplication::sendEvent(box, &typed);
        QTest::mouseClick(window.findChild<QToolButton*>(QString::fromUtf8("图形按钮1")), Qt::LeftButton);
        EXPECT_TRUE(test::processEventsUntil([&] { return !p.busy(); }));
        QCoreApplication::sendPostedEvents();
        std::string lines;
        for (int r = 0; r < window.results().count(); ++r) {
            const ResultRow row = window.results().row(r);
            lines += printed(row.code) + "\t" + printed(row.shownName()) + "\n";
        }
        return lines;
    }
    // The window's lines for the lookup of the row with `code`: what --lookup prints for it.
    static std::string windowLookup(Program& p, const std::string& code) {
        MainWindow& window = p.window();
        windowSearch(p, "高级查找", code);
        for (int r = 0; r < window.results().count(); ++r)
            if (window.results().row(r).code == code) window.selectResultRow(r);
        QTest::keyClick(window.findChild<QTableView*>(QString::fromUtf8("超级列表框1")), Qt::Key_Return);
        EXPECT_TRUE(test::processEventsUntil([&] { return !p.busy(); }));
        QCoreApplication::sendPostedEvents();
        std::string lines;
        for (int r = 0; r < window.files().count(); ++r) {
            const FileRow file = window.files().row(r);
            lines += printed("magnet:?xt=urn:btih:" + file.infoHash) + "\t" + printed(file.title) + "\n";
        }
        return lines;
    }

    test::TempFolder folder_;
    std::unique_ptr<services::LocalServices> services_;
    std::unique_ptr<test::LoopbackServer> updateServer_;
};

std::string utf8(const Text& gbkText) {
    return toQString(gbkText).toStdString();
}

TEST_F(CommandLineTest, ASearchPrintsWhatTheWindowListsForTheSameSearch) {
    auto window = startWindow();
    struct Case {
        std::string mode, text;
        bool found;
    };
    const Case cases[] = {
        {"关键词", utf8(sampleRareWord()), true},
        {"高级查找", utf8(sampleCommonWord()), true},
        {"高级查找", "HD", true},
        {utf8(sampleCategories()[4]), "", true},                       // a category, every entry of it
        {utf8(sampleCategories()[1]), utf8(sampleCommonWord()), true}, // a category and a text
        {"关键词", "没有这样的标题", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.text);
        const std::string listed = windowSearch(*window, c.mode, c.text);
        const Outcome r = run("--search " + quoted(c.text) + " --mode " + quoted(c.mode));
        EXPECT_EQ(r.status, c.found ? 0 : 1) << r.err;
        EXPECT_EQ(r.out.empty(), !c.found);
        EXPECT_TRUE(r.out == listed) << r.out.size() << " bytes printed, " << listed.size() << " listed";
        EXPECT_EQ(r.err, "");
    }
    // 关键词 is the mode when none is named.
    EXPECT_EQ(run("--search " + quoted(utf8(sampleRareWord()))).out,
              windowSearch(*window, "关键词", utf8(sampleRareWord())));
}

TEST_F(CommandLineTest, ALookupPrintsWhatTheWindowListsForTheSameLookup) {
    auto window = startWindow();
    const std::vector<std::string> codes(services_->knownCodes().begin(), services_->knownCodes().end());
    ASSERT_GE(codes.size(), 2u);
    for (const std::string& code : {codes.front(), codes.back()}) {
        SCOPED_TRACE(code);
        const std::string listed = windowLookup(*window, code);
        ASSERT_FALSE(listed.empty());
        const Outcome r = run("--lookup " + quoted(code));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, listed);
    }
    const Outcome none = run("--lookup NOPE-000");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
}

TEST_F(CommandLineTest, ExitStatusesAndTheMissingCatalogue) {
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("--search").status, 2);
    EXPECT_EQ(run("--search x --mode 不是模式").status, 2);
    fs::remove(program() / "res" / "1.ini");
    const Outcome missing = run("--search " + quoted(utf8(sampleRareWord())));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find((program() / "res").string()), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("one start of the program"), std::string::npos) << missing.err;
    // No version check: the update server was never asked anything.
    EXPECT_TRUE(updateServer_->requests().empty());
}

// The README's example: every title holding a word, each looked up, each file's magnet link.
TEST_F(CommandLineTest, ASearchPipedIntoLookups) {
    const std::string self = quoted((program() / "qingsuo").string());
    const fs::path out = folder_.path() / "piped";
    test::ChildProcess pipeline({"sh", "-c",
                                 self + " --search " + quoted(utf8(sampleRareWord())) +
                                     " | cut -f1 | xargs -n1 " + self + " --lookup > " +
                                     quoted(out.string())},
                                environment(), (folder_.path() / "pipeline.log").string());
    EXPECT_EQ(pipeline.waitForExit(300s), 0) << test::readWholeFile(folder_.path() / "pipeline.log");
    std::istringstream lines(test::readWholeFile(out));
    int files = 0;
    for (std::string line; std::getline(lines, line); ++files)
        EXPECT_EQ(line.rfind("magnet:?xt=urn:btih:", 0), 0u) << line;
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace qs
