/*
 * Drives ReceiverStay on a manual scheduler with a 60 second quiet span and records in left the
 * elapsed seconds each time its leave callback runs. Open transfers hold the stay however long
 * they last, and whenIdle work waits for the last open transfer to end.
 */
#include "Tavrin/App/ReceiverStay.h"

#include "Platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class ReceiverStayTest : public ::testing::Test {
protected:
    double elapsed() const { return start.msecsTo(scheduler.now()) / 1000.0; }

    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed{scheduler};
    QDateTime start = scheduler.now();
    std::vector<double> left;
    // Declared after the scheduler and start, so it is built once the clock is installed and
    // destroyed before it.
    ReceiverStay stay{60, [this] { left.push_back(elapsed()); }};
};

} // namespace

TEST_F(ReceiverStayTest, ATransferStreamingLongerThanTheQuietSpanIsNeverCut)
{
    stay.activity(); // the launch
    scheduler.advance(5);
    stay.transferStarted();
    for (int second = 6; second <= 95; ++second) { // a byte now and then for 90 s
        scheduler.advance(1);
        stay.transferProgressed();
    }
    EXPECT_TRUE(left.empty());
    scheduler.advance(30);
    // No progress from 95 to 125 still does not cut it, since the transfer is open; the callback
    // then fires at 125 + 60 = 185.
    stay.transferEnded(); // at 125 s
    scheduler.advance(59.9);
    EXPECT_TRUE(left.empty()) << "the quiet minute counts from the last byte";
    scheduler.advance(0.1);
    EXPECT_EQ(left, std::vector<double>{185});
}

TEST_F(ReceiverStayTest, ATransferThatStaysSilentIsWaitedForUntilTheLinkEndsIt)
{
    stay.activity();
    stay.transferStarted();
    scheduler.advance(200);
    EXPECT_TRUE(left.empty());
    stay.transferEnded();
    scheduler.advance(60);
    // Ended at 200, so the leave comes at 200 + 60 = 260.
    EXPECT_EQ(left, std::vector<double>{260});
}

TEST_F(ReceiverStayTest, WorkWaitingForIdleRunsOnceTheLastTransferEnds)
{
    int ran = 0;
    stay.whenIdle([&] { ++ran; });
    EXPECT_EQ(ran, 1) << "at once when nothing is under way";

    stay.transferStarted();
    // Two transfers open: idle work waits until both have ended, and runs only once even across a
    // later transfer.
    stay.transferStarted();
    stay.whenIdle([&] { ++ran; });
    EXPECT_TRUE(stay.transferring());
    stay.transferEnded();
    EXPECT_EQ(ran, 1);
    stay.transferEnded();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(stay.transferring());
    stay.transferStarted();
    stay.transferEnded();
    EXPECT_EQ(ran, 2) << "run once";
}
