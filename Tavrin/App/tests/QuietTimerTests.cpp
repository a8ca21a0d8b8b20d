/*
 * Feeds poke times to a QuietTimer with a 60 second span on a manual scheduler and records when
 * its callback runs, in seconds since the start. Each case lists absolute poke times, an absolute
 * end time and the expected firing times.
 */
#include "Tavrin/App/QuietTimer.h"

#include "Platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

struct QuietCase {
    const char* label;
    std::vector<double> pokes; // seconds from the start
    double until;
    std::vector<double> expected; // when it fired
};

class QuietTimerTest : public ::testing::TestWithParam<QuietCase> {};

} // namespace

TEST_P(QuietTimerTest, FiresOnlyAfterAFullQuietSpan)
{
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    const QDateTime start = scheduler.now();
    std::vector<double> fired;
    QuietTimer timer(60, [&] { fired.push_back(start.msecsTo(scheduler.now()) / 1000.0); });
    double now = 0;
    for (const double at : GetParam().pokes) {
        // Times are absolute, so the clock advances by the gap since the previous poke.
        scheduler.advance(at - now);
        now = at;
        timer.poke();
    }
    scheduler.advance(GetParam().until - now);
    EXPECT_EQ(fired, GetParam().expected);
}

// For activity_then_quiet the last poke is at 89, so the timer fires at 89 + 60 = 149 and stopping
// at 148.9 sees nothing; labels become the test names.
INSTANTIATE_TEST_SUITE_P(
    QuietTimer, QuietTimerTest,
    ::testing::Values(QuietCase{"alone", {0}, 120, {60}}, QuietCase{"just_short", {0}, 59.9, {}},
                      QuietCase{"activity_extends", {0, 30, 89}, 148.9, {}},
                      QuietCase{"activity_then_quiet", {0, 30, 89}, 149, {149}},
                      QuietCase{"again_after_firing", {0, 100}, 200, {60, 160}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(QuietTimer, NeverFiresAfterItIsGone)
{
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    int fired = 0;
    {
        // The timer is destroyed inside this block, before its 60 seconds pass, so the later
        // advance must not reach its callback.
        QuietTimer timer(60, [&] { ++fired; });
        timer.poke();
    }
    scheduler.advance(120);
    EXPECT_EQ(fired, 0);
}
