/*
 * Tests playback in RecorderModel against real audio files: pause and resume, skips and seeks, a
 * place kept for each recording, the end of a file, unreadable files and deletions. The model's
 * progress timer runs on the scheduler's virtual time, so tests advance it to let the model
 * publish what the player reports; only playsToTheEnd waits in real time. The fixture writes two
 * short files of 0.6 s, one 30 s file, and a .wav that holds text.
 */
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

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
        // Waits up to ten seconds of real time for the output to finish.
        return QTest::qWaitFor([&] { return !model.audioPlayer()->isPlaying(); }, 10000);
    }
};

} // namespace

TEST_F(PlaybackTest, PauseKeepsThePlaceAndPlayResumesFromIt)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("long.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.duration(), 30.0, 0.01);
    EXPECT_TRUE(model.hasProgressTimer());

    // Moving the player directly reaches the model only after its timer ticks, which is why time
    // is advanced.
    model.audioPlayer()->setCurrentTime(12);
    scheduler.advance(0.1);
    EXPECT_NEAR(model.currentTime(), 12, 0.5);

    model.togglePlayback(url("long.wav"));
    EXPECT_FALSE(model.isPlaying());
    EXPECT_FALSE(model.hasProgressTimer());
    const double pausedAt = model.currentTime();
    EXPECT_NEAR(pausedAt, 12, 0.5);
    // The values are exactly equal: the place kept for the file is the time the model showed when
    // paused.
    EXPECT_EQ(model.positionOf(url("long.wav")), pausedAt);

    model.togglePlayback(url("long.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.currentTime(), pausedAt, 0.01);
    EXPECT_NEAR(model.audioPlayer()->currentTime(), pausedAt, 0.5);
}

TEST_F(PlaybackTest, SkipsAndSeeksMoveAPausedPlayerAndPublishAtOnce)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("long.wav"));
    model.pause();
    struct Case {
        const char* what;
        double from;
        std::function<void()> act;
        double expected;
    };
    const QUrl file = url("long.wav");
    // Each case seeks to from first and then acts, so the cases do not depend on each other, and
    // the player stays paused throughout; 27 + 10 stops at the 30 s length, and 4 - 10 stops at 0.
    const std::vector<Case> cases{
        {"forward 10", 5, [&] { model.skip(file, 10); }, 15},
        {"back 10 at 4 stops at 0", 4, [&] { model.skip(file, -10); }, 0},
        {"forward 10 at 3 before the end stops at the end", 27, [&] { model.skip(file, 10); }, 30},
        {"a seek beyond the end stops at the end", 0, [&] { model.seek(file, 99); }, 30},
        {"a seek before the start stops at 0", 9, [&] { model.seek(file, -5); }, 0},
        {"a seek that is no number changes nothing", 9, [&] { model.seek(file, std::nan("")); }, 9},
    };
    for (const Case& c : cases) {
        model.seek(file, c.from);
        c.act();
        EXPECT_NEAR(model.currentTime(), c.expected, 0.01) << c.what;
        EXPECT_NEAR(model.audioPlayer()->currentTime(), c.expected, 0.01) << c.what;
        EXPECT_FALSE(model.isPlaying()) << c.what;
    }
    model.seek(file, 20);
    model.togglePlayback(file);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.currentTime(), 20, 0.01);
}

TEST_F(PlaybackTest, ARecordingNeverPlayedTakesSkipsAndSeeksAsItsStartingPlace)
{
    RecorderModel model(nullptr);
    const QUrl file = url("long.wav");
    // The listing has already measured the file, though no player has been made.
    ASSERT_NEAR(model.durationOf(file), 30, 0.01); // measured by the listing
    EXPECT_EQ(model.audioPlayer(), nullptr);

    // Each skip on an unplayed file emits positionChanged once.
    QSignalSpy remembered(&model, &RecorderModel::positionChanged);
    model.skip(file, 10);
    model.skip(file, 10);
    EXPECT_EQ(model.positionOf(file), 20);
    EXPECT_EQ(remembered.count(), 2);
    // 20 + 30 would pass the measured 30 s, so it stops there.
    model.skip(file, 30);
    EXPECT_EQ(model.positionOf(file), 30); // not beyond the measured length
    // A seek replaces the skipped place, and still no player is made.
    model.seek(file, 7.5);
    EXPECT_EQ(model.audioPlayer(), nullptr);

    model.togglePlayback(file);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.currentTime(), 7.5, 0.01);
    EXPECT_NEAR(model.audioPlayer()->currentTime(), 7.5, 0.5);
}

TEST_F(PlaybackTest, EachRecordingKeepsItsPlaceWhileAnotherPlays)
{
    RecorderModel model(nullptr);
    QSignalSpy players(&model, &RecorderModel::playerChanged);
    model.togglePlayback(url("long.wav"));
    model.seek(url("long.wav"), 12);
    // A seek on a file that is not playing only sets its remembered place.
    model.seek(url("a.wav"), 0.3);

    // Starting another recording stops the first, which keeps its place.
    model.togglePlayback(url("a.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.playerURL(), url("a.wav"));
    EXPECT_NEAR(model.duration(), 0.6, 0.01);
    EXPECT_NEAR(model.currentTime(), 0.3, 0.01);
    EXPECT_NEAR(model.positionOf(url("long.wav")), 12, 0.5);
    // Two player changes: one for long.wav, one for a.wav.
    EXPECT_EQ(players.count(), 2);

    model.togglePlayback(url("long.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_NEAR(model.currentTime(), 12, 0.5);

    // Closing lets the player go; the place stays for the next play.
    model.stopPlayback();
    EXPECT_EQ(model.audioPlayer(), nullptr);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_FALSE(model.hasProgressTimer());
    EXPECT_NEAR(model.positionOf(url("long.wav")), 12, 0.5);
    // Two more: back to long.wav, then none after stopPlayback.
    EXPECT_EQ(players.count(), 4);
    model.play(url("long.wav"));
    EXPECT_NEAR(model.currentTime(), 12, 0.5);
}

TEST_F(PlaybackTest, AnUnreadableFileLogsAndLeavesPlaybackAlone)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("long.wav"));
    // Kept to check that the failed start neither replaces nor stops this player.
    Platform::AudioPlayer* previous = model.audioPlayer();

    Testing::StderrCapture err;
    model.togglePlayback(url("broken.wav"));
    EXPECT_TRUE(err.text().startsWith("Error playing recording: ")) << err.text().toStdString();
    EXPECT_EQ(model.audioPlayer(), previous);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_TRUE(previous->isPlaying());
    EXPECT_NEAR(model.duration(), 30.0, 0.01);
}

TEST_F(PlaybackTest, TheEndShowsAsPausedAndPlayStartsOverFromZero)
{
    for (const QString name : {"a.wav", "b.m4a"}) {
        RecorderModel model(nullptr);
        model.togglePlayback(url(name));
        ASSERT_TRUE(playsToTheEnd(model)) << name.toStdString();
        // The model notices the end on its next timer tick.
        scheduler.advance(0.1);
        EXPECT_FALSE(model.isPlaying()) << name.toStdString();
        EXPECT_FALSE(model.hasProgressTimer()) << name.toStdString();
        // At the end the model shows the player's own time, within 0.05 s of the length.
        EXPECT_EQ(model.currentTime(), model.audioPlayer()->currentTime());
        EXPECT_NEAR(model.currentTime(), model.duration(), 0.05) << name.toStdString();

        // Toggling at the end starts over at 0 instead of doing nothing.
        model.togglePlayback(url(name));
        EXPECT_TRUE(model.isPlaying());
        EXPECT_TRUE(model.hasProgressTimer());
        EXPECT_EQ(model.currentTime(), 0);
    }
}

TEST_F(PlaybackTest, AnEndedRecordingLeftForAnotherStartsOverWhenPlayedAgain)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("a.wav"));
    ASSERT_TRUE(playsToTheEnd(model));
    scheduler.advance(0.1);
    model.togglePlayback(url("long.wav"));
    // The ended file keeps its place at its end, yet playing it again starts from 0.
    EXPECT_NEAR(model.positionOf(url("a.wav")), 0.6, 0.05);
    model.togglePlayback(url("a.wav"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.currentTime(), 0);
}

TEST_F(PlaybackTest, DeletingTheRecordingThatPlaysStopsIt)
{
    RecorderModel model(nullptr);
    // A place set before any play is kept for a.wav until the file is deleted.
    model.seek(url("a.wav"), 0.2);
    model.togglePlayback(url("long.wav"));
    QSignalSpy players(&model, &RecorderModel::playerChanged);
    model.deleteRecordingAtURL(url("a.wav")); // not the one that plays
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.positionOf(url("a.wav")), 0);

    model.deleteRecordingAtURL(url("long.wav"));
    EXPECT_EQ(model.audioPlayer(), nullptr);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_FALSE(model.hasProgressTimer());
    // Only the deletion of the playing file changes the player.
    EXPECT_EQ(players.count(), 1);
    EXPECT_EQ(model.positionOf(url("long.wav")), 0);
}

TEST_F(PlaybackTest, ARecordingTakenFromTheFolderByOthersStopsAtTheNextListing)
{
    RecorderModel model(nullptr);
    model.togglePlayback(url("long.wav"));
    // A reload that still lists the playing file leaves it playing; once the file is gone from the
    // folder, the next reload stops playback and drops the player.
    model.loadRecordings();
    EXPECT_TRUE(model.isPlaying()); // still listed
    ASSERT_TRUE(QFile::remove(path("long.wav")));
    model.loadRecordings();
    EXPECT_EQ(model.audioPlayer(), nullptr);
    EXPECT_FALSE(model.isPlaying());
}
