// SPDX-License-Identifier: MIT
// The first start of the whole program in-process against the local services: the version
// gate, the missing catalogue fetched, unpacked and loaded with the percentage in the caption,
// failed and refused downloads, and the window closed while the archive is still arriving. Each
// run is a Program of its own with an environment of its own.

#include "app/program.h"
#include "catalogue/catalogue_store.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/local_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_application.h"
#include "tests/support/trusted_services.h"
#include "tests/support/zip_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

namespace qs {
namespace {

namespace fs = std::filesystem;
using services::ArchiveFault;
using services::LocalServices;
using services::ServicesOptions;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a message box looked like when it came up.
struct SeenBox {
    std::string text, title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality;
    bool owned;
};

// Every caption the main window takes, in order (UTF-8, for readable failures).
class CaptionRecorder : public QObject {
public:
    std::vector<std::string> captions;

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::WindowTitleChange)
            if (auto* w = qobject_cast<MainWindow*>(watched)) {
                std::string caption = w->windowTitle().toStdString();
                if (captions.empty() || captions.back() != caption) captions.push_back(caption);
            }
        return false;
    }
};

class ProvisioningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::testApplication(); }

    void SetUp() override {
        program_ = folder_.path() / "program";
        fs::create_directories(program_);
        catalogue_ = test::writeCatalogue(folder_.path() / "catalogue", 3000);
    }

    // The program's environment points at these services and its folder; it records the URLs it
    // is asked to open instead of opening them.
    std::unique_ptr<LocalServices> startServices(ServicesOptions options = {}) {
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = (folder_.path() / "catalogue").string();
        auto s = std::make_unique<LocalServices>(options);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        environment_ = test::servicesEnvironment(*s, program_.string());
        environment_.openUrl = [this](const Text& url) { opened_.push_back(url); };
        return s;
    }

    // A rate that spreads the archive over about a second, so the ticks show it arriving.
    static long rateForOneSecond(const LocalServices& s) { return static_cast<long>(s.archive().size()); }

    void installCatalogue() {
        fs::create_directories(program_ / "res");
        for (const char* name : {"key.ini", "1.ini", "2.ini", "3.ini"})
            fs::copy_file(folder_.path() / "catalogue" / name, program_ / "res" / name);
    }

    // Runs the whole program until `done` holds (asked every 10 ms on the window thread), then
    // closes the window as the user would. The update notice is looked at and answered with OK.
    // The program also ends on its own (the version gate); `done` then is never asked again.
    void runProgram(const std::function<bool(MainWindow&, const CatalogueStore&)>& done) {
        Program program(environment_);
        MainWindow& window = program.window();
        QTimer poll;
        auto started = std::chrono::steady_clock::now();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QMessageBox* box = window.openUpdateNotice(); box && box->isVisible()) {
                boxes_.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->icon(),
                                  box->standardButtons(), box->windowModality(),
                                  box->parentWidget() != nullptr});
                box->button(QMessageBox::Ok)->click();
                return;
            }
            if (!window.isVisible()) return;
            // A safety net only, for a program that never gets there: the pass condition is `done`.
            bool overdue = std::chrono::steady_clock::now() - started > std::chrono::seconds(120);
            if (overdue) timedOut_ = true;
            if (overdue || done(window, program.store())) window.close();
        });
        CaptionRecorder recorder;
        window.installEventFilter(&recorder);
        program.start();
        poll.start(10);
        // Closing the window, by the user or by the version gate, ends the loop.
        EXPECT_EQ(QApplication::exec(), 0);
        poll.stop();
        captions_ = recorder.captions;
        lastCatalogue_ = *program.store().current();
        ASSERT_FALSE(timedOut_) << "the program never reached the state the test waits for";
    }

    void runUntilTheDownloadFails();

    // The captions from "青梭 初始化..." on.
    std::vector<std::string> captionsFromInitialising() const {
        auto at = std::find(captions_.begin(), captions_.end(), "青梭 初始化...");
        return {at, captions_.end()};
    }

    test::TempFolder folder_;
    fs::path program_;
    test::CatalogueFixture catalogue_;
    Environment environment_;
    std::vector<Text> opened_;
    std::vector<SeenBox> boxes_;
    std::vector<std::string> captions_;
    Text lastCatalogue_; // the catalogue as the program ended
    bool timedOut_ = false;
};

bool ticking(MainWindow& window) {
    return window.findChild<QTimer*>(QString::fromUtf8("时钟1"))->isActive();
}

TEST_F(ProvisioningTest, TheVersionGateClosesTheProgramForAnythingButTheOneByteTwo) {
    struct Case {
        const char* what;
        std::string marker;
        bool serverDown;
    };
    const Case cases[] = {
        {"marker with a line break", "2\r\n", false},
        {"another version", "3", false},
        {"empty marker", "", false},
        {"server down", "2", true},
    };
    installCatalogue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesOptions options;
        options.versionMarker = c.marker;
        auto services = startServices(options);
        std::string update = services->updateHost();
        if (c.serverDown) {
            services.reset();
            update = "127.0.0.1:" + std::to_string(test::closedPort());
            environment_.hosts.update = update;
        }
        opened_.clear();
        boxes_.clear();
        runProgram([](MainWindow&, const CatalogueStore&) { return false; }); // only the gate may end it
        ASSERT_EQ(boxes_.size(), 1u);
        const SeenBox& box = boxes_[0];
        EXPECT_EQ(box.text, "已检测到最新版本，请立即前往更新。");
        EXPECT_EQ(box.title, "更新检查");
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(box.modality, Qt::ApplicationModal);
        EXPECT_FALSE(box.owned);
        EXPECT_EQ(opened_, std::vector<Text>{"http://" + update + "/"});
        EXPECT_TRUE(lastCatalogue_.empty()); // the job ended at the gate: nothing loaded
    }
}

TEST_F(ProvisioningTest, TheRightMarkerLoadsTheInstalledPartsWithoutDownloading) {
    installCatalogue();
    auto services = startServices();
    struct Case {
        const char* what;
        const char* removed;
        Text expected;
    };
    const Case cases[] = {
        {"all parts", nullptr, catalogue_.text},
        // Only the first part is looked for; the others may be missing.
        {"second part missing", "2.ini", catalogue_.parts[0] + catalogue_.parts[2]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.removed) fs::remove(program_ / "res" / c.removed);
        runProgram([&](MainWindow&, const CatalogueStore& store) { return *store.current() == c.expected; });
        EXPECT_TRUE(boxes_.empty());
        EXPECT_TRUE(opened_.empty());
        EXPECT_EQ(std::count(captions_.begin(), captions_.end(), "青梭 初始化..."), 0);
        EXPECT_FALSE(fs::exists(program_ / "res" / "Y1.zip"));
    }
}

TEST_F(ProvisioningTest, AMissingCatalogueIsDownloadedUnpackedAndLoaded) {
    ServicesOptions options;
    auto probe = startServices();
    options.archiveRate = rateForOneSecond(*probe);
    probe.reset();
    auto services = startServices(options);
    // A stale archive of an earlier run must not be what gets unpacked.
    fs::create_directories(program_ / "res");
    ASSERT_TRUE(test::writeZip((program_ / "res" / "Y1.zip").string(), {{"1.ini", "stale"}}));

    bool tickingWhenDone = true;
    bool emptyWhileArriving = true;
    runProgram([&](MainWindow& window, const CatalogueStore& store) {
        Text caption = window.caption();
        if (!caption.empty() && caption.back() == '%' && !store.current()->empty())
            emptyWhileArriving = false;
        if (*store.current() != catalogue_.text || fs::exists(program_ / "res" / "Y1.zip")) return false;
        tickingWhenDone = ticking(window);
        return true;
    });

    for (const char* part : {"1.ini", "2.ini", "3.ini"})
        EXPECT_TRUE(readFile(program_ / "res" / part) == readFile(folder_.path() / "catalogue" / part))
            << part;
    EXPECT_FALSE(fs::exists(program_ / "res" / "Y1.zip"));
    EXPECT_FALSE(fs::exists(program_ / "res" / "Y1(1).zip"));
    EXPECT_FALSE(tickingWhenDone);
    EXPECT_TRUE(emptyWhileArriving); // the start-up's own load found nothing yet

    // Initialising, then the ticks with a percentage that only grows, then the name alone.
    std::vector<std::string> seen = captionsFromInitialising();
    ASSERT_GE(seen.size(), 3u) << ::testing::PrintToString(captions_);
    EXPECT_EQ(seen.back(), "青梭");
    double last = -1;
    int percentages = 0;
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        const std::string& s = seen[i];
        if (s.size() < 2 || s.back() != '%') continue;
        double p = std::stod(s.substr(std::string("青梭 ").size()));
        EXPECT_GE(p, last) << s;
        last = p;
        ++percentages;
    }
    EXPECT_GE(percentages, 1) << ::testing::PrintToString(captions_);
}

// An entry whose name no folder may hold is left out; the catalogue it came with is unpacked and
// loaded, and the download is no failure.
TEST_F(ProvisioningTest, AnArchiveWithAnEntryNoFolderMayHoldStillBringsTheCatalogue) {
    ServicesOptions options;
    options.archiveFault = ArchiveFault::LongName;
    auto services = startServices(options);
    runProgram([&](MainWindow& window, const CatalogueStore& store) {
        return window.caption() == gbk("青梭") && *store.current() == catalogue_.text &&
               !fs::exists(program_ / "res" / "Y1.zip");
    });
    EXPECT_EQ(captionsFromInitialising().back(), "青梭");
    EXPECT_EQ(std::count(captions_.begin(), captions_.end(), "青梭 下载失败，请检查网络后重新启动。"), 0);
}

// Runs the program until its caption says that the download failed, with the ticks stopped for
// good. `done` is asked by a 10 ms timer on the window thread, the ticks' own: thirty answers in
// a row span more than one 200 ms tick period of that thread's event loop, in which a tick still
// running would have put a percentage back, however busy the machine.
void ProvisioningTest::runUntilTheDownloadFails() {
    static const Text failed = gbk("青梭 下载失败，请检查网络后重新启动。");
    int steady = 0;
    runProgram([&](MainWindow& window, const CatalogueStore&) {
        steady = window.caption() == failed && !ticking(window) ? steady + 1 : 0;
        return steady >= 30;
    });
}

TEST_F(ProvisioningTest, ADownloadThatBringsNoCatalogueSaysSoAndLeavesNoArchive) {
    test::LocalServer missing; // answers every path with 404
    missing.start();
    struct Case {
        const char* what;
        ArchiveFault fault;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"transfer dropped half way", ArchiveFault::Drop, std::nullopt},
        {"archive damaged", ArchiveFault::Broken, std::nullopt},
        {"no link on the sharing page", ArchiveFault::None, ""},
        {"a link the download manager refuses", ArchiveFault::None, "javascript:void(0)"},
        {"connection refused", ArchiveFault::None,
         "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/Y1.zip"},
        {"error status", ArchiveFault::None, missing.url("/Y1.zip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesOptions options;
        options.archiveFault = c.fault;
        options.archiveLink = c.link;
        auto services = startServices(options);
        fs::remove_all(program_ / "res");
        runUntilTheDownloadFails();
        // No half archive, no part unpacked: the next start finds the first part missing.
        EXPECT_FALSE(fs::exists(program_ / "res" / "Y1.zip"));
        EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
        EXPECT_TRUE(lastCatalogue_.empty());
    }
}

TEST_F(ProvisioningTest, AFailedFirstStartIsTriedAgainAtTheNextStart) {
    {
        ServicesOptions options;
        options.archiveFault = ArchiveFault::Drop;
        auto services = startServices(options);
        runUntilTheDownloadFails();
    }
    auto services = startServices();
    runProgram([&](MainWindow& window, const CatalogueStore& store) {
        return window.caption() == gbk("青梭") && *store.current() == catalogue_.text &&
               !fs::exists(program_ / "res" / "Y1.zip");
    });
    EXPECT_EQ(captionsFromInitialising().back(), "青梭");
}

TEST_F(ProvisioningTest, AnHttpsArchiveLinkCompletesTheFirstStart) {
    ServicesOptions options;
    options.httpsLink = true;
    auto services = startServices(options);
    runProgram([&](MainWindow& window, const CatalogueStore& store) {
        return window.caption() == gbk("青梭") && *store.current() == catalogue_.text &&
               !fs::exists(program_ / "res" / "Y1.zip");
    });
    for (const char* part : {"1.ini", "2.ini", "3.ini"})
        EXPECT_TRUE(readFile(program_ / "res" / part) == readFile(folder_.path() / "catalogue" / part))
            << part;
}

TEST_F(ProvisioningTest, ClosingTheWindowMidDownloadStopsItAndUnpacksNothing) {
    ServicesOptions options;
    options.archiveFault = ArchiveFault::Stall; // half the archive, then nothing
    auto services = startServices(options);
    runProgram([&](MainWindow& window, const CatalogueStore&) {
        Text caption = window.caption();
        return caption.size() > 1 && caption.back() == '%' && caption != gbk("青梭 0%");
    });
    // The stopped task's end skipped the completion step: nothing unpacked, nothing loaded, and
    // the partial archive left for the next start to remove.
    EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
    EXPECT_TRUE(fs::exists(program_ / "res" / "Y1.zip"));
    EXPECT_TRUE(lastCatalogue_.empty());
    EXPECT_EQ(captionsFromInitialising().back().back(), '%');
}

} // namespace
} // namespace qs
