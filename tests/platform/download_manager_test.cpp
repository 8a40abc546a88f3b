// SPDX-License-Identifier: MIT
#include "platform/download_manager.h"

#include "platform/curl_session.h"
#include "tests/support/compressed_replies.h"
#include "tests/support/hostile_replies.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/wire_paths.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace qs {
namespace {

using test::LocalServer;
namespace fs = std::filesystem;

// Builds n deterministic bytes, byte i being (i*7 + i/251) & 0xff, so a saved file can be compared
// with the served one byte for byte; for example i=1 gives 7 and i=251 gives 1758 & 0xff = 222.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

std::string readFile(const fs::path& p) {
    return test::readWholeFile(p);
}

// Collects the manager's events as they come and answers the existing-file question.
struct EventLog {
    // One recorded callback; equality ignores the thread, so expected vectors can be written
    // without it while the thread is checked separately.
    struct Event {
        DownloadEvent event;
        int value, extra;
        std::thread::id thread{};
        friend bool operator==(const Event& a, const Event& b) {
            return a.event == b.event && a.value == b.value && a.extra == b.extra;
        }
    };
    // Guards events and is the lock the condition variable waits on; the callback runs on the
    // manager's task thread while the test thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
    // Returned to the manager only for FileExists; a case sets it before the task is added.
    int existingFileAnswer = 0;

    // The lambda captures this, so the EventLog must outlive every Download that holds this
    // callback; each event is appended under the lock and then wakes any waiter.
    DownloadEventCallback callback() {
        return [this](DownloadEvent event, std::intptr_t, int value, int extra, DownloadTaskId) {
            std::lock_guard lock(mutex);
            events.push_back({event, value, extra, std::this_thread::get_id()});
            changed.notify_all();
            return event == DownloadEvent::FileExists ? existingFileAnswer : 0;
        };
    }
    // Waits for event 4 (bounded only so a broken build fails instead of hanging).
    bool waitForEnd() {
        std::unique_lock lock(mutex);
        // Only the last event is checked, so the wait ends as soon as TaskEnded is the newest
        // entry; on timeout it returns false and the caller's ASSERT stops the test.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return !events.empty() && events.back().event == DownloadEvent::TaskEnded;
        });
    }
    // Copies the events under the lock so the caller can inspect them while the task thread may
    // still append.
    std::vector<Event> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Found by googletest through argument-dependent lookup to print Events in failure messages; the
// thread is left out as it is from equality.
void PrintTo(const EventLog::Event& e, std::ostream* os) {
    *os << "{" << static_cast<int>(e.event) << ", " << e.value << ", " << e.extra << "}";
}

constexpr std::size_t kArchiveSize = 50000;
// How many bytes /slow and /slow-gzip send before waiting for the test to release the server.
constexpr std::size_t kSlowHead = 3000;

// Bytes no compressor makes much smaller, like an archive's.
std::string noise(std::size_t n) {
    // A fixed seed gives the same noise in every run, so its gzip form and size are stable too.
    std::mt19937 random(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xff);
    return s;
}

class DownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Filled before any handler is registered or the server starts, since handlers read it on
        // the server's threads.
        archive_ = pattern(kArchiveSize);
        auto& s = server_.server();
        s.Get("/Y1.zip", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(archive_, "application/zip");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/Y1.zip"); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("no such file", "text/html");
        });
        s.Get("/chunked", [this](const httplib::Request&, httplib::Response& r) {
            // No Content-Length is sent; the provider hands out at most 8000 bytes per call, so
            // 50000 bytes go as six full chunks and one of 2000, then done().
            r.set_chunked_content_provider("application/zip", [this](size_t offset, httplib::DataSink& sink) {
                if (offset >= archive_.size()) {
                    sink.done();
                    return true;
                }
                sink.write(archive_.data() + offset, std::min<std::size_t>(8000, archive_.size() - offset));
                return true;
            });
        });
        // The first part at once, the rest only once the test releases the server.
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            // The length is given up front, so a Content-Length is announced even though the body
            // comes in two pieces.
            r.set_content_provider(archive_.size(), "application/zip",
                                   [this](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset == 0) return sink.write(archive_.data(), kSlowHead);
                                       // A false release makes the provider fail, which aborts the
                                       // response instead of sending the rest.
                                       if (!server_.waitForRelease()) return false;
                                       return sink.write(archive_.data() + offset, archive_.size() - offset);
                                   });
        });
        // The archive gzip-compressed although nobody asked: the first part at once, the rest
        // once the test releases the server.
        s.Get("/slow-gzip", [this](const httplib::Request&, httplib::Response& r) {
            // The announced length is the compressed size, so SizeKnown reports wire bytes, not
            // the decoded archive's size.
            r.set_header("Content-Encoding", "gzip");
            r.set_content_provider(
                noisyGzip_.size(), "application/zip", [this](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset == 0) return sink.write(noisyGzip_.data(), kSlowHead);
                    if (!server_.waitForRelease()) return false;
                    return sink.write(noisyGzip_.data() + offset, noisyGzip_.size() - offset);
                });
        });
        s.Get("/referer", [](const httplib::Request& q, httplib::Response& r) {
            // Echoes the Referer header so the saved file shows what the manager sent.
            r.set_content(q.get_header_value("Referer"), "text/plain");
        });
        // Any other path: the request line as it arrived, with the target as sent.
        s.Get(".*", [](const httplib::Request& q, httplib::Response& r) {
            // The saved body is e.g. "GET /x HTTP/1.1";
            // TheLinkGoesOutWithTheBytesCurlCannotSendEncoded compares it with the wire form of
            // each path.
            r.set_content(q.method + " " + q.target + " " + q.version, "text/plain");
        });
        // Started only after every handler is registered.
        server_.start();
    }

    // Every task reports into the fixture's log_ unless a test swaps the callback; the save path
    // lies inside the fixture's temporary folder.
    TaskParam task(const std::string& url, const std::string& name = "Y1.zip") {
        TaskParam p;
        p.mode = TransferMode::Download;
        p.sourceUrl = url;
        p.savePath = (folder_.path() / name).string();
        p.receiveBlock = 10240;
        p.eventCallback = log_.callback();
        return p;
    }

    bool waitForDone(const Download& d, std::int32_t n) {
        // Polls every 10 ms up to 3000 times, about 30 seconds, then reports whether the exact
        // count was reached.
        for (int i = 0; i < 3000 && d.doneLength() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return d.doneLength() == n;
    }

    bool waitUntilIdle(const Download& d) {
        // Same bounded polling as waitForDone, for the object to drop its finished task.
        for (int i = 0; i < 3000 && d.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !d.busy();
    }

    // A connection a test leaves open; it is closed after everything else of the fixture is gone.
    struct OpenConnection {
        int fd = -1;
        ~OpenConnection() {
            if (fd >= 0) ::close(fd);
        }
    };
    // Declared first, so destroyed last: the socket stays open while the server is stopped and its
    // held-back handler still sends.
    OpenConnection leftOpen_;
    // Declared before the server, so it is destroyed after it: a handler the test left holding
    // its answer back is released when the server stops and still sends from it.
    std::string archive_;
    // Members initialise in declaration order, so noisy_ exists before noisyGzip_ compresses it.
    const std::string noisy_ = noise(kArchiveSize);
    const std::string noisyGzip_ = test::gzipped(noisy_);
    // Destroyed before archive_ and the noise strings above, which its handlers read while
    // stopping.
    LocalServer server_;
    test::TempFolder folder_;
    EventLog log_;
    const std::shared_ptr<const WebSession> session_ = test::testWebSession();
};

using Event = EventLog::Event;
// The archive size as the int the events carry.
constexpr int kSize = static_cast<int>(kArchiveSize);

TEST_F(DownloadManagerTest, CompleteTransfersReportSizeThenEndFromTheTaskThread) {
    // The redirect case must end with the same two events and file as the direct one.
    for (const char* path : {"/Y1.zip", "/moved"}) {
        EventLog log;
        Download download(session_);
        // path + 1 skips the leading slash, giving save names such as "getY1.zip" and "getmoved".
        TaskParam p = task(server_.url(path), std::string("get") + (path + 1));
        p.eventCallback = log.callback();
        ASSERT_TRUE(download.addTask(p)) << path;
        ASSERT_TRUE(log.waitForEnd()) << path;
        auto events = log.snapshot();
        // Extra 1 on TaskEnded marks success; its value is the byte count, here 50000.
        EXPECT_EQ(events, (std::vector<Event>{{DownloadEvent::SizeKnown, kSize, 0},
                                              {DownloadEvent::TaskEnded, kSize, 1}}))
            << path;
        // Every callback must come from the task thread, never from the thread that added the
        // task.
        for (const auto& e : events) EXPECT_NE(e.thread, std::this_thread::get_id());
        EXPECT_TRUE(readFile(p.savePath) == archive_) << path;
        EXPECT_TRUE(waitUntilIdle(download)); // the object empties right after the last event returns
    }
}

TEST_F(DownloadManagerTest, UnknownSizeGivesNoSizeEvent) {
    Download download(session_);
    // The target's folder does not exist yet: the manager makes it.
    ASSERT_TRUE(download.addTask(task(server_.url("/chunked"), "res/Y1.zip")));
    ASSERT_TRUE(log_.waitForEnd());
    // With no Content-Length no SizeKnown is sent; TaskEnded alone still carries the full byte
    // count.
    EXPECT_EQ(log_.snapshot(), (std::vector<Event>{{DownloadEvent::TaskEnded, kSize, 1}}));
    EXPECT_TRUE(readFile(folder_.path() / "res" / "Y1.zip") == archive_);
}

TEST_F(DownloadManagerTest, FailedTransfersStillEndWithEventFourAndWriteNoErrorPage) {
    // A 404 page and a port nobody listens on: one fails after an answer, one before any
    // connection.
    const std::string urls[] = {
        server_.url("/missing"),
        "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/Y1.zip",
    };
    for (const auto& url : urls) {
        EventLog log;
        Download download(session_);
        TaskParam p = task(url);
        p.eventCallback = log.callback();
        ASSERT_TRUE(download.addTask(p)) << url;
        ASSERT_TRUE(log.waitForEnd()) << url;
        // Value 0 and extra 0: nothing counted and no success, and no other event before it.
        EXPECT_EQ(log.snapshot(), (std::vector<Event>{{DownloadEvent::TaskEnded, 0, 0}})) << url;
        // The 404 body must not be saved as if it were the archive.
        EXPECT_FALSE(fs::exists(p.savePath)) << url;
    }
}

// A server that breaks off its answer or makes no sense of it, or whose certificate is not good
// for the link: the task fails without a file.
TEST_F(DownloadManagerTest, ABrokenAnswerOrABadCertificateEndsTheTaskWithoutAFile) {
    struct Case {
        std::string what;
        test::HostileReply reply;
        SSL_CTX* tls = nullptr;
    };
    std::vector<Case> cases;
    // Each broken answer from the support list becomes a case served over plain TCP, since tls
    // stays null.
    for (const test::HostileReply& reply : test::brokenAnswers()) cases.push_back({reply.what, reply});
    const test::HostileReply archive{"", test::httpReply("200 OK", "", "PK\x03\x04 an archive")};
    // A valid-looking archive served with each refused certificate, so only the certificate can
    // make the task fail.
    for (const auto& [what, certificate] : test::kRefusedCertificates)
        cases.push_back({what, archive, test::testTlsContext(certificate, test::Alpn::Http1Only)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loopback server answers every request with the same raw reply text.
        test::LoopbackServer server([&](const std::string&) { return c.reply.reply; }, c.tls);
        server.continueRepliesWith(c.reply.more);
        EventLog log;
        Download download(session_);
        TaskParam p = task(server.origin() + "/Y1.zip");
        p.eventCallback = log.callback();
        ASSERT_TRUE(download.addTask(p));
        ASSERT_TRUE(log.waitForEnd());
        // Only the last event is fixed, since a broken answer may already have produced SizeKnown.
        EXPECT_EQ(log.snapshot().back(), (Event{DownloadEvent::TaskEnded, 0, 0}));
        EXPECT_FALSE(fs::exists(p.savePath));
        fs::remove(p.savePath);
    }
}

TEST_F(DownloadManagerTest, RefusesWhatItCannotFetch) {
    struct Case {
        std::string url;
        TransferMode mode;
        const char* why;
    };
    // Each case is refused for a different reason: no link, a non-network scheme, no scheme, a
    // wrong mode, or no mode.
    std::vector<Case> cases = {
        {"", TransferMode::Download, "empty link"},
        {"file:///etc/hostname", TransferMode::Download, "file"},
        {"127.0.0.1/Y1.zip", TransferMode::Download, "no scheme"},
        {server_.url("/Y1.zip"), TransferMode::Upload, "upload"},
        {server_.url("/Y1.zip"), TransferMode{}, "no mode chosen"},
    };
    // Paths the manager refuses to send are appended with their descriptions.
    for (const test::WirePath& p : test::refusedPaths())
        cases.push_back({server_.url(p.given), TransferMode::Download, p.what});
    for (const auto& c : cases) {
        Download download(session_);
        TaskParam p = task(c.url);
        p.mode = c.mode;
        EXPECT_FALSE(download.addTask(p)) << c.why;
        // A refused task leaves the object idle with nothing counted.
        EXPECT_FALSE(download.busy()) << c.why;
        EXPECT_EQ(download.doneLength(), 0) << c.why;
    }
    // Each task above used log_'s callback, so any event from a refused task would show up here.
    EXPECT_TRUE(log_.snapshot().empty()); // a refused task never reports anything
}

TEST_F(DownloadManagerTest, HoldsOneTaskAtATimeAndCountsBytesAsTheyArrive) {
    Download download(session_);
    TaskParam p = task(server_.url("/slow"));
    ASSERT_TRUE(download.addTask(p));
    // While the first task runs, a second one is refused and never touches its file.
    EXPECT_FALSE(download.addTask(task(server_.url("/Y1.zip"), "other.zip")));
    // Waits until exactly the 3000 bytes sent at once have been counted, with the rest still held
    // back.
    ASSERT_TRUE(waitForDone(download, static_cast<std::int32_t>(kSlowHead)));
    // The received part is already in the file, not held back in memory.
    EXPECT_TRUE(readFile(p.savePath) == archive_.substr(0, kSlowHead));
    server_.release();
    ASSERT_TRUE(log_.waitForEnd());
    EXPECT_EQ(log_.snapshot().back(), (Event{DownloadEvent::TaskEnded, kSize, 1}));
    EXPECT_TRUE(readFile(p.savePath) == archive_);
    EXPECT_FALSE(fs::exists(folder_.path() / "other.zip"));
    // Once empty, the object takes the next task.
    ASSERT_TRUE(waitUntilIdle(download));
    EventLog second;
    TaskParam q = task(server_.url("/Y1.zip"), "again.zip");
    q.eventCallback = second.callback();
    EXPECT_TRUE(download.addTask(q));
    EXPECT_TRUE(second.waitForEnd());
}

TEST_F(DownloadManagerTest, DestroyStopsARunningTask) {
    auto download = std::make_unique<Download>(session_);
    ASSERT_TRUE(download->addTask(task(server_.url("/slow"))));
    ASSERT_TRUE(waitForDone(*download, static_cast<std::int32_t>(kSlowHead)));
    // Stops the task while the server is still holding back the rest.
    download->destroy();
    EXPECT_FALSE(download->busy());
    // Right after destroy the object is idle and its count reset, even before TaskEnded arrives.
    EXPECT_EQ(download->doneLength(), 0);
    ASSERT_TRUE(log_.waitForEnd());
    // The ending event still reports the 3000 bytes received, with extra 0 for failure.
    EXPECT_EQ(log_.snapshot().back(), (Event{DownloadEvent::TaskEnded, static_cast<int>(kSlowHead), 0}));
    download.reset();
    // The partial bytes stay in the file after the Download object is gone.
    EXPECT_TRUE(readFile(folder_.path() / "Y1.zip") == archive_.substr(0, kSlowHead));
}

// A client that asked for the held-back archive and never hangs up: when the test ends the server
// is released and sends the rest into the open connection, from the fixture's archive, which
// must still be there (the address sanitizer's build sees it freed otherwise).
TEST_F(DownloadManagerTest, AServerStillSendingWhenATestEndsSendsFromLiveData) {
    // A raw client socket, so the test itself can leave the connection open after it ends.
    leftOpen_.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(leftOpen_.fd, 0);
    // A 30-second receive timeout makes recv fail instead of hanging if the server never sends.
    timeval limit{30, 0};
    ::setsockopt(leftOpen_.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server_.port()));
    ASSERT_EQ(::connect(leftOpen_.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
    ASSERT_EQ(::send(leftOpen_.fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // Wait for the part the server sends at once, so the rest is held back when the test ends.
    std::string received;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    // Reads until the blank line ending the headers is found and at least 3000 body bytes follow
    // it; the 4 is the length of "\r\n\r\n".
    while (headEnd == std::string::npos || received.size() < headEnd + 4 + kSlowHead) {
        const ssize_t n = ::recv(leftOpen_.fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
        headEnd = received.find("\r\n\r\n");
    }
    // Only the first part is checked; the rest is sent after the test, during teardown.
    EXPECT_EQ(received.substr(headEnd + 4), archive_.substr(0, kSlowHead));
}

TEST_F(DownloadManagerTest, ASilentServerEndsTheTaskAfterTheReceiveTimeout) {
    Download download(session_);
    TaskParam p = task(server_.url("/slow"));
    // The server is never released in this test, so only the receive timeout can end the task.
    p.receiveTimeout = 1000;
    ASSERT_TRUE(download.addTask(p));
    ASSERT_TRUE(log_.waitForEnd());
    // The task ends as a failure with the 3000 bytes that did arrive.
    EXPECT_EQ(log_.snapshot().back(), (Event{DownloadEvent::TaskEnded, static_cast<int>(kSlowHead), 0}));
}

TEST_F(DownloadManagerTest, AnExistingFileIsKeptOrReplacedAsTheAnswerSays) {
    struct Case {
        int answer;
        std::vector<std::string> existing;
        std::string savedAs;
    };
    // Answer 0 saves under the first free numbered name, and answer 1 replaces the existing file.
    const Case cases[] = {
        {0, {"Y1.zip"}, "Y1(1).zip"},
        {0, {"Y1.zip", "Y1(1).zip"}, "Y1(2).zip"},
        {1, {"Y1.zip"}, "Y1.zip"},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        // Each existing file holds "old " plus its name, so any overwrite shows.
        for (const auto& name : c.existing) std::ofstream(folder.path() / name) << "old " << name;
        EventLog log;
        log.existingFileAnswer = c.answer;
        Download download(session_);
        TaskParam p = task(server_.url("/Y1.zip"));
        p.savePath = (folder.path() / "Y1.zip").string();
        p.eventCallback = log.callback();
        ASSERT_TRUE(download.addTask(p));
        ASSERT_TRUE(log.waitForEnd());
        // FileExists comes after SizeKnown, so the size is already known when the question is
        // asked.
        EXPECT_EQ(log.snapshot(), (std::vector<Event>{{DownloadEvent::SizeKnown, kSize, 0},
                                                      {DownloadEvent::FileExists, kSize, 0},
                                                      {DownloadEvent::TaskEnded, kSize, 1}}))
            << c.savedAs;
        EXPECT_TRUE(readFile(folder.path() / c.savedAs) == archive_) << c.savedAs;
        // Files not chosen as the target must keep their old contents.
        for (const auto& name : c.existing) {
            if (name == c.savedAs) continue;
            EXPECT_EQ(readFile(folder.path() / name), "old " + name);
        }
    }
}

TEST_F(DownloadManagerTest, SendsTheRecordsRefererOrTheLinkItself) {
    const std::pair<std::string, std::string> cases[] = {
        {"", server_.url("/referer")},
        {"http://example.invalid/page", "http://example.invalid/page"},
    };
    for (const auto& [referer, expected] : cases) {
        EventLog log;
        Download download(session_);
        TaskParam p = task(server_.url("/referer"), "referer.txt");
        p.referer = referer;
        p.eventCallback = log.callback();
        ASSERT_TRUE(download.addTask(p));
        ASSERT_TRUE(log.waitForEnd());
        EXPECT_EQ(readFile(p.savePath), expected);
        fs::remove(p.savePath);
    }
}

TEST_F(DownloadManagerTest, GoesThroughTheRecordsProxyWhenOneIsSet) {
    // A proxy is asked for the whole address; this one answers for a host that does not exist.
    test::LocalServer proxy;
    std::string asked;
    // A proxy receives the absolute URL as the request target; it is recorded to check that form.
    proxy.server().Get(".*", [&](const httplib::Request& q, httplib::Response& r) {
        asked = q.target;
        r.set_content("through the proxy", "application/zip");
    });
    proxy.start();
    Download download(session_);
    // The host does not resolve, so the file can only arrive through the proxy.
    TaskParam p = task("http://archive.invalid/Y1.zip");
    p.httpProxy = "127.0.0.1:" + std::to_string(proxy.port());
    ASSERT_TRUE(download.addTask(p));
    ASSERT_TRUE(log_.waitForEnd());
    // 17 is the length of "through the proxy".
    EXPECT_EQ(log_.snapshot().back(), (Event{DownloadEvent::TaskEnded, 17, 1}));
    EXPECT_EQ(readFile(p.savePath), "through the proxy");
    EXPECT_EQ(asked, "http://archive.invalid/Y1.zip");
}

TEST_F(DownloadManagerTest, TheLinkGoesOutWithTheBytesCurlCannotSendEncoded) {
    for (const test::WirePath& p : test::wirePaths()) {
        EventLog log;
        Download download(session_);
        TaskParam t = task(server_.url(p.given), "line.txt");
        t.eventCallback = log.callback();
        ASSERT_TRUE(download.addTask(t)) << p.what;
        ASSERT_TRUE(log.waitForEnd()) << p.what;
        // Every wire path must succeed; the file shows the request line as the server saw it.
        EXPECT_EQ(log.snapshot().back().extra, 1) << p.what;
        EXPECT_EQ(readFile(t.savePath), "GET " + p.sent + " HTTP/1.1") << p.what;
        // Each iteration waits for idle before the next task, since the object holds one task at a
        // time.
        ASSERT_TRUE(waitUntilIdle(download));
        fs::remove(t.savePath);
    }
}

TEST_F(DownloadManagerTest, TheRecordIsCopiedWhenTheTaskIsAdded) {
    Download download(session_);
    TaskParam p = task(server_.url("/Y1.zip"));
    ASSERT_TRUE(download.addTask(p));
    // Changing the record after addTask must not affect the running task.
    p.savePath = (folder_.path() / "changed.zip").string();
    p.sourceUrl.clear();
    ASSERT_TRUE(log_.waitForEnd());
    EXPECT_TRUE(readFile(folder_.path() / "Y1.zip") == archive_);
    EXPECT_FALSE(fs::exists(folder_.path() / "changed.zip"));
}

} // namespace
} // namespace qs

namespace qs {
namespace {

// The request as the download manager sends it: the program's agent, curl's Accept, the link as
// its own referrer, and no Accept-Encoding.
std::string downloadRequestHead(const std::string& origin, const std::string& path, int port) {
    // The macros join the adjacent literals into one; an exact match means any extra header, such
    // as Accept-Encoding, fails the comparison.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUser-Agent: qingsuo/" QINGSUO_VERSION " (+" QINGSUO_HOMEPAGE ")\r\nAccept: */*\r\nReferer: " +
           origin + path + "\r\n\r\n";
}

// A file host that refuses requests without an agent hands out the archive like any other.
TEST_F(DownloadManagerTest, EveryRequestNamesTheProgramAsItsAgent) {
    // The server refuses requests without a User-Agent, so a successful download proves one was
    // sent.
    test::LoopbackServer server(test::refusingRequestsWithoutAgent("PK\x03\x04 an archive"));
    Download download(session_);
    TaskParam p = task(server.origin() + "/Y1.zip");
    ASSERT_TRUE(download.addTask(p));
    ASSERT_TRUE(log_.waitForEnd());
    // 15 is the length of the served body.
    EXPECT_EQ(log_.snapshot().back(), (Event{DownloadEvent::TaskEnded, 15, 1}));
    EXPECT_EQ(readFile(p.savePath), "PK\x03\x04 an archive");
    // Exactly one request: the file was not fetched after a retry.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], downloadRequestHead(server.origin(), "/Y1.zip", server.port()));
}

// An archive compressed unasked is saved as its plain bytes. Its announced size is the
// compressed one, so the done length counts the compressed bytes as they came: the percentage
// ends at 100, not somewhere else.
TEST_F(DownloadManagerTest, AnArchiveCompressedUnaskedIsSavedDecoded) {
    // Each compressed form of the archive, with or without chunked transfer, in turn.
    for (const test::CompressedReply& c : test::compressedAnswers(archive_)) {
        SCOPED_TRACE(c.what);
        test::LoopbackServer server([&](const std::string&) { return c.reply; });
        EventLog log;
        Download download(session_);
        TaskParam p = task(server.origin() + "/Y1.zip");
        p.eventCallback = log.callback();
        ASSERT_TRUE(download.addTask(p));
        ASSERT_TRUE(log.waitForEnd());
        // Counts and the announced size are in compressed wire bytes, not decoded ones.
        const int wire = static_cast<int>(c.compressed.size());
        // Detected from the raw reply text; a chunked reply announces no size, so no SizeKnown is
        // expected.
        const bool chunked = c.reply.find("chunked") != std::string::npos;
        std::vector<Event> expected;
        if (!chunked) expected.push_back({DownloadEvent::SizeKnown, wire, 0});
        expected.push_back({DownloadEvent::TaskEnded, wire, 1});
        EXPECT_EQ(log.snapshot(), expected);
        // The file holds the decoded archive, not the compressed bytes.
        EXPECT_TRUE(readFile(p.savePath) == archive_);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], downloadRequestHead(server.origin(), "/Y1.zip", server.port()));
        ASSERT_TRUE(waitUntilIdle(download));
        fs::remove(p.savePath);
    }
}

TEST_F(DownloadManagerTest, ACompressedArchiveCountsItsBytesAsTheyArrive) {
    Download download(session_);
    TaskParam p = task(server_.url("/slow-gzip"));
    ASSERT_TRUE(download.addTask(p));
    // The 3000 counted bytes are compressed bytes, counted while the rest is still held back.
    ASSERT_TRUE(waitForDone(download, static_cast<std::int32_t>(kSlowHead)));
    server_.release();
    ASSERT_TRUE(log_.waitForEnd());
    const int wire = static_cast<int>(noisyGzip_.size());
    EXPECT_EQ(log_.snapshot(),
              (std::vector<Event>{{DownloadEvent::SizeKnown, wire, 0}, {DownloadEvent::TaskEnded, wire, 1}}));
    // The noise was gzipped by the server; the saved file is the decoded noise.
    EXPECT_TRUE(readFile(p.savePath) == noisy_);
}

} // namespace
} // namespace qs
