/*
 * Checks PlayerUIView, which plays a bundled clip muted and looping into a QVideoSink, and
 * AmbienceVid, which builds such a view from the folder named by TAVRIN_RESOURCE_DIR. Playback
 * starts only once a sink is set and pauses when the sink is taken away. Destroying the view
 * pauses the player at once, stops it one release step later and deletes it a step after that, all
 * on the installed scheduler. An empty URL gives no player and prints nothing.
 */
#include "Tavrin/Archive/AmbienceVid.h"
#include "Tavrin/Archive/PlayerUIView.h"

#include "Platform/testing/TestEnvironment.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QSignalSpy>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <type_traits>

// Checked at compile time: the view has no constructor taking a QDataStream.
static_assert(!std::is_constructible_v<PlayerUIView, QDataStream&>, "never restored from an archive");

namespace {

// The clip lives in the source tree, found through TAVRIN_SOURCE_DIR.
QString bundleFolder() { return qEnvironmentVariable("TAVRIN_SOURCE_DIR") + "/Tavrin/Archive/bundle"; }

} // namespace

TEST(PlayerUIViewTest, PlaysTheClipSilentlyAndEndlesslyIntoTheSink)
{
    PlayerUIView view(QUrl::fromLocalFile(bundleFolder() + "/welcome.mov"));
    QMediaPlayer* player = view.player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->loops(), QMediaPlayer::Infinite);
    ASSERT_NE(player->audioOutput(), nullptr);
    EXPECT_TRUE(player->audioOutput()->isMuted());

    // No sink means nowhere to draw, so the player has not started.
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState) << "nowhere to draw yet";

    QVideoSink sink;
    QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
    view.setVideoSink(&sink);
    // A frame may already have arrived by the time setVideoSink returns, so the spy's count is
    // checked before waiting; on timeout the player's error text is printed.
    ASSERT_TRUE(frames.count() > 0 || frames.wait(10000)) << player->errorString().toStdString();
    EXPECT_EQ(sink.videoSize(), QSize(250, 300));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(player->error(), QMediaPlayer::NoError);
}

TEST(PlayerUIViewTest, AMissingClipLeavesAnEmptyFrameWithoutError)
{
    // Captures stderr to show that the empty URL logs nothing.
    Testing::StderrCapture console;
    PlayerUIView view{QUrl()};
    QVideoSink sink;
    view.setVideoSink(&sink);
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_FALSE(sink.videoFrame().isValid());
    EXPECT_EQ(console.text(), "");
}

TEST(AmbienceVidTest, MakesOnePlayerOfTheBundledClipOrNoneWhenItIsMissing)
{
    // The temporary home supplies a folder with no clip to point the resource variable at.
    Testing::TemporaryHome home;
    qputenv("TAVRIN_RESOURCE_DIR", bundleFolder().toUtf8());
    {
        AmbienceVid clip;
        ASSERT_TRUE(clip.hasVideo());
        EXPECT_EQ(clip.playerView().player()->source().fileName(), "welcome.mov");
    }
    qputenv("TAVRIN_RESOURCE_DIR", home.root().toUtf8());
    AmbienceVid missing;
    EXPECT_FALSE(missing.hasVideo());
    // Unset so later tests do not inherit the variable.
    qunsetenv("TAVRIN_RESOURCE_DIR");
}

// Closing never stops a playing pipeline on the closing turn: the player pauses at once, stops a
// step later and is released a step after that; the shown sink can go first without harm.
TEST(PlayerUIViewTest, ClosingPausesAtOnceThenStopsAndReleasesOnLaterTurns)
{
    Platform::ManualScheduler scheduler;
    // While installed, the manual scheduler replaces the real one, so the release steps run only
    // when advanced.
    Platform::ScopedScheduler installed(scheduler);
    auto view = std::make_unique<PlayerUIView>(QUrl::fromLocalFile(bundleFolder() + "/welcome.mov"));
    // The QPointer turns null when the player is deleted, which is how its release is observed.
    QPointer<QMediaPlayer> player = view->player();
    auto sink = std::make_unique<QVideoSink>();
    QSignalSpy frames(sink.get(), &QVideoSink::videoFrameChanged);
    view->setVideoSink(sink.get());
    ASSERT_TRUE(frames.count() > 0 || frames.wait(10000)) << player->errorString().toStdString();

    // The sink goes before the view to show that this order does no harm.
    sink.reset();
    view.reset();
    ASSERT_FALSE(player.isNull());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PausedState);
    // One release step later the player is stopped but still alive; the second step deletes it.
    scheduler.advance(PlayerUIView::releaseStepSeconds);
    ASSERT_FALSE(player.isNull());
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
    scheduler.advance(PlayerUIView::releaseStepSeconds);
    EXPECT_TRUE(player.isNull()) << "released";
}

TEST(PlayerUIViewTest, FramesFollowTheSinkItIsGivenAndStopWhenItIsTaken)
{
    PlayerUIView view(QUrl::fromLocalFile(bundleFolder() + "/welcome.mov"));
    QVideoSink first;
    QSignalSpy firstFrames(&first, &QVideoSink::videoFrameChanged);
    view.setVideoSink(&first);
    ASSERT_TRUE(firstFrames.count() > 0 || firstFrames.wait(10000));
    // Taking the sink away pauses the player rather than stopping it.
    view.setVideoSink(nullptr);
    // Counted right after the sink is taken, so no further frame may arrive on the first sink.
    const int before = firstFrames.count();
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PausedState);

    QVideoSink second;
    QSignalSpy secondFrames(&second, &QVideoSink::videoFrameChanged);
    view.setVideoSink(&second);
    // A new sink resumes playback at once.
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PlayingState);
    ASSERT_TRUE(secondFrames.count() > 0 || secondFrames.wait(10000));
    EXPECT_EQ(firstFrames.count(), before) << "the first sink no longer receives";
}
