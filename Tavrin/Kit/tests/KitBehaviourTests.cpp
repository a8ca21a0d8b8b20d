// What each kit control does beyond a plain press: springing back, dismissal, order, swipes, scrubbing.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Fixture that turns harness failures into test failures: a failed load stops the test with the
// harness's error, and any QML warning collected during the test fails it at teardown.
class KitBehaviour : public ::testing::Test {
protected:
    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed load marks the
    // test failed while the calling test body keeps running.
    void load(const QString& file, const QVariantMap& properties = {})
    {
        ASSERT_TRUE(harness.load(file, properties)) << harness.errorString().toStdString();
    }
    // Runs after every test body, so a test passes only if loading and driving the control
    // produced no QML warnings.
    void TearDown() override
    {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
    }
    // Looks the element up by accessible name and role, as a screen reader would; a miss is
    // recorded as a non-fatal failure naming it, and null is returned.
    QQuickItem* accessible(const QString& name, Role role)
    {
        QQuickItem* item = harness.findAccessible(name, role);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item;
    }

    Testing::QmlHarness harness;
};

TEST_F(KitBehaviour, SwitchRowShowsTheOwnersValueWhetherItTakesTheFlipOrNot)
{
    // The test never writes toggled back into checked, so the root plays an owner that refuses
    // every flip.
    load("SwitchRow.qml", {{"text", "앱 잠금 사용"}, {"checked", false}});
    QQuickItem* toggle = harness.findByObjectName("switch");
    QSignalSpy spy(harness.root(), SIGNAL(toggled(bool)));

    // The tap must report the wish through toggled yet leave the switch showing the owner's false;
    // the toggle action below is held to the same rule.
    harness.tap(toggle);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(toggle->property("checked").toBool()) << "a refused flip springs back";
    harness.accessibleAction(toggle, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(toggle->property("checked").toBool());

    // Only a change from the owner, through the root's checked property, moves the switch.
    harness.root()->setProperty("checked", true);
    EXPECT_TRUE(toggle->property("checked").toBool()) << "the owner's value is shown";
}

TEST_F(KitBehaviour, SheetTakesItsShareOfTheWindowAndIsDismissedByTapOutsideOrDragDown)
{
    // A height fraction of 0.4 of the 844-pixel window is 337.6, which the panel is expected to
    // round to 338; its open resting y is then 844 − 338 = 506.
    load("Sheet.qml", {{"open", true}, {"heightFraction", 0.4}});
    QSignalSpy dismissed(harness.root(), SIGNAL(dismissed()));
    QQuickItem* panel = harness.findByObjectName("sheetPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 338);
    // The panel's y is polled until it reaches the resting position rather than read at once.
    ASSERT_TRUE(harness.waitFor([panel] { return panel->y() == 844 - 338; }));

    // A point 200 pixels into the panel lies on the sheet itself; the backdrop tap below at y 100
    // lies above the panel's top at 506.
    harness.tap(panel, QPointF(195, 200));
    EXPECT_EQ(dismissed.count(), 0) << "a tap on the sheet itself";
    harness.tap(harness.findByObjectName("sheetBackdrop"), QPointF(195, 100));
    EXPECT_EQ(dismissed.count(), 1);

    // A 30-pixel drag down must not dismiss and a 190-pixel drag must, so the dismiss distance
    // lies somewhere between the two.
    harness.drag(panel, {195, 10}, {195, 40});
    EXPECT_EQ(dismissed.count(), 1) << "a short drag";
    EXPECT_TRUE(harness.waitFor([panel] { return panel->y() == 844 - 338; })) << "springs back";
    harness.drag(panel, {195, 10}, {195, 200});
    EXPECT_EQ(dismissed.count(), 2);

    harness.root()->setProperty("open", false);
    // Closing the sheet must remove its close button from the accessibility tree; waitFor allows
    // for this to happen after a delay.
    EXPECT_TRUE(harness.waitFor([this] { return !harness.findAccessible("닫기", Role::Button); }));
}

TEST_F(KitBehaviour, AlertPutsCancelLeadingBesideOneButtonAndLastBelowMore)
{
    const QVariantMap destructive{{"text", "삭제"}, {"role", "destructive"}};
    const QVariantMap cancel{{"text", "취소"}, {"role", "cancel"}};
    const QVariantMap plain{{"text", "보관"}};
    // Destructive is declared first and cancel second, yet with two buttons cancel is expected on
    // the leading side of the same row.
    load("AlertDialog.qml", {{"open", true}, {"title", "삭제하시겠습니까?"}, {"buttons", QVariantList{destructive, cancel}}});
    // Uses each button's top-left corner in window coordinates, so buttons in different containers
    // can be compared.
    auto scenePosition = [this](const QString& name) { return accessible(name, Role::Button)->mapToScene({0, 0}); };
    EXPECT_LT(scenePosition("취소").x(), scenePosition("삭제").x());
    EXPECT_EQ(scenePosition("취소").y(), scenePosition("삭제").y());

    // With three buttons they are expected to stack in declared order, except that cancel moves to
    // the bottom; waitFor covers the relayout.
    harness.root()->setProperty("buttons", QVariantList{cancel, destructive, plain});
    EXPECT_TRUE(harness.waitFor([&] {
        return scenePosition("삭제").y() < scenePosition("보관").y() && scenePosition("보관").y() < scenePosition("취소").y();
    })) << "stacked in declared order, cancel last";

    QSignalSpy chosen(harness.root(), SIGNAL(buttonClicked(int, QString)));
    harness.tap(accessible("보관", Role::Button));
    ASSERT_EQ(chosen.count(), 1);
    // The index is the button's place in the declared list, 2 for the third, and a button declared
    // without a role reports "default".
    EXPECT_EQ(chosen.takeFirst(), (QVariantList{2, "default"}));
}

TEST_F(KitBehaviour, AlertOffersItsButtonsOnlyWhileOpen)
{
    // Closed at load, the dialog must expose no element named like its cancel button.
    load("AlertDialog.qml", {{"open", false}, {"buttons", QVariantList{QVariantMap{{"text", "취소"}, {"role", "cancel"}}}}});
    EXPECT_EQ(harness.findAccessible("취소"), nullptr);
    harness.root()->setProperty("open", true);
    EXPECT_TRUE(harness.waitFor([this] { return harness.findAccessible("취소", Role::Button); }));
}

TEST_F(KitBehaviour, SwipeRowFullSwipeTriggersAndATapOnARevealedRowClosesIt)
{
    load("SwipeRow.qml", {{"accessibleName", "녹음 12"}});
    QSignalSpy tapped(harness.root(), SIGNAL(tapped()));
    QSignalSpy triggered(harness.root(), SIGNAL(actionTriggered()));
    QQuickItem* content = harness.findByObjectName("swipeContent");

    // A 120-pixel drag left from x 370 reveals the action without triggering it; the content then
    // rests at x −80.
    harness.drag(content, {370, 30}, {250, 30});
    ASSERT_TRUE(harness.waitFor([content] { return content->x() == -80; }));
    // While the row is revealed, a tap on the content closes it instead of reporting tapped.
    harness.tap(content, QPointF(100, 30));
    EXPECT_EQ(tapped.count(), 0);
    EXPECT_TRUE(harness.waitFor([content] { return content->x() == 0; }));

    // A 310-pixel drag across most of the 390-pixel row counts as a full swipe: the action fires
    // at once and the content slides back to 0.
    harness.drag(content, {370, 30}, {60, 30});
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(harness.waitFor([content] { return content->x() == 0; }));
    EXPECT_EQ(tapped.count(), 0);
}

TEST_F(KitBehaviour, ProgressFillIsTheClampedShareOfTotal)
{
    // share is the fraction of the 390-pixel window that the fill should cover.
    struct Case { double value, total, share; };
    load("LinearProgress.qml");
    QQuickItem* fill = harness.findByObjectName("progressFill");
    // Values above total clamp to 1, values below zero clamp to 0, and a total of 0 gives 0; for
    // example, 35 of 100 expects 0.35 × 390 = 136.5 pixels.
    for (const Case& c : {Case{35, 100, 0.35}, Case{150, 100, 1}, Case{-5, 100, 0}, Case{10, 0, 0}}) {
        // total is set before value in each case, so each value is judged against its own total.
        harness.root()->setProperty("total", c.total);
        harness.root()->setProperty("value", c.value);
        EXPECT_DOUBLE_EQ(fill->width(), c.share * 390) << c.value << " of " << c.total;
    }
}

TEST_F(KitBehaviour, InteractiveProgressScrubsByTapAndByAccessibilitySteps)
{
    load("LinearProgress.qml", {{"value", 50}, {"total", 100}, {"accessibleName", "재생 위치"}});
    QSignalSpy scrubbed(harness.root(), SIGNAL(scrubbed(double)));
    auto* bar = qobject_cast<QQuickItem*>(harness.root());
    // Without interactive set, the bar must ignore taps.
    harness.tap(bar, QPointF(100, 2));
    EXPECT_EQ(scrubbed.count(), 0) << "not interactive";

    harness.root()->setProperty("interactive", true);
    // The element is looked up as a slider only after interactive is switched on.
    QQuickItem* slider = accessible("재생 위치", Role::Slider);
    harness.tap(bar, QPointF(100, 2));
    ASSERT_EQ(scrubbed.count(), 1);
    // The expected values read as positions along the 390-pixel bar: the tap at x 100 expects 100,
    // and one increase step from 50 of 100 expects 195 + 39, the halfway point plus a tenth of the
    // width.
    EXPECT_DOUBLE_EQ(scrubbed.takeFirst().at(0).toDouble(), 100);
    harness.accessibleAction(slider, QAccessibleActionInterface::increaseAction());
    ASSERT_EQ(scrubbed.count(), 1);
    EXPECT_DOUBLE_EQ(scrubbed.takeFirst().at(0).toDouble(), 195 + 39);
}

TEST_F(KitBehaviour, SearchFieldReportsTypingAndClearing)
{
    load("SearchField.qml");
    QSignalSpy edited(harness.root(), SIGNAL(edited(QString)));
    QQuickItem* input = accessible("검색", Role::EditableText);
    // Typing needs the field to hold active focus, so the tap is followed by a wait for that
    // focus.
    harness.tap(input);
    ASSERT_TRUE(harness.waitFor([input] { return input->hasActiveFocus(); }));
    harness.typeText("회의");
    EXPECT_EQ(harness.root()->property("text").toString(), "회의");
    // Only the last edited value is checked, so the test holds whether edited fires per character
    // or once for the word.
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).toString(), "회의");

    // The clear button must empty the text and also report the empty string through edited.
    harness.tap(accessible("검색어 지우기", Role::Button));
    EXPECT_EQ(harness.root()->property("text").toString(), "");
    EXPECT_EQ(edited.last().at(0).toString(), "");
}

TEST_F(KitBehaviour, PlainControlsAndLabelsAreNamedByTheirText)
{
    load("KitGallery.qml");
    QQuickItem* status = harness.findByObjectName("status");
    // A label with no explicit name is expected to take its text as its accessible name and to be
    // announced as static text.
    EXPECT_EQ(Testing::QmlHarness::accessibleName(status), status->property("text").toString());
    EXPECT_EQ(harness.accessibleRole(status), Role::StaticText);
}

TEST_F(KitBehaviour, NavigationBarShowsOneTitleLargeOrInline)
{
    load("NavigationBar.qml", {{"title", "🗃️ Tavrin 보관함"}});
    // Exactly one heading is allowed in each mode, so the large and inline titles never both
    // appear in the accessibility tree.
    EXPECT_EQ(harness.findAllAccessible("🗃️ Tavrin 보관함", Role::Heading).size(), 1);
    // The height is captured before switching, so the inline bar can be checked to be shorter.
    const qreal largeHeight = qobject_cast<QQuickItem*>(harness.root())->implicitHeight();
    harness.root()->setProperty("inlineTitle", true);
    EXPECT_EQ(harness.findAllAccessible("🗃️ Tavrin 보관함", Role::Heading).size(), 1);
    EXPECT_LT(qobject_cast<QQuickItem*>(harness.root())->implicitHeight(), largeHeight);
}

TEST_F(KitBehaviour, TabBarMarksTheChosenTabSelected)
{
    load("AppTabBar.qml", {{"tabs", QVariantList{QVariantMap{{"symbol", "tray.full.fill"}, {"label", "보관함"}},
                                                 QVariantMap{{"symbol", "gearshape"}, {"label", "설정"}}}}});
    // Reads the selected flag from the tab's accessibility state, which is what a screen reader
    // reports.
    auto selected = [this](const QString& label) {
        return QAccessible::queryAccessibleInterface(accessible(label, Role::PageTab))->state().selected;
    };
    EXPECT_TRUE(selected("보관함"));
    EXPECT_FALSE(selected("설정"));
    // The tap must update currentIndex and move the selected state, leaving exactly one tab
    // selected.
    harness.tap(accessible("설정", Role::PageTab));
    EXPECT_EQ(harness.root()->property("currentIndex").toInt(), 1);
    EXPECT_TRUE(selected("설정"));
    EXPECT_FALSE(selected("보관함"));
}

} // namespace

// An icon-only button says what it does: its description is its accessible name and description,
// and a tooltip after the pointer rests on it.
TEST_F(KitBehaviour, IconButtonShowsItsDescriptionAsATooltipOnHover)
{
    // Hover effects are off on the offscreen platform; a desktop session has them on.
    load("IconButton.qml", {{"symbol", "tray.and.arrow.up"}, {"description", "내보내기"}, {"hoverEnabled", true}});
    // The root is the button itself, and it fills the test window, so hovering the window's centre
    // hovers the button.
    auto* button = qobject_cast<QQuickItem*>(harness.root());
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(access, nullptr);
    // The single description property serves as both the accessible name and the accessible
    // description.
    EXPECT_EQ(access->text(QAccessible::Name), "내보내기");
    EXPECT_EQ(access->text(QAccessible::Description), "내보내기");

    // The tooltip's text is the only item that shows the description as text.
    const auto tipShown = [this] { return harness.findByText("내보내기") != nullptr; };
    // Checked before hovering, so a later match can only come from the tooltip appearing.
    EXPECT_FALSE(tipShown());
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseMove(harness.window(), centre); // the button fills the test's window
    // waitFor keeps polling, which covers the tooltip's delay.
    EXPECT_TRUE(harness.waitFor(tipShown)) << "after the platform's delay";
}
