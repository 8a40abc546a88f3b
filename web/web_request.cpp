// SPDX-License-Identifier: MIT
#include "web/web_request.h"

#include "core/handoff_annotations.h"
#include "platform/codepage.h"
#include "platform/curl_session.h"
#include "web/charset.h"
#include "web/exchange_record.h"
#include "web/request_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

// The count of running workers. Never destroyed: a worker abandoned by a timed-out caller may
// still end, and count itself out, while the process exits and destroys its static objects.
struct WorkerCount {
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
};

WorkerCount& workers() {
    static WorkerCount* count = new WorkerCount;
    return *count;
}

void countWorker(int change) {
    WorkerCount& w = workers();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.running += change;
    }
    w.changed.notify_all();
}

// What the caller and its worker share. The worker holds its own reference, so a worker whose
// caller has timed out and left still writes into memory of its own and into nobody else's.
struct Exchange {
    ByteString file; // the worker's alone from its start until `finished`
    std::atomic<bool> abandoned{false};
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::function<void()> wakeCaller; // set while a caller waits in an event loop
};

void runWorker(const std::shared_ptr<Exchange>& exchange) {
    requestWorker(exchange->file, &exchange->abandoned);
    {
        std::lock_guard<std::mutex> hold(exchange->lock);
        exchange->finished = true;
        if (exchange->wakeCaller) exchange->wakeCaller();
    }
    exchange->done.notify_all();
    countWorker(-1);
}

bool startWorkerThread(const std::shared_ptr<Exchange>& exchange) {
    countWorker(+1);
    try {
        std::thread(runWorker, exchange).detach();
        return true;
    } catch (const std::system_error&) {
        countWorker(-1);
        return false;
    }
}

// Ends the caller's wait in its event loop when the worker's wake-up reaches the caller's thread.
// An event of our own rather than a queued call, so the hand-off is marked where it is made and
// where it is taken.
class WakeUpReceiver : public QObject {
public:
    explicit WakeUpReceiver(QEventLoop& loop) : loop_(loop) {}
    static QEvent::Type wakeUp() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    bool event(QEvent* e) override {
        QS_HANDOFF_RECEIVED(e);
        if (e->type() != wakeUp()) return QObject::event(e);
        loop_.quit();
        return true;
    }

private:
    QEventLoop& loop_;
};

bool callerHasEventLoop() {
    return QCoreApplication::instance() != nullptr && QThread::currentThread()->eventDispatcher() != nullptr;
}

// Sleeps until the worker has finished or the deadline has passed. On a thread with an event loop
// the thread's events are handled meanwhile, handlers that start requests of their own included.
void sleepUntilFinished(Exchange& exchange, Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(exchange.lock);
    exchange.done.wait_until(hold, deadline, [&] { return exchange.finished; });
}

// False when the wait was given up because the program is quitting: its event loops refuse to
// run then, and a worker blocked on the network must not hold up the program's end.
bool waitForWorker(Exchange& exchange, Clock::time_point deadline) {
    if (!callerHasEventLoop()) {
        sleepUntilFinished(exchange, deadline);
        return true;
    }
    QEventLoop loop;
    WakeUpReceiver receiver(loop);
    {
        std::lock_guard<std::mutex> hold(exchange.lock);
        if (exchange.finished) return true;
        // Posted to the loop's thread; a post still pending when the receiver goes is dropped.
        exchange.wakeCaller = [&receiver] {
            auto* wakeUp = new QEvent(WakeUpReceiver::wakeUp());
            QS_HANDOFF_SENT(wakeUp);
            QCoreApplication::postEvent(&receiver, wakeUp);
        };
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool quitting = false;
    while (true) {
        {
            std::lock_guard<std::mutex> hold(exchange.lock);
            if (exchange.finished) break;
        }
        // Rounded up: the call must not give up before its time-out has fully passed.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        timer.start(static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (loop.exec(QEventLoop::AllEvents) == -1) {
            quitting = true;
            break;
        }
    }
    std::lock_guard<std::mutex> hold(exchange.lock);
    exchange.wakeCaller = nullptr;
    return !quitting;
}

} // namespace

const Text& webTimeoutMessage() {
    static const Text message =
        gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。");
    return message;
}

int runningRequestWorkers() {
    WorkerCount& w = workers();
    std::lock_guard<std::mutex> hold(w.lock);
    return w.running;
}

bool waitForRequestWorkers(std::chrono::milliseconds limit) {
    WorkerCount& w = workers();
    std::unique_lock<std::mutex> hold(w.lock);
    return w.changed.wait_for(hold, limit, [&w] { return w.running == 0; });
}

ByteString webRequest(Text& url, int method, const Text& proxy, const Text& headers,
                      const ByteString& postData, const Text& cookies, std::optional<int> 超时返回,
                      Text* responseHeaders, int returnMode, Text* responseCookies,
                      std::optional<bool> followRedirects) {
    if (trimSpaces(url).empty()) return {};
    if (leftBytes(url, 7) != "http://" && leftBytes(url, 8) != "https://") url = "http://" + url;

    ExchangeRecord record;
    record[kSlotUrl] = textToBytes(url);
    record[kSlotMethod] = textToBytes(method == 1 ? "POST" : "GET");
    record[kSlotProxy] = textToBytes(proxy);
    record[kSlotHeaders] = textToBytes(headers);
    record[kSlotPostData] = postData;
    record[kSlotCookies] = textToBytes(cookies);
    record[kSlotRedirect] = textToBytes(formatNumber(followRedirects.value_or(true)));

    auto exchange = std::make_shared<Exchange>();
    if (!writeExchangeRecord(exchange->file, record)) return {};
    record = {};

    // curl's global set-up must not race between workers.
    ensureCurlInitialised();
    // Without a worker nothing ever finishes; the wait then simply runs into the time-out.
    startWorkerThread(exchange);
    const Clock::time_point start = Clock::now();
    const auto timeout =
        std::chrono::milliseconds(超时返回 ? static_cast<long long>(*超时返回) * 1000 : 60000);
    const bool waited = waitForWorker(*exchange, start + timeout);

    bool finished;
    {
        std::lock_guard<std::mutex> hold(exchange->lock);
        finished = exchange->finished;
    }
    // The program is ending: the answer would reach nobody, so the call fails at once.
    if (!finished && !waited) {
        exchange->abandoned = true;
        return {};
    }
    // A worker that ends in the pass in which the time-out is reached is too late as well.
    if (!finished || Clock::now() - start >= timeout) {
        exchange->abandoned = true;
        return textToBytes(webTimeoutMessage());
    }

    if (!readExchangeRecord(exchange->file, record)) return {};
    // An empty redirect slot marks a request that never left; its other slots are the request's.
    if (record[kSlotRedirect].empty()) return {};
    if (responseHeaders) *responseHeaders = bytesToText(record[kSlotResponseHeaders]);
    if (responseCookies) *responseCookies = bytesToText(record[kSlotReceivedCookies]);
    switch (returnMode) {
    case 1:
        return textToBytes(utf8ToGbk(bytesToText(record[kSlotBody])));
    case 2:
        return textToBytes(big5ToGbkSimplified(bytesToText(record[kSlotBody])));
    default:
        return record[kSlotBody];
    }
}

} // namespace qs
