// The archive list with a keyboard and a mouse: context menu, keys, focus, wheel, wide windows,
// and rows that show one line and are closed whenever they come back into view.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Reports full output volume; SetUp installs it as the shared audio session.
class FullVolume final : public Platform::AudioSession {
public:
    float outputVolume() const override { return 1.0f; }
};

class ArchiveDesktopInput : public Testing::AppTest {
protected:
    void SetUp() override
    {
        // The archive folder must exist before recordings are written into it.
        QDir().mkpath(home.containerDir());
        // The shared session is set for each test and cleared in TearDown, so it never outlives
        // `audio`.
        Platform::AudioSession::setShared(&audio);
    }
    void TearDown() override
    {
        // Any QML warning during a test fails it, and the warnings are printed.
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
        Platform::AudioSession::setShared(nullptr);
    }
    // Recordings 1..count, one second each unless given.
    void addRecordings(int count, double seconds = 1.0)
    {
        // E.g. number 3 writes 240501_093003_3.wav; the two-digit field wraps at 60, and the
        // trailing number keeps names apart.
        for (int number = 1; number <= count; ++number)
            ASSERT_TRUE(Testing::writeWav(home.containerDir() + QStringLiteral("/240501_0930%1_%2.wav")
                                                                    .arg(number % 60, 2, 10, QChar('0'))
                                                                    .arg(number),
                                          seconds));
    }
    void load(QSize size = Tavrin::ViewWindow::phoneSize)
    {
        // The view is made with no watch session.
        view = std::make_unique<RecordingsListView>(nullptr);
        ASSERT_TRUE(harness.load("RecordingsListView.qml", {{"viewModel", QVariant::fromValue<QObject*>(view.get())}}, size))
            << harness.errorString().toStdString();
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        // Loading counts as done only once the list shows a row, so every test adds recordings
        // first.
        ASSERT_TRUE(harness.waitFor([this] { return list() && list()->property("count").toInt() > 0; }));
    }
    QQuickItem* list() const { return harness.findByObjectName("recordingList"); }
    QQuickItem* focused() const { return harness.window()->activeFocusItem(); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(harness.window(), static_cast<Qt::Key>(key), modifiers);
    }
    // The delegate of a row, while it is in view.
    QQuickItem* rowItem(int row) const
    {
        QQuickItem* item = nullptr;
        // itemAtIndex is called through the meta-object; it gives null for a row out of view.
        QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item;
    }
    QQuickItem* delegateChild(QQuickItem* row, const QString& objectName) const
    {
        return row ? row->findChild<QQuickItem*>(objectName) : nullptr;
    }
    // Moves the keyboard to the list with Tab, as a user would.
    void tabIntoList()
    {
        // At most ten Tab presses; the assertion below fails the test if the list is still not
        // reached.
        for (int i = 0; i < 10 && !(focused() && list()->isAncestorOf(focused())); ++i)
            key(Qt::Key_Tab);
        ASSERT_TRUE(focused() && list()->isAncestorOf(focused())) << "Tab reaches the list";
    }
    // A menu entry, once its menu has opened (its enter transition over): a tap while it still
    // moves in can miss it.
    QQuickItem* menuEntry(const QString& name) const
    {
        QQuickItem* item = harness.findAccessible(name, Role::MenuItem);
        const QObject* menu = item ? item->property("menu").value<QObject*>() : nullptr;
        // Null until the menu reports opened, so callers wait out its enter transition.
        return menu && menu->property("opened").toBool() ? item : nullptr;
    }
    bool isHiddenRowAction(QQuickItem* item) const
    {
        // A row's swipe action counts as hidden while its row is not open.
        return item && item->objectName() == "swipeAction" && !item->parentItem()->property("isOpen").toBool();
    }

    FullVolume audio;
    // Declared before the harness so that it outlives the screen that shows it.
    std::unique_ptr<RecordingsListView> view;
    Testing::QmlHarness harness;
};

} // namespace

TEST_F(ArchiveDesktopInput, TheContextMenuOffersDeleteWhichAsksAboutThatRow)
{
    addRecordings(3);
    load();
    // The same delete flow runs for each way of opening the menu on row 1.
    const struct {
        const char* how;
        std::function<void(QQuickItem* row)> open;
    } ways[] = {
        {"right click", [this](QQuickItem* row) {
             QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier,
                               row->mapToScene(QPointF(100, 30)).toPoint());
         }},
        {"Menu key", [this](QQuickItem* row) { row->forceActiveFocus(Qt::TabFocusReason); key(Qt::Key_Menu); }},
        {"Shift+F10", [this](QQuickItem* row) { row->forceActiveFocus(Qt::TabFocusReason); key(Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.open(rowItem(1));
        QQuickItem* deleteItem = nullptr;
        // deleteItem is set inside the predicate, once the delete entry is found in an opened
        // menu.
        ASSERT_TRUE(harness.waitFor([&] { return (deleteItem = menuEntry("삭제")) != nullptr; }));
        harness.tap(deleteItem);
        ASSERT_TRUE(view->showDeleteAlert());
        // The alert's first line is the row's title without its first three characters, followed
        // by a fixed suffix.
        const QString number = view->rows()->data(view->rows()->index(1), RecordingListModel::TitleRole).toString().mid(3);
        EXPECT_EQ(view->deleteAlertMessage().section('\n', 0, 0), number + "번 녹음파일");
        view->cancelDelete();
        // The menu must be gone before the next way opens it again.
        EXPECT_TRUE(harness.waitFor([&] { return !harness.findAccessible("삭제", Role::MenuItem); }));
    }

    // Confirming deletes that row, as the swipe's confirmation does.
    const int before = view->recorderModel().recordings().size();
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, rowItem(0)->mapToScene(QPointF(100, 30)).toPoint());
    QQuickItem* deleteItem = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (deleteItem = menuEntry("삭제")) != nullptr; }));
    // This time the entry is triggered through accessibility instead of a tap.
    harness.accessibleAction(deleteItem);
    ASSERT_TRUE(view->showDeleteAlert());
    view->confirmDelete();
    // Exactly one recording is removed.
    EXPECT_EQ(view->recorderModel().recordings().size(), before - 1);
}

// One row's menu plays, exports, shows the file and deletes it; for a row of a selection of
// several it offers only what is done to all of them.
TEST_F(ArchiveDesktopInput, TheContextMenuOffersEveryActionAndForASelectionTheOnesForAll)
{
    // Five seconds each, long enough that the row is still playing when checked.
    addRecordings(3, 5.0);
    load();
    const auto openMenu = [this](int row) {
        QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, rowItem(row)->mapToScene(QPointF(100, 30)).toPoint());
    };
    const auto entry = [this](const QString& name) { return harness.findAccessible(name, Role::MenuItem); };
    openMenu(1);
    ASSERT_TRUE(harness.waitFor([&] { return menuEntry("삭제") != nullptr; }));
    // One row's menu offers play, export and show in file manager besides delete.
    for (const QString name : {"재생", "내보내기", "파일 관리자에서 보기"})
        EXPECT_NE(entry(name), nullptr) << name.toStdString();
    harness.tap(entry("재생"));
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_TRUE(view->detail()->isPlaying());
    // Playing a row also makes it the only selected row.
    EXPECT_EQ(view->rows()->selectedRows(), QList<int>{1});
    view->dismissDetail();
    // The list is disabled while a sheet covers it, so waiting for it to be enabled makes sure the
    // sheet is gone.
    ASSERT_TRUE(harness.waitFor([this] { return list()->isEnabled(); }));

    // Rows 0 and 2 are selected, then the menu opens on row 2, inside the selection.
    view->selectOnly(0);
    view->clickRow(2, Qt::ControlModifier);
    openMenu(2);
    ASSERT_TRUE(harness.waitFor([&] { return menuEntry("삭제") != nullptr; }));
    EXPECT_NE(entry("내보내기"), nullptr);
    // With two rows selected only export and delete remain.
    EXPECT_EQ(entry("재생"), nullptr);
    EXPECT_EQ(entry("파일 관리자에서 보기"), nullptr);
    harness.tap(entry("삭제"));
    ASSERT_TRUE(view->showDeleteAlert());
    // The alert counts the selection instead of naming a row.
    EXPECT_EQ(view->deleteAlertMessage().section('\n', 0, 0), "녹음 2개");
    view->cancelDelete();

    // A right click outside the selection makes that row the selection.
    ASSERT_TRUE(harness.waitFor([&] { return entry("삭제") == nullptr; }));
    // Row 1 is outside the {0, 2} selection; play shows again because the selection is now one
    // row.
    openMenu(1);
    ASSERT_TRUE(harness.waitFor([&] { return menuEntry("재생") != nullptr; }));
    EXPECT_EQ(view->rows()->selectedRows(), QList<int>{1});
}

TEST_F(ArchiveDesktopInput, KeysOnTheCurrentRowOpenItDeleteItAndMoveThroughTheList)
{
    addRecordings(4);
    load();
    tabIntoList();
    // Entering the list with Tab makes row 0 current.
    EXPECT_EQ(list()->property("currentIndex").toInt(), 0);

    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(list()->property("currentIndex").toInt(), 2);
    // The arrows move keyboard focus with the current index, not the index alone.
    EXPECT_EQ(focused(), rowItem(2)) << "the current row has the keyboard";

    key(Qt::Key_Delete);
    ASSERT_TRUE(view->showDeleteAlert());
    EXPECT_EQ(view->deleteAlertMessage().section('\n', 0, 0),
              view->rows()->data(view->rows()->index(2), RecordingListModel::TitleRole).toString().mid(3) + "번 녹음파일");
    view->cancelDelete();
    // Cancelling the alert must hand focus back to the row it came from.
    ASSERT_TRUE(harness.waitFor([this] { return focused() == rowItem(2); })) << "the keyboard comes back to the row";

    const struct {
        const char* name;
        int key;
    } openKeys[] = {{"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
    // Return, keypad Enter and Space each open row 2, and none of them raises the delete alert.
    for (const auto& open : openKeys) {
        SCOPED_TRACE(open.name);
        key(open.key);
        ASSERT_NE(view->detail(), nullptr);
        EXPECT_EQ(view->selectedRecording()->id, view->rows()->recordingAt(2)->id);
        EXPECT_FALSE(view->showDeleteAlert());
        view->dismissDetail();
        // The next key goes out only after focus has returned to row 2.
        ASSERT_TRUE(harness.waitFor([this] { return focused() == rowItem(2); }));
    }
}

TEST_F(ArchiveDesktopInput, KeyboardFocusNeverReachesAHiddenRowActionNorAnythingBehindASheet)
{
    addRecordings(5);
    load();
    // Round the whole Tab order twice, forwards and backwards.
    for (const int direction : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 12; ++i) {
            key(direction);
            // Twelve steps each way, so a hidden action would be reached if Tab could land on it.
            EXPECT_FALSE(isHiddenRowAction(focused())) << "step " << i;
        }
    }

    // Space on the plain list opens the row; it never presses its hidden action.
    tabIntoList();
    // Space opens the row; the delete alert must not appear.
    key(Qt::Key_Space);
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_FALSE(view->showDeleteAlert());
    QQuickItem* panel = nullptr;
    // The sheet's panel must exist before Tab is tried inside it.
    ASSERT_TRUE(harness.waitFor([&] { return (panel = harness.findByObjectName("sheetPanel")) != nullptr; }));
    for (int i = 0; i < 20; ++i) {
        key(Qt::Key_Tab);
        QQuickItem* item = focused();
        // Focus may rest nowhere, but never inside the list behind the sheet.
        EXPECT_TRUE(!item || !list()->isAncestorOf(item)) << "step " << i << ": "
                                                           << qPrintable(item->objectName()) << " behind the sheet";
        EXPECT_FALSE(isHiddenRowAction(item));
    }
    EXPECT_FALSE(view->showDeleteAlert());
}

TEST_F(ArchiveDesktopInput, ARevealedActionTakesTheKeyboardAndARowComesBackClosedWhenReused)
{
    // Forty rows, so scrolling to 2000 takes row 1 out of view and its delegate can be reused.
    addRecordings(40);
    load();
    // Not the current row, which the list keeps while it scrolls away.
    QQuickItem* second = rowItem(1);
    QQuickItem* content = delegateChild(second, "swipeContent");
    ASSERT_NE(content, nullptr);
    // Dragging the content 120 px to the left reveals the action; the content settles at -80.
    harness.drag(content, {370, 30}, {250, 30});
    ASSERT_TRUE(harness.waitFor([content] { return content->x() == -80; }));
    QQuickItem* action = delegateChild(second, "swipeAction");
    action->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(action->hasActiveFocus()) << "an open row's action can take the keyboard";

    // Scroll away and back: every row in view, the reused ones included, is closed.
    for (const qreal y : {2000.0, 0.0}) {
        // Scrolls to 2000 and back to 0, checking after each that no visible row is open.
        list()->setProperty("contentY", y);
        ASSERT_TRUE(harness.waitFor([&] {
            // Rows out of view have no delegate and are skipped.
            for (int row = 0; row < 40; ++row)
                if (QQuickItem* item = rowItem(row); item && item->isVisible() && item->property("isOpen").toBool())
                    return false;
            return true;
        })) << "scrolled to " << y;
    }
}

TEST_F(ArchiveDesktopInput, TheWheelScrollsTheList)
{
    addRecordings(40);
    load();
    // The wheel events go to the centre of the list.
    const QPointF at = list()->mapToScene(QPointF(list()->width() / 2, list()->height() / 2));
    for (int i = 0; i < 5; ++i) {
        // One notch down: an angle delta of -120, 15 degrees.
        QWheelEvent wheel(at, harness.window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(1000 + 50 * i); // the list's speed comes from the time between notches
        QCoreApplication::sendEvent(harness.window(), &wheel);
    }
    // Five notches must scroll the list past 100.
    EXPECT_TRUE(harness.waitFor([this] { return list()->property("contentY").toDouble() > 100; }));
}

TEST_F(ArchiveDesktopInput, RowLineOneIsOneElidedLineWithLineBreaksAsSpaces)
{
    addRecordings(3);
    load();
    const auto& recordings = view->recorderModel().recordings();
    // One memo with both kinds of line break, one far too long for a row.
    view->recorderModel().setMemo(recordings.at(0).id, "첫 줄\n둘째 줄\r\n셋째 줄");
    view->recorderModel().setMemo(recordings.at(1).id, QString("아주 긴 메모 ").repeated(30) + "\n끝");
    const struct {
        const char* what;
        QString shown;
        bool elided;
    } cases[] = {
        {"line breaks", "첫 줄 둘째 줄 셋째 줄", false},
        {"a long memo", "", true},
    };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(cases[row].what);
        QQuickItem* label = nullptr;
        ASSERT_TRUE(harness.waitFor([&] {
            label = delegateChild(rowItem(row), "rowTitle");
            // Waits for the delegate to show the new memo before checking it.
            return label && label->property("text").toString().contains(cases[row].elided ? "긴" : "첫");
        }));
        const QString text = label->property("text").toString();
        EXPECT_FALSE(text.contains('\n') || text.contains('\r'));
        // The long memo's elided text is not compared, only checked to be one truncated line.
        if (!cases[row].shown.isEmpty()) {
            EXPECT_EQ(text, cases[row].shown);
        }
        EXPECT_EQ(label->property("lineCount").toInt(), 1);
        EXPECT_EQ(label->property("truncated").toBool(), cases[row].elided);
        const QRectF inRow = label->mapRectToItem(rowItem(row), QRectF(0, 0, label->width(), label->height()));
        // The label must end inside the row.
        EXPECT_LE(inRow.right(), rowItem(row)->width()) << "drawn inside the row";
        // Half a pixel of rounding is allowed.
        EXPECT_LE(label->property("contentWidth").toDouble(), label->width() + 0.5);
    }
}

TEST_F(ArchiveDesktopInput, CtrlFFindsEscapeClearsAndNoMatchSaysSo)
{
    addRecordings(3);
    load();
    QQuickItem* input = harness.findByObjectName("searchInput");
    ASSERT_NE(input, nullptr);
    // No no-results label while nothing is searched.
    EXPECT_EQ(harness.findByObjectName("noSearchResults"), nullptr);

    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(harness.waitFor([input] { return input->hasActiveFocus(); }));
    // A search text that matches no recording.
    harness.typeText("없는 말");
    ASSERT_TRUE(harness.waitFor([this] { return list()->property("count").toInt() == 0; }));
    QQuickItem* noResults = harness.findByObjectName("noSearchResults");
    ASSERT_NE(noResults, nullptr);
    EXPECT_EQ(noResults->property("text").toString(), "검색 결과가 없습니다");
    const QPointF centre = noResults->mapToItem(list(), QPointF(noResults->width() / 2, noResults->height() / 2));
    // The no-results label is centred across the list, within a pixel.
    EXPECT_NEAR(centre.x(), list()->width() / 2, 1);

    // Escape clears the search text, and the full list of three comes back.
    key(Qt::Key_Escape);
    EXPECT_EQ(view->searchText(), "");
    EXPECT_TRUE(harness.waitFor([this] { return list()->property("count").toInt() == 3; }));
    EXPECT_EQ(harness.findByObjectName("noSearchResults"), nullptr);
}

TEST_F(ArchiveDesktopInput, InTheDetailSpacePlaysAndPausesAndArrowsSkipTenSeconds)
{
    // One 30-second recording, so two 10-second skips stay inside it.
    addRecordings(1, 30.0);
    load();
    tabIntoList();
    key(Qt::Key_Return);
    ASSERT_NE(view->detail(), nullptr);
    RecordingDetailView* detail = view->detail();
    // The memo field showing means the detail is ready for keys.
    ASSERT_TRUE(harness.waitFor([this] { return harness.findByObjectName("memoInput") != nullptr; }));

    key(Qt::Key_Space);
    ASSERT_TRUE(detail->isPlaying());
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    // Time on the test's scheduler is advanced by 0.1 s before the position is read.
    scheduler.advance(0.1);
    // Two right-arrow presses from the start give at least 20 s.
    EXPECT_GE(detail->currentTime(), 20.0);
    key(Qt::Key_Left);
    scheduler.advance(0.1);
    // One left-arrow press brings it back to between 10 and 20 s.
    EXPECT_GE(detail->currentTime(), 10.0);
    EXPECT_LT(detail->currentTime(), 20.0);
    key(Qt::Key_Space);
    EXPECT_FALSE(detail->isPlaying());
}

// Below about 900 px the list keeps a centred readable column and a row opens in a sheet.
TEST_F(ArchiveDesktopInput, ANarrowDesktopWindowKeepsTheListInACentredReadableColumn)
{
    addRecordings(3);
    // 899 px wide, just under the width where the pane appears.
    load(QSize(899, 800));
    QQuickItem* shown = list();
    const QRectF inWindow = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    EXPECT_LE(inWindow.width(), 640);
    // The column is centred: its centre lies within a pixel of 449.5.
    EXPECT_NEAR(inWindow.center().x(), 899 / 2.0, 1);
    QQuickItem* search = harness.findByObjectName("searchField");
    EXPECT_LE(search->width(), 640);
    EXPECT_EQ(harness.findByObjectName("detailPane"), nullptr) << "no pane: it is hidden";
}

// From about 900 px the list and the selected recording stand side by side: the detail is a pane,
// not a sheet; the list takes clicks meanwhile and shows which row is open.
TEST_F(ArchiveDesktopInput, AWideWindowShowsTheSelectedRecordingBesideTheList)
{
    addRecordings(3);
    load(QSize(1280, 800));
    QQuickItem* shown = list();
    const QRectF listArea = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    EXPECT_LE(listArea.width(), 640);
    // The list starts at the window's left edge, and the pane runs from its right edge to the
    // window's.
    EXPECT_EQ(listArea.left(), 0);
    QQuickItem* pane = harness.findByObjectName("detailPane");
    ASSERT_TRUE(pane && pane->isVisible());
    const QRectF paneArea = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
    EXPECT_GE(paneArea.left(), listArea.right());
    EXPECT_EQ(paneArea.right(), 1280);
    // Before any tap the pane shows its placeholder.
    EXPECT_NE(harness.findByObjectName("detailPanePlaceholder"), nullptr) << "nothing selected yet";

    harness.tap(rowItem(0));
    ASSERT_NE(view->detail(), nullptr);
    ASSERT_TRUE(harness.waitFor([this] { return harness.findByObjectName("memoInput") != nullptr; }));
    QQuickItem* memo = harness.findByObjectName("memoInput");
    EXPECT_TRUE(pane->isAncestorOf(memo)) << "the detail shows in the pane";
    // The list stays enabled, as it is when no sheet is open.
    EXPECT_TRUE(list()->isEnabled()) << "no sheet covers the list";
    EXPECT_TRUE(rowItem(0)->property("selected").toBool());

    // The list stays usable: another row replaces the shown one.
    const QString first = view->detail()->title();
    harness.tap(rowItem(2));
    ASSERT_NE(view->detail(), nullptr);
    // Tapping row 2 replaces the detail, so its title differs.
    EXPECT_NE(view->detail()->title(), first);
    EXPECT_TRUE(rowItem(2)->property("selected").toBool());
    EXPECT_FALSE(rowItem(0)->property("selected").toBool());
    // The pane's title label catches up with the new detail.
    ASSERT_TRUE(harness.waitFor([this] {
        QQuickItem* title = harness.findByObjectName("title");
        return title && title->property("text").toString() == view->detail()->title();
    }));
}

// Ctrl and Shift clicks select rows without opening them; Delete then asks once for all of them.
TEST_F(ArchiveDesktopInput, CtrlAndShiftClicksSelectSeveralRowsAndDeleteAsksForAll)
{
    addRecordings(5);
    load(QSize(1280, 800));
    // A plain tap opens row 0 and selects it.
    harness.tap(rowItem(0));
    ASSERT_NE(view->detail(), nullptr);
    const auto clickWith = [this](int row, Qt::KeyboardModifiers modifiers) {
        QQuickItem* item = rowItem(row);
        QTest::mouseClick(harness.window(), Qt::LeftButton, modifiers,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    clickWith(2, Qt::ControlModifier);
    // Shift replaces the selection with the range from the anchor, so row 0 drops out.
    clickWith(4, Qt::ShiftModifier);
    // Shift selects from the row last clicked with Ctrl, as list views do.
    EXPECT_EQ(view->rows()->selectedRows(), (QList<int>{2, 3, 4}));
    clickWith(0, Qt::ControlModifier);
    // Ctrl on row 0 adds it without touching the range.
    EXPECT_EQ(view->rows()->selectedRows(), (QList<int>{0, 2, 3, 4}));
    key(Qt::Key_Delete);
    ASSERT_TRUE(view->showDeleteAlert());
    // The alert counts four recordings.
    EXPECT_TRUE(view->deleteAlertMessage().startsWith("녹음 4개\n"));
    view->confirmDelete();
    // Four of the five recordings are deleted, leaving one.
    EXPECT_EQ(view->recorderModel().recordings().size(), 1);
}

// Enter or Down in the search field moves the keyboard to the first result.
TEST_F(ArchiveDesktopInput, EnterOrDownInTheSearchFieldGoesToTheFirstResult)
{
    addRecordings(3);
    load();
    for (const int leave : {int(Qt::Key_Down), int(Qt::Key_Return)}) {
        // The search is reset and its input focused before each key is tried.
        harness.findByObjectName("searchField")->setProperty("text", "");
        QMetaObject::invokeMethod(harness.findByObjectName("searchField"), "focusInput");
        ASSERT_EQ(focused()->objectName(), "searchInput");
        // A search text is typed so that focus sits in the input before it is left.
        harness.typeText("0");
        key(leave);
        ASSERT_TRUE(harness.waitFor([this] { return focused() && list()->isAncestorOf(focused()); })) << leave;
        // Either key lands on row 0.
        EXPECT_EQ(list()->property("currentIndex").toInt(), 0);
    }
}
