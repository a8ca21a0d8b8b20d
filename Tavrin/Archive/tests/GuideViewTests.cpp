/*
 * Checks GuideView's timed reveal. After appear() and the pending work, the first point shows; the
 * second follows 1.5 s later, and one second after that the padlock changes from the open gray
 * symbol to the closed green one. Also checks that the video source is read from the folder in
 * TAVRIN_RESOURCE_DIR and is empty when the file is not there.
 */
#include "Tavrin/Archive/GuideView.h"

#include "Platform/testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
using GuideViewTest = Testing::AppTest;

struct Reveal {
    bool first, second, locked;
    bool operator==(const Reveal&) const = default;
};
// Collects the three flags into one value so each step is checked with a single comparison.
Reveal reveal(const GuideView& view) { return {view.showFirstTextAndIcon(), view.showSecondTextAndIcon(), view.isLocked()}; }
} // namespace

TEST_F(GuideViewTest, RevealsThePointsAndClosesThePadlockOnTime)
{
    // Two fresh views run the same schedule, so the timing starts over on every opening.
    for (int appearance = 0; appearance < 2; ++appearance) {
        GuideView view; // every opening of the sheet builds a new screen
        EXPECT_EQ(reveal(view), (Reveal{false, false, false}));
        view.appear();
        scheduler.runPending();
        EXPECT_EQ(reveal(view), (Reveal{true, false, false}));
        // 1.49 s stays just short of the moment the second point shows.
        scheduler.advance(1.49);
        EXPECT_EQ(reveal(view), (Reveal{true, false, false}));
        scheduler.advance(0.01);
        EXPECT_EQ(reveal(view), (Reveal{true, true, false}));
        EXPECT_EQ(view.padlockSymbol(), "lock.open.fill");
        EXPECT_EQ(view.padlockColor(), "gray");
        scheduler.advance(1.0);
        EXPECT_EQ(reveal(view), (Reveal{true, true, true}));
        EXPECT_EQ(view.padlockSymbol(), "lock.fill");
        EXPECT_EQ(view.padlockColor(), "green");
    }
}

TEST_F(GuideViewTest, TheVideoComesFromTheBundleAndAMissingOneLeavesNoSource)
{
    qputenv("TAVRIN_RESOURCE_DIR", qgetenv("TAVRIN_SOURCE_DIR") + "/Tavrin/Archive/bundle");
    EXPECT_EQ(GuideView().videoSource().fileName(), "welcome.mov");
    // The test home holds no video file, so no source is given.
    qputenv("TAVRIN_RESOURCE_DIR", home.root().toUtf8());
    EXPECT_TRUE(GuideView().videoSource().isEmpty());
    qunsetenv("TAVRIN_RESOURCE_DIR");
}
