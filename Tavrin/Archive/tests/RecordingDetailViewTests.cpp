/*
 * Exercises RecordingDetailView on a RecorderModel holding one 60-second WAV, with a session whose
 * output volume a test can change. The view shows a title, date and time that match the file name,
 * saves the memo into the model on each change, maps a pointer on the bar to a place and plays
 * through the model's single audio player. Export copies the file into a temporary folder before a
 * share sheet is presented, and deletion goes through the model. Timed steps run on the fixture's
 * scheduler, advanced by hand, and several tests check what a sheet leaves behind when it goes.
 */
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/ShareSheet.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/SoundServerVolume.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/PrivateSoundServer.h"
#include "Platform/testing/ProcessResources.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// The volume is a public field so a test can silence the output while playing.
class FixedVolumeSession final : public Platform::AudioSession {
public:
    float outputVolume() const override { return volume; }
    float volume = 0.5f;
};

class RecordingDetailViewTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        Platform::AudioSession::setShared(&audio);
        QDir().mkpath(home.containerDir());
        ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240501_093000_7.wav", 60));
        model = std::make_unique<RecorderModel>(nullptr);
        // The sheet is made for the model's first recording, the only one at this point.
        view = std::make_unique<RecordingDetailView>(*model, model->recordings().at(0));
        view->appear();
    }
    void TearDown() override
    {
        // The view goes before the model it refers to, then the shared session is cleared.
        view.reset();
        model.reset();
        Platform::AudioSession::setShared(nullptr);
    }
    // The export copy is named with the Tavrin_ prefix and the recording's file name, in
    // tavrin/tmp under the cache home.
    QString exportPath() const { return home.cacheHome() + "/tavrin/tmp/Tavrin_240501_093000_7.wav"; }

    FixedVolumeSession audio;
    std::unique_ptr<RecorderModel> model;
    std::unique_ptr<RecordingDetailView> view;
};

} // namespace

TEST_F(RecordingDetailViewTest, ShowsTitleDateAndKnownDurationBeforePlaying)
{
    EXPECT_EQ(view->title(), "녹음 7");
    // From 240501_093000_7 the sheet reads 2024-05-01 at 09:30; the duration is known before any
    // play.
    EXPECT_EQ(view->dateText(), "2024.05.01.");
    EXPECT_EQ(view->timeText(), "09:30");
    EXPECT_EQ(view->durationText(), "01:00");
    EXPECT_EQ(view->currentTimeText(), "00:00");
    EXPECT_EQ(view->playSymbol(), "play.circle.fill");
}

TEST_F(RecordingDetailViewTest, MemoIsSavedOnEveryChangeAndCutAt500Characters)
{
    view->setMemoText("첫 메모");
    EXPECT_EQ(model->memos().value(view->recording().id), "첫 메모");
    // Four characters, the space included.
    EXPECT_EQ(view->memoCounterText(), "4 / 500");

    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // The family emoji is several code points but counts as one character, so 499 letters plus the
    // emoji fill the 500 and the trailing b is cut without splitting the emoji.
    view->setMemoText(QString(499, 'a') + family + "b");
    EXPECT_EQ(view->memoText(), QString(499, 'a') + family);
    EXPECT_EQ(model->memos().value(view->recording().id), QString(499, 'a') + family);
    EXPECT_EQ(view->memoCounterText(), "500 / 500");

    // Clearing stores an empty memo rather than removing the entry.
    view->setMemoText("");
    EXPECT_TRUE(model->memos().contains(view->recording().id));
    EXPECT_EQ(model->memos().value(view->recording().id), "");
}

// A cut is said under the editor for a while; a second cut meanwhile keeps it up for its own while.
TEST_F(RecordingDetailViewTest, ACutMemoSaysSoForAWhile)
{
    view->setMemoText(QString(500, 'a'));
    EXPECT_EQ(view->memoNotice(), "") << "exactly the limit is no cut";
    int changes = 0;
    // Counts notice changes only from here, after the exact-limit text.
    QObject::connect(view.get(), &RecordingDetailView::memoNoticeChanged, [&] { ++changes; });
    view->setMemoText(QString(800, 'b'));
    EXPECT_EQ(view->memoText(), QString(500, 'b'));
    EXPECT_EQ(view->memoNotice(), "500자까지 입력할 수 있습니다");
    // One second before the first notice would end, a second cut starts its own while; 1.5 s later
    // the first would have ended, but the second keeps the notice up.
    scheduler.advance(RecordingDetailView::memoNoticeSeconds - 1);
    view->setMemoText(QString(501, 'c'));
    EXPECT_EQ(view->memoText(), QString(500, 'c'));
    scheduler.advance(1.5);
    EXPECT_EQ(view->memoNotice(), "500자까지 입력할 수 있습니다") << "the second cut's while runs on";
    scheduler.advance(RecordingDetailView::memoNoticeSeconds);
    EXPECT_EQ(view->memoNotice(), "");
    // The second cut emitted nothing, as the notice was already showing.
    EXPECT_EQ(changes, 2) << "shown once, hidden once";
}

TEST_F(RecordingDetailViewTest, SkipsAndScrubbingStayWithinTheRecording)
{
    // Before the first play they set where play starts.
    view->scrub(130, 390);
    // 130 on a 390-wide bar is a third of 60 s, so 20 s.
    EXPECT_DOUBLE_EQ(view->currentTime(), 20);
    EXPECT_EQ(view->currentTimeText(), "00:20");
    // Each skip is 10 s: 20 becomes 40, and one skip back gives 30.
    view->skipForward();
    view->skipForward();
    EXPECT_DOUBLE_EQ(view->currentTime(), 40);
    view->skipBackward();
    EXPECT_DOUBLE_EQ(view->currentTime(), 30);
    // None of this created a player; the place waits for the first play.
    EXPECT_EQ(model->audioPlayer(), nullptr);

    view->play();
    ASSERT_TRUE(view->isPlaying());
    // Play starts from the 30 s set before it.
    EXPECT_NEAR(view->currentTime(), 30, 0.01);
    auto* player = model->audioPlayer();
    player->setCurrentTime(4);
    // From 4 s a skip back stops at 0; from 57 s a skip forward stops at 60.
    view->skipBackward();
    EXPECT_NEAR(player->currentTime(), 0, 0.2);
    player->setCurrentTime(57);
    view->skipForward();
    EXPECT_NEAR(player->currentTime(), 60, 0.2);

    // 195 of 390 is half the bar, 30 s; -20 and 500 clamp to 0 and 60.
    view->scrub(195, 390);
    EXPECT_DOUBLE_EQ(model->currentTime(), 30);
    view->scrub(-20, 390);
    EXPECT_DOUBLE_EQ(model->currentTime(), 0);
    view->scrub(500, 390);
    EXPECT_DOUBLE_EQ(model->currentTime(), 60);
}

TEST_F(RecordingDetailViewTest, SilentOutputShowsTheNoticeAndLeavesPlaybackAlone)
{
    view->play();
    ASSERT_TRUE(view->isPlaying());
    audio.volume = 0;
    // With the output silent, play() while playing shows the notice instead of pausing.
    view->play();
    EXPECT_TRUE(view->isNoSoundAlert());
    EXPECT_TRUE(view->isPlaying());
    view->dismissNoSound();
    EXPECT_FALSE(view->isNoSoundAlert());
    EXPECT_TRUE(view->isPlaying());
}

// The same against a sound server of the test's own: an output at 0 and a muted one are silent.
TEST_F(RecordingDetailViewTest, TheSoundServersSilentOrMutedOutputShowsTheNotice)
{
    // Skipped where no pulseaudio program exists to start a private server.
    if (!Testing::PrivateSoundServer::available())
        GTEST_SKIP() << "no pulseaudio program to run a sound server with";
    Testing::PrivateSoundServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.failure());
    // A real session here, not the fixed one, so its volume monitor reads the private server.
    Platform::AudioSession session;
    Platform::AudioSession::setShared(&session);
    ASSERT_TRUE(session.setActive(true, nullptr));
    const struct {
        const char* what;
        double level;
        bool muted;
        float reads;
        bool notice;
    } cases[] = {
        {"at zero", 0.0, false, 0.0f, true},
        {"muted", 0.7, true, 0.0f, true},
        {"audible", 0.7, false, 0.7f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The monitor follows the server asynchronously, so its reading is awaited; a muted output
        // reads 0 whatever its level.
        ASSERT_TRUE(server.setVolume("speaker", {c.level}));
        ASSERT_TRUE(server.setMute("speaker", c.muted));
        const Platform::SoundServerVolume& monitor = *session.volumeMonitor();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return monitor.volume() && std::abs(*monitor.volume() - c.reads) < 0.001f; }, 10000));
        // Started from stopped: a silent output shows the notice and does not start, an audible
        // one plays.
        view->play();
        EXPECT_EQ(view->isNoSoundAlert(), c.notice);
        EXPECT_EQ(view->isPlaying(), !c.notice);
        view->dismissNoSound();
        // Pauses after the audible case so the next case starts stopped.
        if (view->isPlaying())
            view->play();
    }
}

TEST_F(RecordingDetailViewTest, ExportCopiesWithProgressThenSharesAndCleansUp)
{
    view->exportRecording();
    EXPECT_TRUE(view->isCopying());
    QStringList seen;
    QObject::connect(view.get(), &RecordingDetailView::exportChanged, [&] {
        if (view->isCopying())
            seen.append(view->copyingProgressText());
    });
    // runPending runs the copy; 0.95 s of ticks then show 10 % up to 90 % and the waiting line.
    scheduler.runPending();
    scheduler.advance(0.95);
    EXPECT_EQ(seen, (QStringList{"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "잠시만 기다려주세요..."}));
    EXPECT_TRUE(view->isCopying());
    // The share sheet comes once a full second has passed, not before.
    scheduler.advance(0.05);
    EXPECT_FALSE(view->isCopying());
    ASSERT_TRUE(view->isShareSheetPresented());
    EXPECT_EQ(view->tempFileURL(), exportPath());
    EXPECT_EQ(view->shareSheet()->text(), "이 파일은 Tavrin에 의한 녹음파일입니다.");
    // The copy has the source's size.
    EXPECT_EQ(QFile(exportPath()).size(), QFile(view->recording().path()).size());

    view->dismissShareSheet();
    EXPECT_FALSE(QFile::exists(exportPath()));
    // After dismissal there is no temporary URL and progress is back to 0.
    EXPECT_FALSE(view->tempFileURL());
    EXPECT_EQ(view->copyingProgress(), 0);
}

TEST_F(RecordingDetailViewTest, ExportReplacesAStaleCopyAndAFailureOnlyRemovesTheOverlay)
{
    // A five-byte stale file under the export name.
    QDir().mkpath(home.cacheHome() + "/tavrin/tmp");
    QFile stale(exportPath());
    stale.open(QIODevice::WriteOnly);
    stale.write("stale");
    stale.close();
    view->exportRecording();
    scheduler.advance(2);
    // Larger than five bytes, so the stale file was replaced by a full copy.
    EXPECT_GT(QFile(exportPath()).size(), 5);
    view->dismissShareSheet();

    // With the source gone the copy fails, and the failure is printed to stderr.
    QFile::remove(view->recording().path());
    Testing::StderrCapture err;
    view->exportRecording();
    scheduler.advance(2);
    EXPECT_TRUE(err.text().startsWith("Failed to copy file: ")) << err.text().toStdString();
    EXPECT_FALSE(view->isCopying());
    EXPECT_FALSE(view->isShareSheetPresented());
}

TEST_F(RecordingDetailViewTest, ConfirmedDeletionRemovesTheRecordingAndClosesTheSheet)
{
    int closes = 0;
    QObject::connect(view.get(), &RecordingDetailView::closeRequested, [&] { ++closes; });
    view->requestDelete();
    // requestDelete only raises the confirmation.
    EXPECT_TRUE(view->showDeleteAlert());
    view->cancelDelete();
    EXPECT_EQ(closes, 0);
    view->requestDelete();
    view->confirmDelete();
    EXPECT_EQ(closes, 1);
    // Confirming deletes through the model and asks once for the sheet to close.
    EXPECT_TRUE(model->recordings().isEmpty());
}

namespace {

// One scrub input: pointer x, bar width and the place expected.
struct ScrubCase {
    const char* name;
    double x;
    double barWidth;
    double expected; // seconds of the 60-second recording
};

// Reuses the fixture, so every case plays the same 60-second file.
class RecordingDetailScrubTest : public RecordingDetailViewTest, public ::testing::WithParamInterface<ScrubCase> {};

} // namespace

// The position is the pointer's place inside the bar, whatever the window's width.
TEST_P(RecordingDetailScrubTest, MapsThePointerInsideTheBarOntoTheDuration)
{
    const ScrubCase& test = GetParam();
    view->play();
    ASSERT_TRUE(view->isPlaying());
    // Example: x 305 on a 1220-wide bar is a quarter, 15 s; points left or right of the bar clamp
    // to 0 and 60.
    view->scrub(test.x, test.barWidth);
    EXPECT_DOUBLE_EQ(model->currentTime(), test.expected);
    // The player follows the model within 0.2 s.
    EXPECT_NEAR(model->audioPlayer()->currentTime(), test.expected, 0.2);
}

// The last argument names each case by its name field.
INSTANTIATE_TEST_SUITE_P(
    Positions, RecordingDetailScrubTest,
    ::testing::Values(ScrubCase{"leftEnd", 0, 330, 0}, ScrubCase{"middle", 165, 330, 30},
                      ScrubCase{"rightEnd", 330, 330, 60}, ScrubCase{"quarterOfAWideBar", 305, 1220, 15},
                      ScrubCase{"leftOfTheBar", -40, 330, 0}, ScrubCase{"rightOfTheBar", 900, 330, 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingDetailViewTest, ScrubbingWithoutAUsableBarChangesNothing)
{
    view->play();
    // Player and model both set to 12 so that any change shows.
    model->audioPlayer()->setCurrentTime(12);
    model->setCurrentTime(12);
    // A zero, negative or NaN width, or a NaN x, gives no usable ratio, so the place stays at 12.
    for (const auto& [x, width] : std::vector<std::pair<double, double>>{
             {10, 0}, {10, -5}, {std::nan(""), 330}, {10, std::nan("")}}) {
        view->scrub(x, width);
        EXPECT_DOUBLE_EQ(model->currentTime(), 12);
    }
}

// A sheet shows its own recording's playback and place only; closing it leaves playback running.
TEST_F(RecordingDetailViewTest, ClosingAPlayingSheetLeavesItPlayingAndAnotherSheetKeepsItsOwnPlace)
{
    ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240502_101500_8.wav", 30));
    // The new file is found on reload, which completes only once pending work runs.
    model->loadRecordings();
    scheduler.runPending();
    const auto other = std::find_if(model->recordings().cbegin(), model->recordings().cend(),
                                    [](const Recording& r) { return r.fileName() == "240502_101500_8.wav"; });
    ASSERT_NE(other, model->recordings().cend());

    view->play();
    ASSERT_TRUE(view->isPlaying());
    model->audioPlayer()->setCurrentTime(42);
    // A progress tick publishes the 42 s place and the pause symbol.
    scheduler.advance(0.1);
    EXPECT_EQ(view->playSymbol(), "pause.circle.fill");

    view->dismiss();
    view.reset();
    // Closing the sheet left the model, the player and its progress timer running.
    EXPECT_TRUE(model->isPlaying());
    EXPECT_TRUE(model->audioPlayer()->isPlaying());
    EXPECT_TRUE(model->hasProgressTimer());

    RecordingDetailView second(*model, *other);
    second.appear();
    // The second sheet shows its own 30 s file from 0, not the player's place.
    EXPECT_EQ(second.currentTimeText(), "00:00");
    EXPECT_EQ(second.durationText(), "00:30");
    EXPECT_EQ(second.playSymbol(), "play.circle.fill");
    EXPECT_FALSE(second.isPlaying());
    EXPECT_NEAR(model->duration(), 60, 0.01) << "the player keeps its own length";

    // The player still holds the first recording: this sheet's controls move only its own place.
    const double before = model->audioPlayer()->currentTime();
    // 55 of 330 on the 30 s file is 5 s, and a skip makes 15; the player's place does not move.
    second.scrub(55, 330);
    second.skipForward();
    EXPECT_NEAR(model->audioPlayer()->currentTime(), before, 0.5);
    EXPECT_DOUBLE_EQ(second.currentTime(), 15);
    EXPECT_TRUE(model->isPlaying());

    // Its play stops the first, which keeps its place, and starts from its own.
    second.play();
    EXPECT_TRUE(second.isPlaying());
    // Playing hands the model's player to the second recording.
    EXPECT_EQ(model->playerURL(), other->url);
    EXPECT_EQ(second.currentTimeText(), "00:15");
    EXPECT_EQ(second.durationText(), "00:30");
    // After the reload index 1 holds the first file, as the name check confirms.
    RecordingDetailView first(*model, model->recordings().at(1));
    EXPECT_EQ(first.recording().fileName(), "240501_093000_7.wav");
    EXPECT_FALSE(first.isPlaying());
    // The first recording kept its place near 42 s.
    EXPECT_NEAR(first.currentTime(), 42, 0.5);
}

// A sheet going away, dismissed or replaced, never stops playback; a paused player lets go of its
// output and keeps its place.
TEST_F(RecordingDetailViewTest, ASheetGoingAwayLeavesPlaybackAsItWas)
{
    struct Case {
        const char* name;
        bool playing;
        bool dismissFirst;
    };
    // Each case opens a fresh sheet; for the paused case a second play() pauses it.
    for (const Case& test : {Case{"destroyed while playing", true, false}, Case{"dismissed while playing", true, true},
                             Case{"paused before", false, true}}) {
        SCOPED_TRACE(test.name);
        auto sheet = std::make_unique<RecordingDetailView>(*model, model->recordings().at(0));
        sheet->play();
        if (!test.playing)
            sheet->play();
        ASSERT_EQ(model->isPlaying(), test.playing);
        const double place = model->audioPlayer()->currentTime();
        int toggles = 0;
        // Counts any isPlaying change while the sheet goes; none is allowed.
        auto connection = QObject::connect(model.get(), &RecorderModel::isPlayingChanged, [&] { ++toggles; });
        if (test.dismissFirst)
            sheet->dismiss();
        sheet.reset();
        QObject::disconnect(connection);
        EXPECT_EQ(model->isPlaying(), test.playing);
        EXPECT_EQ(model->audioPlayer()->isPlaying(), test.playing);
        // A paused player lets go of the output, a playing one keeps it.
        EXPECT_EQ(model->audioPlayer()->holdsOutput(), test.playing);
        EXPECT_EQ(toggles, 0);
        if (!test.playing) {
            EXPECT_DOUBLE_EQ(model->audioPlayer()->currentTime(), place);
        }
        // Pauses so the next case starts from a stopped model.
        model->pause();
    }
}

// An export copy goes when its sheet goes, whenever that happens during the export.
TEST_F(RecordingDetailViewTest, ClosingTheSheetDuringTheExportLeavesNoCopy)
{
    struct Case {
        const char* name;
        bool copyWritten;    // the background copy ran before the sheet went
        double progressTime; // seconds of progress shown before
    };
    // The cases run from before the background copy to just before the share sheet.
    for (const Case& test : {Case{"before the copy was written", false, 0}, Case{"right after the copy", true, 0},
                             Case{"at 40 %", true, 0.35}, Case{"waiting for the share sheet", true, 0.95}}) {
        SCOPED_TRACE(test.name);
        auto sheet = std::make_unique<RecordingDetailView>(*model, model->recordings().at(0));
        sheet->exportRecording();
        if (test.copyWritten) {
            // runPending runs the background copy, so the file exists before the sheet goes.
            scheduler.runPending();
            ASSERT_TRUE(QFile::exists(exportPath()));
        }
        scheduler.advance(test.progressTime);
        EXPECT_TRUE(sheet->isCopying());
        sheet->dismiss();
        sheet.reset();
        // Two seconds let any leftover step run before checking.
        scheduler.advance(2);
        EXPECT_FALSE(QFile::exists(exportPath()));
        // The whole tmp folder must be empty, not only the expected name.
        EXPECT_EQ(QDir(home.cacheHome() + "/tavrin/tmp").entryList(QDir::Files), QStringList());
    }
}

// A dismissed sheet may live on for a moment (it is deleted later): an export finishing then
// neither presents the share sheet nor keeps its copy.
TEST_F(RecordingDetailViewTest, AnExportFinishingAfterTheDismissalLeavesNoCopy)
{
    view->exportRecording();
    // Half a second in, the copy is written but the share sheet is not up.
    scheduler.advance(0.5);
    ASSERT_TRUE(QFile::exists(exportPath()));
    view->dismiss();
    // Past the point where the share sheet would come.
    scheduler.advance(1);
    EXPECT_FALSE(view->isShareSheetPresented());
    EXPECT_FALSE(QFile::exists(exportPath()));
}

TEST_F(RecordingDetailViewTest, ASheetClosedWithItsShareSheetUpRemovesTheCopy)
{
    view->exportRecording();
    scheduler.advance(2);
    ASSERT_TRUE(view->isShareSheetPresented());
    ASSERT_TRUE(QFile::exists(exportPath()));
    // Destroying the view with the share sheet up removes the copy.
    view.reset();
    EXPECT_FALSE(QFile::exists(exportPath()));
}

// A sheet opened, played, paused and closed again and again keeps nothing of an earlier round:
// each player goes with its pipeline, whose bus holds a pair of sockets.
TEST_F(RecordingDetailViewTest, OpeningPlayingAndClosingTheSheetAgainAndAgainLeavesNothingBehind)
{
    // The fixture's sheet is dropped so each round builds its own.
    view.reset();
    auto round = [&] {
        RecordingDetailView sheet(*model, model->recordings().at(0));
        sheet.appear();
        // load(300) starts the waveform load, which runPending lets finish, as a shown sheet
        // would.
        sheet.waveform()->load(300);
        scheduler.runPending();
        sheet.play();
        // A round counts only if playback started and the position moved past 0 within 10 s.
        const bool ran = sheet.isPlaying() &&
                         QTest::qWaitFor([&] { return model->audioPlayer()->currentTime() > 0; }, 10000);
        sheet.play();
        sheet.dismiss();
        return ran && !model->isPlaying();
    };
    // Five warm-up rounds come before the counts are taken, so first-use setup is not charged to
    // later rounds.
    for (int warmUp = 0; warmUp < 5; ++warmUp)
        ASSERT_TRUE(round());
    const int descriptors = Testing::openDescriptors();
    const int threads = Testing::threads();
    for (int again = 0; again < 45; ++again)
        ASSERT_TRUE(round()) << again;
    // After 45 more rounds, at most two extra descriptors and two extra threads are allowed.
    EXPECT_LE(Testing::openDescriptors(), descriptors + 2);
    EXPECT_LE(Testing::threads(), threads + 2);
}
