// SPDX-License-Identifier: MIT
// The local services' torrent sites B and C read with the definitions shipped in dist/sources/:
// each code's files come through, mirrors are followed, the code reaches each site in its
// charset, and every fault the services play ends in its verdict.

#include "platform/codepage.h"
#include "platform/curl_session.h"
#include "platform/environment.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/temp_folder.h"
#include "tools/services/local_services.h"
#include "tools/services/source_sites.h"
#include "tools/services/torrent_page.h"
#include "torrent/source_definition.h"
#include "torrent/source_lookup.h"
#include "torrent/source_search_url.h"
#include "torrent/source_verdict.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

namespace qs {
namespace {

using services::LocalServices;
using services::ServicesOptions;
using services::SiteFault;
using services::SiteFaultOption;

const Text kChineseCode = gbk("中文-001");

// A definition of dist/sources/ with the default ports replaced by the ones the services took.
SourceDefinition shippedDefinition(const char* file, const LocalServices& s) {
    const std::string json = test::shippedSourceDefinition(file, s);
    ParsedDefinition parsed = parseSourceDefinition(json);
    EXPECT_TRUE(parsed.ok()) << file << ": " << parsed.error.text();
    return parsed.ok() ? *parsed.definition : SourceDefinition{};
}

// One GET as a source's request makes it, told as a SourceAnswer. The services' authority is
// trusted; httplib reports a read that timed out as a failed read.
SourceAnswer fetch(const std::string& url, const SourceDefinition& d, const std::string& caFile) {
    // https://HOST:PORT/PATH, as the shipped definitions have them.
    const std::size_t pathAt = url.find('/', 8);
    const std::string hostAndPort = url.substr(8, pathAt - 8);
    const std::size_t colon = hostAndPort.find(':');
    httplib::SSLClient client(hostAndPort.substr(0, colon), std::stoi(hostAndPort.substr(colon + 1)));
    client.set_ca_cert_path(caFile.c_str());
    client.enable_server_certificate_verification(true);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d.timeout);
    client.set_connection_timeout(seconds);
    client.set_read_timeout(seconds);
    httplib::Headers headers;
    for (const auto& [name, value] : d.headers) headers.emplace(name, value);
    const httplib::Result result = client.Get(url.substr(pathAt), headers);
    if (!result) {
        switch (result.error()) {
        case httplib::Error::Connection:
            return {SourceAnswer::Failure::Connect, 0, {}, {}};
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLServerVerification:
            return {SourceAnswer::Failure::Tls, 0, {}, {}};
        case httplib::Error::Read:
            return {SourceAnswer::Failure::Timeout, 0, {}, {}};
        default:
            return {SourceAnswer::Failure::Other, 0, {}, {}};
        }
    }
    return {SourceAnswer::Failure::None, result->status, result->get_header_value("Content-Type"),
            result->body};
}

struct Asked {
    SourceOutcome outcome;
    int requests = 0;
};

// The source asked for a code as a lookup asks it: URL after URL while the last one's answer
// sends it on to the next.
Asked ask(const SourceDefinition& d, const Text& code, const std::string& caFile) {
    Asked asked;
    SourceAnswer answer;
    for (const std::string& url : sourceSearchUrls(d, code)) {
        ++asked.requests;
        answer = fetch(url, d, caFile);
        if (!triesNextMirror(answer)) break;
    }
    asked.outcome = judgeSourceAnswer(d, answer);
    return asked;
}

std::vector<SourceRow> expectedRows(const std::vector<services::TorrentResult>& results) {
    std::vector<SourceRow> rows;
    for (const auto& r : results) rows.push_back({gbk(r.title), r.title, r.infoHash});
    return rows;
}

class SourceSites : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::TempFolder;
        test::writeCatalogue(folder->path() / "catalogue", 3, "http://127.0.0.1:18080/covers/",
                             test::catalogueRecord("中文标题", "中文-001", "http://127.0.0.1:18080/c.jpg"));
        caFile = (folder->path() / "ca.pem").string();
    }
    static void TearDownTestSuite() { delete folder; }

    std::unique_ptr<LocalServices> start(SiteFaultOption faultB = {}, SiteFaultOption faultC = {}) {
        ServicesOptions options;
        options.updatePort = options.sharePort = options.torrentPort = 0;
        options.catalogueFolder = (folder->path() / "catalogue").string();
        options.siteBFault = faultB;
        options.siteCFault = faultC;
        auto s = std::make_unique<LocalServices>(options);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        std::ofstream(caFile) << s->caPem();
        return s;
    }

    static inline test::TempFolder* folder = nullptr;
    static inline std::string caFile;
};

TEST_F(SourceSites, EachCodesFilesComeThroughWithTheShippedDefinitions) {
    auto s = start();
    const SourceDefinition b = shippedDefinition("site-b.json", *s);
    const SourceDefinition c = shippedDefinition("site-c.json", *s);
    for (const Text& code : {Text("QS-1000"), Text("QS-1002"), kChineseCode}) {
        const Asked fromB = ask(b, code, caFile);
        EXPECT_EQ(fromB.requests, 1);
        EXPECT_EQ(fromB.outcome.verdict.text(),
                  "ok " + std::to_string(services::siteBResultsFor(code).size()));
        EXPECT_EQ(fromB.outcome.rows, expectedRows(services::siteBResultsFor(code))) << code;
        EXPECT_EQ(fromB.outcome.invalid, 0);

        // The first address refuses: the mirror answers.
        const Asked fromC = ask(c, code, caFile);
        EXPECT_EQ(fromC.requests, 2);
        EXPECT_EQ(fromC.outcome.verdict.text(), "ok 3");
        EXPECT_EQ(fromC.outcome.rows, expectedRows(services::siteCResultsFor(code))) << code;
        EXPECT_EQ(fromC.outcome.charset, kGbk);
    }
}

TEST_F(SourceSites, TheSitesShareSomeFilesWithEachOtherAndTheBuiltInSite) {
    for (const std::string code : {"QS-1000", "QS-1001"}) {
        std::vector<std::string> all;
        for (const auto& results : {services::torrentResultsFor(code), services::siteBResultsFor(code),
                                    services::siteCResultsFor(code)})
            for (const auto& r : results) all.push_back(r.infoHash);
        // B's first is the built-in's first; C's first the built-in's second, its second B's second.
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size() - 3) << code;
        EXPECT_EQ(services::siteBResultsFor(code)[0].infoHash, services::torrentResultsFor(code)[0].infoHash);
        EXPECT_NE(services::siteBResultsFor(code)[0].title, services::torrentResultsFor(code)[0].title);
    }
}

TEST_F(SourceSites, TheCodeReachesEachSiteInItsCharsetAndUnknownCodesHaveNoResults) {
    auto s = start();
    SourceDefinition c = shippedDefinition("site-c.json", *s);
    // Site C reads GBK: the same code in UTF-8 is a code it does not know.
    c.codeCharset = CodeCharset::Utf8;
    EXPECT_EQ(ask(c, kChineseCode, caFile).outcome.verdict.text(), "no-results");
    EXPECT_EQ(ask(c, "QS-1000", caFile).outcome.verdict.text(), "ok 3");
    SourceDefinition b = shippedDefinition("site-b.json", *s);
    b.codeCharset = CodeCharset::Gbk;
    EXPECT_EQ(ask(b, kChineseCode, caFile).outcome.verdict.text(), "no-results");

    for (const char* file : {"site-b.json", "site-c.json"})
        EXPECT_EQ(ask(shippedDefinition(file, *s), "NONE-404", caFile).outcome.verdict.text(), "no-results")
            << file;
}

TEST_F(SourceSites, EveryFaultEndsInItsVerdict) {
    struct Case {
        SiteFaultOption fault;
        const char* verdict;
        bool triesNext;
    };
    const Case cases[] = {
        {{SiteFault::Captcha, 0}, "blocked", false},  {{SiteFault::Layout, 0}, "layout-changed", false},
        {{SiteFault::Status, 403}, "blocked", false}, {{SiteFault::Status, 429}, "blocked", false},
        {{SiteFault::Status, 503}, "http 503", true}, {{SiteFault::Status, 404}, "http 404", false},
        {{SiteFault::Hang, 0}, "timeout", true},
    };
    for (const Case& k : cases) {
        auto s = start(k.fault, k.fault);
        for (const char* file : {"site-b.json", "site-c.json"}) {
            SourceDefinition d = shippedDefinition(file, *s);
            d.timeout = std::chrono::seconds(1); // the hanging site's verdict comes at the time-out
            const Asked asked = ask(d, "QS-1000", caFile);
            EXPECT_EQ(asked.outcome.verdict.text(), k.verdict) << file;
            EXPECT_TRUE(asked.outcome.rows.empty()) << file;
            // A fault of the last URL leaves no mirror to try.
            EXPECT_EQ(asked.requests, static_cast<int>(d.search.size())) << file;
            EXPECT_EQ(triesNextMirror(fetch(sourceSearchUrls(d, "QS-1000").back(), d, caFile)), k.triesNext)
                << file << " " << k.verdict;
        }
    }
}

// The same faults through the program's own requests (askSource over the web session): each
// site's verdict and, for C, the address that gave it, its refusing first one passed over.
TEST_F(SourceSites, TheLookupsOwnRequestsEndInTheSameVerdicts) {
    const struct {
        SiteFaultOption fault;
        const char* verdict;
    } cases[] = {
        {{SiteFault::None, 0}, "ok"},
        {{SiteFault::Captcha, 0}, "blocked"},
        {{SiteFault::Layout, 0}, "layout-changed"},
        {{SiteFault::Status, 429}, "blocked"},
        {{SiteFault::Status, 503}, "http 503"},
        {{SiteFault::Hang, 0}, "timeout"},
    };
    for (const auto& k : cases) {
        auto s = start(k.fault, k.fault);
        Environment environment;
        environment.web = std::make_shared<WebSession>(caFile);
        for (const char* file : {"site-b.json", "site-c.json"}) {
            SCOPED_TRACE(std::string(file) + " " + k.verdict);
            SourceDefinition d = shippedDefinition(file, *s);
            d.timeout = std::chrono::seconds(1);
            const SourceReport r = askSource(d, "QS-1000", environment);
            EXPECT_EQ(r.verdict.text().rfind(k.verdict, 0), 0u) << r.verdict.text();
            EXPECT_EQ(r.url, sourceSearchUrls(d, "QS-1000").back());
            if (k.fault.kind == SiteFault::None) {
                const bool b = std::string(file) == "site-b.json";
                EXPECT_EQ(r.files.size(), b ? services::siteBResultsFor("QS-1000").size()
                                            : services::siteCResultsFor("QS-1000").size());
            }
        }
    }
}

} // namespace
} // namespace qs
