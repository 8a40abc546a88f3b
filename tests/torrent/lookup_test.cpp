// SPDX-License-Identifier: MIT
// The torrent lookup without a window, against the local torrent site over TLS: the files a code
// has, what counts as no result page, the request as it goes on the wire; the lookup job, whose
// newer lookup supersedes the older one while the thread it reports to stays free; and the marks
// and the magnet link.

#include "torrent/torrent_lookup.h"
#include "torrent/torrent_lookups.h"

#include "catalogue/data_file.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "tests/support/event_wait.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/trusted_services.h"
#include "tools/services/local_services.h"
#include "tools/services/torrent_page.h"
#include "torrent/marks.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace qs {
namespace {

// Codes the local torrent site has results for; TorrentSite writes a record for each into its
// catalogue.
const char* const kKnownCode = "ABP-123";
const char* const kOtherKnownCode = "SSIS-042";

// Creates one QCoreApplication for the whole test program, or reuses one that already exists, and
// never deletes it. argc and argv are static because QCoreApplication requires them to stay valid
// for its lifetime.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "torrent_lookup_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// The files lookupTorrents should return for a code: the site's own results in their order, each
// title converted to GBK text and paired with its info hash.
std::vector<TorrentFile> filesOf(const std::string& code) {
    std::vector<TorrentFile> files;
    for (const services::TorrentResult& r : services::torrentResultsFor(code))
        files.push_back({gbk(r.title), r.infoHash});
    return files;
}

// The local torrent site, answering each search page after `delayMs`.
class TorrentSite {
public:
    // Writes a one-part encrypted catalogue holding both known codes, then starts the local
    // services with a search delay. Once they run, environment points lookups at these services.
    explicit TorrentSite(int delayMs = 0) {
        Text records = gbk("/名字标题一名字//番号") + kKnownCode + gbk("番号//图片http://c/1.jpg图片/") +
                       gbk("/名字标题二名字//番号") + kOtherKnownCode + gbk("番号//图片http://c/2.jpg图片/");
        std::ofstream((folder_.path() / "1.ini").string(), std::ios::binary)
            << encryptDataFile(textToBytes(records), dataFilePassword()).str();
        services::ServicesOptions options;
        // Port 0 for all three services lets the system pick free ports, so these services can run
        // beside another copy.
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = folder_.path().string();
        options.torrentDelayMs = delayMs;
        services_ = std::make_unique<services::LocalServices>(options);
        std::string error;
        started_ = services_->start(&error);
        EXPECT_TRUE(started_) << error;
        environment = test::servicesEnvironment(*services_);
    }
    Environment environment;

private:
    test::TempFolder folder_;
    std::unique_ptr<services::LocalServices> services_;
    bool started_ = false;
};

class LookupTest : public ::testing::Test {
protected:
    // The application object must exist before any test uses signals, timers or the event loop.
    static void SetUpTestSuite() { application(); }
};

TEST_F(LookupTest, AKnownCodeGivesItsFilesInThePagesOrder) {
    TorrentSite site;
    for (const char* code : {kKnownCode, kOtherKnownCode}) {
        SCOPED_TRACE(code);
        // Guards the comparison below: if the site had no results for the code, an empty lookup
        // would equal an empty expectation and pass.
        ASSERT_FALSE(services::torrentResultsFor(code).empty());
        const LookupResult result = lookupTorrents(code, site.environment);
        EXPECT_TRUE(result.resultPage);
        EXPECT_EQ(result.files, filesOf(code));
    }
}

TEST_F(LookupTest, WhatIsNoResultPage) {
    TorrentSite site;
    struct Case {
        const char* what;
        std::string host;
        const char* code;
    };
    // Both cases must give no result page and no files: a code the site has nothing for, and a
    // port on which nothing listens.
    const Case cases[] = {
        {"nothing for the code", site.environment.hosts.torrent, "NOPE-000"},
        {"the site unreachable", "127.0.0.1:" + std::to_string(test::closedPort()), kKnownCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the site's environment in which only the torrent host changes from case to
        // case.
        Environment environment = site.environment;
        environment.hosts.torrent = c.host;
        const LookupResult result = lookupTorrents(c.code, environment);
        EXPECT_FALSE(result.resultPage);
        EXPECT_TRUE(result.files.empty());
    }
}

TEST_F(LookupTest, ASiteSlowerThanTheLookupTimeOutIsNoResultPage) {
    // The site answers after 3000 ms while the lookup gives up after 1 second. The timeout must
    // then read as no result page.
    TorrentSite slow(3000);
    Environment environment = slow.environment;
    environment.lookupTimeout = std::chrono::seconds(1);
    EXPECT_FALSE(lookupTorrents(kKnownCode, environment).resultPage);
}

// The lookup's request is the web client's, to the site's search path with the code as it stands.
TEST_F(LookupTest, TheRequestGoesOnTheWireAsItAlwaysHas) {
    // A TLS loopback server that records each raw request and answers every one with a 200 page
    // that holds no result marker.
    test::LoopbackServer site([](const std::string&) { return test::httpReply("200 OK", "", "no results"); },
                              test::testTlsContext());
    Environment environment;
    environment.hosts.torrent = "127.0.0.1:" + std::to_string(site.port());
    environment.web = test::testWebSession();
    // The code contains a space, which shows how the code is escaped in the request path.
    EXPECT_FALSE(lookupTorrents("ABC 123", environment).resultPage);
    ASSERT_EQ(site.requests().size(), 1u);
    // The Referer is the request's own URL with the space left as it is, while the request line
    // below carries it as %20.
    const std::string url = "https://127.0.0.1:" + std::to_string(site.port()) + "/search/ABC 123";
    EXPECT_EQ(
        site.requests()[0],
        "GET /search/ABC%20123 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site.port()) +
            "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
            ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)\r\nAccept: image/gif, image/bmp, image/x-xbitmap, "
            "image/jpeg, image/pjpeg, application/x-shockwave-flash, application/vnd.ms-excel, "
            "application/vnd.ms-powerpoint, application/msword, */*\r\nReferer: " +
            url + "\r\nAccept-Language: zh-cn\r\n\r\n");
}

// What the window would do with the job's signals.
struct Outcomes {
    // Records the entry of every started signal and the entry and result of every finished signal,
    // in arrival order. This lets tests check which lookups reported and in what sequence.
    explicit Outcomes(TorrentLookups& lookups) {
        QObject::connect(&lookups, &TorrentLookups::started,
                         [this](EntryId entry) { started.push_back(entry); });
        QObject::connect(
            &lookups, &TorrentLookups::finished,
            [this](EntryId entry, const LookupResult& result) { finished.emplace_back(entry, result); });
    }
    std::vector<EntryId> started;
    std::vector<std::pair<EntryId, LookupResult>> finished;
};

TEST_F(LookupTest, TheJobReportsTheOutcomeForTheEntryItWasFor) {
    TorrentSite site;
    TorrentLookups lookups(site.environment);
    Outcomes outcomes(lookups);
    // 7 is the entry the lookup belongs to; the finished signal must carry it back unchanged.
    lookups.start(kKnownCode, 7);
    EXPECT_TRUE(lookups.pending());
    // Runs the event loop until finished arrives; pending() is checked as true before this and
    // false after it.
    ASSERT_TRUE(test::processEventsUntil([&] { return !outcomes.finished.empty(); }));
    EXPECT_FALSE(lookups.pending());
    EXPECT_EQ(outcomes.started, std::vector<EntryId>{7});
    ASSERT_EQ(outcomes.finished.size(), 1u);
    EXPECT_EQ(outcomes.finished[0].first, 7u);
    EXPECT_TRUE(outcomes.finished[0].second.resultPage);
    EXPECT_EQ(outcomes.finished[0].second.files, filesOf(kKnownCode));

    // A second lookup on the same job, started after the first has finished, reports in the same
    // way: entry 8 gets no result page.
    lookups.start("NOPE-000", 8);
    ASSERT_TRUE(test::processEventsUntil([&] { return outcomes.finished.size() == 2; }));
    EXPECT_EQ(outcomes.finished[1].first, 8u);
    EXPECT_FALSE(outcomes.finished[1].second.resultPage);
}

// A lookup started while another waits supersedes it: the older one's answer is never heard, so
// the files of one title never mix with another's. The thread the job reports to stays free for
// its own events all the while.
TEST_F(LookupTest, ANewerLookupSupersedesTheOlderWhileTheWindowThreadStaysFree) {
    // Each search answer takes 300 ms, so the second start comes while the first request still
    // waits.
    TorrentSite slow(300);
    TorrentLookups lookups(slow.environment);
    Outcomes outcomes(lookups);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 10 ms timer counts how often the test's event loop ran while the lookups waited.
    ticker.start(10);
    lookups.start(kKnownCode, 1);
    // Started right after the first; both must report started, but only entry 2 may report
    // finished.
    lookups.start(kOtherKnownCode, 2);
    EXPECT_TRUE(lookups.pending());
    // Waiting until busy() is false, then delivering all posted events, gives the older lookup
    // every chance to report before the check that it did not.
    ASSERT_TRUE(test::processEventsUntil([&] { return !lookups.busy(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(outcomes.started, (std::vector<EntryId>{1, 2}));
    ASSERT_EQ(outcomes.finished.size(), 1u);
    EXPECT_EQ(outcomes.finished[0].first, 2u);
    EXPECT_EQ(outcomes.finished[0].second.files, filesOf(kOtherKnownCode));
    EXPECT_FALSE(lookups.pending());
    // At 10 ms per tick, at least two ticks over a wait of at least 300 ms show that the event
    // loop kept running.
    EXPECT_GE(ticks, 2) << "the thread the job reports to waited for the site";
}

TEST_F(LookupTest, ALookupWhoseJobGoesStopsAtOnce) {
    // The server answers with nothing and holds its replies, so the lookup's request stays open.
    test::LoopbackServer silent([](const std::string&) { return std::string(); }, test::testTlsContext());
    silent.holdReplies();
    Environment environment;
    environment.hosts.torrent = "127.0.0.1:" + std::to_string(silent.port());
    environment.web = test::testWebSession();
    auto lookups = std::make_unique<TorrentLookups>(environment);
    Outcomes outcomes(*lookups);
    lookups->start(kKnownCode, 1);
    // The request is out and waits for its answer.
    ASSERT_TRUE(test::processEventsUntil([&] { return !silent.requests().empty(); }));
    const auto start = std::chrono::steady_clock::now();
    // Destroying the job while its request is out is timed; the duration is printed as a figure
    // and not checked.
    lookups.reset();
    std::printf("[ figures  ] a waiting lookup's job destroyed in %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // Any finished signal the destroyed job had queued would be delivered here, and none may
    // arrive.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(outcomes.finished.empty());
}

TEST(Marks, EachMarkGoesInFrontOnceAndTheMagnetLinkNamesTheHash) {
    const struct {
        const char* name;
        const char* noResource;
        const char* copied;
    } cases[] = {
        {"标题", "【无资源】标题", "【已复制】标题"},
        {"标题【无资源】其他", "标题【无资源】其他", "【已复制】标题【无资源】其他"}, // anywhere counts
        {"【已复制】x", "【无资源】【已复制】x", "【已复制】x"},
        {"", "【无资源】", "【已复制】"},
    };
    // A mark is added in front only when the name does not already hold that mark anywhere. A
    // second withNoResourceMark therefore changes nothing, and the no-resource mark still goes in
    // front of a copied mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withNoResourceMark(gbk(c.name)), gbk(c.noResource));
        EXPECT_EQ(withNoResourceMark(withNoResourceMark(gbk(c.name))), gbk(c.noResource));
        EXPECT_EQ(withCopiedMark(gbk(c.name)), gbk(c.copied));
    }
    // The magnet link is the fixed btih prefix followed by the hash exactly as given.
    EXPECT_EQ(magnetUri("0123456789abcdef0123456789abcdef01234567"),
              "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
}

} // namespace
} // namespace qs
