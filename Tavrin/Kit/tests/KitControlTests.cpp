// Every kit control: a tap and the screen reader's action on the same element do the same thing.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// One row of the table: the file to load with its properties, the element to drive, and the root
// signal it must emit along with that signal's arguments.
struct KitCase {
    const char* label;
    const char* file;
    QVariantMap properties;
    QString target;            // accessible name of the element to tap
    Role role;
    QByteArray signal;         // signature of the root's signal, e.g. "clicked()"
    QVariantList arguments;    // what that signal carries, or empty when it must not fire
    // The screen-reader action to perform: press, unless the control answers to another action
    // such as toggle.
    QString action = QAccessibleActionInterface::pressAction();
    // Puts the control back in its first state between the tap and the accessibility action.
    std::function<void(QObject* root)> restore = {};
    // Brings the target within reach of a tap first.
    std::function<void(Testing::QmlHarness&)> prepare = {};
};

// Drags the content 100 pixels left to show the hidden action, then waits until the content rests
// at x −80, so the action button can be tapped.
void revealSwipeAction(Testing::QmlHarness& harness)
{
    QQuickItem* content = harness.findByObjectName("swipeContent");
    harness.drag(content, {300, 30}, {200, 30});
    EXPECT_TRUE(harness.waitFor([content] { return content->x() == -80; }));
}

// gtest calls this to print a parameter, so failure messages show the case label instead of raw
// bytes.
void PrintTo(const KitCase& kitCase, std::ostream* out) { *out << kitCase.label; }

// Each case runs twice, once by tap and once by accessibility action, against the same
// expectation; an empty arguments list means the signal must not fire, as in the disabled cases.
const KitCase kitCases[] = {
    {"TextButton", "TextButton.qml", {{"text", "확인"}}, "확인", Role::Button, "clicked()", {QVariant()}},
    {"DisabledTextButton", "TextButton.qml", {{"text", "다음"}, {"enabled", false}}, "다음", Role::Button, "clicked()", {}},
    {"TextButtonWithSymbol", "TextButton.qml", {{"text", "가이드 보기"}, {"symbol", "book.pages.fill"}},
     "가이드 보기", Role::Button, "clicked()", {QVariant()}},
    {"IconButton", "IconButton.qml", {{"symbol", "trash"}, {"description", "삭제"}}, "삭제", Role::Button, "clicked()", {QVariant()}},
    {"SwitchRowPress", "SwitchRow.qml", {{"text", "앱 잠금 사용"}, {"checked", false}}, "앱 잠금 사용", Role::CheckBox,
     "toggled(bool)", {true}},
    {"SwitchRowToggle", "SwitchRow.qml", {{"text", "앱 잠금 사용"}, {"checked", true}}, "앱 잠금 사용", Role::CheckBox,
     "toggled(bool)", {false}, QAccessibleActionInterface::toggleAction()},
    {"DisabledSwitchRow", "SwitchRow.qml", {{"text", "녹음파일 수신 시 알림"}, {"enabled", false}}, "녹음파일 수신 시 알림",
     Role::CheckBox, "toggled(bool)", {}},
    {"TabBar", "AppTabBar.qml",
     {{"tabs", QVariantList{QVariantMap{{"symbol", "tray.full.fill"}, {"label", "보관함"}},
                            QVariantMap{{"symbol", "gearshape"}, {"label", "설정"}}}}},
     "설정", Role::PageTab, "tabSelected(int)", {1}, QAccessibleActionInterface::pressAction(),
     [](QObject* root) { root->setProperty("currentIndex", 0); }},
    {"AlertCancel", "AlertDialog.qml",
     {{"open", true}, {"title", "삭제하시겠습니까?"},
      {"buttons", QVariantList{QVariantMap{{"text", "삭제"}, {"role", "destructive"}},
                               QVariantMap{{"text", "취소"}, {"role", "cancel"}}}}},
     "취소", Role::Button, "buttonClicked(int,QString)", {1, "cancel"}},
    {"AlertDestructive", "AlertDialog.qml",
     {{"open", true}, {"title", "비밀번호 제거"},
      {"buttons", QVariantList{QVariantMap{{"text", "취소"}, {"role", "cancel"}},
                               QVariantMap{{"text", "제거"}, {"role", "destructive"}}}}},
     "제거", Role::Button, "buttonClicked(int,QString)", {1, "destructive"}},
    {"SheetDragIndicator", "Sheet.qml", {{"open", true}}, "닫기", Role::Button, "dismissed()", {QVariant()}},
    {"SwipeRowContent", "SwipeRow.qml", {{"accessibleName", "녹음 12"}}, "녹음 12", Role::Button, "tapped()", {QVariant()}},
    {"SwipeRowAction", "SwipeRow.qml", {{"accessibleName", "녹음 12"}}, "삭제", Role::Button, "actionTriggered()",
     {QVariant()}, QAccessibleActionInterface::pressAction(), {}, revealSwipeAction},
    {"SearchFieldClear", "SearchField.qml", {{"text", "회의"}}, "검색어 지우기", Role::Button, "edited(QString)", {""},
     QAccessibleActionInterface::pressAction(), [](QObject* root) { root->setProperty("text", "회의"); }},
};

// A signal without arguments is listed as one invalid QVariant so the table can tell "fires" from "does not".
QVariantList expectedArguments(const KitCase& kitCase)
{
    // A spy entry for a signal without arguments is an empty list, so the single-invalid-QVariant
    // marker is turned into an empty list before comparing.
    return kitCase.arguments == QVariantList{QVariant()} ? QVariantList{} : kitCase.arguments;
}

class KitControl : public ::testing::TestWithParam<KitCase> {
protected:
    Testing::QmlHarness harness;
};

TEST_P(KitControl, TapAndAccessibilityActionDoTheSame)
{
    const KitCase& kitCase = GetParam();
    ASSERT_TRUE(harness.load(kitCase.file, kitCase.properties)) << harness.errorString().toStdString();
    // The SIGNAL macro prefixes signatures with "2"; adding the prefix by hand lets the signature
    // come from the table at run time.
    QSignalSpy spy(harness.root(), "2" + kitCase.signal);
    // An invalid spy means the table names a signal that the root does not have.
    ASSERT_TRUE(spy.isValid());
    // Each interaction must fire the signal exactly once, or not at all when no arguments are
    // listed.
    const qsizetype expectedCount = kitCase.arguments.isEmpty() ? 0 : 1;

    // prepare runs before the lookup, because the target may not be reachable until it has run.
    if (kitCase.prepare)
        kitCase.prepare(harness);
    QQuickItem* target = harness.findAccessible(kitCase.target, kitCase.role);
    ASSERT_NE(target, nullptr);
    harness.tap(target);
    ASSERT_EQ(spy.count(), expectedCount);
    if (expectedCount == 1) {
        EXPECT_EQ(spy.takeFirst(), expectedArguments(kitCase));
    }

    // Cases whose tap changed the control's state are reset so the action starts from the same
    // state; clearing the spy drops anything the reset itself emitted.
    if (kitCase.restore) {
        kitCase.restore(harness.root());
        spy.clear();
    }
    // Looked up again, so the action goes to whichever element carries the name after the tap and
    // any reset.
    target = harness.findAccessible(kitCase.target, kitCase.role);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(harness.accessibleAction(target, kitCase.action));
    ASSERT_EQ(spy.count(), expectedCount);
    if (expectedCount == 1) {
        EXPECT_EQ(spy.takeFirst(), expectedArguments(kitCase));
    }
    // This fixture has no teardown check, so warnings are checked at the end of the test.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// Each label becomes its test's name suffix, so labels must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kit, KitControl, ::testing::ValuesIn(kitCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
