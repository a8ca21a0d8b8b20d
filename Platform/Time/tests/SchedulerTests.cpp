/*
 * Checks ordering and clock movement under virtual time, repeating timers, cross-thread posting on
 * ManualScheduler, and holding of background work on QtScheduler.
 */
#include "Platform/Time/ManualScheduler.h"
#include "Platform/Time/QtScheduler.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Platform::ManualScheduler;

TEST(ManualScheduler, RunsDueWorkInOrderAndMovesTheClock)
{
    ManualScheduler scheduler;
    const QDateTime start = scheduler.now();
    std::vector<std::string> ran;
    // Posted out of due order (1.5 s, now, 0.8 s): advance(1.0) runs the immediate one, then the
    // 0.8 s one with the clock at 800 ms, and the 1.5 s one waits for the next 0.5 s.
    scheduler.mainAsyncAfter(1.5, [&] { ran.push_back("late"); });
    scheduler.mainAsync([&] { ran.push_back("now"); });
    scheduler.mainAsyncAfter(0.8, [&] { ran.push_back("soon:" + std::to_string(start.msecsTo(scheduler.now()))); });

    scheduler.advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "soon:800"}));
    scheduler.advance(0.5);
    EXPECT_EQ(ran.back(), "late");
    EXPECT_EQ(start.msecsTo(scheduler.now()), 1500);
}

TEST(ManualScheduler, RepeatingTimerRearmsUntilInvalidated)
{
    ManualScheduler scheduler;
    int ticks = 0;
    std::shared_ptr<Platform::RepeatingTimer> timer;
    timer = scheduler.scheduleRepeating(0.1, [&] {
        if (++ticks == 5)
            timer->invalidate();
    });
    // At 0.1 s intervals, 0.35 s reaches the ticks at 100, 200 and 300 ms; the long advance then
    // stops at five, since the fifth tick invalidates the timer.
    scheduler.advance(0.35);
    EXPECT_EQ(ticks, 3);
    scheduler.advance(10);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(timer->isValid());
}

TEST(ManualScheduler, WorkPostedFromAnotherThreadRunsOnTheWaitingThread)
{
    ManualScheduler scheduler;
    std::thread::id ranOn;
    std::thread poster([&] { scheduler.mainAsync([&] { ranOn = std::this_thread::get_id(); }); });
    // waitForWork runs the posted work on this thread, and the poster is joined only afterwards.
    ASSERT_TRUE(scheduler.waitForWork());
    poster.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtScheduler, HeldBackgroundWorkStartsOnRelease)
{
    Platform::QtScheduler scheduler;
    std::atomic<int> ran{0};
    Platform::QtScheduler::holdBackgroundWork();
    scheduler.background([&] { ++ran; });
    scheduler.background([&] { ++ran; });
    // Waiting for the pool here shows that nothing was started while the work was held.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(ran, 0);
    Platform::QtScheduler::releaseBackgroundWork();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(ran, 2);
    scheduler.background([&] { ++ran; }); // not held once released
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(ran, 3);
}
