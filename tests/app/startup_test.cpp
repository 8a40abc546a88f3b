// SPDX-License-Identifier: MIT
// The program's start and end: start-up order, the window's size after creation, and the exit
// clean-up that runs exactly once however the window goes.

#include "app/startup.h"
#include "gui/main_window.h"
#include "tests/support/test_application.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <semaphore>
#include <string>
#include <vector>

using namespace qs;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { test_support::testApplication(); }

    int run() {
        hooks.initDownloadState = [this] {
            steps.push_back("init");
            windowExistedAtInit = mainWindowControls() && mainWindowControls()->window;
        };
        hooks.releaseDownloadState = [this] {
            steps.push_back("release");
            ++cleanUps;
        };
        if (!hooks.loadCategoryList) hooks.loadCategoryList = [this] { steps.push_back("categories"); };
        return runApplication(1, argv, hooks, events);
    }

    // The user closes the window as soon as the message loop runs.
    void closeByUserOnceRunning() {
        events.created = [] { QTimer::singleShot(0, [] { mainWindowControls()->window->close(); }); };
    }

    char name[8] = "qingsuo";
    char* argv[2] = {name, nullptr};
    StartupHooks hooks;
    WindowEvents events;
    std::vector<std::string> steps;
    bool windowExistedAtInit = true;
    int cleanUps = 0;
};

TEST_F(StartupTest, StartsInOrderAndCleansUpOnceWhenTheUserCloses) {
    std::promise<bool> workerOnOwnThread;
    QThread* windowThread = QThread::currentThread();
    hooks.startupWorker = [&] { workerOnOwnThread.set_value(QThread::currentThread() != windowThread); };
    QRect geometry;
    bool visibleAtCreation = true;
    events.created = [&] {
        steps.push_back("created");
        MainWindow* w = mainWindowControls()->window;
        geometry = w->geometry();
        visibleAtCreation = w->isVisible();
        QTimer::singleShot(0, w, [w] { w->close(); });
    };

    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cleanUps, 1);
    EXPECT_FALSE(windowExistedAtInit);
    EXPECT_EQ(steps, (std::vector<std::string>{"init", "categories", "created", "release"}));
    EXPECT_TRUE(workerOnOwnThread.get_future().get());
    EXPECT_FALSE(visibleAtCreation);

    // 768 by 520 at the top-left corner where the 768 by 569 template was centred.
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(geometry.size(), QSize(768, 520));
    EXPECT_EQ(geometry.topLeft(),
              QPoint(screen.x() + (screen.width() - 768) / 2, screen.y() + (screen.height() - 569) / 2));
    EXPECT_EQ(mainWindowControls()->window, nullptr);
}

TEST_F(StartupTest, CleansUpOnceWhenAWorkerDestroysTheWindow) {
    std::promise<Text> captionAfterDestroy;
    hooks.startupWorker = [&] {
        auto controls = mainWindowControls();
        controls->setCaption("closing");
        controls->destroy();
        controls->destroy(); // a second destroy finds nothing to do
        controls->setCaption("after");
        captionAfterDestroy.set_value(controls->caption());
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cleanUps, 1);
    EXPECT_EQ(captionAfterDestroy.get_future().get(), "");
}

TEST_F(StartupTest, CleansUpOnceWhenTheWindowGoesDuringCreation) {
    hooks.loadCategoryList = [] { mainWindowControls()->destroy(); };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cleanUps, 1);
}

// A worker blocked on the network does not hold the program up; when it wakes the controls it
// still holds are inert rather than freed.
TEST_F(StartupTest, EndsWhileAWorkerIsStillBlocked) {
    std::binary_semaphore network{0};
    std::promise<int> rowAfterEnd;
    hooks.startupWorker = [&] {
        auto controls = mainWindowControls();
        network.acquire();
        controls->setCaption("late");
        rowAfterEnd.set_value(controls->超级列表框1.insertRow());
    };
    closeByUserOnceRunning();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(cleanUps, 1);
    network.release();
    EXPECT_EQ(rowAfterEnd.get_future().get(), -1);
}

// A handler waiting in a loop of its own (as a web request does) when the window closes does
// not keep the program alive.
TEST_F(StartupTest, ClosingEndsANestedWaitToo) {
    bool nestedReturned = false;
    events.created = [&] {
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [] { mainWindowControls()->window->close(); });
            QEventLoop wait;
            wait.exec();
            nestedReturned = true;
        });
    };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(cleanUps, 1);
}

} // namespace
