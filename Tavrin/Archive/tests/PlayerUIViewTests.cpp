#include "Tavrin/Archive/AmbienceVid.h"
#include "Tavrin/Archive/PlayerUIView.h"

#include "Platform/testing/TestEnvironment.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <type_traits>

static_assert(!std::is_constructible_v<PlayerUIView, QDataStream&>, "never restored from an archive");

namespace {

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

    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState) << "nowhere to draw yet";

    QVideoSink sink;
    QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
    view.setVideoSink(&sink);
    ASSERT_TRUE(frames.count() > 0 || frames.wait(10000)) << player->errorString().toStdString();
    EXPECT_EQ(sink.videoSize(), QSize(250, 300));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(player->error(), QMediaPlayer::NoError);
}

TEST(PlayerUIViewTest, AMissingClipLeavesAnEmptyFrameWithoutError)
{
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
    qunsetenv("TAVRIN_RESOURCE_DIR");
}
