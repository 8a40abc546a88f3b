// SPDX-License-Identifier: MIT
#pragma once
// The real main window, shown and active, with the routines each test attaches to its events.

#include "gui/main_window.h"
#include "tests/support/test_application.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace qs::test {

inline QString ui(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::testApplication();
        window = new MainWindow(events);
        controls = window->controls();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    }
    void TearDown() override {
        setMenuShower(nullptr);
        delete window.data();
    }

    // A new window with the routines now in `events`.
    void reopen() {
        delete window.data();
        SetUp();
    }

    template <class W>
    W* child(const char* name) {
        W* w = window->findChild<W*>(ui(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Lets the window thread catch up until `done` holds.
    template <class F>
    void processEventsUntil(F done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }

    // Lets the window run what a focus change queued for it (the search box's focus routines
    // run once the focus has been announced); everything queued so far has run on return.
    void settle() { QCoreApplication::sendPostedEvents(); }

    // Runs f on a thread of its own while this (the window) thread keeps processing events, as
    // the program's workers run; joining without processing would leave the worker waiting.
    template <class F>
    void onWorker(F f) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            f();
            done = true;
        });
        processEventsUntil([&] { return done.load(); });
        worker.join();
    }

    WindowEvents events;
    QPointer<MainWindow> window;
    std::shared_ptr<MainWindowControls> controls;
};

} // namespace qs::test
