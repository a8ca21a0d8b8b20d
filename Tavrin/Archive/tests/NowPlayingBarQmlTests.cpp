// The now-playing bar as drawn: room only while the player holds a recording, its title and
// place, play and pause, stop, a press that opens the recording, and nothing for the pointer or
// screen readers while a sheet covers the archive.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Reports a fixed output volume of 0.5 instead of one read from the system.
class AudibleSession final : public Platform::AudioSession {
public:
    float outputVolume() const override { return 0.5f; }
};

// Loads NowPlayingBar.qml alone in a 390×56 window, bound to the list's now-playing model, with
// one 180 s recording in the container.
class NowPlayingBarQml : public Testing::AppTest {
protected:
    void SetUp() override
    {
        Platform::AudioSession::setShared(&audio);
        QDir().mkpath(home.containerDir());
        ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240501_093000_7.wav", 180));
        list = std::make_unique<RecordingsListView>(nullptr);
        ASSERT_TRUE(harness.load("NowPlayingBar.qml", {{"model", QVariant::fromValue<QObject*>(list->nowPlaying())}},
                                 QSize(390, 56)))
            << harness.errorString().toStdString();
        bar = qobject_cast<QQuickItem*>(harness.root());
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
        Platform::AudioSession::setShared(nullptr);
    }
    QUrl recording() const { return QUrl::fromLocalFile(home.containerDir() + "/240501_093000_7.wav"); }

    AudibleSession audio;
    std::unique_ptr<RecordingsListView> list;
    Testing::QmlHarness harness;
    QQuickItem* bar = nullptr;
};

} // namespace

TEST_F(NowPlayingBarQml, TakesRoomWhileAPlayerHoldsARecordingAndDrivesIt)
{
    // While no player holds a recording, the bar takes no height and offers no pause button.
    EXPECT_EQ(bar->implicitHeight(), 0);
    EXPECT_EQ(harness.findAccessible("일시정지", Role::Button), nullptr);

    RecorderModel& model = list->recorderModel();
    // Seeking before playing starts at 71 s, which shows as "01:11 / 03:00" against the 180 s
    // length.
    model.seek(recording(), 71);
    model.play(recording());
    ASSERT_TRUE(harness.waitFor([this] { return bar->implicitHeight() > 40; }));
    QQuickItem* title = harness.findByObjectName("nowPlayingTitle");
    QQuickItem* place = harness.findByObjectName("nowPlayingPosition");
    ASSERT_TRUE(title && place);
    EXPECT_EQ(title->property("text").toString(), "녹음 7");
    EXPECT_EQ(place->property("text").toString(), "01:11 / 03:00");

    QQuickItem* pause = harness.findAccessible("일시정지", Role::Button);
    ASSERT_NE(pause, nullptr);
    harness.tap(pause);
    EXPECT_FALSE(model.isPlaying());
    ASSERT_NE(harness.findAccessible("재생", Role::Button), nullptr);

    // The open button's accessible name is built from the recording's title; pressing it opens
    // that recording's detail.
    harness.tap(harness.findAccessible("녹음 7 열기", Role::Button));
    ASSERT_NE(list->detail(), nullptr);
    EXPECT_EQ(list->detail()->title(), "녹음 7");

    harness.tap(harness.findAccessible("재생 중지", Role::Button));
    // Stopping releases the audio player, and the bar's height then falls back to 0.
    EXPECT_EQ(model.audioPlayer(), nullptr);
    EXPECT_TRUE(harness.waitFor([this] { return bar->implicitHeight() == 0; }));
}

TEST_F(NowPlayingBarQml, UnderASheetItKeepsItsRoomButOffersNothing)
{
    list->recorderModel().play(recording());
    ASSERT_TRUE(harness.waitFor([this] { return harness.findAccessible("일시정지", Role::Button) != nullptr; }));
    // While covered, the bar keeps its height, but its buttons cannot be found by accessible name;
    // uncovering brings them back.
    bar->setProperty("covered", true);
    EXPECT_GT(bar->implicitHeight(), 40);
    EXPECT_EQ(harness.findAccessible("일시정지", Role::Button), nullptr);
    EXPECT_EQ(harness.findAccessible("녹음 7 열기", Role::Button), nullptr);
    bar->setProperty("covered", false);
    EXPECT_NE(harness.findAccessible("일시정지", Role::Button), nullptr);
}
