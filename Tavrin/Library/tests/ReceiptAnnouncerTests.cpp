#include "Tavrin/Library/ReceiptAnnouncer.h"

#include "Platform/Time/ManualScheduler.h"
#include "Platform/testing/FakeNotificationCenter.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Testing::FakeNotificationCenter;

class ReceiptAnnouncerTest : public ::testing::Test {
protected:
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed{scheduler};
    FakeNotificationCenter center{FakeNotificationCenter::Completions::Immediate};
    int made = 0;
    ReceiptAnnouncer announcer{QStringLiteral("CATEGORY"), [this](const QString& name) {
                                   return QStringLiteral("run%1_").arg(++made) + name;
                               }};
    int answered = 0;

    void arrive(int number)
    {
        announcer.announce(QStringLiteral("261213_0930%1_%2.m4a").arg(number % 60, 2, 10, QChar('0')).arg(number),
                           [this](std::optional<QString> error) {
                               EXPECT_FALSE(error);
                               ++answered;
                           });
    }
};

} // namespace

TEST_F(ReceiptAnnouncerTest, OneArrivalKeepsItsOwnTextsAndIsPostedAtOnce)
{
    arrive(7);
    ASSERT_EQ(center.added.size(), 1u);
    const auto& posted = center.added[0];
    EXPECT_EQ(posted.identifier, "run1_261213_093007_7.m4a");
    EXPECT_EQ(posted.content.title, "[Tavrin] 파일 수신 완료");
    EXPECT_EQ(posted.content.body, "워치로부터 7번 녹음파일을 정상적으로 수신하였습니다.");
    EXPECT_TRUE(posted.content.defaultSound);
    EXPECT_EQ(posted.content.categoryIdentifier, "CATEGORY");
    EXPECT_EQ(answered, 1);
    scheduler.advance(60);
    EXPECT_EQ(center.added.size(), 1u) << "nothing follows a lone arrival";
}

// Twenty arrivals in two seconds: the first at once, then one quiet update in place naming them
// all, with the latest number in the body; every arrival's completion runs once.
TEST_F(ReceiptAnnouncerTest, ABurstGivesTwoPostsOfOneNotification)
{
    for (int i = 1; i <= 20; ++i) {
        arrive(i);
        scheduler.advance(0.1);
    }
    EXPECT_EQ(center.added.size(), 1u) << "the update waits for a pause";
    scheduler.advance(ReceiptAnnouncer::quietTime);
    ASSERT_EQ(center.added.size(), 2u);
    const auto& update = center.added[1];
    EXPECT_EQ(update.identifier, center.added[0].identifier) << "updated in place";
    EXPECT_EQ(update.content.title, "녹음 20개를 받았습니다");
    EXPECT_EQ(update.content.body, "워치로부터 20번 녹음파일을 정상적으로 수신하였습니다.");
    EXPECT_FALSE(update.content.defaultSound);
    EXPECT_EQ(update.content.categoryIdentifier, "CATEGORY");
    EXPECT_EQ(answered, 20);
    scheduler.advance(60);
    EXPECT_EQ(center.added.size(), 2u);
}

// A steady trickle is shown as it goes, at most once per longest wait, all in one notification;
// after a long enough pause the next arrival has a notification of its own.
TEST_F(ReceiptAnnouncerTest, ATrickleUpdatesAtIntervalsAndAPauseStartsANewNotification)
{
    for (int i = 1; i <= 12; ++i) {
        arrive(i);
        scheduler.advance(1);
    }
    scheduler.advance(ReceiptAnnouncer::quietTime);
    ASSERT_GE(center.added.size(), 3u) << "shown while arriving, not only at the end";
    EXPECT_LE(center.added.size(), 1u + static_cast<std::size_t>(12 / ReceiptAnnouncer::longestWait) + 1);
    QSet<QString> identifiers;
    for (const auto& posted : center.added)
        identifiers.insert(posted.identifier);
    EXPECT_EQ(identifiers.size(), 1);
    EXPECT_EQ(center.added.back().content.title, "녹음 12개를 받았습니다");
    EXPECT_EQ(answered, 12);

    scheduler.advance(ReceiptAnnouncer::joinWindow);
    arrive(13);
    ASSERT_EQ(center.added.back().identifier, "run2_261213_093013_13.m4a");
    EXPECT_EQ(center.added.back().content.title, "[Tavrin] 파일 수신 완료");
}

TEST_F(ReceiptAnnouncerTest, WhatWaitsIsPostedWhenTheAnnouncerGoesAndErrorsReachEveryArrival)
{
    int errors = 0;
    {
        ReceiptAnnouncer shortLived{QString(), [](const QString& name) { return name; }};
        const auto count = [&errors](std::optional<QString> error) { errors += error ? 1 : 0; };
        shortLived.announce("a_1.wav", count);
        center.addError = QStringLiteral("refused");
        shortLived.announce("a_2.wav", count);
        shortLived.announce("a_3.wav", count);
        EXPECT_EQ(errors, 0);
        center.addError.reset();
        shortLived.announce("a_4.wav", count);
        center.addError = QStringLiteral("refused");
    }
    // The fake records only accepted posts: the last update was refused, and its three arrivals heard so.
    EXPECT_EQ(center.added.size(), 1u);
    EXPECT_EQ(errors, 3);
    scheduler.advance(60); // nothing scheduled outlives the announcer
}
