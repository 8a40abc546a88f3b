// SPDX-License-Identifier: MIT
// The start-up job and the archive download without a window, against the local services: what
// they say (the update notice, captions, the ticks, the download's end) and what they leave in
// the catalogue folder and the store; and a download stopped when its owner goes.

#include "catalogue/archive_download.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/startup_job.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/local_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trusted_services.h"
#include "tests/support/zip_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace qs {
namespace {

namespace fs = std::filesystem;
using services::ArchiveFault;
using services::LocalServices;
using services::ServicesOptions;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "startup_job_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

std::string utf8(const Text& gbkText) {
    return QString::fromStdU16String(gbkToUtf16(gbkText)).toStdString();
}

// The start-up of one program run: the job and the download it starts, and everything each says,
// in order (captions in UTF-8, for readable failures). The two run side by side, so only the
// order within each is fixed.
class StartupRun {
public:
    explicit StartupRun(const Environment& environment)
        : archive(environment, store), job(environment, store, archive) {
        QObject::connect(&job, &StartupJob::updateRequired, [this](const UpdateNotice& notice) {
            jobSaid.push_back("update: " + utf8(notice.message) + " | " + utf8(notice.title) + " | " +
                              notice.homeUrl);
        });
        QObject::connect(&job, &StartupJob::captionChanged,
                         [this](const Text& caption) { jobSaid.push_back("caption: " + utf8(caption)); });
        QObject::connect(&job, &StartupJob::catalogueLoaded,
                         [this](std::size_t bytes) { jobSaid.push_back("loaded " + std::to_string(bytes)); });
        QObject::connect(&archive, &ArchiveDownload::ticksStarted,
                         [this] { downloadSaid.push_back("ticks"); });
        QObject::connect(&archive, &ArchiveDownload::finished, [this](const Text& caption) {
            downloadSaid.push_back("finished: " + utf8(caption));
        });
        QObject::connect(&archive, &ArchiveDownload::failed,
                         [this](const Text& caption) { downloadSaid.push_back("failed: " + utf8(caption)); });
        QObject::connect(&archive, &ArchiveDownload::catalogueLoaded, [this](std::size_t bytes) {
            downloadSaid.push_back("reloaded " + std::to_string(bytes));
        });
    }

    bool saw(const std::string& what) const {
        return std::find(downloadSaid.begin(), downloadSaid.end(), what) != downloadSaid.end();
    }
    bool sawPrefix(const std::string& prefix) const {
        for (const std::string& s : downloadSaid)
            if (s.rfind(prefix, 0) == 0) return true;
        return false;
    }

    CatalogueStore store;
    ArchiveDownload archive;
    StartupJob job;
    std::vector<std::string> jobSaid;
    std::vector<std::string> downloadSaid;
};

const std::string kFailure = "failed: 青梭 下载失败，请检查网络后重新启动。";

class StartupJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void SetUp() override {
        program_ = folder_.path() / "program";
        fs::create_directories(program_);
        catalogue_ = test::writeCatalogue(folder_.path() / "catalogue", 300);
    }

    std::unique_ptr<LocalServices> startServices(ServicesOptions options = {}) {
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = (folder_.path() / "catalogue").string();
        auto s = std::make_unique<LocalServices>(options);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        environment_ = test::servicesEnvironment(*s, program_.string());
        return s;
    }

    void installCatalogue() {
        fs::create_directories(program_ / "res");
        for (const char* name : {"key.ini", "1.ini", "2.ini", "3.ini"})
            fs::copy_file(folder_.path() / "catalogue" / name, program_ / "res" / name,
                          fs::copy_options::overwrite_existing);
    }

    // Runs the job until it and the download it started are over and everything they posted has
    // arrived.
    void runToTheEnd(StartupRun& run) {
        run.job.start();
        ASSERT_TRUE(test::processEventsUntil([&] { return !run.job.running() && !run.archive.running(); }));
        QCoreApplication::sendPostedEvents();
    }

    bool catalogueInPlace() const {
        return test::readWholeFile(program_ / "res" / "1.ini") ==
                   test::readWholeFile(folder_.path() / "catalogue" / "1.ini") &&
               !fs::exists(program_ / "res" / "Y1.zip");
    }

    test::TempFolder folder_;
    fs::path program_;
    test::CatalogueFixture catalogue_;
    Environment environment_;
};

TEST_F(StartupJobTest, AnythingButTheOneByteTwoAsksForAnUpdateAndEndsTheJob) {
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
        StartupRun run(environment_);
        runToTheEnd(run);
        // No caption, no download, no load: the notice is the job's last word.
        EXPECT_EQ(run.jobSaid,
                  std::vector<std::string>{"update: 已检测到最新版本，请立即前往更新。 | 更新检查 | http://" +
                                           update + "/"});
        EXPECT_TRUE(run.downloadSaid.empty());
        EXPECT_FALSE(fs::exists(program_ / "res" / "Y1.zip"));
    }
}

TEST_F(StartupJobTest, TheRightMarkerLoadsTheInstalledPartsWithoutDownloading) {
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
        StartupRun run(environment_);
        runToTheEnd(run);
        EXPECT_EQ(run.jobSaid, std::vector<std::string>{"loaded " + std::to_string(c.expected.size())});
        EXPECT_TRUE(run.downloadSaid.empty());
        EXPECT_EQ(*run.store.current(), c.expected);
    }
}

TEST_F(StartupJobTest, AMissingCatalogueIsDownloadedUnpackedAndLoaded) {
    auto services = startServices();
    // A stale archive of an earlier run must not be what gets unpacked.
    fs::create_directories(program_ / "res");
    ASSERT_TRUE(test::writeZip((program_ / "res" / "Y1.zip").string(), {{"1.ini", "stale"}}));
    StartupRun run(environment_);
    runToTheEnd(run);
    // The job loads what is there (nothing yet); the download's completion loads the catalogue.
    EXPECT_EQ(run.jobSaid, (std::vector<std::string>{"caption: 青梭 初始化...", "loaded 0"}));
    EXPECT_EQ(run.downloadSaid,
              (std::vector<std::string>{"ticks", "finished: 青梭",
                                        "reloaded " + std::to_string(catalogue_.text.size())}));
    EXPECT_EQ(*run.store.current(), catalogue_.text);
    EXPECT_TRUE(catalogueInPlace());
    for (const char* part : {"2.ini", "3.ini"})
        EXPECT_EQ(test::readWholeFile(program_ / "res" / part),
                  test::readWholeFile(folder_.path() / "catalogue" / part));
    EXPECT_FALSE(fs::exists(program_ / "res" / "Y1(1).zip"));
}

TEST_F(StartupJobTest, ArchivesThatStillBringTheCatalogue) {
    struct Case {
        const char* what;
        ArchiveFault fault;
        bool httpsLink;
    };
    const Case cases[] = {
        // An entry no folder may hold is left out; the rest serves, and that is no failure.
        {"an entry with a name no folder may hold", ArchiveFault::LongName, false},
        {"a link over https", ArchiveFault::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesOptions options;
        options.archiveFault = c.fault;
        options.httpsLink = c.httpsLink;
        auto services = startServices(options);
        fs::remove_all(program_ / "res");
        StartupRun run(environment_);
        runToTheEnd(run);
        EXPECT_TRUE(run.saw("finished: 青梭"));
        EXPECT_FALSE(run.sawPrefix("failed: "));
        EXPECT_EQ(*run.store.current(), catalogue_.text);
        EXPECT_TRUE(catalogueInPlace());
    }
}

TEST_F(StartupJobTest, ADownloadThatBringsNoCatalogueSaysSoAndLeavesNoArchive) {
    test::LocalServer missing; // answers every path with 404
    missing.start();
    struct Case {
        const char* what;
        ArchiveFault fault;
        std::optional<std::string> link;
        std::vector<std::string> end; // what the download says after its ticks began
    };
    const Case cases[] = {
        {"transfer dropped half way", ArchiveFault::Drop, std::nullopt, {kFailure, "reloaded 0"}},
        // The archive arrived: the name first, then the failure once it cannot be unpacked.
        {"archive damaged", ArchiveFault::Broken, std::nullopt, {"finished: 青梭", kFailure, "reloaded 0"}},
        {"no link on the sharing page", ArchiveFault::None, "", {kFailure}},
        {"a link the download manager refuses", ArchiveFault::None, "javascript:void(0)", {kFailure}},
        {"connection refused",
         ArchiveFault::None,
         "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/Y1.zip",
         {kFailure, "reloaded 0"}},
        {"error status", ArchiveFault::None, missing.url("/Y1.zip"), {kFailure, "reloaded 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesOptions options;
        options.archiveFault = c.fault;
        options.archiveLink = c.link;
        auto services = startServices(options);
        fs::remove_all(program_ / "res");
        StartupRun run(environment_);
        runToTheEnd(run);
        EXPECT_EQ(run.jobSaid, (std::vector<std::string>{"caption: 青梭 初始化...", "loaded 0"}));
        std::vector<std::string> expected = {"ticks"};
        expected.insert(expected.end(), c.end.begin(), c.end.end());
        EXPECT_EQ(run.downloadSaid, expected);
        // No half archive, no part unpacked: the next start finds the first part missing.
        EXPECT_FALSE(fs::exists(program_ / "res" / "Y1.zip"));
        EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
        EXPECT_TRUE(run.store.current()->empty());
    }
}

// The program ends while the archive is still arriving: the download's owner goes, the transfer
// stops at once, the completion step is skipped.
TEST_F(StartupJobTest, ADownloadWhoseOwnerGoesStopsAtOnceAndUnpacksNothing) {
    ServicesOptions options;
    options.archiveFault = ArchiveFault::Stall; // half the archive, then nothing
    auto services = startServices(options);
    auto run = std::make_unique<StartupRun>(environment_);
    run->job.start();
    // Half the archive is in: the percentage shows it, and the rest will never come.
    ASSERT_TRUE(test::processEventsUntil([&] {
        const std::string caption = utf8(run->archive.progressCaption());
        return run->saw("ticks") && caption.back() == '%' && caption != "青梭 0%";
    }));
    const auto start = std::chrono::steady_clock::now();
    run.reset();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ figures  ] a stalled download's owner destroyed in %.1f ms\n", ms);
    // The partial archive stays for the next start to remove; nothing was unpacked or loaded.
    EXPECT_TRUE(fs::exists(program_ / "res" / "Y1.zip"));
    EXPECT_FALSE(fs::exists(program_ / "res" / "1.ini"));
}

TEST(ProgressCaption, RoundsToTwoDecimalsAsTheCaptionShowsThem) {
    struct Case {
        std::int32_t done;
        double total;
        const char* caption;
    };
    const Case cases[] = {
        {0, 2048, "青梭 0%"},         {2048, 2048, "青梭 100%"},   {1, 3, "青梭 33.33%"},
        {2, 3, "青梭 66.67%"},        {1536, 4096, "青梭 37.5%"},  {29, 400, "青梭 7.25%"},
        {91, 200, "青梭 45.5%"},      {1, 8, "青梭 12.5%"},        {1, 6, "青梭 16.67%"},
        {1, 1000000, "青梭 0%"},      {50, 1000000, "青梭 0.01%"}, {4999, 1000000, "青梭 0.5%"},
        {3000, 2048, "青梭 146.48%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(progressCaption(c.done, c.total)), c.caption) << c.done << " of " << c.total;
}

TEST(ProgressCaption, TheNudgeLiftsValuesJustBelowAHalf) {
    const std::pair<double, double> cases[] = {
        {1.005, 1.01},   {2.675, 2.68},   {1.004, 1.0}, {0.125, 0.13},
        {-1.005, -1.01}, {-2.675, -2.68}, {0.0, 0.0},   {33.333333333333336, 33.33},
    };
    for (auto [p, rounded] : cases) EXPECT_DOUBLE_EQ(roundPercent(p), rounded) << p;
}

TEST(ProgressCaption, AnUnknownSizeNeverDividesByZero) {
    EXPECT_EQ(utf8(progressCaption(0, 0)), "青梭 正在连接...");
    EXPECT_EQ(utf8(progressCaption(3 * 1024 + 5, 0)), "青梭 已下载 3 KB");
    EXPECT_EQ(utf8(progressCaption(100, -1)), "青梭 已下载 0 KB");
}

} // namespace
} // namespace qs
