/*
 * Tests AudioPlayer::saneRate and the process-wide default rate that newly opened players adopt.
 */
#include "Platform/Audio/AudioPlayer.h"
#include "Platform/testing/AudioFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::AudioPlayer;

TEST(PlaybackRate, OutOfRangeOrSenselessRatesAreMadeSafe)
{
    // From the cases, rates in [0.25, 4] are kept and finite positive rates outside that range are
    // clamped to the nearer end. Zero, negative, NaN and infinite rates become 1.0.
    const struct {
        double asked;
        double kept;
    } cases[] = {
        {1.0, 1.0}, {0.75, 0.75}, {2.0, 2.0}, {0.25, 0.25}, {4.0, 4.0}, {0.1, 0.25}, {10.0, 4.0}, {0.0, 1.0},
        {-2.0, 1.0}, {std::nan(""), 1.0}, {std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(AudioPlayer::saneRate(c.asked), c.kept);
    }
}

TEST(PlaybackRate, NewPlayersStartWithTheDefaultAndKeepTheirOwn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("a.wav");
    ASSERT_TRUE(Testing::writeWav(path, 1.0));
    AudioPlayer::setDefaultPlaybackRate(1.5);
    auto first = AudioPlayer::open(path, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->playbackRate(), 1.5);
    // A player's own rate goes through the same sanitising, so -1 becomes 1.0. The default stays
    // at 1.5.
    first->setPlaybackRate(-1);
    EXPECT_EQ(first->playbackRate(), 1.0);

    // A senseless default is also replaced by 1.0.
    AudioPlayer::setDefaultPlaybackRate(std::nan(""));
    EXPECT_EQ(AudioPlayer::defaultPlaybackRate(), 1.0);
    auto second = AudioPlayer::open(path, nullptr);
    EXPECT_EQ(second->playbackRate(), 1.0);
    // The duration of the 1-second file stays 1.0 whatever the rate.
    EXPECT_EQ(second->duration(), 1.0) << "lengths stay in the recording's own time";
}
