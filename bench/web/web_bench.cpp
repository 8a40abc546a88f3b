// SPDX-License-Identifier: MIT
// Figures for the web client: the CPU a request spends waiting on a silent server (it must sleep,
// not poll) while the main thread's events go on, how soon a cancel ends such a wait, request
// round trips over loopback, and conversion throughput.
// Usage: web_bench [seconds to wait on the silent server, default 10]

#include "platform/cancel_token.h"
#include "platform/codepage.h"
#include "platform/curl_session.h"
#include "tests/support/loopback_server.h"
#include "web/charset.h"
#include "web/web_request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace qs;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The request runs on a thread of its own, as a job runs it; the main thread keeps turning its
// event loop meanwhile, as the window's does.
void silentWait(const WebSession& session, int seconds) {
    test::LoopbackServer silent([](const std::string&) { return std::string(); });
    silent.holdReplies();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(16);
    Request request;
    request.url = silent.origin() + "/silent";
    request.timeout = std::chrono::seconds(seconds);
    double cpu = cpuSeconds();
    auto start = Clock::now();
    ByteString result;
    std::atomic<bool> done{false};
    std::thread job([&] {
        result = performRequest(request, session).body;
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done.load()) loop.quit();
    });
    poll.start(5);
    loop.exec();
    job.join();
    double wall = secondsSince(start);
    cpu = cpuSeconds() - cpu;
    std::printf("silent server, time-out %d s: returned after %.3f s, %s, CPU %.3f s (%.2f%% of one core), "
                "%d ticks of a 16 ms timer meanwhile\n",
                seconds, wall,
                bytesToText(result) == webTimeoutMessage() ? "time-out message" : "UNEXPECTED RESULT", cpu,
                100.0 * cpu / wall, ticks);

    // The same wait cancelled once the request is out (at a server of its own: the first still
    // holds its connection).
    test::LoopbackServer another([](const std::string&) { return std::string(); });
    another.holdReplies();
    CancelToken token;
    request.url = another.origin() + "/silent";
    request.timeout = std::chrono::seconds(60);
    std::thread cancelled([&] { performRequest(request, session, &token); });
    while (another.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    start = Clock::now();
    token.cancel();
    cancelled.join();
    std::printf("a request waiting on the silent server cancelled: ended %.3f ms after the cancel\n",
                secondsSince(start) * 1000);
}

void roundTrips(const WebSession& session, int count, int bodySize) {
    const std::string body(static_cast<std::size_t>(bodySize), 'b');
    test::LoopbackServer server([&](const std::string&) { return test::httpReply("200 OK", "", body); });
    auto start = Clock::now();
    std::size_t received = 0;
    for (int i = 0; i < count; ++i) {
        Request request;
        request.url = server.origin() + "/r";
        received += performRequest(request, session).body.size();
    }
    double wall = secondsSince(start);
    std::printf("%d GETs of %d bytes over loopback: %.3f ms each, %zu bytes received\n", count, bodySize,
                1000.0 * wall / count, received);
}

void conversions() {
    std::string utf8;
    while (utf8.size() < (1u << 20)) utf8 += "\xE4\xB8\xAD\xE6\x96\x87 text \xE5\x9C\x8B\xE8\xAA\x9E ";
    auto start = Clock::now();
    Text gbkText = utf8ToGbk(utf8);
    double wall = secondsSince(start);
    std::printf("utf8ToGbk: %.1f MB/s (%zu bytes in)\n", utf8.size() / wall / 1e6, utf8.size());
    start = Clock::now();
    Text simplified = toSimplifiedChinese(gbkText);
    wall = secondsSince(start);
    std::printf("toSimplifiedChinese: %.1f MB/s (%zu bytes in)\n", gbkText.size() / wall / 1e6,
                gbkText.size());
    std::string big5;
    while (big5.size() < (1u << 20)) big5 += "\xB0\xEA\xBB\x79 big5 \xA4\xA4\xA4\xE5 ";
    start = Clock::now();
    Text fromBig5 = big5ToGbkSimplified(big5);
    wall = secondsSince(start);
    std::printf("big5ToGbkSimplified: %.1f MB/s (%zu bytes in, %zu out)\n", big5.size() / wall / 1e6,
                big5.size(), fromBig5.size());
}

} // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QCoreApplication app(argc, argv);
    WebSession session;
    conversions();
    roundTrips(session, 200, 100);
    roundTrips(session, 20, 1 << 20);
    silentWait(session, seconds);
    return 0;
}
