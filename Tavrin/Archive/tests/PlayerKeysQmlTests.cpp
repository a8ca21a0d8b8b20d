// The detail sheet with a keyboard and a pointer as a media app: Space plays and pauses whatever
// has the focus but the memo editor, Home goes to the start, a click never gives a button the
// focus, a closed sheet gives the focus back, and the playback position is one slider in seconds.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QAccessibleValueInterface>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Full volume, so play() starts playback instead of raising a no-sound notice.
class FullVolume final : public Platform::AudioSession {
public:
    float outputVolume() const override { return 1.0f; }
};

class PlayerKeysQml : public Testing::AppTest {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.containerDir());
        // Installed before the view is built, so it is in place before anything plays.
        Platform::AudioSession::setShared(&audio);
        ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/240501_093000_7.wav", 60));
        view = std::make_unique<RecordingsListView>(nullptr);
        // The QML list view gets the C++ view as its viewModel property; a load failure prints the
        // harness's error text.
        ASSERT_TRUE(harness.load("RecordingsListView.qml", {{"viewModel", QVariant::fromValue<QObject*>(view.get())}}))
            << harness.errorString().toStdString();
        // Key clicks go to the window, so it must be active before any test sends keys.
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        // Opens the detail sheet for the only recording.
        view->selectRow(0);
        ASSERT_NE(view->detail(), nullptr);
        detail = view->detail();
        // Until the sheet has risen into place.
        ASSERT_TRUE(harness.waitFor([this] {
            QQuickItem* panel = harness.findByObjectName("memoInput");
            while (panel && panel->objectName() != "sheetPanel")
                panel = panel->parentItem();
            return panel && panel->y() + panel->height() == harness.window()->height();
        }));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // keyClick sends press and release to the window, which delivers them to its active focus
        // item.
        QTest::keyClick(harness.window(), static_cast<Qt::Key>(key), modifiers);
    }
    QQuickItem* focused() const { return harness.window()->activeFocusItem(); }
    QQuickItem* button(const QString& objectName) const { return harness.findByObjectName(objectName); }

    FullVolume audio;
    std::unique_ptr<RecordingsListView> view;
    Testing::QmlHarness harness;
    RecordingDetailView* detail = nullptr;
};

} // namespace

TEST_F(PlayerKeysQml, SpacePlaysAndPausesWhateverWasClickedOrTabbedTo)
{
    QQuickItem* speed = button("speedButton");
    ASSERT_NE(speed, nullptr);
    // Each round must flip playback with Space, so the expected state alternates from one round to
    // the next.
    for (const char* clicked : {"speedButton", "skipForward", "playButton", "exportButton"}) {
        SCOPED_TRACE(clicked);
        if (QString(clicked) != "exportButton") {
            harness.tap(button(clicked));
            EXPECT_FALSE(button(clicked)->hasActiveFocus()) << "a click gives no focus";
        } else {
            // Focused as Tab would do it, so this round checks that Space on a focused button
            // toggles playback rather than pressing the button.
            button(clicked)->forceActiveFocus(Qt::TabFocusReason); // reached by Tab
        }
        const bool wasPlaying = detail->isPlaying();
        // Rate and copying state are sampled so Space can be shown to press neither the speed
        // button nor the export.
        const double rate = detail->playbackSpeed()->rate();
        key(Qt::Key_Space);
        EXPECT_NE(detail->isPlaying(), wasPlaying);
        EXPECT_EQ(detail->playbackSpeed()->rate(), rate) << "Space never presses the speed button";
        EXPECT_FALSE(detail->isCopying()) << "nor the export";
    }
}

TEST_F(PlayerKeysQml, ArrowsAndHomeMoveThePlaceAlsoWhilePausedAndTheMemoKeepsItsKeys)
{
    // Each Right moves 10 s, so two give 20 although nothing has played yet.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(detail->currentTime(), 20) << "before the first play";
    key(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(detail->currentTime(), 10);
    key(Qt::Key_Home);
    EXPECT_DOUBLE_EQ(detail->currentTime(), 0);
    // Leaves the place at 10 s before the memo takes the keys.
    key(Qt::Key_Right);

    QQuickItem* memo = harness.findByObjectName("memoInput");
    harness.tap(memo);
    // Focus arrives through QML asynchronously, so it is awaited before typing.
    ASSERT_TRUE(harness.waitFor([memo] { return memo->hasActiveFocus(); }));
    harness.typeText("a b");
    // In the editor Left and Home move the text cursor, so the text and the 10 s place both stay
    // as they were.
    key(Qt::Key_Left);
    key(Qt::Key_Home);
    EXPECT_EQ(detail->memoText(), "a b");
    EXPECT_FALSE(detail->isPlaying());
    EXPECT_DOUBLE_EQ(detail->currentTime(), 10) << "the memo's keys stay in the memo";
}

TEST_F(PlayerKeysQml, ClosingTheShareSheetGivesTheKeyboardBackToTheDetail)
{
    // Reached by Tab, pressed with Return (Space plays).
    button("exportButton")->forceActiveFocus(Qt::TabFocusReason);
    // Return presses the focused export button.
    key(Qt::Key_Return);
    ASSERT_TRUE(detail->isCopying());
    EXPECT_FALSE(detail->isPlaying());
    // Two seconds of scheduler time take the export past its progress display to the share sheet.
    scheduler.advance(2);
    ASSERT_TRUE(detail->isShareSheetPresented());
    ASSERT_TRUE(harness.waitFor([this] { return harness.findByObjectName("shareSheet") != nullptr; }));
    // The first Escape closes only the share sheet.
    key(Qt::Key_Escape);
    ASSERT_FALSE(detail->isShareSheetPresented());
    QQuickItem* panel = nullptr;
    // Finds the sheet panel by walking up from the memo editor; the focus check then accepts any
    // item under the panel's parent.
    for (QQuickItem* item = harness.findByObjectName("memoInput"); item; item = item->parentItem())
        if (item->objectName() == "sheetPanel")
            panel = item;
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(harness.waitFor([&] { return focused() && panel->parentItem()->isAncestorOf(focused()); }))
        << "the keyboard is back in the detail";
    key(Qt::Key_Space);
    EXPECT_TRUE(detail->isPlaying());
    // With the share sheet gone, Escape reaches the detail and closes it.
    key(Qt::Key_Escape);
    EXPECT_EQ(view->detail(), nullptr) << "a second Escape closes the detail";
}

TEST_F(PlayerKeysQml, ThePlaybackPositionIsOneSliderInSecondsThatScreenReadersSet)
{
    // Searched by accessible name and role, so exactly one slider may carry the position label.
    const QList<QQuickItem*> sliders = harness.findAllAccessible("재생 위치", Role::Slider);
    ASSERT_EQ(sliders.size(), 1);
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(sliders.first());
    ASSERT_NE(slider, nullptr);
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    // The range is the recording's 60 seconds.
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 60);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0);

    // Setting the value through the accessibility interface seeks, as a screen reader would.
    value->setCurrentValue(45.0);
    EXPECT_DOUBLE_EQ(detail->currentTime(), 45) << "before the first play";
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 45);
    detail->play();
    value->setCurrentValue(15.0);
    EXPECT_NEAR(detail->currentTime(), 15, 0.01) << "while playing";
    detail->play();
    // 99 lies beyond the 60-second file and is held at 60.
    value->setCurrentValue(99.0);
    EXPECT_DOUBLE_EQ(detail->currentTime(), 60) << "within the recording";
    // The value keeps following the player after a set.
    detail->seekTo(5);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 5);
}
