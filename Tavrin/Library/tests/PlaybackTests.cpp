#include "Tavrin/Library/RecorderModel.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PlaybackTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.containerDir());
        ASSERT_TRUE(Testing::writeWav(path("a.wav"), 0.6));
        ASSERT_TRUE(Testing::writeM4a(path("b.m4a"), 0.6));
        ASSERT_TRUE(Testing::writeWav(path("long.wav"), 30));
        QFile text(path("broken.wav"));
        text.open(QIODevice::WriteOnly);
        text.write("plain text");
    }
    QString path(const QString& name) const { return home.containerDir() + "/" + name; }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // Real time passes in the audio output; the model's own timer runs on virtual time.
    static bool playsToTheEnd(RecorderModel& model)
    {
        return QTest::qWaitFor([&] { return !model.audioPlayer()->isPlaying(); }, 10000);
    }
};

} // namespace

TEST_F(PlaybackTest, ToggleStartsFromZeroStopsAndStartsAgainFromZero)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("long.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.duration(), 30.0, 0.01);
    EXPECT_TRUE(model.hasProgressTimer());

    model.audioPlayer()->setCurrentTime(12);
    scheduler.advance(0.1);
    EXPECT_NEAR(model.currentTime(), 12, 0.5);

    model.togglePlayback(url("long.wav"));
    EXPECT_FALSE(model.isPlaying());
    EXPECT_FALSE(model.hasProgressTimer());

    model.togglePlayback(url("long.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.currentTime(), 0);
    EXPECT_LT(model.audioPlayer()->currentTime(), 1.0);
}

TEST_F(PlaybackTest, ToggleOnAnotherRecordingOnlyStopsTheOneThatPlays)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("long.wav"));
    Platform::AudioPlayer* first = model.audioPlayer();
    model.togglePlayback(url("a.wav"));
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.audioPlayer(), first);
    model.togglePlayback(url("a.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.duration(), 0.6, 0.01);
}

TEST_F(PlaybackTest, AnUnreadableFileLogsAndLeavesPlaybackAlone)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("long.wav"));
    model.audioPlayer()->stop(); // a stopped player lets the next toggle try to open
    Platform::AudioPlayer* previous = model.audioPlayer();

    Testing::StderrCapture err;
    model.togglePlayback(url("broken.wav"));
    EXPECT_TRUE(err.text().startsWith("Error playing recording: ")) << err.text().toStdString();
    EXPECT_EQ(model.audioPlayer(), previous);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.duration(), 30.0, 0.01);
}

TEST_F(PlaybackTest, PlayingToTheEndKeepsIsPlayingAndStopsTheTimer)
{
    for (const QString name : {"a.wav", "b.m4a"}) {
        RecorderModel model(nullptr);
        model.togglePlayback(url(name));
        ASSERT_TRUE(playsToTheEnd(model)) << name.toStdString();
        scheduler.advance(0.1);
        EXPECT_TRUE(model.isPlaying()) << name.toStdString();
        EXPECT_FALSE(model.hasProgressTimer()) << name.toStdString();
        EXPECT_EQ(model.currentTime(), model.audioPlayer()->currentTime());

        model.togglePlayback(url(name));
        EXPECT_TRUE(model.isPlaying());
        EXPECT_TRUE(model.hasProgressTimer());
        EXPECT_EQ(model.currentTime(), 0);
    }
}
