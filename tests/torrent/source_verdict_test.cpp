// SPDX-License-Identifier: MIT
// A source's verdict from what its request gave, what it means for the next mirror and for the
// back-off, and the back-off's schedule across a restart of the program.

#include "tests/support/temp_folder.h"
#include "torrent/source_backoff.h"
#include "torrent/source_verdict.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qs;
using namespace std::chrono_literals;

namespace {

using Failure = SourceAnswer::Failure;

// Forty lowercase hex characters. A row carrying it counts as valid, while rows with "bad" or an
// empty hash still count as matches but as invalid ones, so they add to invalid and never to the
// rows.
const std::string kHex = "0123456789abcdef0123456789abcdef01234567";

// Has a single search URL and no page charset of its own, so a page is decoded by its
// Content-Type. The cases below show the order of the texts: a valid row wins over both lists, and
// a blocked text wins over a no-results text when both appear.
SourceDefinition definition() {
    ParsedDefinition parsed = parseSourceDefinition(R"js({"name": "n", "search": ["https://x/{code}"],
        "row": "<li data-hash=\"(?<hash>[^\"]*)\">(?<title>[^<]*)</li>",
        "no_results": ["没有找到"], "blocked": ["captcha", "请输入验证码"]})js");
    EXPECT_TRUE(parsed.ok()) << parsed.error.text();
    return *parsed.definition;
}

// A request that completed (Failure::None) with the given status. The default content type names
// no charset, and such a page is judged as UTF-8, as ok.charset shows.
SourceAnswer page(long status, const std::string& body, const std::string& contentType = "text/html") {
    return {Failure::None, status, contentType, body};
}

// Builds one element that the definition's row pattern matches, with hash and title as its two
// named groups.
std::string row(const std::string& hash, const std::string& title = "t") {
    return "<li data-hash=\"" + hash + "\">" + title + "</li>";
}

// The table traces the order of the rules. A transport failure decides first, even over a 200 with
// a valid row, and status 0 counts as network. Next, 403 and 429 are blocked whatever the body
// holds, and any other status outside 2xx, 1xx and 3xx included, gives "http N" even when rows are
// present. Only for 2xx are valid rows, then blocked texts, then no-results texts, then
// layout-changed tried in turn.
TEST(SourceVerdict, EachAnswerHasItsVerdict) {
    // The meta tag declares GBK, so the bytes are decoded before the blocked texts are searched.
    // Without that, the case would fall through to layout-changed.
    const std::string gbkBlocked =
        "<meta charset=\"gbk\">\xC7\xEB\xCA\xE4\xC8\xEB\xD1\xE9\xD6\xA4\xC2\xEB"; // 请输入验证码
    const std::pair<SourceAnswer, const char*> cases[] = {
        {{Failure::Connect, 0, {}, {}}, "network"},
        {{Failure::Tls, 0, {}, {}}, "network"},
        {{Failure::Other, 200, {}, row(kHex)}, "network"},
        {{Failure::Timeout, 0, {}, {}}, "timeout"},
        {{Failure::TooLarge, 200, {}, {}}, "too-large"},
        {page(0, row(kHex)), "network"},
        {page(403, row(kHex)), "blocked"},
        {page(429, ""), "blocked"},
        {page(404, "没有找到"), "http 404"},
        {page(301, ""), "http 301"},
        {page(500, ""), "http 500"},
        {page(503, row(kHex)), "http 503"},
        {page(100, ""), "http 100"},
        // Rows with a valid hash first, whatever else the page says.
        {page(200, row(kHex) + row(kHex, "again") + "captcha 没有找到"), "ok 2"},
        {page(206, row("bad") + row(kHex)), "ok 1"},
        {page(200, "<p>please solve the captcha</p>"), "blocked"},
        {page(200, gbkBlocked), "blocked"},
        {page(200, "captcha and 没有找到"), "blocked"},
        {page(200, "<p>没有找到</p>"), "no-results"},
        {page(200, row("bad") + "没有找到"), "no-results"},
        {page(200, "<p>a new layout</p>"), "layout-changed"},
        {page(200, row("bad") + row("")), "layout-changed"},
        {page(204, ""), "layout-changed"},
        // The texts are looked for in the decoded page: GBK bytes do not hold the UTF-8 ones.
        {page(200, "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD", "text/html; charset=gbk"), "no-results"},
        {page(200, "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD", "text/html; charset=iso-8859-1"), "layout-changed"},
        // Case matters.
        {page(200, "CAPTCHA"), "layout-changed"},
    };
    const SourceDefinition d = definition();
    for (const auto& [answer, verdict] : cases) {
        const SourceOutcome outcome = judgeSourceAnswer(d, answer);
        EXPECT_EQ(outcome.verdict.text(), verdict) << answer.status << " " << answer.body;
        // The row count has to agree with the verdict: Ok carries as many rows as its count, and
        // every other kind carries none.
        EXPECT_EQ(outcome.rows.size(), outcome.verdict.kind == VerdictKind::Ok
                                           ? static_cast<std::size_t>(outcome.verdict.count)
                                           : 0u)
            << verdict;
    }
    // The title's HTML entity comes back decoded. matches counts both row hits and invalid counts
    // the one with hash "bad", so the verdict is "ok 1".
    const SourceOutcome ok = judgeSourceAnswer(d, page(200, row("bad") + row(kHex, "a &amp; b")));
    ASSERT_EQ(ok.rows.size(), 1u);
    EXPECT_EQ(ok.rows[0].titleUtf8, "a & b");
    EXPECT_EQ(ok.matches, 2);
    EXPECT_EQ(ok.invalid, 1);
    EXPECT_EQ(ok.charset, "UTF-8");
}

// The second field is the row count and the third the HTTP status. For bad-definition the fourth
// field, a message, does not show in the text.
TEST(SourceVerdict, TextForms) {
    const std::pair<Verdict, const char*> cases[] = {
        {{VerdictKind::Ok, 12, 0, {}}, "ok 12"},
        {{VerdictKind::NoResults, 0, 0, {}}, "no-results"},
        {{VerdictKind::LayoutChanged, 0, 0, {}}, "layout-changed"},
        {{VerdictKind::Blocked, 0, 0, {}}, "blocked"},
        {{VerdictKind::Http, 0, 418, {}}, "http 418"},
        {{VerdictKind::Timeout, 0, 0, {}}, "timeout"},
        {{VerdictKind::Network, 0, 0, {}}, "network"},
        {{VerdictKind::TooLarge, 0, 0, {}}, "too-large"},
        {{VerdictKind::BackedOff, 0, 0, {}}, "backed-off"},
        {{VerdictKind::BadDefinition, 0, 0, "row: is missing"}, "bad-definition"},
    };
    for (const auto& [verdict, text] : cases) EXPECT_EQ(verdict.text(), text);
}

// Only Connect, Tls, Timeout and statuses 500 through 599 send the lookup on to the next URL; 600
// is outside that range. A 4xx, TooLarge, Other or any 2xx page stops at the current URL.
TEST(SourceVerdict, MirrorsAreTriedAfterNoConnectionTlsATimeOutOr5xx) {
    const std::pair<SourceAnswer, bool> cases[] = {
        {{Failure::Connect, 0, {}, {}}, true},
        {{Failure::Tls, 0, {}, {}}, true},
        {{Failure::Timeout, 0, {}, {}}, true},
        {page(500, ""), true},
        {page(503, ""), true},
        {page(599, ""), true},
        {{Failure::TooLarge, 0, {}, {}}, false},
        {{Failure::Other, 0, {}, {}}, false},
        {page(200, ""), false},
        {page(403, ""), false},
        {page(404, ""), false},
        {page(429, ""), false},
        {page(600, ""), false},
    };
    for (const auto& [answer, next] : cases)
        EXPECT_EQ(triesNextMirror(answer), next) << static_cast<int>(answer.failure) << " " << answer.status;
}

// A Failure lengthens the back-off, a Success clears it, and None leaves it as it stands. A 404 is
// None while 5xx is Failure, and no-results counts as a success.
TEST(SourceVerdict, FailuresSuccessesAndTheRestForTheBackoff) {
    const std::pair<Verdict, BackoffEffect> cases[] = {
        {{VerdictKind::Network, 0, 0, {}}, BackoffEffect::Failure},
        {{VerdictKind::Timeout, 0, 0, {}}, BackoffEffect::Failure},
        {{VerdictKind::Blocked, 0, 0, {}}, BackoffEffect::Failure},
        {{VerdictKind::Http, 0, 500, {}}, BackoffEffect::Failure},
        {{VerdictKind::Http, 0, 503, {}}, BackoffEffect::Failure},
        {{VerdictKind::Http, 0, 404, {}}, BackoffEffect::None},
        {{VerdictKind::Ok, 3, 0, {}}, BackoffEffect::Success},
        {{VerdictKind::NoResults, 0, 0, {}}, BackoffEffect::Success},
        {{VerdictKind::LayoutChanged, 0, 0, {}}, BackoffEffect::None},
        {{VerdictKind::TooLarge, 0, 0, {}}, BackoffEffect::None},
        {{VerdictKind::BackedOff, 0, 0, {}}, BackoffEffect::None},
        {{VerdictKind::BadDefinition, 0, 0, {}}, BackoffEffect::None},
    };
    for (const auto& [verdict, effect] : cases) EXPECT_EQ(backoffEffect(verdict), effect) << verdict.text();
}

class Backoff : public ::testing::Test {
protected:
    // In a folder that does not exist yet: the first write makes it.
    std::string file() const {
        // The state and qingsuo folders are absent when the test starts, so the first record has
        // to create them.
        return (folder_.path() / "state" / "qingsuo" / "source-backoff.json").string();
    }

    // A timeout counts as a back-off failure, and an ok verdict counts as a success.
    static inline const Verdict kFailed{VerdictKind::Timeout, 0, 0, {}};
    static inline const Verdict kSucceeded{VerdictKind::Ok, 2, 0, {}};
    // A moment in time, whole seconds.
    static inline const SourceBackoff::Clock::time_point kStart{std::chrono::seconds(1'800'000'000)};

    // A new temporary folder for each test, so every test starts with no state file.
    test::TempFolder folder_;
};

TEST_F(Backoff, OneFiveFifteenThenSixtyMinutesAcrossRestartsUntilASuccess) {
    // The pause grows with the number of consecutive failures and stays at sixty minutes from the
    // fourth failure on.
    EXPECT_EQ(SourceBackoff::pauseAfter(1), 1min);
    EXPECT_EQ(SourceBackoff::pauseAfter(2), 5min);
    EXPECT_EQ(SourceBackoff::pauseAfter(3), 15min);
    EXPECT_EQ(SourceBackoff::pauseAfter(4), 60min);
    EXPECT_EQ(SourceBackoff::pauseAfter(40), 60min);

    auto now = kStart;
    // Each round stands for one run of the program. It is not backed off at the moment its last
    // pause ended, it records one more failure, and a fresh object then reads the result back.
    for (auto pause : {1min, 5min, 15min, 60min, 60min}) {
        {
            SourceBackoff backoff(file());
            EXPECT_FALSE(backoff.isBackedOff("a.json", now));
            EXPECT_TRUE(backoff.record("a.json", kFailed, now));
        }
        // A new program reads what the last one wrote.
        SourceBackoff restarted(file());
        // Traced for the third round: now is kStart plus six minutes and the pause is fifteen
        // minutes, so the pause lasts until kStart plus twenty-one minutes.
        EXPECT_EQ(restarted.backedOffUntil("a.json", now), now + pause);
        EXPECT_TRUE(restarted.isBackedOff("a.json", now + pause - 1s));
        // The pause's end is exclusive: one second before it the source is still backed off, and
        // at the end itself it is not.
        EXPECT_FALSE(restarted.isBackedOff("a.json", now + pause));
        EXPECT_FALSE(restarted.isBackedOff("b.json", now));
        now += pause;
    }
    EXPECT_EQ(SourceBackoff(file()).failures("a.json"), 5);

    SourceBackoff backoff(file());
    // One success sets the count back to zero, and a restarted object reads the zero too.
    EXPECT_TRUE(backoff.record("a.json", kSucceeded, now));
    EXPECT_EQ(backoff.failures("a.json"), 0);
    SourceBackoff restarted(file());
    EXPECT_EQ(restarted.failures("a.json"), 0);
    // The schedule starts again from its first step.
    restarted.record("a.json", kFailed, now);
    EXPECT_EQ(restarted.backedOffUntil("a.json", now), now + 1min);
}

TEST_F(Backoff, VerdictsThatAreNeitherLeaveItAsItIsAndSourcesAreKeptApart) {
    SourceBackoff backoff(file());
    backoff.record("a.json", kFailed, kStart);
    backoff.record("b.json", kFailed, kStart);
    backoff.record("b.json", kFailed, kStart);
    // These verdicts come at kStart plus two minutes, after a's one-minute pause has ended, and
    // none of them changes a's single failure.
    for (VerdictKind kind : {VerdictKind::LayoutChanged, VerdictKind::TooLarge, VerdictKind::BackedOff})
        backoff.record("a.json", Verdict{kind, 0, 0, {}}, kStart + 2min);
    backoff.record("a.json", Verdict{VerdictKind::Http, 0, 404, {}}, kStart + 2min);
    EXPECT_EQ(backoff.failures("a.json"), 1);
    // No-results is a success, so a's count drops to zero while b keeps its own two failures.
    backoff.record("a.json", Verdict{VerdictKind::NoResults, 0, 0, {}}, kStart + 2min);
    SourceBackoff restarted(file());
    EXPECT_EQ(restarted.failures("a.json"), 0);
    EXPECT_EQ(restarted.failures("b.json"), 2);
    // Two failures give b the five-minute pause, measured from the time b's last failure was
    // recorded.
    EXPECT_EQ(restarted.backedOffUntil("b.json", kStart), kStart + 5min);
}

TEST_F(Backoff, AMissingOrCorruptFileMeansNoBackoff) {
    // Each text is wrong in some way: not JSON, not an object, sources not an object, failures
    // held as a string, a negative until, or zero failures with an until in the future.
    const std::string corrupt[] = {
        "",
        "not json",
        "[1, 2]",
        R"js({"sources": []})js",
        R"js({"sources": {"a.json": {"failures": "1", "until": 1800000060}}})js",
        R"js({"sources": {"a.json": {"failures": 1, "until": -5}}})js",
        R"js({"sources": {"a.json": {"failures": 0, "until": 1800000060}}})js",
    };
    EXPECT_FALSE(SourceBackoff(file()).isBackedOff("a.json", kStart));
    // The directory is created here because the ofstream writes below it would fail without it.
    std::filesystem::create_directories(std::filesystem::path(file()).parent_path());
    for (const std::string& text : corrupt) {
        std::ofstream(file(), std::ios::binary) << text;
        SourceBackoff backoff(file());
        EXPECT_FALSE(backoff.isBackedOff("a.json", kStart)) << text;
        EXPECT_EQ(backoff.failures("a.json"), 0) << text;
    }
    // The same entry as the class writes it is believed.
    std::ofstream(file(), std::ios::binary)
        << R"js({"sources": {"a.json": {"failures": 1, "until": 1800000060}}})js";
    // 1800000060 is kStart plus sixty seconds, exactly the pause after one failure, so this entry
    // agrees with its own count.
    EXPECT_TRUE(SourceBackoff(file()).isBackedOff("a.json", kStart));
}

TEST_F(Backoff, ATimeFurtherAheadThanItsPauseIsNotBelieved) {
    SourceBackoff backoff(file());
    backoff.record("a.json", kFailed, kStart);
    // The clock was turned back a day since.
    EXPECT_FALSE(SourceBackoff(file()).isBackedOff("a.json", kStart - 24h));
    // At kStart the recorded end lies one minute ahead, which fits the one-failure pause. A day
    // earlier it lies more than a day ahead, which is further than that pause, so it is not
    // believed.
    EXPECT_TRUE(SourceBackoff(file()).isBackedOff("a.json", kStart));
}

TEST_F(Backoff, WithoutAFileTheStateIsKeptInMemory) {
    // With an empty path, record still returns true and the state lives only in this object, so a
    // second object built with an empty path starts clear.
    SourceBackoff backoff("");
    EXPECT_TRUE(backoff.record("a.json", kFailed, kStart));
    EXPECT_TRUE(backoff.isBackedOff("a.json", kStart));
    EXPECT_FALSE(SourceBackoff("").isBackedOff("a.json", kStart));
}

TEST(BackoffFile, LivesInTheUsersStateFolder) {
    // The variable is saved here and put back at the end, so later tests see the environment as it
    // was.
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string restore = saved ? saved : "";
    setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(SourceBackoff::defaultStateFile(), "/somewhere/state/qingsuo/source-backoff.json");
    setenv("XDG_STATE_HOME", "relative/state", 1); // not absolute: passed over
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // With an unusable XDG_STATE_HOME the file falls back below HOME. The check is skipped when
    // HOME is unset or empty.
    if (!home.empty()) {
        EXPECT_EQ(SourceBackoff::defaultStateFile(), home + "/.local/state/qingsuo/source-backoff.json");
    }
    if (saved)
        setenv("XDG_STATE_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

} // namespace
