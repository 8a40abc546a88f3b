// SPDX-License-Identifier: MIT
// A lookup over several sources: the files merged in their places without a repeated hash; each
// defined source asked with its headers and the program's agent, its mirrors tried in turn and
// its answer told as a verdict; a hanging source holding up no other; back-off remembered in the
// state file across lookup objects; the built-in site's request as it always was; and the job
// reporting each source as it ends. The sites are small loopback servers of the test's own, each
// of one shape, with definitions written for them.

#include "torrent/merged_files.h"
#include "torrent/source_lookup.h"
#include "torrent/torrent_lookups.h"

#include "platform/cancel_token.h"
#include "platform/codepage.h"
#include "platform/curl_session.h"
#include "platform/environment.h"
#include "tests/support/event_wait.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace qs {
namespace {

namespace fs = std::filesystem;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "torrent_source_lookup_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

const std::string kHashA = "0123456789abcdef0123456789abcdef01234567";
const std::string kHashB = "89abcdef0123456789abcdef0123456789abcdef";
const std::string kHashC = "fedcba9876543210fedcba9876543210fedcba98";
// kHashA in base32, as a page of another shape may give it.
const std::string kHashABase32 = "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH";

TorrentFile file(const char* title, const std::string& hash) {
    return {gbk(title), hash};
}

TEST(MergedFiles, EachFileIsListedOnceByTheFirstSourceInOrderWhicheverAnsweredFirst) {
    MergedFiles merged(3);
    // The last source answers first, then the built-in site, then the one between.
    MergedFiles::Insertion c =
        merged.add(2, {file("c1", kHashC), file("c-again", kHashC), file("c-same-as-a", kHashA)});
    EXPECT_EQ(c.at, 0);
    ASSERT_EQ(c.files.size(), 2u) << "a page's own repeat is listed once";
    MergedFiles::Insertion builtIn =
        merged.add(0, {file("a", "0123456789ABCDEF0123456789ABCDEF01234567"), file("a twice", kHashA)});
    EXPECT_EQ(builtIn.removed, std::vector<int>{1})
        << "the built-in site's file moves above the later source's";
    EXPECT_EQ(builtIn.at, 0) << "the built-in site's files go first";
    EXPECT_EQ(builtIn.files.size(), 2u) << "the built-in page is listed as it stands, repeats and all";
    MergedFiles::Insertion b =
        merged.add(1, {file("b same as a", kHashABase32), file("b own", kHashB), file("c", kHashC)});
    EXPECT_EQ(b.removed, std::vector<int>{2}) << "c1 moves up to the source before it";
    EXPECT_EQ(b.at, 2) << "below the built-in site's files, above the later source's";
    ASSERT_EQ(b.files.size(), 2u);
    EXPECT_EQ(b.files[0].title, "b own");
    std::vector<std::pair<Text, int>> listed;
    for (const MergedFiles::Listed& f : merged.files()) listed.emplace_back(f.file.title, f.slot);
    EXPECT_EQ(listed, (std::vector<std::pair<Text, int>>{{"a", 0}, {"a twice", 0}, {"b own", 1}, {"c", 1}}));
    EXPECT_EQ(merged.count(), 4);

    // The same files in the order the sources are asked end in the same list.
    MergedFiles inOrder(3);
    inOrder.add(0, {file("a", "0123456789ABCDEF0123456789ABCDEF01234567"), file("a twice", kHashA)});
    inOrder.add(1, {file("b same as a", kHashABase32), file("b own", kHashB), file("c", kHashC)});
    EXPECT_TRUE(inOrder.add(2, {file("c1", kHashC), file("c-same-as-a", kHashA)}).files.empty());
    EXPECT_EQ(inOrder.count(), 4);
}

// A definition as a user writes it, for the search path of `server`.
std::string definition(const std::string& name, const std::vector<std::string>& urls,
                       const std::string& more = {}) {
    std::string search;
    for (const std::string& u : urls) search += (search.empty() ? "\"" : ", \"") + u + "\"";
    return "{\"name\": \"" + name + "\", \"search\": [" + search +
           "], \"row\": \"<li><i>(?<title>[^<]*)</i><b>(?<hash>[^<]*)</b></li>\", "
           "\"no_results\": [\"Nothing found\"], \"blocked\": [\"Are you a robot\"]" +
           (more.empty() ? "" : ", " + more) + "}";
}

SourceDefinition parsed(const std::string& json) {
    ParsedDefinition p = parseSourceDefinition(json);
    EXPECT_TRUE(p.ok()) << p.error.text() << "\n" << json;
    return p.ok() ? *p.definition : SourceDefinition{};
}

std::string page(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string body = "<html><body><ul>";
    for (const auto& [title, hash] : rows) body += "<li><i>" + title + "</i><b>" + hash + "</b></li>";
    return body + "</ul></body></html>";
}

std::string ok(const std::string& body) {
    return test::httpReply("200 OK", "Content-Type: text/html; charset=utf-8\r\n", body);
}

class SourceLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        environment_.web = test::testWebSession();
        // No built-in site is listening: it answers "network" at once.
        environment_.hosts.torrent = "127.0.0.1:" + std::to_string(test::closedPort());
        environment_.configHome = (folder_.path() / "config").string();
        environment_.sourceStateFile = (folder_.path() / "state" / "source-backoff.json").string();
        fs::create_directories(folder_.path() / "config" / "qingsuo" / "sources");
    }
    void define(const std::string& fileName, const std::string& json) {
        std::ofstream(folder_.path() / "config" / "qingsuo" / "sources" / fileName, std::ios::binary) << json;
    }
    std::string url(const test::LoopbackServer& server, const std::string& path = "/find?q={code}") const {
        return server.origin() + path;
    }
    // Every source's report, by slot, once the whole lookup has ended.
    std::vector<SourceReport> lookUp(const Text& code, SourceBackoff* backoff) {
        std::vector<SourceReport> reports;
        const std::vector<SourceFile> sources = sourcesToAsk(environment_);
        reports.resize(sources.size() + 1);
        lookupAllSources(code, environment_, sources, backoff,
                         [&](const SourceReport& r) { reports[static_cast<std::size_t>(r.slot)] = r; });
        return reports;
    }

    test::TempFolder folder_;
    Environment environment_;
};

// Each answer a site can give, and the verdict it is told as.
TEST_F(SourceLookupTest, EveryAnswerEndsInItsVerdict) {
    std::string reply;
    test::LoopbackServer site([&](const std::string&) { return reply; });
    const struct {
        const char* what;
        std::string reply;
        std::string verdict;
        int files;
    } cases[] = {
        {"a page with rows", ok(page({{"One &amp; two", kHashA}, {"Three", kHashABase32}, {"Four", kHashB}})),
         "ok 3", 3},
        {"a page saying it has nothing", ok("<p>Nothing found for ABC-1</p>"), "no-results", 0},
        {"a page of another layout", ok("<table><tr><td>One</td><td>" + kHashA + "</td></tr></table>"),
         "layout-changed", 0},
        {"rows whose hashes are not hashes", ok(page({{"One", "not-a-hash"}})), "layout-changed", 0},
        {"a block page", ok("<h1>Are you a robot?</h1>"), "blocked", 0},
        {"403", test::httpReply("403 Forbidden", "", "go away"), "blocked", 0},
        {"429", test::httpReply("429 Too Many Requests", "", "slow down"), "blocked", 0},
        {"503", test::httpReply("503 Service Unavailable", "", "down"), "http 503", 0},
        {"404", test::httpReply("404 Not Found", "", "Nothing found"), "http 404", 0},
        {"an answer longer than any may be",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kAnswerLimit + 1) +
             "\r\nConnection: close\r\n\r\n",
         "too-large", 0},
    };
    const SourceDefinition d = parsed(definition("shape", {url(site)}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reply = c.reply;
        const SourceReport r = askSource(d, "ABC-1", environment_);
        EXPECT_EQ(r.verdict.text(), c.verdict);
        EXPECT_EQ(r.files.size(), static_cast<std::size_t>(c.files));
        EXPECT_EQ(r.url, url(site, "/find?q=ABC-1"));
    }
    // Titles decoded, every hash in one form, each file named by its source.
    reply = cases[0].reply;
    const SourceReport r = askSource(d, "ABC-1", environment_);
    ASSERT_EQ(r.files.size(), 3u);
    EXPECT_EQ(r.files[0].title, "One & two");
    EXPECT_EQ(r.files[1].infoHash, kHashA);

    const SourceDefinition unreachable =
        parsed(definition("gone", {"http://127.0.0.1:" + std::to_string(test::closedPort()) + "/?q={code}"}));
    EXPECT_EQ(askSource(unreachable, "ABC-1", environment_).verdict.text(), "network");
}

TEST_F(SourceLookupTest, ASiteThatNeverAnswersIsATimeoutAtTheDefinitionsTimeOut) {
    test::LoopbackServer silent([](const std::string&) { return std::string(); });
    silent.holdReplies();
    const SourceDefinition d = parsed(definition("silent", {url(silent)}, "\"timeout\": 0.5"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(askSource(d, "ABC-1", environment_).verdict.text(), "timeout");
    std::printf("[ figures  ] a silent source's verdict after %.0f ms (time-out 500 ms)\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    silent.release();
}

TEST_F(SourceLookupTest, MirrorsAreTriedInTurnAfterAFailureToConnectOrA5xxButNotAfterA404) {
    test::LoopbackServer down([](const std::string&) { return test::httpReply("502 Bad Gateway", "", ""); });
    test::LoopbackServer good([](const std::string&) { return ok(page({{"One", kHashA}})); });
    test::LoopbackServer missing([](const std::string&) { return test::httpReply("404 Not Found", "", ""); });
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/find?q={code}";

    const SourceReport r =
        askSource(parsed(definition("m", {refused, url(down), url(good)})), "ABC-1", environment_);
    EXPECT_EQ(r.verdict.text(), "ok 1");
    EXPECT_EQ(r.url, url(good, "/find?q=ABC-1")) << "the mirror that answered";
    EXPECT_EQ(down.requests().size(), 1u);
    EXPECT_NE(r.detail.find("connect"), std::string::npos) << r.detail;
    // Each mirror's part of the details names its own address: the page read is the good one's.
    EXPECT_NE(r.detail.find(url(down, "/find?q=ABC-1") + ": "), std::string::npos) << r.detail;
    EXPECT_NE(r.detail.find(url(good, "/find?q=ABC-1") + ": read as"), std::string::npos) << r.detail;

    // Once askSource has returned, every mirror it was going to ask has been asked.
    const SourceReport stopped =
        askSource(parsed(definition("m", {url(missing), url(good)})), "ABC-1", environment_);
    EXPECT_EQ(stopped.verdict.text(), "http 404");
    EXPECT_EQ(good.requests().size(), 1u) << "a 404 is the site's answer, not a failure of its address";

    // The last mirror's failure is the verdict.
    EXPECT_EQ(askSource(parsed(definition("m", {refused, url(down)})), "ABC-1", environment_).verdict.text(),
              "http 502");
}

// What a defined source's request carries: the code encoded as the definition says, its headers,
// and the program's agent unless it names one.
TEST_F(SourceLookupTest, ARequestCarriesTheDefinitionsHeadersAndTheProgramsAgentUnlessItNamesOne) {
    test::LoopbackServer site([](const std::string&) { return ok(page({})); });
    askSource(parsed(definition("h", {url(site)}, "\"headers\": {\"X-Api-Key\": \"k1\"}")), gbk("中文 1"),
              environment_);
    askSource(
        parsed(definition("h", {url(site)},
                          "\"code_charset\": \"gbk\", \"headers\": {\"User-Agent\": \"their-agent/2\"}")),
        gbk("中文 1"), environment_);
    const std::vector<std::string> requests = site.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET /find?q=%E4%B8%AD%E6%96%87%201 HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent: " + std::string(programAgent()) + "\r\n"), std::string::npos)
        << requests[0];
    EXPECT_NE(requests[0].find("\r\nX-Api-Key: k1\r\n"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[1].rfind("GET /find?q=%D6%D0%CE%C4%201 HTTP/1.1\r\n", 0), 0u) << requests[1];
    EXPECT_NE(requests[1].find("\r\nUser-Agent: their-agent/2\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(requests[1].find(programAgent()), std::string::npos) << requests[1];
}

// A source that hangs holds up no other: the others' reports arrive while it still waits.
TEST_F(SourceLookupTest, ASourceThatHangsDelaysNoOther) {
    test::LoopbackServer hanging([](const std::string&) { return std::string(); });
    hanging.holdReplies();
    test::LoopbackServer quick([](const std::string&) { return ok(page({{"Quick", kHashB}})); });
    define("a-hangs.json", definition("hangs", {url(hanging)}, "\"order\": 1, \"timeout\": 600"));
    define("b-quick.json", definition("quick", {url(quick)}, "\"order\": 2"));

    std::mutex lock;
    std::map<std::string, Verdict> verdicts;
    CancelToken cancel;
    const std::vector<SourceFile> sources = sourcesToAsk(environment_);
    std::thread lookup([&] {
        lookupAllSources(
            "ABC-1", environment_, sources, nullptr,
            [&](const SourceReport& r) {
                std::lock_guard l(lock);
                verdicts[r.name] = r.verdict;
            },
            &cancel);
    });
    const auto reported = [&](std::size_t n) {
        std::lock_guard l(lock);
        return verdicts.size() == n;
    };
    // The hanging source is waited for until it has been asked, so that its silence is what holds it.
    EXPECT_TRUE(test::processEventsUntil([&] { return reported(2) && hanging.requests().size() == 1; }));
    {
        std::lock_guard l(lock);
        EXPECT_EQ(verdicts["quick"].text(), "ok 1");
        EXPECT_EQ(verdicts[kBuiltInSourceName].text(), "network");
        EXPECT_EQ(verdicts.count("hangs"), 0u);
    }
    EXPECT_EQ(hanging.requests().size(), 1u) << "the hanging source was asked all along";
    cancel.cancel();
    lookup.join();
    EXPECT_TRUE(reported(2)) << "a cancelled source reports nothing";
    hanging.release();
}

// Sources that cannot be asked are reported at once, and the others work on.
TEST_F(SourceLookupTest, BadAndDisabledDefinitionsAreSkippedAndTheOthersWorkOn) {
    test::LoopbackServer site([](const std::string&) { return ok(page({{"One", kHashA}})); });
    define("good.json", definition("good", {url(site)}));
    define("off.json", definition("off", {url(site)}, "\"enabled\": false"));
    define("broken-regex.json",
           "{\"name\": \"x\", \"search\": [\"" + url(site) + "\"], \"row\": \"(?<title>\"}");
    define("not-json.json", "this is not JSON");
    const std::vector<SourceReport> reports = lookUp("ABC-1", nullptr);
    ASSERT_EQ(reports.size(), 4u) << "the disabled source is not among them";
    EXPECT_EQ(reports[1].name, "good");
    EXPECT_EQ(reports[1].verdict.text(), "ok 1");
    EXPECT_EQ(reports[2].fileName, "broken-regex.json");
    EXPECT_EQ(reports[2].verdict.text(), "bad-definition");
    EXPECT_NE(reports[2].verdict.reason.find("offset"), std::string::npos) << reports[2].verdict.reason;
    EXPECT_EQ(reports[3].fileName, "not-json.json");
    EXPECT_EQ(reports[3].verdict.text(), "bad-definition");
    EXPECT_EQ(site.requests().size(), 1u);
}

// A failed source is left alone for a while, and a second lookup object reading the same state
// file (a restarted program) knows it; a success would end it.
TEST_F(SourceLookupTest, ABackedOffSourceIsNotAskedAgainAfterARestart) {
    test::LoopbackServer down(
        [](const std::string&) { return test::httpReply("503 Service Unavailable", "", ""); });
    define("down.json", definition("down", {url(down)}));
    {
        SourceBackoff backoff(environment_.sourceStateFile);
        EXPECT_EQ(lookUp("ABC-1", &backoff)[1].verdict.text(), "http 503");
    }
    EXPECT_TRUE(fs::exists(environment_.sourceStateFile));
    SourceBackoff restarted(environment_.sourceStateFile);
    const std::vector<SourceReport> again = lookUp("ABC-1", &restarted);
    EXPECT_EQ(again[1].verdict.text(), "backed-off");
    EXPECT_EQ(down.requests().size(), 1u) << "a backed-off source is not asked";
    // Without a back-off (as --test-source asks) it is asked again.
    EXPECT_EQ(lookUp("ABC-1", nullptr)[1].verdict.text(), "http 503");
    EXPECT_EQ(down.requests().size(), 2u);
}

// The built-in site is asked byte for byte as it always was, whatever other sources there are.
TEST_F(SourceLookupTest, TheBuiltInSitesRequestIsUnchangedBesideOtherSources) {
    test::LoopbackServer builtIn([](const std::string&) { return std::string(); }, test::testTlsContext());
    test::LoopbackServer other([](const std::string&) { return ok(page({{"One", kHashA}})); });
    define("other.json", definition("other", {url(other)}, "\"headers\": {\"Accept-Language\": \"en\"}"));
    environment_.hosts.torrent = "127.0.0.1:" + std::to_string(builtIn.port());
    const std::vector<SourceReport> reports = lookUp("ABC 123", nullptr);
    EXPECT_EQ(reports[0].verdict.text(), "network") << "an answer that is no answer";
    EXPECT_EQ(reports[1].verdict.text(), "ok 1");
    ASSERT_EQ(builtIn.requests().size(), 1u);
    const std::string url = "https://127.0.0.1:" + std::to_string(builtIn.port()) + "/search/ABC 123";
    EXPECT_EQ(
        builtIn.requests()[0],
        "GET /search/ABC%20123 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(builtIn.port()) +
            "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
            ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)\r\nAccept: image/gif, image/bmp, image/x-xbitmap, "
            "image/jpeg, image/pjpeg, application/x-shockwave-flash, application/vnd.ms-excel, "
            "application/vnd.ms-powerpoint, application/msword, */*\r\nReferer: " +
            url + "\r\nAccept-Language: zh-cn\r\n\r\n");
}

// The job reports every source of the newest lookup as it ends, then the lookup; the back-off
// it records is there for the next job reading the same state file.
TEST_F(SourceLookupTest, TheJobReportsEachSourceThenTheLookupAndASecondJobKnowsTheBackOff) {
    test::LoopbackServer site([](const std::string&) { return ok(page({{"One", kHashA}})); });
    test::LoopbackServer blocked(
        [](const std::string&) { return test::httpReply("429 Too Many Requests", "", ""); });
    define("a.json", definition("a", {url(site)}, "\"order\": 5"));
    define("b.json", definition("b", {url(blocked)}, "\"order\": 6"));
    std::vector<std::pair<EntryId, std::string>> heard;
    const auto listen = [&](TorrentLookups& lookups) {
        QObject::connect(&lookups, &TorrentLookups::sourceReported,
                         [&](EntryId entry, const SourceReport& r) {
                             heard.emplace_back(entry, r.name + " " + r.verdict.text());
                         });
        QObject::connect(&lookups, &TorrentLookups::finished,
                         [&](EntryId entry, const LookupResult&) { heard.emplace_back(entry, "finished"); });
    };
    {
        TorrentLookups lookups(environment_);
        listen(lookups);
        lookups.start("ABC-1", 1);
        ASSERT_TRUE(
            test::processEventsUntil([&] { return !heard.empty() && heard.back().second == "finished"; }));
    }
    ASSERT_EQ(heard.size(), 4u);
    std::multiset<std::string> first;
    for (std::size_t i = 0; i < 3; ++i) first.insert(heard[i].second);
    EXPECT_EQ(first, (std::multiset<std::string>{"a ok 1", "b blocked",
                                                 std::string(kBuiltInSourceName) + " network"}));

    heard.clear();
    TorrentLookups restarted(environment_);
    listen(restarted);
    restarted.start("ABC-1", 2);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return !heard.empty() && heard.back().second == "finished"; }));
    std::multiset<std::string> second;
    for (const auto& h : heard) second.insert(h.second);
    EXPECT_EQ(second.count("b backed-off"), 1u);
    EXPECT_EQ(blocked.requests().size(), 1u);
}

// A newer lookup supersedes one whose source hangs, and a job going while the sources of both
// hang stops at once: their transfers are woken, no verdict of theirs and no end is heard.
TEST_F(SourceLookupTest, ALookupWaitingOnAHangingSourceIsSupersededAndStoppedAtOnce) {
    test::LoopbackServer hanging([](const std::string&) { return std::string(); });
    hanging.holdReplies();
    define("hangs.json", definition("hangs", {url(hanging)}, "\"timeout\": 600"));
    std::vector<std::pair<EntryId, std::string>> heard;
    auto lookups = std::make_unique<TorrentLookups>(environment_);
    QObject::connect(lookups.get(), &TorrentLookups::sourceReported,
                     [&](EntryId entry, const SourceReport& r) {
                         heard.emplace_back(entry, r.name + " " + r.verdict.text());
                     });
    QObject::connect(lookups.get(), &TorrentLookups::finished,
                     [&](EntryId entry, const LookupResult&) { heard.emplace_back(entry, "finished"); });
    const auto heardOf = [&](EntryId entry) {
        return std::count_if(heard.begin(), heard.end(), [&](const auto& h) { return h.first == entry; });
    };
    lookups->start("ABC-1", 1);
    ASSERT_TRUE(test::processEventsUntil([&] { return hanging.requests().size() == 1 && heardOf(1) == 1; }));
    // The second lookup's source waits too: the server is still holding the first request.
    lookups->start("ABC-2", 2);
    ASSERT_TRUE(test::processEventsUntil([&] { return heardOf(2) == 1; }));
    const auto start = std::chrono::steady_clock::now();
    lookups.reset();
    std::printf("[ figures  ] a job whose source hangs destroyed in %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    QCoreApplication::sendPostedEvents();
    const std::vector<std::pair<EntryId, std::string>> expected = {
        {1, std::string(kBuiltInSourceName) + " network"}, {2, std::string(kBuiltInSourceName) + " network"}};
    EXPECT_EQ(heard, expected) << "the hanging source of neither lookup reported, neither lookup ended";
    hanging.release();
}

} // namespace
} // namespace qs
