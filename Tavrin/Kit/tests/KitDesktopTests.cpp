// The kit's controls with a keyboard and a mouse: focus rings only for the keyboard, the pointing
// hand over what can be pressed, keys on tabs, and a tab bar that keeps together on a wide window.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Kit/InputMode.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Two tabs shared by the tests that build a tab bar.
const QVariantList twoTabs{QVariantMap{{"symbol", "tray.full.fill"}, {"label", "보관함"}},
                           QVariantMap{{"symbol", "gearshape"}, {"label", "설정"}}};

class KitDesktop : public ::testing::Test {
protected:
    // Key events reach the focused item only in an active window, so load waits for activation and
    // fails the test if activation never comes.
    void load(const QString& file, const QVariantMap& properties = {}, QSize size = Tavrin::ViewWindow::phoneSize)
    {
        ASSERT_TRUE(harness.load(file, properties, size)) << harness.errorString().toStdString();
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
    }
    // Sends one key press and release to the window, which routes them to the focused item.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(harness.window(), static_cast<Qt::Key>(key), modifiers);
    }
    // The focus ring drawn for `control`, shown or not.
    static QQuickItem* ringOf(QQuickItem* control)
    {
        // QML-declared types get generated class names with a suffix, so the ring is matched by
        // name prefix; the first matching descendant is returned.
        const QList<QQuickItem*> candidates = control->findChildren<QQuickItem*>();
        for (QQuickItem* item : candidates)
            if (QByteArray(item->metaObject()->className()).startsWith("FocusRing"))
                return item;
        return nullptr;
    }
    Qt::CursorShape cursorOver(QQuickItem* item)
    {
        QTest::mouseMove(harness.window(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        // Processes pending events so the cursor shape reflects the hover before it is read.
        QCoreApplication::processEvents();
        return harness.window()->cursor().shape();
    }

    Testing::QmlHarness harness;
};

} // namespace

TEST_F(KitDesktop, FocusRingsShowForTheKeyboardOnlyAndPressableThingsShowThePointingHand)
{
    load("KitGallery.qml");
    const struct {
        const char* what;
        QString name;
        Role role;
    } controls[] = {
        {"text button", "이전", Role::Button},
        {"icon button", "설정 열기", Role::Button},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.what);
        QQuickItem* control = harness.findAccessible(c.name, c.role);
        ASSERT_NE(control, nullptr);
        QQuickItem* ring = ringOf(control);
        ASSERT_NE(ring, nullptr);

        // Tab moves focus through the gallery; up to 30 presses are tried before the control
        // counts as unreachable.
        for (int i = 0; i < 30 && !control->hasActiveFocus(); ++i)
            key(Qt::Key_Tab);
        ASSERT_TRUE(control->hasActiveFocus()) << "reachable with Tab";
        EXPECT_TRUE(ring->isVisible()) << "keyboard focus shows the ring";

        EXPECT_EQ(cursorOver(control), Qt::PointingHandCursor);
        // The ring is checked between press and release, so a mouse press alone must already hide
        // it.
        QTest::mousePress(harness.window(), Qt::LeftButton, Qt::NoModifier,
                          control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
        EXPECT_FALSE(ring->isVisible()) << "a click leaves no ring";
        // Releasing at the same point completes the click, so no button stays held for the next
        // control.
        QTest::mouseRelease(harness.window(), Qt::LeftButton, Qt::NoModifier,
                            control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
    }
}

TEST_F(KitDesktop, TabsTakeTheKeyboardAndKeepTogetherOnAWideWindow)
{
    // The window is 1280 wide and only 50 high, enough for the bar alone.
    load("AppTabBar.qml", {{"tabs", twoTabs}}, QSize(1280, 50));
    QQuickItem* archive = harness.findAccessible("보관함", Role::PageTab);
    QQuickItem* settings = harness.findAccessible("설정", Role::PageTab);
    ASSERT_TRUE(archive && settings);
    // This is the distance between the two tabs' left edges; at most 160 means they stay grouped
    // rather than spreading across the window.
    const qreal apart = settings->mapToScene({0, 0}).x() - archive->mapToScene({0, 0}).x();
    EXPECT_LE(apart, 160) << "not half the window apart";
    // The span from the first tab's left edge to the second tab's right edge must centre within a
    // pixel of 640, half of 1280.
    const qreal middle = (archive->mapToScene({0, 0}).x() + settings->mapToScene({settings->width(), 0}).x()) / 2;
    EXPECT_NEAR(middle, 640, 1);

    QSignalSpy selected(harness.root(), SIGNAL(tabSelected(int)));
    // The first Tab lands on the first tab and is expected to put the kit in keyboard mode, which
    // shows that tab's ring.
    key(Qt::Key_Tab);
    ASSERT_TRUE(archive->hasActiveFocus());
    EXPECT_TRUE(Tavrin::InputMode::instance().keyboard());
    EXPECT_TRUE(ringOf(archive)->isVisible());
    // Right moves focus to the next tab without selecting it; Space then selects it, emitting
    // index 1 once.
    key(Qt::Key_Right);
    ASSERT_TRUE(settings->hasActiveFocus());
    key(Qt::Key_Space);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), 1);
    // After keyboard use, moving the mouse over a tab still shows the pointing hand.
    EXPECT_EQ(cursorOver(archive), Qt::PointingHandCursor);
}

TEST_F(KitDesktop, SwipeRowKeysAndRightClick)
{
    load("SwipeRow.qml", {{"accessibleName", "녹음 12"}});
    auto* row = qobject_cast<QQuickItem*>(harness.root());
    QSignalSpy tapped(row, SIGNAL(tapped()));
    QSignalSpy triggered(row, SIGNAL(actionTriggered()));
    QSignalSpy menu(row, SIGNAL(contextMenuRequested(qreal, qreal)));
    // Focus is given directly, with a Tab reason, rather than by tabbing to the row.
    row->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row->hasActiveFocus());

    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QSignalSpy* spy;
    } cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, &tapped},
        {"Space", Qt::Key_Space, Qt::NoModifier, &tapped},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, &triggered},
        {"Menu", Qt::Key_Menu, Qt::NoModifier, &menu},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, &menu},
    };
    // Each key must add exactly one emission to its own spy; the total of 5 below (2 taps, 1
    // trigger, 2 menus) shows that no key fired a second signal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = c.spy->count();
        key(c.key, c.modifiers);
        EXPECT_EQ(c.spy->count(), before + 1);
    }
    EXPECT_EQ(tapped.count() + triggered.count() + menu.count(), 5) << "each key does one thing";

    // A right click at (120, 20) is expected to be the third menu request and to report x 120,
    // which is also the window's x because the row sits at the origin.
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, QPoint(120, 20));
    ASSERT_EQ(menu.count(), 3);
    EXPECT_EQ(menu.last().at(0).toReal(), 120);
    // tapped is still 2, counting only Enter and Space.
    EXPECT_EQ(tapped.count(), 2) << "a right click is no tap";
    EXPECT_EQ(cursorOver(row), Qt::PointingHandCursor);
}
