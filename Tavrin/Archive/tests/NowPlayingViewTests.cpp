/*
 * Builds a RecordingsListView over two generated WAV recordings, 180 and 30 seconds long, and
 * checks its now-playing bar against the list's RecorderModel. Playback starts from a detail sheet
 * opened by selecting a row. The bar then shows, drives and closes that playback whatever the list
 * shows: a sheet dismissed, a search hiding the row, another sheet opened or a recording deleted.
 * The bar's media state, and an MPRIS service on a private session bus, are checked to follow the
 * player. Calls from a second bus client pause, seek and stop it.
 */
#include "Tavrin/Archive/NowPlayingView.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Desktop/MprisService.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reports half volume; the detail-view tests show that a silent session gets a no-sound notice
// instead of playback, so a non-zero level lets play() really start.
class AudibleSession final : public Platform::AudioSession {
public:
    float outputVolume() const override { return 0.5f; }
};

class NowPlayingViewTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        // The session is installed before the list is built, so it is in place before anything
        // plays.
        Platform::AudioSession::setShared(&audio);
        QDir().mkpath(home.containerDir());
        // Both files exist before the list is made, so its model finds them when it loads; the 180
        // s file gives the 03:00 total checked below.
        ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240501_093000_7.wav", 180));
        ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240502_101500_8.wav", 30));
        list = std::make_unique<RecordingsListView>(nullptr);
    }
    void TearDown() override
    {
        // The list goes while its session is still installed; the shared pointer is then cleared
        // so it never refers to this member after the fixture is gone.
        list.reset();
        Platform::AudioSession::setShared(nullptr);
    }
    RecorderModel& model() { return list->recorderModel(); }
    // The bar belongs to the list, not to a sheet, so it is the same object across every sheet a
    // test opens and dismisses.
    NowPlayingView& bar() { return *list->nowPlaying(); }
    int rowNamed(const QString& name) { return list->rows()->rowNamed(name); }
    RecordingDetailView& open(const QString& name)
    {
        // Selecting a row is how a sheet opens; rowNamed looks in the current rows, which a search
        // may have narrowed.
        list->selectRow(rowNamed(name));
        return *list->detail();
    }

    AudibleSession audio;
    std::unique_ptr<RecordingsListView> list;
};

} // namespace

TEST_F(NowPlayingViewTest, ShowsWhatPlaysWhileTheArchiveIsBrowsedAndGoesWhenClosed)
{
    EXPECT_FALSE(bar().shown());
    RecordingDetailView& detail = open("240501_093000_7.wav");
    // Seeking before any play only sets where playback will start, so the bar stays hidden.
    detail.seekTo(11);
    EXPECT_FALSE(bar().shown()) << "a place alone is no playback";
    detail.play();
    ASSERT_TRUE(bar().shown());
    EXPECT_EQ(bar().title(), "녹음 7");
    EXPECT_TRUE(bar().isPlaying());
    // 11 s into the 180-second file reads as "00:11 / 03:00".
    EXPECT_EQ(bar().positionText(), "00:11 / 03:00");
    EXPECT_EQ(bar().playSymbol(), "pause.circle.fill");

    // Browsing: the sheet goes, a search narrows the list, another recording's sheet opens.
    list->dismissDetail();
    // Only the 8 recording matches this search, so the playing recording's row is hidden while the
    // bar keeps showing it.
    list->setSearchText("8");
    RecordingDetailView& other = open("240502_101500_8.wav");
    EXPECT_TRUE(bar().isPlaying());
    // The other sheet reflects its own recording, which is not the one in the player.
    EXPECT_FALSE(other.isPlaying());
    EXPECT_EQ(bar().title(), "녹음 7");
    list->dismissDetail();

    // Pause then resume through the bar; the resumed place must match the paused one within 0.01
    // s.
    bar().playPause();
    EXPECT_FALSE(model().isPlaying());
    EXPECT_EQ(bar().playDescription(), "재생");
    const double pausedAt = bar().currentTime();
    bar().playPause();
    EXPECT_TRUE(model().isPlaying());
    EXPECT_NEAR(bar().currentTime(), pausedAt, 0.01);

    // The spy is set before close() so the single recordingChanged from closing is counted.
    QSignalSpy gone(&bar(), &NowPlayingView::recordingChanged);
    bar().close();
    EXPECT_FALSE(bar().shown());
    EXPECT_FALSE(model().isPlaying());
    EXPECT_EQ(gone.count(), 1);
    // Closing stops playback, yet the model still returns the paused place for that file, within
    // half a second.
    EXPECT_NEAR(model().positionOf(QUrl::fromLocalFile(home.containerDir() + "/240501_093000_7.wav")), pausedAt, 0.5)
        << "the place stays for the next play";
}

TEST_F(NowPlayingViewTest, OpensTheDetailOfWhatPlaysEvenWhenASearchHidesIt)
{
    open("240501_093000_7.wav").play();
    list->dismissDetail();
    list->setSearchText("8");
    // One row left, and it is not the playing recording, so the list offers no row to select for
    // it.
    ASSERT_EQ(list->rows()->rowCount(), 1);
    // The bar opens the sheet for the player's recording directly, not through the narrowed rows.
    bar().open();
    ASSERT_NE(list->detail(), nullptr);
    EXPECT_EQ(list->detail()->title(), "녹음 7");
    EXPECT_TRUE(list->detail()->isPlaying());
    // Opening it again keeps the same sheet.
    RecordingDetailView* shown = list->detail();
    // A second open while that sheet is shown keeps the same sheet object rather than replacing
    // it.
    bar().open();
    EXPECT_EQ(list->detail(), shown);
}

TEST_F(NowPlayingViewTest, DeletingThePlayingRecordingStopsItAndTheBarGoes)
{
    open("240501_093000_7.wav").play();
    list->dismissDetail();
    ASSERT_TRUE(bar().shown());
    // Deletion is two steps, request then confirm; this first one targets the recording that is
    // not playing.
    list->requestDelete(rowNamed("240502_101500_8.wav"));
    list->confirmDelete();
    EXPECT_TRUE(bar().isPlaying()) << "another recording's deletion leaves it alone";

    list->requestDelete(rowNamed("240501_093000_7.wav"));
    list->confirmDelete();
    EXPECT_FALSE(bar().shown());
    EXPECT_FALSE(model().isPlaying());
    // Deleting the playing file releases the player entirely, not just pausing it.
    EXPECT_EQ(model().audioPlayer(), nullptr);
}

TEST_F(NowPlayingViewTest, TheMediaControlsStateFollowsThePlayer)
{
    using Status = Platform::MediaPlayerState::Status;
    // Before anything plays the bar publishes a default-constructed state.
    EXPECT_EQ(bar().mediaState(), Platform::MediaPlayerState{});
    RecordingDetailView& detail = open("240501_093000_7.wav");
    detail.play();
    Platform::MediaPlayerState state = bar().mediaState();
    EXPECT_EQ(state.status, Status::Playing);
    EXPECT_EQ(state.title, "녹음 7");
    EXPECT_NEAR(state.length, 180, 0.01);
    // Kept to show that switching recordings changes the track id.
    const QString firstTrack = state.trackId;
    EXPECT_FALSE(firstTrack.isEmpty());
    // A second play() on the same sheet pauses, which the state reports as Paused.
    detail.play();
    EXPECT_EQ(bar().mediaState().status, Status::Paused);

    // Another recording is another track.
    list->dismissDetail();
    open("240502_101500_8.wav").play();
    // The 30-second recording gets a new track id and its own length.
    EXPECT_NE(bar().mediaState().trackId, firstTrack);
    EXPECT_NEAR(bar().mediaState().length, 30, 0.01);
}

// The desktop's media panel over a bus of the test's own: it sees what plays and PlayPause pauses.
TEST_F(NowPlayingViewTest, TheDesktopsMediaControlsSeeAndDriveThePlayer)
{
    // The test's own bus keeps the registration away from the desktop's session bus; a failure to
    // start reports why.
    Testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.failure());
    // The last argument is a factory that opens the service's connection on the private bus under
    // the name "app".
    Platform::MprisService service(QStringLiteral("tavrin"), QStringLiteral("Tavrin"), QString(),
                                   [&bus] { return bus.connect(QStringLiteral("app")); });
    bar().connectMediaControls(service);
    // The spy is attached before start() so a registration that completes quickly is still seen.
    QSignalSpy registered(&service, &Platform::MprisService::registered);
    service.start();
    ASSERT_TRUE(registered.wait(10000));
    // A second client on the same bus plays the desktop's media panel.
    QDBusConnection panel = bus.connect(QStringLiteral("panel"));
    // Reads PlaybackStatus through the standard Properties.Get call; the reply's first argument is
    // a QDBusVariant that is unwrapped to a string.
    const auto status = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tavrin", "/org/mpris/MediaPlayer2",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
        return panel.call(get, QDBus::Block, 5000).arguments().value(0).value<QDBusVariant>().variant().toString();
    };
    EXPECT_EQ(status(), "Stopped");

    open("240501_093000_7.wav").play();
    list->dismissDetail();
    // Changes reach the bus asynchronously, so each later status is polled with qWaitFor rather
    // than read once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Playing"; }, 5000));

    QDBusMessage playPause = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tavrin", "/org/mpris/MediaPlayer2",
                                                            "org.mpris.MediaPlayer2.Player", "PlayPause");
    panel.call(playPause, QDBus::Block, 5000);
    // PlayPause pauses the model but leaves the bar up, since pausing is not closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isPlaying(); }, 5000));
    EXPECT_TRUE(bar().shown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Paused"; }, 5000));

    QDBusMessage seek = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tavrin", "/org/mpris/MediaPlayer2",
                                                       "org.mpris.MediaPlayer2.Player", "Seek");
    // MPRIS Seek takes a relative offset in microseconds, so this is 30 seconds forward; the check
    // allows one second of slack.
    seek << qlonglong(30'000'000);
    const double before = bar().currentTime();
    panel.call(seek, QDBus::Block, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar().currentTime() > before + 29; }, 5000));

    QDBusMessage stop = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.tavrin", "/org/mpris/MediaPlayer2",
                                                       "org.mpris.MediaPlayer2.Player", "Stop");
    // Stop acts like closing the bar: it goes and the status returns to Stopped.
    panel.call(stop, QDBus::Block, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar().shown(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Stopped"; }, 5000));
}
