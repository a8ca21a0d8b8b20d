/*
 * Checks the speed button model built over a RecorderModel. Each next() steps through a fixed
 * cycle of rates, stores the choice under the preference key playback_rate and sets AudioPlayer's
 * process-wide default playback rate. A stored value that is not one of the offered speeds reads
 * as 1. Persistence is checked by reopening the preference store from its file, and one test plays
 * a real four-second file at 2× against a wall clock.
 */
#include "Tavrin/Archive/PlaybackSpeed.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"
#include "Prefs/Prefs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PlaybackSpeedTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.containerDir());
        // The default playback rate is process-wide, so it is reset before and after each test to
        // keep one test's choice from reaching the next.
        Platform::AudioPlayer::setDefaultPlaybackRate(1.0);
    }
    void TearDown() override { Platform::AudioPlayer::setDefaultPlaybackRate(1.0); }
    QString path(const QString& name) const { return home.containerDir() + "/" + name; }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // Reads the raw stored double, bypassing PlaybackSpeed.
    static double stored() { return Platform::UserDefaults::standard().doubleForKey("playback_rate"); }
    static void restart()
    {
        // Reopens the store from its own file, so what follows sees only what was written there.
        auto& store = Platform::UserDefaults::standard();
        store.reopen(store.filePath());
    }
};

} // namespace

TEST_F(PlaybackSpeedTest, EachPressShowsAndKeepsTheNextSpeedAndTheFifthComesBackToOne)
{
    RecorderModel model(nullptr);
    PlaybackSpeed speed(model);
    QSignalSpy changed(&speed, &PlaybackSpeed::rateChanged);
    EXPECT_EQ(speed.text(), "1×");
    EXPECT_EQ(speed.description(), "1배속");
    EXPECT_EQ(speed.accessibleName(), "재생 속도");
    // With nothing chosen, the raw read is the registered default of 1.
    EXPECT_EQ(stored(), 1.0) << "the registered default";

    // The cycle from 1 runs 1.25, 1.5, 2, 0.75 and back to 1, so the fifth press returns to the
    // start; "2×" and "1×" show that whole rates drop their decimals.
    const struct {
        double rate;
        const char* text;
        const char* description;
    } presses[] = {{1.25, "1.25×", "1.25배속"}, {1.5, "1.5×", "1.5배속"}, {2.0, "2×", "2배속"}, {0.75, "0.75×", "0.75배속"},
                   {1.0, "1×", "1배속"}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.text);
        speed.next();
        EXPECT_EQ(speed.rate(), press.rate);
        EXPECT_EQ(speed.text(), press.text);
        EXPECT_EQ(speed.description(), press.description);
        // Raw store, Prefs wrapper and player default must agree after every press.
        EXPECT_EQ(stored(), press.rate);
        EXPECT_EQ(Prefs::get(Prefs::Keys::playback_rate()), press.rate);
        EXPECT_EQ(Platform::AudioPlayer::defaultPlaybackRate(), press.rate);
    }
    // rateChanged fires once per press, including the press that lands back on 1.
    EXPECT_EQ(changed.size(), 5);
}

TEST_F(PlaybackSpeedTest, AStoredValueThatIsNoOfferedSpeedReadsOne)
{
    // Each case is written raw to the store before a new PlaybackSpeed reads it; only a value
    // equal to an offered speed survives, so a qint64 2 reads as 2 while the string "2" falls back
    // to 1.
    const struct {
        const char* name;
        QVariant stored;
        double reads;
    } cases[] = {
        {"absent", QVariant(), 1.0},
        {"an offered speed", 1.5, 1.5},
        {"another number", 3.0, 1.0},
        {"negative", -2.0, 1.0},
        {"zero", 0.0, 1.0},
        {"text", QStringLiteral("2"), 1.0},
        {"an integer", QVariant::fromValue<qint64>(2), 2.0},
    };
    RecorderModel model(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::UserDefaults::standard().setObject(c.stored, "playback_rate");
        PlaybackSpeed speed(model);
        EXPECT_EQ(speed.rate(), c.reads);
        // The rate read at construction is pushed as the default too, even when it is the fallback
        // 1.
        EXPECT_EQ(Platform::AudioPlayer::defaultPlaybackRate(), c.reads) << "what new players start with";
        speed.next();
        // Whatever was read, next() moves to a different rate.
        EXPECT_NE(speed.rate(), c.reads) << "a press still moves on";
    }
}

TEST_F(PlaybackSpeedTest, TheChoiceSurvivesARestartAndAppliesToEveryRecording)
{
    ASSERT_TRUE(Testing::writeWav(path("a.wav"), 30));
    ASSERT_TRUE(Testing::writeWav(path("b.wav"), 30));
    {
        RecorderModel model(nullptr);
        PlaybackSpeed speed(model);
        // Two presses from 1 give 1.5.
        speed.next();
        speed.next();
        ASSERT_EQ(speed.rate(), 1.5);
    }
    // The reopened store and the reset default mean the 1.5 below can only come from what was
    // written to the file.
    restart();
    Platform::AudioPlayer::setDefaultPlaybackRate(1.0); // a fresh process

    RecorderModel model(nullptr);
    PlaybackSpeed speed(model);
    EXPECT_EQ(speed.text(), "1.5×");
    // togglePlayback on a stopped file starts it, and the new player takes the stored rate.
    model.togglePlayback(url("a.wav"));
    ASSERT_NE(model.audioPlayer(), nullptr);
    EXPECT_EQ(model.audioPlayer()->playbackRate(), 1.5);

    // From 1.5 the next speed is 2.
    speed.next();
    EXPECT_EQ(model.audioPlayer()->playbackRate(), 2.0) << "the playing recording follows at once";
    // Stops a and starts b; the new player is made at the current 2.
    model.togglePlayback(url("a.wav"));
    model.togglePlayback(url("b.wav"));
    EXPECT_EQ(model.audioPlayer()->playbackRate(), 2.0) << "and so does the next one";
    // Stops b so nothing plays when the test ends.
    model.togglePlayback(url("b.wav"));
}

// Real audio output: the recording's 4 s of media time pass in about 2 s at 2×, and the
// published times stay in the recording's own time.
TEST_F(PlaybackSpeedTest, AtTwiceTheSpeedARecordingEndsInAboutHalfItsLength)
{
    // 4 s of media at 2× should take about 2 s of real time.
    constexpr double length = 4.0;
    ASSERT_TRUE(Testing::writeWav(path("four.wav"), length));
    // Written straight to the store so PlaybackSpeed picks up 2 at construction.
    Platform::UserDefaults::standard().setDouble(2.0, "playback_rate");
    RecorderModel model(nullptr);
    PlaybackSpeed speed(model);
    ASSERT_EQ(speed.rate(), 2.0);

    model.togglePlayback(url("four.wav"));
    ASSERT_NE(model.audioPlayer(), nullptr);
    // Media time against real time, from the first position the output reports (its start-up
    // latency is not the speed) to the end.
    QElapsedTimer clock;
    clock.start();
    double firstPosition = -1;
    qint64 firstAt = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const double position = model.audioPlayer()->currentTime();
        // Only the first qualifying poll is recorded, since firstPosition stays set after that;
        // polling ends when the player stops at the end of the file.
        if (firstPosition < 0 && position > 0.05 && position < length) {
            firstPosition = position;
            firstAt = clock.elapsed();
        }
        return !model.audioPlayer()->isPlaying();
    }, 30000));
    // Example: first seen at 0.3 s, then 3.7 media seconds in 1.85 real seconds gives a rate of
    // 2.0.
    const double wall = (clock.elapsed() - firstAt) / 1000.0;
    ASSERT_GE(firstPosition, 0);
    ASSERT_LT(firstPosition, 1.5) << "seen early enough to measure";
    // At the end the player reports exactly the file's length.
    EXPECT_EQ(model.audioPlayer()->currentTime(), length);
    const double mediaPerSecond = (length - firstPosition) / wall;
    EXPECT_GT(mediaPerSecond, 1.5) << "media seconds per real second; 1× would be 1";
    EXPECT_LT(mediaPerSecond, 3.0);

    // One more scheduler tick runs the model's progress update after the end.
    scheduler.advance(0.1);
    EXPECT_EQ(model.currentTime(), length) << "the published position is the recording's own time";
    EXPECT_FALSE(model.hasProgressTimer()) << "the tick saw the end";
}
