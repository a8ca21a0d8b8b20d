/*
 * Tests the audio session's bookkeeping of categories and activation, the swapping of the
 * process-wide shared session, and the sound server volume monitor that an active session
 * provides. The monitor tests run a private sound server and change its outputs' volume, mute
 * state and default sink. They then poll the monitor in real time until it reports the expected
 * level. The monitor's pauses between connection attempts run on the fixture's virtual scheduler,
 * which the tests advance one second at a time. They also check that repeated failed attempts
 * leave the counts of descriptors and threads unchanged, and that deactivating the session stops
 * the monitor.
 */
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/SoundServerVolume.h"
#include "Platform/testing/PrivateSoundServer.h"
#include "Platform/testing/ProcessResources.h"
#include "Platform/testing/TestEnvironment.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Platform::AudioSession;
using Platform::AudioSessionError;
using Platform::SoundServerVolume;

TEST(AudioSession, RecordsKnownCategoriesAndRefusesUnknownOnes)
{
    AudioSession session;
    AudioSessionError error;
    // Each accepted category replaces the recorded one, so Playback, the last entry, is recorded
    // when the loop ends.
    for (const QString& category : {Platform::AVAudioSessionCategoryAmbient, Platform::AVAudioSessionCategoryPlayAndRecord,
                                    Platform::AVAudioSessionCategoryPlayback}) {
        EXPECT_TRUE(session.setCategory(category, &error));
        EXPECT_EQ(session.category(), category);
    }

    // A refused category fills the error with a description and the offending name under
    // "category" in userInfo. The previous category stays recorded.
    EXPECT_FALSE(session.setCategory("AVAudioSessionCategoryLoud", &error));
    EXPECT_EQ(error.description, "Unknown audio session category \"AVAudioSessionCategoryLoud\"");
    EXPECT_EQ(error.userInfo.value("category").toString(), "AVAudioSessionCategoryLoud");
    EXPECT_EQ(session.category(), Platform::AVAudioSessionCategoryPlayback);

    EXPECT_TRUE(session.setActive(true, &error));
    EXPECT_TRUE(session.isActive());
    // A null error pointer is accepted.
    EXPECT_TRUE(session.setActive(false, nullptr));
    EXPECT_FALSE(session.isActive());
}

TEST(AudioSession, SharedCanBeReplacedAndRestored)
{
    AudioSession& real = AudioSession::shared();
    AudioSession standIn;
    // The replacement must be unset with nullptr before standIn leaves scope, because shared()
    // returns its address until then.
    AudioSession::setShared(&standIn);
    EXPECT_EQ(&AudioSession::shared(), &standIn);
    AudioSession::setShared(nullptr);
    EXPECT_EQ(&AudioSession::shared(), &real);
}

namespace {

// The longest real time a poll waits for the server or monitor to catch up, in milliseconds.
constexpr int serverTimeoutMs = 10000;

// Against a sound server of the test's own; real time passes in the server, the monitor's pauses
// between attempts run on virtual time.
class SoundServerVolumeTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        if (!Testing::PrivateSoundServer::available())
            GTEST_SKIP() << "no pulseaudio program to run a sound server with";
    }
    // qWaitFor keeps processing events and rechecking the condition until it holds or the timeout
    // passes, and returns whether it finally held.
    static bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, serverTimeoutMs); }
    static bool reads(const SoundServerVolume& monitor, float expected)
    {
        // An unknown volume (nullopt) never matches, so this waits for a known volume within 0.001
        // of the expected one.
        return eventually([&] { return monitor.volume() && std::abs(*monitor.volume() - expected) < 0.001f; });
    }
    // Virtual time on, a second at a time, to the end of the pause before the next attempt (which
    // may have failed at once).
    bool nextAttempt(const SoundServerVolume& monitor)
    {
        // The failure count is taken before advancing, so an attempt that fails at once is still
        // seen even though the state returns to Waiting.
        const int failures = monitor.failures();
        auto began = [&] { return monitor.state() != SoundServerVolume::State::Waiting || monitor.failures() != failures; };
        // This advances at most maxRetryDelay seconds, the longest pause the monitor can be in,
        // and stops as soon as the attempt has begun.
        for (int second = 0; second < SoundServerVolume::maxRetryDelay && !began(); ++second)
            scheduler.advance(1);
        return began();
    }
};

} // namespace

// Every change of the default output's volume or mute state reaches the monitor without a query of
// its own; a muted output reads 0.
TEST_F(SoundServerVolumeTest, FollowsTheVolumeAndMuteStateOfTheDefaultOutput)
{
    Testing::PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.failure());
    ASSERT_TRUE(server.setVolume("speaker", {0.5}));
    AudioSession session;
    ASSERT_TRUE(session.setActive(true, nullptr));
    ASSERT_NE(session.volumeMonitor(), nullptr);
    const SoundServerVolume& monitor = *session.volumeMonitor();
    ASSERT_TRUE(reads(monitor, 0.5f));
    // The first reading arrives on a live connection, so the state is Connected.
    EXPECT_EQ(monitor.state(), SoundServerVolume::State::Connected);

    // The expected volume is the loudest channel (0.3 and 0.6 give 0.6), is capped at 1.0 (1.5
    // gives 1.0), and is 0 whenever the output is muted, whatever its channels are.
    const struct {
        const char* what;
        std::initializer_list<double> channels;
        bool muted;
        float volume;
    } steps[] = {
        {"the loudest channel", {0.3, 0.6}, false, 0.6f},
        {"above the normal volume", {1.5}, false, 1.0f},
        {"muted", {1.0}, true, 0.0f},
        {"unmuted", {0.8}, false, 0.8f},
        {"at zero", {0.0}, false, 0.0f},
        {"muted at zero", {0.0}, true, 0.0f},
        {"up again", {0.25}, false, 0.25f},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Mute is set before volume in each step, and the poll waits for the combined result, so
        // readings in between do not matter.
        ASSERT_TRUE(server.setMute("speaker", step.muted));
        ASSERT_TRUE(server.setVolume("speaker", step.channels));
        EXPECT_TRUE(reads(monitor, step.volume)) << monitor.volume().value_or(-1);
        // The session's outputVolume reports the monitor's reading.
        EXPECT_NEAR(session.outputVolume(), step.volume, 0.001);
    }
}

TEST_F(SoundServerVolumeTest, ANewDefaultOutputIsFollowed)
{
    Testing::PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.failure());
    ASSERT_TRUE(server.addSink("headphones"));
    ASSERT_TRUE(server.setVolume("headphones", {0.25}));
    SoundServerVolume monitor;
    // A monitor is used here without a session and is started directly.
    monitor.start();
    // The first sink, "speaker", is the default and was never given a volume, so it reads 1.0.
    ASSERT_TRUE(reads(monitor, 1.0f)) << "the first output, at its normal volume";

    ASSERT_TRUE(server.setDefaultSink("headphones"));
    EXPECT_TRUE(reads(monitor, 0.25f));
    ASSERT_TRUE(server.setMute("headphones", true));
    EXPECT_TRUE(reads(monitor, 0.0f));
    // The speaker's volume is changed while it is not the default, and it must show up once the
    // speaker becomes the default again.
    ASSERT_TRUE(server.setVolume("speaker", {0.5}));
    ASSERT_TRUE(server.setDefaultSink("speaker"));
    EXPECT_TRUE(reads(monitor, 0.5f));
}

// No server: the volume is unknown, which reads as full so playback is never refused, and the
// monitor tries again and again without starting anything or keeping a descriptor of a failed try.
// It finds a server that started later, and one that came back after going away.
TEST_F(SoundServerVolumeTest, WithoutAServerTheVolumeIsUnknownAndEveryAttemptLeavesNothingBehind)
{
    Testing::PrivateSoundServer server; // not started: its socket does not exist
    AudioSession session;
    ASSERT_TRUE(session.setActive(true, nullptr));
    SoundServerVolume& monitor = *session.volumeMonitor();
    // The first failed attempt leaves the monitor Waiting with no known volume, and outputVolume
    // then reads 1.0.
    ASSERT_TRUE(eventually([&] { return monitor.state() == SoundServerVolume::State::Waiting; }));
    EXPECT_EQ(monitor.volume(), std::nullopt);
    EXPECT_EQ(session.outputVolume(), 1.0f);

    // The baselines are taken after the first attempt, so any resource the monitor keeps across
    // attempts is already counted.
    const int descriptors = Testing::openDescriptors();
    const int threads = Testing::threads();
    for (int attempt = 2; attempt <= 50; ++attempt) {
        ASSERT_TRUE(nextAttempt(monitor)) << attempt;
        ASSERT_TRUE(eventually([&] { return monitor.state() == SoundServerVolume::State::Waiting; })) << attempt;
        // Each of attempts 2 to 50 raises the failure count by exactly one.
        ASSERT_EQ(monitor.failures(), attempt);
    }
    EXPECT_EQ(Testing::openDescriptors(), descriptors);
    EXPECT_EQ(Testing::threads(), threads);
    EXPECT_EQ(session.outputVolume(), 1.0f);

    ASSERT_TRUE(server.start()) << qPrintable(server.failure());
    ASSERT_TRUE(server.setVolume("speaker", {0.5}));
    // The next scheduled attempt finds the server that has just started.
    ASSERT_TRUE(nextAttempt(monitor));
    EXPECT_TRUE(reads(monitor, 0.5f)) << "a server that started later";

    server.stop();
    ASSERT_TRUE(eventually([&] { return monitor.state() == SoundServerVolume::State::Waiting; }));
    EXPECT_EQ(monitor.volume(), std::nullopt) << "the server went away";
    ASSERT_TRUE(server.start()) << qPrintable(server.failure());
    // A single first-length pause is enough, because the delay restarts after a connection instead
    // of growing from the earlier failures.
    scheduler.advance(SoundServerVolume::firstRetryDelay);
    // The restarted server's speaker was not given a volume, so it reads 1.0.
    EXPECT_TRUE(reads(monitor, 1.0f)) << "the server came back; the pause started afresh after the last connection";

    session.setActive(false, nullptr);
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.volume(), std::nullopt);
    // The thread count baseline was taken while the monitor's library thread existed, so stopping
    // it leaves one fewer.
    EXPECT_EQ(Testing::threads(), threads - 1) << "the library's thread ended";
}
