#include "util/thread_scheduling.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <thread>

namespace {

// Runs `body` on a thread of its own at `niceness`: what it sets stays with that thread.
template <typename Body> void onOwnThread(int niceness, Body body) {
    std::thread([&] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, niceness), 0);
        body();
    }).join();
}

} // namespace

// The window's thread asks for short slices and keeps its niceness; the threads it starts are
// given the scheduler's own slices, not its short ones.
TEST(ThreadScheduling, TheWindowsThreadAloneRunsInShortSlices) {
    onOwnThread(2, [] {
        const util::ThreadScheduling before = util::threadScheduling();
        if (!util::scheduleAsWindowThread())
            GTEST_SKIP() << "this system refuses to set a thread's scheduling";
        const util::ThreadScheduling window = util::threadScheduling();
        EXPECT_EQ(window.niceness, 2);
        EXPECT_FALSE(window.batch);
        if (window.slice.count() == 0)
            GTEST_SKIP() << "this kernel does not tell a thread's slice";
        EXPECT_LE(window.slice, std::chrono::microseconds(500));
        EXPECT_LT(window.slice, before.slice);
        util::ThreadScheduling started;
        std::thread([&] { started = util::threadScheduling(); }).join();
        EXPECT_EQ(started.slice, before.slice);
        EXPECT_EQ(started.niceness, 2);
    });
}

// A worker is a batch thread at the niceness asked for, with the scheduler's own slices, though
// the window's thread that started it runs in short ones.
TEST(ThreadScheduling, AWorkerRunsAsABatchThreadBelowTheWindow) {
    onOwnThread(0, [] {
        const util::ThreadScheduling scheduler = util::threadScheduling();
        if (!util::scheduleAsWindowThread())
            GTEST_SKIP() << "this system refuses to set a thread's scheduling";
        util::ThreadScheduling worker;
        std::thread([&] {
            EXPECT_TRUE(util::scheduleAsWorker(4));
            worker = util::threadScheduling();
        }).join();
        EXPECT_TRUE(worker.batch);
        EXPECT_EQ(worker.niceness, 4);
        EXPECT_EQ(worker.slice, scheduler.slice);
        EXPECT_EQ(util::threadScheduling().niceness, 0); // the window's thread as it was
    });
}
