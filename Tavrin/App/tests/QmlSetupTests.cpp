// The app font, the theme module and the main window.
#include "Tavrin/Kit/Appearance.h"
#include "Tavrin/Kit/Palette.h"
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/App/ContentView.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Platform/testing/TestEnvironment.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

TEST(QmlSetup, AppFontCoversKoreanAndFallsBackToColourEmoji)
{
    Testing::QmlHarness harness; // prepares the process
    const QFont appFont = QGuiApplication::font();
    // The first family is for text and the second is the fallback for emoji.
    ASSERT_EQ(appFont.families(), (QStringList{"Noto Sans CJK KR", "Noto Color Emoji"}));
    // QFontInfo reports the family actually matched, so this fails when the font is not installed
    // and another is substituted.
    EXPECT_EQ(QFontInfo(appFont).family(), "Noto Sans CJK KR") << "the font is installed";
    const QFontMetrics text(QFont("Noto Sans CJK KR"));
    // A few Korean syllables must each have a glyph in the text font.
    for (char32_t character : {U'보', U'관', U'함', U'녹', U'음'})
        EXPECT_TRUE(text.inFontUcs4(character));
    const QFontMetrics emoji(QFont("Noto Color Emoji"));
    // Emoji, two of which appear in the window's headings, must each have a glyph in the emoji
    // font.
    for (char32_t character : {U'\U0001F5C3', U'\u2699', U'\U0001F4DD'})
        EXPECT_TRUE(emoji.inFontUcs4(character));
}

TEST(QmlSetup, ThemeModuleGivesNamedStylesAndColours)
{
    Testing::QmlHarness harness;
    // The component is built from inline QML on the harness engine, where the Tavrin.Kit import
    // resolves; the URL only names the component for errors.
    QQmlComponent component(&harness.engine());
    component.setData(R"(
        import QtQuick
        import Tavrin.Kit
        QtObject {
            property int title2: Theme.font("title2").pixelSize
            property int headlineWeight: Theme.font("headline").weight
            property color blue: Theme.color("blue")
            property color unknown: Theme.color("nope")
            property real faintGray: Theme.grayOpacity(0.2).a
        })", QUrl("qrc:/ThemeCheck.qml"));
    std::unique_ptr<QObject> check(component.create());
    ASSERT_TRUE(check) << component.errorString().toStdString();
    // Named text styles resolve to concrete values: title2 is 22 pixels and headline is demi-bold.
    EXPECT_EQ(check->property("title2").toInt(), 22);
    EXPECT_EQ(check->property("headlineWeight").toInt(), QFont::DemiBold);
    // Colours come from the light scheme, the current one when the test starts; an unknown name
    // gives black rather than an error.
    EXPECT_EQ(check->property("blue").value<QColor>(), Palette::color(Palette::Scheme::Light, "blue"));
    EXPECT_EQ(check->property("unknown").value<QColor>(), QColor("#000000"));
    // The gray's alpha is compared with a tolerance because colour channels are stored with
    // limited precision.
    EXPECT_NEAR(check->property("faintGray").toDouble(), 0.2, 0.01);
}

TEST(QmlSetup, ThemeColoursFollowTheAppearanceWithoutReloading)
{
    Testing::QmlHarness harness;
    QQmlComponent component(&harness.engine());
    component.setData(R"(
        import QtQuick
        import Tavrin.Kit
        QtObject {
            property color background: Theme.systemBackground
            property color label: Theme.color("label")
            property color blue: Theme.blue
            property bool dark: Theme.dark
        })", QUrl("qrc:/ThemeSchemeCheck.qml"));
    std::unique_ptr<QObject> check(component.create());
    ASSERT_TRUE(check) << component.errorString().toStdString();
    // The appearance is one shared instance for the whole process, so this test must leave it
    // light when it ends.
    auto& appearance = Tavrin::Appearance::instance();
    ASSERT_FALSE(appearance.dark());
    EXPECT_EQ(check->property("background").value<QColor>(), QColor("#FFFFFF"));

    // Switching the scheme updates the bindings of the object already created; no component is
    // recreated.
    appearance.setScheme(Palette::Scheme::Dark);
    EXPECT_TRUE(check->property("dark").toBool());
    EXPECT_EQ(check->property("background").value<QColor>(), Palette::color(Palette::Scheme::Dark, "systemBackground"));
    EXPECT_EQ(check->property("blue").value<QColor>(), Palette::color(Palette::Scheme::Dark, "blue"));
    EXPECT_EQ(check->property("label").value<QColor>(), QColor("#FFFFFF")) << "Theme.color() reads the current scheme too";

    // Back to light, which later tests expect, and the values follow back.
    appearance.setScheme(Palette::Scheme::Light);
    EXPECT_EQ(check->property("background").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(check->property("label").value<QColor>(), QColor("#000000"));
}

TEST(QmlSetup, MainWindowIsAPhoneSizedTavrinWindowWithTheArchiveTabs)
{
    Testing::TemporaryHome home;
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    ContentView root(nullptr, desktopReviewRequest(), &SettingsView::make);
    Testing::QmlHarness harness;
    ASSERT_TRUE(harness.load("Main.qml", {{"root", QVariant::fromValue(&root)}})) << harness.errorString().toStdString();
    EXPECT_EQ(harness.window()->title(), "Tavrin");
    // 390 by 844 is the phone-sized window the app opens at.
    EXPECT_EQ(harness.window()->size(), QSize(390, 844));
    EXPECT_NE(harness.findAccessible("🗃️ Tavrin 보관함", QAccessible::Heading), nullptr);

    // The tabs are switched once through the accessible action and once by a tap, so both input
    // paths are checked.
    harness.accessibleAction(harness.findAccessible("설정", QAccessible::PageTab));
    EXPECT_NE(harness.findAccessible("⚙️ Tavrin 설정", QAccessible::Heading), nullptr);
    harness.tap(harness.findAccessible("보관함", QAccessible::PageTab));
    EXPECT_NE(harness.findAccessible("🗃️ Tavrin 보관함", QAccessible::Heading), nullptr);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

} // namespace
