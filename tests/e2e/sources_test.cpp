// SPDX-License-Identifier: MIT
// The real build/qingsuo on a virtual display with the local services' sites B and C defined as
// a user defines them ($XDG_CONFIG_HOME/qingsuo/sources): a title looked up by keys lists the
// files of all three sites once each, in the sources' order, the line under the list tells each
// verdict, and the magnet links on the clipboard are each site's. A screenshot of the window with
// the line stays in the build folder (sources-main.png).

#include "catalogue/loading.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/temp_folder.h"
#include "tools/services/source_sites.h"
#include "tools/services/torrent_page.h"

#include <gtest/gtest.h>

#include <set>

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const fs::path kBuild = QINGSUO_BUILD_DIR;

class SourcesTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        if (IsSkipped()) return;
        test::writeCatalogue(folder_.path() / "catalogue", 3000,
                             "http://127.0.0.1:" + std::to_string(18080) + "/covers/");
        program_ = test::shippedProgramFolder(folder_.path(), kBuild, folder_.path() / "catalogue");
        for (const char* part : kCatalogueParts)
            fs::copy_file(folder_.path() / "catalogue" / part, program_ / "res" / part);
    }

    std::unique_ptr<ChildProcess> startProgram() {
        return test::startProgramOnDisplay(
            program_ / "qingsuo", *display_, *services_, folder_.path(),
            {{"XDG_CONFIG_HOME", (folder_.path() / "config").string()},
             {"XDG_STATE_HOME", (folder_.path() / "state").string()},
             {"QT_LOGGING_RULES", std::string("qingsuo.torrent=true;") + test::kCatalogueDiagnostics}});
    }

    fs::path programLog() const { return folder_.path() / "program.log"; }
    std::string log() const {
        return test::readWholeFile(programLog()) + "\n--- services\n" +
               (services_ ? test::readWholeFile(services_->log()) : std::string());
    }

    test::TempFolder folder_;
    fs::path program_;
    std::unique_ptr<test::ServicesProcess> services_;
};

TEST_F(SourcesTest, ALookupWithSitesBAndCDefinedListsTheMergedFilesAndEachVerdict) {
    services_ = std::make_unique<test::ServicesProcess>(kBuild, folder_.path(), folder_.path() / "catalogue");
    ASSERT_TRUE(services_->ready()) << log();
    test::writeShippedSources({services_->siteBHost, services_->siteCHost, services_->siteCRefusingHost},
                              folder_.path() / "config");

    auto program = startProgram();
    const std::string window = display_->findWindow("^青梭", *program);
    ASSERT_FALSE(window.empty()) << log();
    ASSERT_TRUE(display_->focus(window));
    display_->xdotool("mousemove 1020 764");
    ASSERT_TRUE(test::catalogueLoaded(*program, programLog(), 3000)) << log();
    ASSERT_EQ(display_->searchByKeys(window, "1042"), test::searchDoneCaption(1)) << log();
    display_->keys("Tab Down Return");

    const std::string code = "QS-1042";
    const auto builtIn = services::torrentResultsFor(code);
    const auto siteB = services::siteBResultsFor(code);
    const auto siteC = services::siteCResultsFor(code);
    const std::string line = "the window shows the verdicts 内置 ok " + std::to_string(builtIn.size()) +
                             " · 本机种子站 B ok " + std::to_string(siteB.size()) + " · 本机种子站 C ok 3";
    ASSERT_TRUE(test::waitForOutput(*program, programLog(), line)) << log();
    // qingsuo.torrent told each request and each verdict.
    const std::string diagnostics = test::readWholeFile(programLog());
    for (const std::string& told :
         {"source 本机种子站 B asks https://" + services_->siteBHost + "/torrents?search=" + code,
          "source 本机种子站 C asks https://" + services_->siteCRefusingHost + "/cgi-bin/find?kw=" + code,
          "source 本机种子站 C asks https://" + services_->siteCHost + "/cgi-bin/find?kw=" + code,
          "source 内置 asks \"https://" + services_->torrentHost + "/search/" + code + "\"",
          std::string("source 本机种子站 C verdict ok 3"),
          "source 内置 verdict ok " + std::to_string(builtIn.size())})
        EXPECT_NE(diagnostics.find(told), std::string::npos) << told << "\n" << diagnostics;

    // The first file is the built-in site's first; the last is C's own (its other two are the
    // built-in site's second and B's second, listed above).
    std::set<std::string> listed;
    for (const auto& results : {builtIn, siteB, siteC})
        for (const services::TorrentResult& r : results) listed.insert(r.infoHash);
    std::string toLast = "Home";
    for (std::size_t i = 1; i < listed.size(); ++i) toLast += " Down";
    const struct {
        std::string keys;
        std::string magnet;
    } copies[] = {
        // Each copy differs from the one before, so a clipboard left as it was cannot pass for it.
        {"Home Return", "magnet:?xt=urn:btih:" + builtIn[0].infoHash},
        {toLast + " Down Return", "magnet:?xt=urn:btih:" + siteC[2].infoHash}, // no row below it
        {"Home Return", "magnet:?xt=urn:btih:" + builtIn[0].infoHash},
        {toLast + " Return", "magnet:?xt=urn:btih:" + siteC[2].infoHash},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.keys);
        std::string copied;
        // The focus went along to the file list; a person presses the keys again until it is there.
        test::waitUntil(
            [&] {
                display_->keys(c.keys);
                return (copied = display_->clipboard()) == c.magnet;
            },
            60s, 100ms);
        EXPECT_EQ(copied, c.magnet) << log();
    }
    EXPECT_TRUE(display_->screenshot(kBuild / "sources-main.png"));
    EXPECT_TRUE(program->running());
}

} // namespace
} // namespace qs
