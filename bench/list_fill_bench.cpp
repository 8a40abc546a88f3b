// SPDX-License-Identifier: MIT
// How the main window copes with a search that fills the result list from its own thread: time
// from the start of the fill to the final caption, to the widget showing every row, and the
// longest stretch the window thread went without getting back to its event loop.
// Usage: list_fill_bench [rows]   (QT_QPA_PLATFORM=offscreen without a display)

#include "gui/main_window.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
    auto* window = new MainWindow(WindowEvents{});
    window->show();
    QPointer<MainWindow> guard = window;
    auto controls = window->controls();
    auto* view = window->findChild<QTableView*>(QString::fromUtf8("超级列表框1"));

    const Text name = gbk("一部名字相当长的影片标题，带着中文与 ASCII 混排 ");
    const Text caption = gbk("搜索完成");

    QElapsedTimer clock;
    std::atomic<qint64> captionAt{-1};
    qint64 shownAt = -1, lastTick = 0, longestGap = 0;
    std::atomic<qint64> searchCpu{0};
    long ticks = 0;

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
            app.quit();
        }
    });

    std::thread search;
    QTimer::singleShot(100, [&] {
        clock.start();
        lastTick = 0;
        app.measuring = true;
        heartbeat.start();
        search = std::thread([&] {
            auto c = mainWindowControls();
            c->超级列表框1.deleteAllRows();
            c->列表框1.clear();
            for (int i = 0; i < rows; ++i) {
                int row = c->超级列表框1.insertRow();
                c->超级列表框1.setText(row, 0, name + std::to_string(i));
                c->超级列表框1.setText(row, 1, "ABC-" + std::to_string(i));
                c->超级列表框1.setImage(row, 0, 1);
                c->列表框1.addItem("http://covers.example/" + std::to_string(i) + ".jpg");
            }
            c->setCaption(caption);
            captionAt = clock.nsecsElapsed();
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
    delete guard.data(); // quitting closed the window already
    return 0;
}
