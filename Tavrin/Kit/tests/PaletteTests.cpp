/*
 * Checks Palette: the WCAG contrast ratio, compositing of translucent colours over a background,
 * and the table of named colours with a light and a dark value each. It also checks that every
 * listed text pair and outline pair keeps its required contrast in both schemes. pairContrast ties
 * these together: it resolves a pair's background, composites the text colour over it, and then
 * takes the ratio.
 */
#include "Tavrin/Kit/Palette.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Scheme = Palette::Scheme;

const char* nameOf(Scheme scheme) { return scheme == Scheme::Dark ? "dark" : "light"; }

// The background is resolved first, because a translucent text colour only has a definite look
// over an opaque base.
double pairContrast(Scheme scheme, const Palette::Pair& pair)
{
    const QColor background = Palette::background(scheme, pair.background);
    // Translucent text is what it shows over its background.
    const QColor text = Palette::composite(Palette::color(scheme, pair.text), background);
    return Palette::contrast(text, background);
}

} // namespace

TEST(Palette, ContrastFollowsTheWcagFormula)
{
    // The ratio runs from 1 for equal colours to 21 for black on white; #777777 on white comes to
    // about 4.48, just under the 4.5 bar used below.
    EXPECT_NEAR(Palette::contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Palette::contrast(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(Palette::contrast(QColor("#777777"), Qt::white), 4.48, 0.01); // the classic just-failing gray
    EXPECT_NEAR(Palette::contrast(QColor("#007AFF"), Qt::white), 4.02, 0.01);
    // Half-transparent black over white blends to 0.5 in each channel.
    EXPECT_NEAR(Palette::composite(QColor::fromRgbF(0, 0, 0, 0.5), Qt::white).redF(), 0.5, 0.001);
    // A background spec names a colour, an alpha after the @ and a base after the /, and is
    // expected to equal that colour at that alpha composited over the base.
    EXPECT_EQ(Palette::background(Scheme::Light, "gray@0.5/white"),
              Palette::composite(QColor::fromRgbF(0x63 / 255.0f, 0x63 / 255.0f, 0x66 / 255.0f, 0.5f), Qt::white));
}

TEST(Palette, EveryColourHasALightAndADarkValueAndNamesAreUnique)
{
    QSet<QString> names;
    for (const Palette::Entry& entry : Palette::entries()) {
        EXPECT_TRUE(entry.light.isValid()) << qPrintable(entry.name);
        EXPECT_TRUE(entry.dark.isValid()) << qPrintable(entry.name);
        // Names are checked in table order, so the second of any duplicate pair is the one
        // reported.
        EXPECT_FALSE(names.contains(entry.name)) << qPrintable(entry.name);
        names.insert(entry.name);
    }
    // Every colour the screens draw with, including the view models' colour names.
    for (const char* name : {"blue", "red", "orange", "green", "gray", "systemGray2", "systemGray3", "systemGray4",
                             "systemGray5", "systemGray6", "white", "black", "label", "secondary", "tertiary", "separator",
                             "systemBackground", "groupedBackground", "searchFieldFill", "barBackground", "alertBackground",
                             "dimming", "onAccent", "rowHover", "hoverFill", "focusRing"})
        EXPECT_TRUE(names.contains(name)) << name;
    // colors for the dark scheme must hold one value per entry, with no name dropped or merged.
    EXPECT_EQ(Palette::colors(Scheme::Dark).size(), qsizetype(Palette::entries().size()));
}

TEST(Palette, TheDarkAppearanceIsDark)
{
    for (const char* surface : {"systemBackground", "groupedBackground", "systemGray6", "barBackground", "alertBackground"}) {
        // Each main surface must have a lightness below 0.2 in the dark scheme and above 0.9 in
        // the light scheme.
        EXPECT_LT(Palette::background(Scheme::Dark, surface).lightnessF(), 0.2) << surface;
        EXPECT_GT(Palette::background(Scheme::Light, surface).lightnessF(), 0.9) << surface;
    }
    EXPECT_EQ(Palette::color(Scheme::Dark, "label"), QColor(Qt::white));
    EXPECT_EQ(Palette::color(Scheme::Light, "label"), QColor(Qt::black));
}

TEST(Palette, TextKeepsAContrastOfAtLeast4Point5ToOneInBothAppearances)
{
    // Requiring more than 30 pairs stops an emptied table from letting the loop below pass with
    // nothing checked.
    ASSERT_GT(Palette::textPairs().size(), 30u);
    for (Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        for (const Palette::Pair& pair : Palette::textPairs()) {
            // Both names must resolve to valid colours before their contrast means anything.
            ASSERT_TRUE(Palette::color(scheme, pair.text).isValid()) << qPrintable(pair.text);
            ASSERT_TRUE(Palette::background(scheme, pair.background).isValid()) << qPrintable(pair.background);
            EXPECT_GE(pairContrast(scheme, pair), 4.5)
                << nameOf(scheme) << ": " << qPrintable(pair.text) << " on " << qPrintable(pair.background);
        }
    }
}

TEST(Palette, TheFocusRingStandsOutAtThreeToOne)
{
    for (Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        // Outline pairs are held to the lower 3:1 bar, and a failure message names only the pair's
        // background.
        for (const Palette::Pair& pair : Palette::outlinePairs())
            EXPECT_GE(pairContrast(scheme, pair), 3.0) << nameOf(scheme) << ": " << qPrintable(pair.background);
    }
}
