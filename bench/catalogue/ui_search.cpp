// SPDX-License-Identifier: MIT
// ui-search: the search through the real main window, the search job and the program's own
// wiring between them (app/search_wiring.h) on the offscreen platform, timed from the click on 图形按钮1 to
// the final caption, with the longest time the window thread went without turning its event loop while the
// search ran.

#include "bench/catalogue/bench.h"

#include "app/search_wiring.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/loading.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "search/catalogue_search.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::bench {

int runUiSearch(const Options& options) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        // Qt wants a private runtime folder and complains on stderr without one.
        const std::string runtime = "/tmp/qingsuo-bench-runtime-" + std::to_string(getuid());
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "qingsuo-bench";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    // The window, the store and the search job, wired as the program wires them; the catalogue is
    // loaded from the folder given.
    CatalogueStore store;
    CatalogueSearch search;
    MainWindow window;
    wireCatalogueSearch(window, search, store);
    window.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const double rssWindow = currentRssMb();

    loadCatalogue(options.dir, store);
    const double catalogueMb = static_cast<double>(store.current()->size()) / 1e6;
    if (catalogueMb == 0) {
        std::fprintf(stderr, "qingsuo-bench: no catalogue in %s\n", options.dir.c_str());
        return 1;
    }
    // The selector as start-up fills it, then the mode's line chosen as a user would.
    window.setCategories(readCategoryList(options.dir + "/key.ini"));
    auto* selector = window.findChild<QComboBox*>(QStringLiteral("组合框1"));
    const int index = selector->findText(toQString(selectorFor(options)));
    if (index >= 0) {
        selector->setCurrentIndex(index);
    } else {
        selector->addItem(toQString(selectorFor(options)));
        selector->setCurrentIndex(selector->count() - 1);
    }
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(toQString(options.text));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const double rssBefore = currentRssMb();

    static const QString done = QString::fromUtf8("【青梭】搜索完毕");
    QElapsedTimer clock;
    QEventLoop loop;
    double captionMs = -1;
    QObject::connect(&window, &QWidget::windowTitleChanged, &loop, [&](const QString& title) {
        if (captionMs < 0 && title.startsWith(done)) {
            captionMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    // A tick every millisecond: the gap between two ticks is how long the thread was away.
    double longestGapMs = 0;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapMs = std::max(longestGapMs, static_cast<double>(now - lastTick) / 1e6);
        lastTick = now;
    });

    auto* button = window.findChild<QToolButton*>(QStringLiteral("图形按钮1"));
    ticker.start();
    clock.start();
    lastTick = 0;
    button->click();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a hung search ends the run
    loop.exec();

    // The rows are in the list's model when the caption comes: the batches come before it, and
    // the hidden cover list and the view show that one model.
    const int rows = window.results().count();
    ticker.stop();
    while (search.running()) QCoreApplication::processEvents();

    figure("catalogue_size", catalogueMb, "MB");
    figure("ui_rows", rows, "rows");
    figure("ui_final_caption_time", captionMs, "ms");
    figure("ui_longest_event_gap", longestGapMs, "ms");
    figure("rss_window_alone", rssWindow, "MB");
    figure("rss_before_search", rssBefore, "MB");
    figure("peak_rss", peakRssMb(), "MB");
    figure("peak_rss_to_catalogue", peakRssMb() / catalogueMb, "ratio");
    return captionMs < 0 ? 1 : 0;
}

} // namespace qs::bench
