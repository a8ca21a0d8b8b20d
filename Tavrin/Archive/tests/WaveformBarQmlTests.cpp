// The detail sheet's playback track offscreen: the plain bar until the peaks are known, then the
// waveform, which scrubs exactly as the bar did; and the speed button beside the skips.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/testing/TestEnvironment.h"
#include "Platform/testing/WaveformFixtures.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Reports half output volume; the fixture installs it as the shared audio session and removes it
// in TearDown, before the member itself is destroyed.
class AudibleSession final : public Platform::AudioSession {
public:
    float outputVolume() const override { return 0.5f; }
};

class WaveformBarQml : public Testing::AppTest {
protected:
    void SetUp() override
    {
        Platform::AudioSession::setShared(&audio);
        QDir().mkpath(home.containerDir());
        // The 60-second recording is written before the model is built, so the model lists it and
        // the detail view can open it as the first recording.
        ASSERT_TRUE(Testing::writeSpeechLikeAudio(home.containerDir() + "/240501_093000_7.wav", 60));
        model = std::make_unique<RecorderModel>(nullptr);
        detail = std::make_unique<RecordingDetailView>(*model, model->recordings().at(0));
        // The view model reaches QML as the viewModel property; if loading fails, the harness's
        // error text goes into the failure message.
        ASSERT_TRUE(harness.load("RecordingDetailView.qml", {{"viewModel", QVariant::fromValue<QObject*>(detail.get())}}))
            << harness.errorString().toStdString();
        // The track's shown property tells whether the waveform or the plain bar is on screen.
        track = harness.findByObjectName("playbackProgress");
        ASSERT_NE(track, nullptr);
    }
    void TearDown() override
    {
        // Any QML warning raised during a test fails that test.
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
        Platform::AudioSession::setShared(nullptr);
    }
    bool waveformShown() const { return track->property("shown").toBool(); }
    // Where a press at x (and height y) on the track puts the recording.
    double pressAt(double x, double y)
    {
        harness.tap(track, QPointF(x, y));
        return model->currentTime();
    }

    AudibleSession audio;
    std::unique_ptr<RecorderModel> model;
    std::unique_ptr<RecordingDetailView> detail;
    Testing::QmlHarness harness; // after the view models: goes first
    QQuickItem* track = nullptr;
};

} // namespace

TEST_F(WaveformBarQml, TheWaveformScrubsToTheSamePositionsAsThePlainBar)
{
    detail->play();
    detail->play(); // stopped, the player kept: scrubbing moves it
    ASSERT_NE(model->audioPlayer(), nullptr);
    ASSERT_FALSE(waveformShown()) << "the plain bar until the worker has run";
    ASSERT_NE(harness.findByObjectName("plainProgress"), nullptr);

    const double width = track->width();
    const double middle = track->height() / 2;
    // The positions cover both edges, one pixel in from each, and several points between; they are
    // recorded on the plain bar first, so the waveform must reproduce them exactly.
    const QList<double> xs{0, 1, width * 0.1, width * 0.38, width / 2, width * 0.9, width - 1};
    QList<double> onBar;
    for (double x : xs)
        onBar.append(pressAt(x, middle));
    // Drags past either end show where the bar clamps; the waveform is later held to the same two
    // values.
    harness.drag(track, {width / 2, middle}, {width + 25, middle});
    const double draggedPastTheEnd = model->currentTime();
    harness.drag(track, {width / 2, middle}, {-25, middle});
    const double draggedPastTheStart = model->currentTime();

    // This runs the queued background decode; until it finishes, shown stays false and the plain
    // bar is used.
    scheduler.runPending();
    ASSERT_TRUE(harness.waitFor([this] { return waveformShown(); }));
    EXPECT_GT(detail->waveform()->levels().size(), 80);
    for (qsizetype i = 0; i < xs.size(); ++i) {
        SCOPED_TRACE(xs[i]);
        EXPECT_DOUBLE_EQ(pressAt(xs[i], middle), onBar[i]);
        // A y of 2 lies near the top edge, which checks that only x decides the position.
        EXPECT_DOUBLE_EQ(pressAt(xs[i], 2), onBar[i]) << "anywhere across the waveform's height";
    }
    harness.drag(track, {width / 2, middle}, {width + 25, middle});
    EXPECT_DOUBLE_EQ(model->currentTime(), draggedPastTheEnd);
    harness.drag(track, {width / 2, middle}, {-25, middle});
    EXPECT_DOUBLE_EQ(model->currentTime(), draggedPastTheStart);
    // This checks that the presses really moved the position, so equal pairs above cannot come
    // from an unchanged default.
    EXPECT_LT(onBar.first(), onBar.last());

    EXPECT_NE(harness.findAccessible("재생 위치", Role::Slider), nullptr) << "the slider stays for screen readers";
}

TEST_F(WaveformBarQml, TheWaveformDrawsThePlayedPartToThePlayhead)
{
    // The waveform is made visible first; the two play calls then start and stop playback so the
    // position can be set directly.
    scheduler.runPending();
    ASSERT_TRUE(harness.waitFor([this] { return waveformShown(); }));
    detail->play();
    detail->play();
    ASSERT_GT(model->duration(), 59.0);
    // A quarter of the recording, about 15 seconds of 60, should put the played part's right edge
    // and the playhead's centre a quarter of the way along the track.
    model->setCurrentTime(model->duration() * 0.25);
    QQuickItem* played = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (played = harness.findByObjectName("playedWaveform")) != nullptr; }))
        << "fades in";
    QQuickItem* playhead = harness.findByObjectName("playhead");
    ASSERT_NE(playhead, nullptr);
    EXPECT_NEAR(played->width(), track->width() * 0.25, 0.5);
    EXPECT_NEAR(playhead->x() + playhead->width() / 2, track->width() * 0.25, 1.0);
}

TEST_F(WaveformBarQml, TheSpeedButtonBesideTheSkipsShowsEachSpeedInTurn)
{
    // Controls are found by accessible name and role, as a screen reader would reach them.
    QQuickItem* button = harness.findAccessible("재생 속도", Role::Button);
    ASSERT_NE(button, nullptr);
    QQuickItem* skip = harness.findAccessible("10초 앞으로", Role::Button);
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(button->parentItem(), skip->parentItem()) << "in the row of the skips";
    EXPECT_EQ(button->property("text").toString(), "1×");

    QQuickItem* play = harness.findByObjectName("playButton");
    const double playCentre = play->mapToScene({play->width() / 2, 0}).x();
    // Five taps step through the speeds in this order and wrap back to 1×; at each step the label,
    // the accessible description (with × replaced by a word) and the play button's position are
    // checked.
    for (const char* expected : {"1.25×", "1.5×", "2×", "0.75×", "1×"}) {
        SCOPED_TRACE(expected);
        harness.tap(button);
        EXPECT_EQ(button->property("text").toString(), expected);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
                  QString(expected).replace("×", "배속"));
        EXPECT_NEAR(play->mapToScene({play->width() / 2, 0}).x(), playCentre, 0.5) << "the play button stays put";
    }
    // The play button stays centred in the window however wide the speed label grows.
    EXPECT_NEAR(playCentre, harness.window()->width() / 2.0, 1.0);
    // The loop left the speed at 1×, so one accessibility press should move it to 1.25×, just as a
    // tap would.
    EXPECT_TRUE(harness.accessibleAction(button));
    EXPECT_EQ(detail->playbackSpeed()->text(), "1.25×") << "the screen reader's press does what a tap does";
}
