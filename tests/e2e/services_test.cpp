// SPDX-License-Identifier: MIT
// The local services as the program's own readers see them: plain and TLS endpoints, the
// archive and its faults, torrent pages and cover pictures.

#include "catalogue/loading.h"
#include "platform/codepage.h"
#include "platform/download_manager.h"
#include "platform/environment.h"
#include "platform/http_get.h"
#include "platform/zip_extract.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trusted_services.h"
#include "tools/services/local_services.h"
#include "tools/services/torrent_page.h"
#include "torrent/page_decoding.h"
#include "torrent/result_page.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QImage>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace qs {
namespace {

using services::ArchiveFault;
using services::EndlessAnswer;
using services::LocalServices;
using services::ServicesOptions;
namespace fs = std::filesystem;

// The program's file reader, trusting the local services' authority.
ByteString readUrlFile(const Text& url, ReadLimits limits = {}) {
    // Built on the first call and kept for the whole test binary, so every read here goes through
    // one web session.
    static const std::shared_ptr<WebSession> session = test::localServicesWebSession();
    Environment environment;
    environment.web = session;
    // Default limits leave the reader's own; only the fault cases pass tighter ones.
    environment.readLimits = limits;
    // Qualified so the call reaches the program's reader that takes an Environment rather than
    // this wrapper of the same name.
    return qs::readUrlFile(url, environment);
}

std::string readFile(const fs::path& p) {
    // A missing or unreadable file gives an empty string, so comparing two missing parts counts as
    // equal.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test builds its own catalogue of 500 records in a fresh temporary folder; the count
        // of known codes checked below follows from it.
        catalogue_ = folder_.path() / "catalogue";
        test::writeCatalogue(catalogue_, 500);
    }

    std::unique_ptr<LocalServices> start(ServicesOptions options = {}) {
        // Ports and folder are overwritten whatever the caller set, so services always bind ports
        // chosen at start and serve this test's catalogue; the hosts are then read back from the
        // services.
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = catalogue_.string();
        auto s = std::make_unique<LocalServices>(options);
        std::string error;
        // EXPECT rather than ASSERT because the helper returns a value; on failure the object is
        // still returned and the test fails at its first read.
        EXPECT_TRUE(s->start(&error)) << error;
        return s;
    }

    test::TempFolder folder_;
    fs::path catalogue_;
};

TEST_F(ServicesTest, UpdateServerAndSharingPageLeadToTheArchive) {
    auto s = start();
    // The version marker the update server serves is the single character 2.
    EXPECT_EQ(readUrlFile("http://" + s->updateHost() + "/i.txt").str(), "2");
    std::string id = readUrlFile("http://" + s->updateHost() + "/BC.txt").str();
    EXPECT_FALSE(id.empty());
    // Over TLS, verified against the services' own authority.
    std::string page = readUrlFile("https://" + s->shareHost() + "/fs/" + id).str();
    std::string prefix = "free_down_action('";
    auto at = page.find(prefix);
    ASSERT_NE(at, std::string::npos) << page;
    // Takes the first argument of the download call, from the end of the prefix up to the quote
    // and comma that close it; if that closing text is absent the rest of the page is taken.
    std::string link = page.substr(at + prefix.size(), page.find("', '", at) - at - prefix.size());
    EXPECT_EQ(link, "http://" + s->updateHost() + "/Y1.zip");
    // Compared through == so that a mismatch does not print the whole archive.
    EXPECT_TRUE(readUrlFile(link).str() == s->archive());
    // An unknown id gives a page without the download call.
    EXPECT_EQ(readUrlFile("https://" + s->shareHost() + "/fs/" + id + "\r\n").str().find(prefix),
              std::string::npos);
    // An empty id likewise gives a page without the download call.
    EXPECT_EQ(readUrlFile("https://" + s->shareHost() + "/fs/").str().find(prefix), std::string::npos);
}

TEST_F(ServicesTest, TheArchiveHoldsTheCataloguePartsAtItsTopLevel) {
    auto s = start();
    fs::path zip = folder_.path() / "Y1.zip";
    // The archive goes to disk first because extractZip works on file paths.
    std::ofstream(zip, std::ios::binary) << s->archive();
    fs::path res = folder_.path() / "res";
    fs::create_directories(res);
    // The parts must land directly in res, not in a subfolder, and match the catalogue byte for
    // byte.
    ASSERT_TRUE(extractZip(zip.string(), res.string()).complete());
    for (const char* part : {"1.ini", "2.ini", "3.ini"})
        EXPECT_TRUE(readFile(res / part) == readFile(catalogue_ / part)) << part;
}

TEST_F(ServicesTest, FaultOptionsPlayTheirFailures) {
    struct Case {
        const char* what;
        ServicesOptions options;
        std::string path;
        std::function<void(const LocalServices&, const std::string& body)> check;
    };
    // Each case starts from default options and changes one field, so every failure is played
    // alone.
    auto with = [](auto change) {
        ServicesOptions o;
        change(o);
        return o;
    };
    // These limits go to every case, so a stalled answer ends within the test instead of waiting
    // out the reader's defaults.
    const ReadLimits limits{2000, 500}; // a stalled answer ends soon
    const Case cases[] = {
        {"wrong marker", with([](auto& o) { o.versionMarker = "2\r\n"; }), "/i.txt",
         [](auto&, const std::string& body) { EXPECT_EQ(body, "2\r\n"); }},
        {"silent marker", with([](auto& o) { o.stallVersion = true; }), "/i.txt",
         [](auto&, const std::string& body) { EXPECT_EQ(body, ""); }},
        {"dropped archive", with([](auto& o) { o.archiveFault = ArchiveFault::Drop; }), "/Y1.zip",
         [](auto& s, const std::string& body) { EXPECT_EQ(body.size(), s.archive().size() / 2); }},
        {"stalled archive", with([](auto& o) { o.archiveFault = ArchiveFault::Stall; }), "/Y1.zip",
         [](auto& s, const std::string& body) { EXPECT_EQ(body.size(), s.archive().size() / 2); }},
        {"broken archive", with([](auto& o) { o.archiveFault = ArchiveFault::Broken; }), "/Y1.zip",
         [this](auto& s, const std::string& body) {
             // The broken archive arrives whole but 64 bytes short, and extraction reports it as
             // not unpacked.
             EXPECT_EQ(body.size(), s.archive().size() - 64);
             fs::path zip = folder_.path() / "broken.zip";
             std::ofstream(zip, std::ios::binary) << body;
             EXPECT_FALSE(extractZip(zip.string(), (folder_.path() / "out").string()).unpacked);
         }},
        {"an entry named by 4096 bytes", with([](auto& o) { o.archiveFault = ArchiveFault::LongName; }),
         "/Y1.zip",
         [this](auto& s, const std::string& body) {
             // The archive with the long entry name arrives unchanged; extraction skips exactly
             // that one entry and still writes every catalogue part intact.
             EXPECT_TRUE(body == s.archive());
             fs::path zip = folder_.path() / "long-name.zip";
             std::ofstream(zip, std::ios::binary) << body;
             const ZipExtraction result = extractZip(zip.string(), (folder_.path() / "out").string());
             EXPECT_TRUE(result.unpacked);
             EXPECT_EQ(result.skipped, 1);
             for (const char* part : kCatalogueParts)
                 EXPECT_TRUE(readFile(folder_.path() / "out" / part) == readFile(catalogue_ / part)) << part;
         }},
        // Past the most an answer may have, the reader gives nothing.
        {"an endless marker", with([](auto& o) { o.endless = {EndlessAnswer::VersionMarker}; }), "/i.txt",
         [](auto&, const std::string& body) { EXPECT_EQ(body.size(), 0u); }},
        {"an endless cover", with([](auto& o) { o.endless = {EndlessAnswer::Cover}; }), "/covers/QS-1.jpg",
         [](auto&, const std::string& body) { EXPECT_EQ(body.size(), 0u); }},
        {"an endless archive", with([](auto& o) { o.endless = {EndlessAnswer::Archive}; }), "/Y1.zip",
         [](auto&, const std::string& body) { EXPECT_EQ(body.size(), 0u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh services per case, the previous ones ending with the loop iteration, so one fault
        // never carries into the next.
        auto s = start(c.options);
        c.check(*s, readUrlFile("http://" + s->updateHost() + c.path, limits).str());
    }
}

// The archive over TLS, as the download manager fetches it: verified against the trusted
// authorities, so a certificate nobody vouches for ends the task without a file.
TEST_F(ServicesTest, AnHttpsArchiveLinkIsDownloadedFromATrustedServerOnly) {
    struct Case {
        const char* what;
        bool foreignAuthority;
        bool complete;
    };
    const Case cases[] = {{"trusted", false, true}, {"unknown authority", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesOptions o;
        o.httpsLink = true;
        o.foreignAuthority = c.foreignAuthority;
        auto s = start(o);
        std::string link = "https://" + s->shareHost() + "/Y1.zip";
        // The sharing page is read only in the trusted case, to check that it links the archive
        // over https; the foreign case tests the download alone.
        if (!c.foreignAuthority) {
            std::string page = readUrlFile("https://" + s->shareHost() + "/fs/" + o.fileId).str();
            EXPECT_NE(page.find("free_down_action('" + link + "', '"), std::string::npos) << page;
        }
        std::mutex lock;
        std::condition_variable ended;
        // Stays -1 until the task ends; the TaskEnded event's last integer then replaces it, 1 for
        // a complete file and 0 for a failed task.
        int extra = -1;
        Download download(test::localServicesWebSession());
        TaskParam task;
        task.mode = TransferMode::Download;
        task.sourceUrl = link;
        task.savePath = (folder_.path() / "Y1.zip").string();
        // The callback can run on the download manager's thread, so the result is set under the
        // lock; every event notifies, but only TaskEnded satisfies the wait's predicate.
        task.eventCallback = [&](DownloadEvent event, std::intptr_t, int, int e, DownloadTaskId) {
            std::lock_guard hold(lock);
            if (event == DownloadEvent::TaskEnded) extra = e;
            ended.notify_all();
            return 0;
        };
        ASSERT_TRUE(download.addTask(task));
        {
            std::unique_lock hold(lock);
            // Waits at most 30 seconds for the end of the task.
            ASSERT_TRUE(ended.wait_for(hold, std::chrono::seconds(30), [&] { return extra != -1; }));
        }
        EXPECT_EQ(extra, c.complete ? 1 : 0);
        if (c.complete)
            EXPECT_TRUE(readFile(task.savePath) == s->archive());
        else
            EXPECT_FALSE(fs::exists(task.savePath));
        // Removed so the next case starts with no file at the save path, which the failing case
        // checks.
        fs::remove(task.savePath);
    }
}

TEST_F(ServicesTest, TheTorrentSiteAnswersCodesOfTheCatalogueInTheLayoutTheLookupReads) {
    auto s = start();
    // 500 codes, one per record written in SetUp.
    EXPECT_EQ(s->knownCodes().size(), 500u);
    // The base the parser expects for each row's detail link.
    std::string prefix = "https://" + s->torrentHost() + "/magnet/detail/hash/";
    for (const char* code : {"QS-1000", "QS-1499", "QS-1234"}) {
        SCOPED_TRACE(code);
        Text page = bytesToText(readUrlFile("https://" + s->torrentHost() + "/search/" + code));
        ASSERT_TRUE(isResultPage(page));
        // The page is decoded before parsing, the same two steps the lookup takes.
        std::vector<TorrentRow> rows = parseResultPage(decodeResultPage(page), prefix);
        auto expected = services::torrentResultsFor(code);
        ASSERT_EQ(rows.size(), expected.size());
        ASSERT_GE(rows.size(), 2u);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // The expected title goes through gbk to match the form the parser returns.
            EXPECT_EQ(rows[k].title, gbk(expected[k].title));
            EXPECT_EQ(rows[k].hash, expected[k].infoHash);
            EXPECT_EQ(rows[k].hash.size(), 40u);
            // Each hash is 40 lowercase hexadecimal characters.
            EXPECT_EQ(rows[k].hash.find_first_not_of("0123456789abcdef"), std::string::npos);
        }
    }
    // The same code always gives the same files; another code gives others.
    EXPECT_EQ(services::torrentResultsFor("QS-1000")[0].infoHash,
              services::torrentResultsFor("QS-1000")[0].infoHash);
    EXPECT_NE(services::torrentResultsFor("QS-1000")[0].infoHash,
              services::torrentResultsFor("QS-1001")[0].infoHash);
    // A code below the range, another prefix, a lower-case code and no code all fail to give a
    // result page, so codes match exactly.
    for (const char* unknown : {"QS-999", "XYZ-1000", "qs-1000", ""})
        EXPECT_FALSE(
            isResultPage(bytesToText(readUrlFile("https://" + s->torrentHost() + "/search/" + unknown))))
            << unknown;
}

TEST_F(ServicesTest, APortInUseOrAnEmptyCatalogueFolderIsReportedAndLeavesNothingListening) {
    // The first services hold the share port, so the second start must fail on it.
    auto first = start();
    ServicesOptions taken;
    taken.catalogueFolder = catalogue_.string();
    taken.updatePort = 0;
    taken.sharePort = first->sharePort(); // already taken
    taken.torrentPort = 0;
    LocalServices second(taken);
    std::string error;
    EXPECT_FALSE(second.start(&error));
    // The error message names the port that was in use.
    EXPECT_NE(error.find(std::to_string(first->sharePort())), std::string::npos) << error;
    // The port it did take is free again.
    EXPECT_EQ(readUrlFile("http://" + second.updateHost() + "/i.txt").str(), "");

    ServicesOptions empty;
    empty.updatePort = empty.sharePort = empty.torrentPort = 0;
    // A folder that does not exist; the error names it.
    empty.catalogueFolder = (folder_.path() / "nothing here").string();
    LocalServices third(empty);
    EXPECT_FALSE(third.start(&error));
    EXPECT_NE(error.find("nothing here"), std::string::npos) << error;
}

TEST_F(ServicesTest, WithoutAFolderASampleCatalogueIsMadeWithCoversOnTheServicesOwnHost) {
    ServicesOptions options;
    options.updatePort = options.sharePort = options.torrentPort = 0;
    // With no catalogue folder given, 300 sample records are generated instead.
    options.sampleRecords = 300;
    LocalServices s(options);
    std::string error;
    ASSERT_TRUE(s.start(&error)) << error;
    EXPECT_FALSE(s.knownCodes().empty());
    fs::path zip = folder_.path() / "Y1.zip";
    std::ofstream(zip, std::ios::binary) << s.archive();
    fs::path res = folder_.path() / "res";
    ASSERT_TRUE(extractZip(zip.string(), res.string()).complete());
    Text catalogue = readCatalogueParts(res.string());
    std::string coverBase = "http://" + s.updateHost() + "/covers/";
    auto at = catalogue.find(coverBase);
    ASSERT_NE(at, std::string::npos);
    // The cover URL runs from the services' own cover base up to the gbk form of the next marker
    // in the catalogue text.
    std::string cover = catalogue.substr(at, catalogue.find(gbk("图片/"), at) - at);
    std::string picture = readUrlFile(cover).str();
    QImage image;
    // The fetched cover must decode as a JPEG.
    EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(picture.data()),
                                   static_cast<int>(picture.size()), "JPEG"))
        << cover;
    // A code of the catalogue has results on the torrent site.
    std::string code = *s.knownCodes().begin();
    EXPECT_TRUE(isResultPage(bytesToText(readUrlFile("https://" + s.torrentHost() + "/search/" + code))))
        << code;
}

TEST_F(ServicesTest, CodesLeftUnknownGetTheEmptyPageWhileTheOthersStayKnown) {
    ServicesOptions options;
    options.unknownCodes = {"QS-1001", "QS-1003"};
    auto s = start(options);
    // 500 records less the two codes left unknown.
    EXPECT_EQ(s->knownCodes().size(), 498u);
    for (auto [code, known] :
         {std::pair{"QS-1000", true}, {"QS-1001", false}, {"QS-1002", true}, {"QS-1003", false}})
        EXPECT_EQ(isResultPage(bytesToText(readUrlFile("https://" + s->torrentHost() + "/search/" + code))),
                  known)
            << code;
}

TEST_F(ServicesTest, TheTorrentSiteCanAnswerWithoutEnd) {
    ServicesOptions options;
    options.endless = {EndlessAnswer::TorrentPage};
    auto s = start(options);
    httplib::SSLClient client("127.0.0.1", s->torrentPort());
    // This client holds no copy of the local authority, so verification is turned off for it.
    client.enable_server_certificate_verification(false);
    std::size_t received = 0;
    auto result = client.Get("/search/QS-1000", [&](const char*, std::size_t length) {
        received += length;
        // Returning false once 8 MiB (8 << 20 = 8388608 bytes) have arrived cancels the transfer.
        return received < (8u << 20); // far more than any page, and the answer goes on
    });
    EXPECT_EQ(received, std::size_t{8} << 20);
    // Cancelling from the callback may leave the result as Canceled rather than success; either is
    // accepted.
    ASSERT_TRUE(result || result.error() == httplib::Error::Canceled);
    // Answers of the site without end are cut by the program's reader too.
    EXPECT_EQ(readUrlFile("https://" + s->torrentHost() + "/search/QS-1000").size(), 0u);
}

TEST_F(ServicesTest, TheTorrentSiteSetsACookieOfAnyBytes) {
    ServicesOptions options;
    // A byte of 0x80 that is not ASCII; the header must come back with it unchanged.
    options.torrentCookie = "qingsuo\x80";
    auto s = start(options);
    httplib::SSLClient client("127.0.0.1", s->torrentPort());
    client.enable_server_certificate_verification(false);
    auto result = client.Get("/search/QS-1000");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Set-Cookie"), "qingsuo\x80");
    // The page beside such a cookie is still a full result page.
    EXPECT_TRUE(isResultPage(bytesToText(ByteString(result->body))));
}

TEST_F(ServicesTest, CoverPicturesAreJpegsOfTheirOwn) {
    auto s = start();
    std::string a = readUrlFile("http://" + s->updateHost() + "/cover/ABC-001.jpg").str();
    std::string b = readUrlFile("http://" + s->updateHost() + "/cover/XYZ-777.jpg").str();
    QImage image;
    ASSERT_TRUE(
        image.loadFromData(reinterpret_cast<const uchar*>(a.data()), static_cast<int>(a.size()), "JPEG"));
    // Covers are 300 by 400 pixels, and two different codes give different bytes.
    EXPECT_EQ(image.size(), QSize(300, 400));
    // Distinct pictures show each cover is made from its own code.
    EXPECT_NE(a, b);
}

} // namespace
} // namespace qs
