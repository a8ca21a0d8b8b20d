/*
 * Checks that NotificationCenter delivers a posted name only to the observers registered for that
 * name, and not at the moment of posting. Delivery is queued on the main queue and runs when the
 * fixture's scheduler runs its pending tasks. A delivery already in the queue is dropped if its
 * observer was removed, or its centre destroyed, before the queue runs.
 */
#include "Tavrin/Kit/NotificationCenter.h"

#include "Platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

using NotificationCenterTest = Testing::AppTest;

TEST_F(NotificationCenterTest, DeliversToMatchingObserversOnTheMainQueue)
{
    NotificationCenter center;
    int setupCompleted = 0, other = 0;
    center.addObserver("PasscodeSetupCompleted", [&] { ++setupCompleted; });
    center.addObserver("Other", [&] { ++other; });

    center.post("PasscodeSetupCompleted");
    EXPECT_EQ(setupCompleted, 0) << "delivery goes through the main queue";
    // Nothing is delivered until the fixture's scheduler runs the pending queue.
    scheduler.runPending();
    EXPECT_EQ(setupCompleted, 1);
    EXPECT_EQ(other, 0);
}

TEST_F(NotificationCenterTest, RemovedObserversGetNothingEvenWhenAlreadyQueued)
{
    NotificationCenter center;
    int calls = 0;
    const auto token = center.addObserver("PasscodeSetupCompleted", [&] { ++calls; });
    center.post("PasscodeSetupCompleted");
    // The observer is removed between the first post and the run, so even the delivery already
    // queued must be dropped.
    center.removeObserver(token);
    center.post("PasscodeSetupCompleted");
    scheduler.runPending();
    EXPECT_EQ(calls, 0);
}

TEST_F(NotificationCenterTest, ACentreThatWentAwayDeliversNothing)
{
    int calls = 0;
    {
        NotificationCenter center;
        center.addObserver("PasscodeSetupCompleted", [&] { ++calls; });
        center.post("PasscodeSetupCompleted");
    }
    // The delivery queued by the destroyed centre still runs here, and it must not reach the
    // observer.
    scheduler.runPending();
    EXPECT_EQ(calls, 0);
}
