/*
 * Checks that the lock screen and the passcode set-up view models can be read and driven from QML
 * alone. Each test publishes a view model as the context property "vm" and compiles a small inline
 * Item whose properties bind to it and whose script functions press keypad digits one at a time.
 * The test then reads those bound properties back from C++ and calls the functions through
 * QMetaObject::invokeMethod. The fixture's scheduler runs the background work on demand, so the
 * biometric answer lands before it is checked.
 */
#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Lock/PasscodeSetupView.h"
#include "Tavrin/Lock/tests/SecurityFakes.h"

#include "Prefs/Keys.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

// QML reads the view models and drives them only through their properties and invokables.
class SecurityViewsQmlTest : public SecurityTest {
protected:
    // Declared in the fixture, so it outlives each object that load() returns: those are locals of
    // the test body and are destroyed first.
    QQmlEngine engine;

    std::unique_ptr<QObject> load(QObject* viewModel, const QByteArray& body)
    {
        // Set before create() so the bindings resolve when the object is built; a second load on
        // the same engine would point "vm" at the new model.
        engine.rootContext()->setContextProperty("vm", viewModel);
        QQmlComponent component(&engine);
        // The body becomes the members of a bare Item; the URL only names the document for error
        // messages and relative paths.
        component.setData("import QtQuick\nItem {\n" + body + "\n}", QUrl("qrc:/test.qml"));
        std::unique_ptr<QObject> object(component.create());
        // EXPECT rather than ASSERT, because ASSERT_ cannot return a value; callers ASSERT on the
        // result instead.
        EXPECT_TRUE(object) << qPrintable(component.errorString());
        return object;
    }
};

} // namespace

TEST_F(SecurityViewsQmlTest, LockScreenIsReadableAndDrivableFromQml)
{
    SecurityModel vault;
    ASSERT_TRUE(vault.savePasscode("123456"));
    Prefs::set(Prefs::Keys::use_passcode(), true);
    // An empty callback: nothing here acts on the result of entering the passcode.
    AuthenticationView view(&vault, {});
    auto qml = load(&view, R"(
        property string title: vm.title
        property int filled: vm.dots.filledCount
        property var dots: vm.dots.dots
        property string slotColor: vm.keypad.biometricColor
        property bool keypadVisible: vm.keypadVisible
        function enter(digits) { for (var i = 0; i < digits.length; ++i) vm.keypad.pressDigit(Number(digits[i])) }
    )");
    ASSERT_TRUE(qml);
    view.appear();
    scheduler.runPending(); // the biometric reader answers on the background worker
    EXPECT_EQ(qml->property("title").toString(), "비밀번호 입력");
    EXPECT_TRUE(qml->property("keypadVisible").toBool());
    EXPECT_EQ(qml->property("slotColor").toString(), "blue");
    // "12" presses 1 and then 2, so two of the dots fill while the dot list keeps its full length
    // of six.
    QMetaObject::invokeMethod(qml.get(), "enter", Q_ARG(QVariant, "12"));
    EXPECT_EQ(qml->property("filled").toInt(), 2);
    EXPECT_EQ(qml->property("dots").toList().size(), 6);
}

TEST_F(SecurityViewsQmlTest, SetUpFlowIsReadableAndDrivableFromQml)
{
    PasscodeSetupView view;
    auto qml = load(&view, R"(
        property string button: vm.trailingButtonTitle
        property bool enabled: vm.trailingButtonEnabled
        property int stage: vm.stage
        function enter(digits) { for (var i = 0; i < digits.length; ++i) vm.keypad.pressDigit(Number(digits[i])) }
        function back() { vm.pressLeadingButton() }
    )");
    ASSERT_TRUE(qml);
    EXPECT_EQ(qml->property("button").toString(), "다음");
    // Six digits complete the first entry and move the flow to stage 1, where the trailing button
    // changes title and stays disabled until the confirmation is entered.
    QMetaObject::invokeMethod(qml.get(), "enter", Q_ARG(QVariant, "123456"));
    EXPECT_EQ(qml->property("stage").toInt(), 1);
    EXPECT_EQ(qml->property("button").toString(), "확인");
    EXPECT_FALSE(qml->property("enabled").toBool());
    // The leading button goes back to stage 0, and the trailing button is enabled again.
    QMetaObject::invokeMethod(qml.get(), "back");
    EXPECT_EQ(qml->property("stage").toInt(), 0);
    EXPECT_TRUE(qml->property("enabled").toBool());
}
