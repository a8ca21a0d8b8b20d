/*
 * Checks the fake notification center that tests install in place of the real one. While a fake is
 * alive, UserNotificationCenter::current() returns it. The fake counts settings requests, keeps
 * the requested options, keeps the notifications that were added, and answers with its configured
 * status and add error. By default its answers wait for the test scheduler. Once the fake is
 * destroyed, current() is a DesktopNotificationCenter again.
 */
#include "Platform/Desktop/DesktopNotificationCenter.h"
#include "Platform/testing/FakeNotificationCenter.h"
#include "Platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace Platform;
using Testing::FakeNotificationCenter;

class FakeNotificationCenterTest : public Testing::AppTest {};

TEST_F(FakeNotificationCenterTest, StandsInAsCurrentAndAnswersAsConfigured)
{
    std::vector<QString> log;
    {
        FakeNotificationCenter fake;
        ASSERT_EQ(&UserNotificationCenter::current(), &fake);
        fake.status = AuthorizationStatus::Denied;
        fake.getNotificationSettings([&](AuthorizationStatus status) { log.push_back(describe(status)); });
        // The status is Denied, so the authorization request is expected to report refused.
        fake.requestAuthorization(6, [&](bool granted, std::optional<QString>) { log.push_back(granted ? "granted" : "refused"); });
        fake.add({"a", {"title", "body", true, {}}}, [&](std::optional<QString> error) { log.push_back(error.value_or("added")); });
        fake.addError = "full";
        // Only the first notification lands in added, because addError was set before the second
        // call.
        fake.add({"b", {}}, [&](std::optional<QString> error) { log.push_back(error.value_or("added")); });
        EXPECT_TRUE(log.empty()); // answers come through the scheduler, like the real ones
        scheduler.runPending();

        // Denied is printed by describe with raw value 1.
        EXPECT_EQ(log, (std::vector<QString>{"UNAuthorizationStatus(rawValue: 1)", "refused", "added", "full"}));
        ASSERT_EQ(fake.added.size(), 1u);
        EXPECT_EQ(fake.added[0].content.title, "title");
        EXPECT_EQ(fake.authorizationRequests, std::vector<int>{6});
        EXPECT_EQ(fake.settingsRequests, 1);
    }
    EXPECT_NE(dynamic_cast<DesktopNotificationCenter*>(&UserNotificationCenter::current()), nullptr);
}

TEST_F(FakeNotificationCenterTest, CanAnswerWithinTheCall)
{
    // Immediate completions call back inside add itself, so no scheduler run is needed.
    FakeNotificationCenter fake(FakeNotificationCenter::Completions::Immediate);
    bool added = false;
    fake.add({"a", {}}, [&](std::optional<QString> error) { added = !error; });
    EXPECT_TRUE(added);
}
