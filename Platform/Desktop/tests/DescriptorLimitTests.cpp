/*
 * Checks DescriptorLimit's calculation of a raised soft limit for open files, and then raise() on
 * the running process, whose original limits the test puts back afterwards.
 */
#include "Platform/Desktop/DescriptorLimit.h"

#include <gtest/gtest.h>

using Platform::DescriptorLimit;

TEST(DescriptorLimit, TheSoftLimitRisesTowardsThePreferredNumberWithinTheHardOne)
{
    const struct {
        const char* what;
        rlim_t soft, hard, raised;
    } cases[] = {
        {"a desktop session's default", 1024, 524288, 8192},
        {"a low hard limit", 1024, 4096, 4096},
        {"already at the hard limit", 1024, 1024, 1024},
        {"no hard limit", 1024, RLIM_INFINITY, 8192},
        {"already higher: never lowered", 16384, 524288, 16384},
        {"no soft limit", RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY},
    };
    // The soft limit rises to the smaller of the preferred number and the hard limit, but never
    // drops. For example, soft 1024 and hard 4096 give 4096; an infinite soft limit stays
    // infinite.
    for (const auto& c : cases)
        EXPECT_EQ(DescriptorLimit::raisedSoftLimit(c.soft, c.hard, DescriptorLimit::preferred), c.raised) << c.what;
}

TEST(DescriptorLimit, RaisesThisProcessesSoftLimit)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // When the hard limit is below 2048, lowering the soft limit to 1024 would leave too little
    // room to see a rise.
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 2048)
        GTEST_SKIP() << "the hard limit leaves no room";
    rlimit low = saved;
    low.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

    // The two-argument call gives the expected value, so the test does not fix the preferred
    // number itself.
    const rlim_t expected = DescriptorLimit::raisedSoftLimit(1024, saved.rlim_max);
    EXPECT_EQ(DescriptorLimit::raise(), expected);
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, expected);
    EXPECT_EQ(now.rlim_max, saved.rlim_max) << "the hard limit stays";
    // Puts the original limits back so later tests in the same process see them unchanged.
    setrlimit(RLIMIT_NOFILE, &saved);
}
