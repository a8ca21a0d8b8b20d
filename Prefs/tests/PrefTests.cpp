/*
 * Checks how a stored preference reaches QML. Each test puts a Pref into the context of an inline
 * QML component, writes the key from C++, another thread, another process or QML, then reads the
 * rendered text, the store and the typed getter. Writes from another thread or process reach the
 * view only once the test's scheduler runs its pending work. The last tests pin down which numbers
 * a Pref accepts, and check that the typed read of a flag matches the store's plain bool read.
 */
#include "PrefsTestSupport.h"

#include "Prefs/Prefs.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <utility>

namespace {

class PrefTest : public Testing::AppTest {
protected:
    // Creates an inline QML component with `pref` in its context.
    std::unique_ptr<QObject> load(Prefs::Pref& pref, const QByteArray& qml)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml")); // where module Tavrin.Prefs is
        // Set before create() because the component's bindings read `pref` while the object is
        // being built.
        engine.rootContext()->setContextProperty("pref", &pref);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl("inline.qml"));
        std::unique_ptr<QObject> root(component.create());
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
        // value; a failed load comes back null and callers stop on their own ASSERT_TRUE.
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root;
    }

    QQmlEngine engine;
};

// Shows the first text while the value is true and the second otherwise; turnOff writes false
// through the typed `bound` property.
const QByteArray switchLabel = R"(
import QtQuick
import Tavrin.Prefs 1.0
Text {
    property Pref bound: pref
    text: bound.value ? "켜짐" : "꺼짐"
    function turnOff() { bound.value = false }
}
)";

} // namespace

TEST_F(PrefTest, ABoundViewRedrawsAfterAWriteMadeElsewhere)
{
    Prefs::Pref pref(Prefs::Keys::use_face_id());
    auto text = load(pref, switchLabel);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), "켜짐");

    Prefs::set(Prefs::Keys::use_face_id(), false);
    EXPECT_EQ(text->property("text").toString(), "꺼짐");

    // The thread is joined, so the write has finished, yet the label keeps its old text until
    // runPending delivers the change notice on the main thread.
    std::thread([] { Prefs::set(Prefs::Keys::use_face_id(), true); }).join();
    EXPECT_EQ(text->property("text").toString(), "꺼짐") << "redrawn on the main thread, not the writer's";
    scheduler.runPending();
    EXPECT_EQ(text->property("text").toString(), "켜짐");
}

TEST_F(PrefTest, AssigningFromQmlWritesTheKey)
{
    Prefs::Pref pref(Prefs::Keys::use_face_id());
    auto text = load(pref, switchLabel);
    ASSERT_TRUE(text);
    // turnOff assigns through the property, so the write lands in the store's persistent domain as
    // a bool, not only in the view.
    QMetaObject::invokeMethod(text.get(), "turnOff");
    EXPECT_FALSE(Prefs::get(Prefs::Keys::use_face_id()));
    EXPECT_EQ(Platform::UserDefaults::standard().persistentDomain().value("use_face_id"), QVariant(false));
    EXPECT_EQ(text->property("text").toString(), "꺼짐");

    // reset() drops the stored value, so the getter falls back to the registered default true and
    // the label follows.
    pref.reset();
    EXPECT_TRUE(Prefs::get(Prefs::Keys::use_face_id()));
    EXPECT_EQ(text->property("text").toString(), "켜짐");
}

TEST_F(PrefTest, AnOptionalKeyIsNullInQmlAndNullFromQmlRemovesIt)
{
    Prefs::Pref pref(Prefs::Keys::locked_until());
    auto label = load(pref, R"(
import QtQml
QtObject {
    property string text: pref.value === null ? "none" : pref.value.toISOString()
    function lock() { pref.value = new Date(Date.UTC(2026, 5, 1, 12, 0, 30)) }
    function unlock() { pref.value = null }
}
)");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), "none");
    // JavaScript's Date.UTC counts months from zero, so its month index 5 is month 6 of the
    // QDateTime asserted next.
    QMetaObject::invokeMethod(label.get(), "lock");
    EXPECT_EQ(Prefs::get(Prefs::Keys::locked_until()), QDateTime(QDate(2026, 6, 1), QTime(12, 0, 30), Qt::UTC));
    EXPECT_EQ(label->property("text").toString(), "2026-06-01T12:00:30.000Z");
    QMetaObject::invokeMethod(label.get(), "unlock");
    EXPECT_FALSE(Platform::UserDefaults::standard().persistentDomain().contains("locked_until"));
    EXPECT_EQ(label->property("text").toString(), "none");
}

TEST_F(PrefTest, AValueOfTheWrongTypeIsRefusedAndTheViewShowsTheStoredValueAgain)
{
    Prefs::Pref pref(Prefs::Keys::incorrect_attempt_count());
    Prefs::set(Prefs::Keys::incorrect_attempt_count(), 2);
    QSignalSpy changed(&pref, &Prefs::Pref::valueChanged);
    Testing::StderrCapture err;
    // A string, a fractional double, a bool and an invalid variant, each refused with one stderr
    // line naming its type.
    for (const QVariant& bad : {QVariant("three"), QVariant(2.5), QVariant(true), QVariant()})
        pref.setValue(bad);
    EXPECT_EQ(err.lines(), (QStringList{"Cannot store a QString in the preference \"incorrect_attempt_count\"",
                                        "Cannot store a double in the preference \"incorrect_attempt_count\"",
                                        "Cannot store a bool in the preference \"incorrect_attempt_count\"",
                                        "Cannot store a null in the preference \"incorrect_attempt_count\""}));
    // Each refusal still emits valueChanged, which makes a bound view re-read and show the stored
    // 2 again.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(pref.value(), QVariant::fromValue<qint64>(2));
    pref.setValue(3.0);
    EXPECT_EQ(Prefs::get(Prefs::Keys::incorrect_attempt_count()), 3);
}

TEST_F(PrefTest, ABoundViewRedrawsAfterAnotherProcessWroteTheKey)
{
    Prefs::Pref pref(Prefs::Keys::use_face_id());
    auto text = load(pref, switchLabel);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), "켜짐");
    {
        // Another process: its own store on the same file.
        Platform::UserDefaults other(Platform::UserDefaults::standard().filePath());
        other.setBool(false, "use_face_id");
        // Only the file changes; the standard store has to notice that itself and redraw the
        // label.
        ASSERT_TRUE(other.synchronize());
    }
    bool redrawn = false;
    // Each wait of up to 60 seconds is followed by a check of the label; the loop ends on the new
    // text or when waitForWork answers false.
    while (!redrawn && scheduler.waitForWork(std::chrono::seconds(60)))
        redrawn = text->property("text").toString() == "꺼짐";
    EXPECT_TRUE(redrawn);
    EXPECT_FALSE(Prefs::get(Prefs::Keys::use_face_id()));
}

TEST_F(PrefTest, NumbersFromQmlThatAreNoWholeInRangeValueAreRefused)
{
    struct Case {
        QVariant fromQml;
        std::optional<qint64> stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // -9223372036854775808.0 is exactly -2^63, the qint64 minimum, and is kept;
    // 9223372036854775808.0 is 2^63, one past the qint64 maximum, so it is refused like 1e300,
    // NaN, infinity and 2.5; a quint64 maximum is refused even though it is whole.
    const std::vector<Case> cases{
        {QVariant(4.0), 4},
        {QVariant(-9223372036854775808.0), std::numeric_limits<qint64>::min()},
        {QVariant(9223372036854775808.0), {}},
        {QVariant(1e300), {}},
        {QVariant(nan), {}},
        {QVariant(inf), {}},
        {QVariant(2.5), {}},
        {QVariant::fromValue<qint64>(std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max()},
        {QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max()), {}},
        {QVariant(7), 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prefs::VariantConversion<qint64>::fromVariant(c.fromQml), c.stored) << c.fromQml.toString().toStdString();
        // The int conversion accepts just the qint64 results that fit in int: 4 and 7 do, the
        // qint64 minimum and maximum do not.
        EXPECT_EQ(Prefs::VariantConversion<int>::fromVariant(c.fromQml).has_value(),
                  c.stored && std::in_range<int>(*c.stored));
    }
}

TEST_F(PrefTest, TheSwitchAndThePlainReadAgreeOnEveryStoredFlag)
{
    const std::vector<QVariant> stored{true,           false,           qint64(1),   qint64(0),       qint64(2),
                                       1.0,            0.25,            QString("YES"), QString("true"), QString("1"),
                                       QVariant()};
    auto& defaults = Platform::UserDefaults::standard();
    for (const QVariant& value : stored) {
        // The two keys have opposite registered defaults, false and true, so any stored value that
        // falls back to the default is checked in both directions.
        for (const auto* key : {&Prefs::Keys::noti_status(), &Prefs::Keys::use_face_id()}) {
            defaults.setObject(value, key->name());
            Prefs::Pref pref(*key);
            EXPECT_EQ(Prefs::get(*key), defaults.boolForKey(key->name()))
                << qPrintable(key->name()) << " holding " << qPrintable(value.toString());
            EXPECT_EQ(pref.value(), QVariant(defaults.boolForKey(key->name())));
        }
    }
}
