// SPDX-License-Identifier: MIT
// Results handed to the window thread: run there, in the order posted from every thread, and
// dropped when the receiver goes first; and the threads a job owns, joined whatever they did.

#include "platform/hand_off.h"
#include "platform/owned_threads.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace qs {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "hand_off_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

TEST(HandOff, RunsWhatAnyThreadPostsOnItsOwnThreadInTheOrderPosted) {
    application();
    HandOff receiver;
    std::vector<int> ran;
    std::vector<QThread*> threads;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            receiver.post([&, i] {
                ran.push_back(i);
                threads.push_back(QThread::currentThread());
            });
    });
    poster.join();
    receiver.post([&] { ran.push_back(100); }); // from the receiving thread, after the others
    EXPECT_TRUE(ran.empty());                   // nothing runs inside post()
    QCoreApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(ran.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    for (QThread* t : threads) EXPECT_EQ(t, QThread::currentThread());
}

TEST(HandOff, AFunctionStillQueuedWhenTheReceiverGoesNeverRuns) {
    application();
    auto ran = std::make_shared<bool>(false);
    {
        HandOff receiver;
        std::thread([&] { receiver.post([ran] { *ran = true; }); }).join();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(*ran);
    EXPECT_EQ(ran.use_count(), 1); // and what it held is released
}

TEST(OwnedThreads, JoinsEveryThreadItStartedEndedOrNot) {
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
    {
        OwnedThreads threads;
        ASSERT_TRUE(threads.start([&] { ++finished; }));
        while (finished.load() < 1) std::this_thread::yield();
        ASSERT_TRUE(threads.start([&] {
            while (!release.load()) std::this_thread::yield();
            ++finished;
        }));
        // The thread that had ended was joined when the next one started: ended threads do not pile up.
        EXPECT_EQ(threads.size(), 1u);
        release = true;
    } // joins the second
    EXPECT_EQ(finished.load(), 2);
}

} // namespace
} // namespace qs
