// SPDX-License-Identifier: MIT
// How the main window copes with a search that finds a great many rows: a thread of its own
// finds them (views into one catalogue text, as the search does) and hands them to the window
// thread in coalesced batches (one notification however many rows were found since the window
// last took them), which appends them to the result list. Prints the time from the start of the
// fill to the final caption and to the widget showing every row, the longest stretch the window
// thread went without getting back to its event loop, and the memory the rows took.
// Usage: list_fill_bench [rows]   (QT_QPA_PLATFORM=offscreen without a display)

#include "core/handoff_annotations.h"
#include "gui/main_window.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

using namespace qs;

namespace {

// CPU time the calling thread has used, in nanoseconds; unlike wall time it does not count the
// moments other programs had the processor. (The window thread's own figure would mostly be
// the heartbeat timer that measures the stalls, so only the search thread's is shown.)
qint64 threadCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The rows found since the window thread last took them, and one posted event to say there are
// some: however fast the search finds rows, the window thread sees one event per batch it takes.
class FoundRows : public QObject {
public:
    FoundRows(MainWindow& window, std::shared_ptr<const void> keepAlive)
        : window_(window), keepAlive_(std::move(keepAlive)) {}

    // Search thread.
    void add(const ResultEntry& entry) {
        std::lock_guard lock(mutex_);
        pending_.push_back(entry);
        if (posted_) return;
        posted_ = true;
        auto* e = new QEvent(type());
        QS_HANDOFF_SENT(e);
        QCoreApplication::postEvent(this, e);
    }
    // Search thread: the caption goes behind the last batch.
    void finish(std::function<void()> last) {
        std::lock_guard lock(mutex_);
        last_ = std::move(last);
        if (posted_) return;
        posted_ = true;
        auto* e = new QEvent(type());
        QS_HANDOFF_SENT(e);
        QCoreApplication::postEvent(this, e);
    }

    bool event(QEvent* e) override {
        QS_HANDOFF_RECEIVED(e);
        if (e->type() != type()) return QObject::event(e);
        std::vector<ResultEntry> batch;
        std::function<void()> last;
        {
            std::lock_guard lock(mutex_);
            batch.swap(pending_);
            last.swap(last_);
            posted_ = false;
        }
        window_.appendResults(batch, keepAlive_);
        if (last) last();
        return true;
    }

private:
    static QEvent::Type type() {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    MainWindow& window_;
    std::shared_ptr<const void> keepAlive_;
    std::mutex mutex_;
    std::vector<ResultEntry> pending_;
    std::function<void()> last_;
    bool posted_ = false;
};

} // namespace

// Times every event the window thread delivers, to name the slowest one.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        QElapsedTimer t;
        t.start();
        int type = e->type();
        const char* className = receiver->metaObject()->className(); // the receiver may delete itself
        bool handled = QApplication::notify(receiver, e);
        if (measuring && t.nsecsElapsed() > slowest) {
            slowest = t.nsecsElapsed();
            slowestType = type;
            slowestReceiver = className;
        }
        return handled;
    }
    bool measuring = false;
    qint64 slowest = 0;
    int slowestType = 0;
    const char* slowestReceiver = "";
};

int main(int argc, char** argv) {
    int rows = argc > 1 ? std::atoi(argv[1]) : 300000;
    TimingApplication app(argc, argv);
    auto* window = new MainWindow;
    window->show();
    QPointer<MainWindow> guard = window;
    auto* view = window->findChild<QTableView*>(QString::fromUtf8("超级列表框1"));

    // The catalogue text, made before the clock starts, as the catalogue is in memory before a
    // search: every row's name, code and cover address lie in it.
    const Text name = gbk("一部名字相当长的影片标题，带着中文与 ASCII 混排 ");
    const Text caption = gbk("搜索完成");
    auto catalogue = std::make_shared<std::string>();
    std::vector<std::array<std::size_t, 3>> starts;
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        starts.push_back({catalogue->size(), 0, 0});
        *catalogue += name + n;
        starts.back()[1] = catalogue->size();
        *catalogue += "ABC-" + n;
        starts.back()[2] = catalogue->size();
        *catalogue += "http://covers.example/" + n + ".jpg";
    }
    std::vector<ResultEntry> entries;
    const std::string_view text(*catalogue);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1][0] : text.size();
        entries.push_back({text.substr(starts[i][0], starts[i][1] - starts[i][0]),
                           text.substr(starts[i][1], starts[i][2] - starts[i][1]),
                           text.substr(starts[i][2], end - starts[i][2])});
    }
    FoundRows found(*window, catalogue);

    QElapsedTimer clock;
    std::atomic<qint64> captionAt{-1};
    qint64 shownAt = -1, lastTick = 0, longestGap = 0;
    std::atomic<qint64> searchCpu{0};
    long ticks = 0, residentBefore = 0, residentAfter = 0;

    // Fires whenever the event loop comes round; the gaps between firings are the stalls.
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
        if (shownAt < 0 && view->model()->rowCount() == rows && captionAt.load() >= 0) {
            shownAt = now;
            app.measuring = false;
            residentAfter = residentKb();
            app.quit();
        }
    });

    std::thread search;
    QTimer::singleShot(100, [&] {
        residentBefore = residentKb();
        clock.start();
        lastTick = 0;
        app.measuring = true;
        heartbeat.start();
        window->clearResults();
        search = std::thread([&] {
            for (const ResultEntry& entry : entries) found.add(entry);
            found.finish([&] {
                window->setCaption(caption);
                captionAt = clock.nsecsElapsed();
            });
            searchCpu = threadCpuNs();
        });
    });
    app.exec();
    search.join();

    std::printf("rows appended:                 %d\n", rows);
    std::printf("fill start to final caption:   %.1f ms\n", captionAt.load() / 1e6);
    std::printf("fill start to all rows shown:  %.1f ms\n", shownAt / 1e6);
    std::printf("search thread CPU:             %.1f ms\n", searchCpu.load() / 1e6);
    std::printf("longest event-loop stall:      %.1f ms\n", longestGap / 1e6);
    std::printf("event-loop turns meanwhile:    %ld\n", ticks);
    std::printf("slowest single event:          %.1f ms (type %d to %s)\n", app.slowest / 1e6,
                app.slowestType, app.slowestReceiver);
    std::printf("resident memory for the rows:  %.1f MB\n", (residentAfter - residentBefore) / 1024.0);
    delete guard.data();
    return 0;
}
