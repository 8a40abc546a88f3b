// SPDX-License-Identifier: MIT
// The cover picture's fetch without a window, against a local cover host: the bytes as served
// (the window decides what is a picture), nothing for no address, the newest fetch heard alone,
// and a fetch stopped when the job goes.

#include "search/cover_fetch.h"

#include "platform/curl_session.h"
#include "platform/environment.h"
#include "tests/support/event_wait.h"
#include "tests/support/local_server.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace qs {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "cover_fetch_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

class CoverFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void SetUp() override {
        environment_.web = std::make_shared<WebSession>();
        auto serve = [this](const char* path, std::string bytes, const char* type, int status = 200) {
            server_.server().Get(path, [bytes, type, status](const httplib::Request&, httplib::Response& r) {
                r.status = status;
                r.set_content(bytes, type);
            });
        };
        serve("/small.bmp", std::string("BM\x3e\0\0\0 not much of a bitmap", 26), "image/bmp");
        serve("/missing.jpg", "<html><body>404 Not Found</body></html>", "text/html", 404);
        server_.server().Get("/slow.jpg", [this](const httplib::Request&, httplib::Response& r) {
            slowAsked_ = true;
            server_.waitForRelease(std::chrono::seconds(60));
            r.set_content("slow picture", "image/jpeg");
        });
        server_.start();
        QObject::connect(&fetch_, &CoverFetch::fetched,
                         [this](std::uint64_t ticket, const ByteString& bytes) {
                             heard_.emplace_back(ticket, bytes.str());
                         });
    }
    void TearDown() override { server_.release(); }

    // Lets the window thread work until every fetch has ended and handed over what it will.
    void waitUntilIdle() {
        ASSERT_TRUE(test::processEventsUntil([&] { return !fetch_.busy(); }));
        QCoreApplication::sendPostedEvents();
    }

    Environment environment_;
    test::LocalServer server_;
    std::atomic<bool> slowAsked_{false};
    CoverFetch fetch_{environment_};
    std::vector<std::pair<std::uint64_t, std::string>> heard_;
};

TEST_F(CoverFetchTest, HandsOverTheBytesAsServedAndNothingForNoAddress) {
    const struct {
        std::string url;
        std::string bytes;
    } cases[] = {
        {server_.url("/small.bmp"), std::string("BM\x3e\0\0\0 not much of a bitmap", 26)},
        // An error page is what the host answered; the window finds no picture in it.
        {server_.url("/missing.jpg"), "<html><body>404 Not Found</body></html>"},
        {"", ""}, // no row selected: no address, no bytes, and the window still opens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        heard_.clear();
        const std::uint64_t ticket = fetch_.fetch(c.url);
        waitUntilIdle();
        ASSERT_EQ(heard_.size(), 1u);
        EXPECT_EQ(heard_[0].first, ticket);
        EXPECT_EQ(heard_[0].second, c.bytes);
    }
}

TEST_F(CoverFetchTest, TheLaterFetchWinsAndTheEarlierIsNeverHeard) {
    const std::uint64_t slow = fetch_.fetch(server_.url("/slow.jpg"));
    ASSERT_TRUE(test::processEventsUntil([&] { return slowAsked_.load(); }));
    const std::uint64_t small = fetch_.fetch(server_.url("/small.bmp"));
    EXPECT_GT(small, slow);
    server_.release(); // the slow host would answer now
    waitUntilIdle();
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0].first, small);
}

TEST_F(CoverFetchTest, AFetchWhoseJobGoesStopsAtOnce) {
    auto fetch = std::make_unique<CoverFetch>(environment_);
    bool heard = false;
    QObject::connect(fetch.get(), &CoverFetch::fetched, [&] { heard = true; });
    fetch->fetch(server_.url("/slow.jpg"));
    ASSERT_TRUE(test::processEventsUntil([&] { return slowAsked_.load(); }));
    const auto start = std::chrono::steady_clock::now();
    fetch.reset(); // the host still holds its answer back
    std::printf("[ figures  ] a waiting cover fetch's job destroyed in %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(heard);
}

} // namespace
} // namespace qs
