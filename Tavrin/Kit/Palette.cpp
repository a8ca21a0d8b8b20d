#include "Tavrin/Kit/Palette.h"

#include <algorithm>
#include <cmath>

namespace {

// Channels are given as 0 to 255 and alpha as 0 to 1.
QColor rgba(int r, int g, int b, double alpha) { return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, float(alpha)); }

double linear(double channel)
{
    // Converts a gamma-encoded sRGB channel to linear light: below 0.04045 the curve is a straight
    // line, above it a power curve; 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    // The weights sum to 1, so white gives 1 and black gives 0; alpha is ignored.
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

const std::vector<Palette::Entry>& Palette::entries()
{
    // Accents darker than a phone's in light and lighter in dark, so text in them is readable.
    static const std::vector<Entry> table = {
        {QStringLiteral("blue"), QColor("#0064D2"), QColor("#409CFF")},
        {QStringLiteral("red"), QColor("#D70015"), QColor("#FF6961")},
        {QStringLiteral("orange"), QColor("#B84A00"), QColor("#FFB340")},
        {QStringLiteral("green"), QColor("#34C759"), QColor("#30D158")},
        {QStringLiteral("gray"), QColor("#636366"), QColor("#A0A0A5")},
        {QStringLiteral("systemGray2"), QColor("#AEAEB2"), QColor("#7C7C80")},
        {QStringLiteral("systemGray3"), QColor("#C7C7CC"), QColor("#545456")},
        {QStringLiteral("systemGray4"), QColor("#D1D1D6"), QColor("#48484A")},
        {QStringLiteral("systemGray5"), QColor("#E5E5EA"), QColor("#3A3A3C")},
        {QStringLiteral("systemGray6"), QColor("#F2F2F7"), QColor("#2C2C2E")},
        {QStringLiteral("white"), QColor("#FFFFFF"), QColor("#FFFFFF")},
        {QStringLiteral("black"), QColor("#000000"), QColor("#000000")},
        {QStringLiteral("label"), QColor("#000000"), QColor("#FFFFFF")},
        {QStringLiteral("secondary"), rgba(60, 60, 67, 0.75), rgba(235, 235, 245, 0.7)},
        {QStringLiteral("tertiary"), rgba(60, 60, 67, 0.3), rgba(235, 235, 245, 0.3)},
        {QStringLiteral("separator"), rgba(60, 60, 67, 0.29), rgba(84, 84, 88, 0.65)},
        {QStringLiteral("systemBackground"), QColor("#FFFFFF"), QColor("#1C1C1E")},
        {QStringLiteral("groupedBackground"), QColor("#F2F2F7"), QColor("#000000")},
        {QStringLiteral("searchFieldFill"), rgba(118, 118, 128, 0.12), rgba(118, 118, 128, 0.24)},
        {QStringLiteral("barBackground"), QColor("#F9F9F9"), QColor("#161618")},
        {QStringLiteral("alertBackground"), QColor("#F2F2F2"), QColor("#2C2C2E")},
        {QStringLiteral("dimming"), rgba(0, 0, 0, 0.35), rgba(0, 0, 0, 0.6)},
        // Text and symbols on a filled accent: the swipe action, a chosen segment, a banner.
        {QStringLiteral("onAccent"), QColor("#FFFFFF"), QColor("#000000")},
        {QStringLiteral("rowHover"), QColor("#F5F5F7"), QColor("#2A2A2D")},
        {QStringLiteral("hoverFill"), rgba(118, 118, 128, 0.12), rgba(118, 118, 128, 0.24)},
        {QStringLiteral("focusRing"), rgba(0, 100, 210, 0.9), rgba(64, 156, 255, 0.9)},
    };
    // The table is built once on first use; color() searches it in order.
    return table;
}

QVariantMap Palette::colors(Scheme scheme)
{
    QVariantMap map;
    // Every entry becomes one key, holding a QColor in a QVariant.
    for (const Entry& entry : entries())
        map.insert(entry.name, scheme == Scheme::Dark ? entry.dark : entry.light);
    return map;
}

QColor Palette::color(Scheme scheme, const QString& name)
{
    // Linear search over the table; unknown names fall through to an invalid QColor.
    for (const Entry& entry : entries()) {
        if (entry.name == name)
            return scheme == Scheme::Dark ? entry.dark : entry.light;
    }
    return {};
}

QColor Palette::composite(const QColor& top, const QColor& bottom)
{
    // Only the top colour's alpha counts and the result is opaque: white at alpha 0.5 over black
    // gives mid grey (0.5, 0.5, 0.5).
    const double a = top.alphaF();
    const auto mix = [a](double over, double under) { return over * a + under * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())));
}

double Palette::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 terms bound the ratio: white on black gives 1.05 / 0.05 = 21, and two equal colours
    // give 1. Order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Palette::background(Scheme scheme, const QString& name)
{
    // The name before the first slash is drawn over the rest, resolved recursively, so "a/b/c"
    // stacks a over b over c.
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        // A translucent fill on its own lies over the screen's background.
        const QColor fill = color(scheme, name);
        // An opaque colour stands as it is. In light mode, searchFieldFill (118, 118, 128 at 0.12)
        // over white gives a red of about 0.46 × 0.12 + 0.88 ≈ 0.94.
        return fill.alpha() == 255 ? fill : composite(fill, color(scheme, QStringLiteral("systemBackground")));
    }
    const QString top = name.left(slash);
    const QColor under = background(scheme, name.mid(slash + 1));
    const qsizetype at = top.indexOf(QLatin1Char('@'));
    QColor fill = color(scheme, at < 0 ? top : top.left(at));
    // "@0.2" scales the colour's own alpha, so opaque gray becomes alpha 0.2. Text that toFloat
    // cannot parse gives 0, making the layer fully transparent.
    if (at >= 0)
        fill.setAlphaF(fill.alphaF() * top.mid(at + 1).toFloat());
    return composite(fill, under);
}

const std::vector<Palette::Pair>& Palette::textPairs()
{
    // Built once on first call by the lambda.
    static const std::vector<Pair> pairs = [] {
        std::vector<Pair> list;
        // Screens, sheets, form cards, grouped pages and hovered rows carry every kind of text.
        const QStringList surfaces = {QStringLiteral("systemBackground"), QStringLiteral("groupedBackground"),
                                      QStringLiteral("systemGray6"), QStringLiteral("rowHover"),
                                      QStringLiteral("alertBackground")};
        const QStringList texts = {QStringLiteral("label"), QStringLiteral("secondary"), QStringLiteral("gray"),
                                   QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("orange")};
        // Five surfaces times six text colours give 30 pairs; the lines below add ten more, 40 in
        // all.
        for (const QString& surface : surfaces) {
            for (const QString& text : texts)
                list.push_back({text, surface});
        }
        // The tab bar's titles, the search field's text and prompt, the keypad's digits, the
        // notice under the archive's banners, and text on filled accents.
        for (const QString& text : {QStringLiteral("gray"), QStringLiteral("blue")})
            list.push_back({text, QStringLiteral("barBackground")});
        // The search field is translucent, so its background names the screen it lies on.
        for (const QString& text : {QStringLiteral("label"), QStringLiteral("gray")})
            list.push_back({text, QStringLiteral("searchFieldFill/systemBackground")});
        // Cards filled with gray at 0.2: the keypad's keys, the empty archive's card and its button.
        for (const QString& text : {QStringLiteral("label"), QStringLiteral("gray")})
            list.push_back({text, QStringLiteral("gray@0.2/systemBackground")});
        list.push_back({QStringLiteral("label"), QStringLiteral("systemGray5")});
        // onAccent text is checked against each filled accent that text is drawn on.
        for (const QString& fill : {QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("orange")})
            list.push_back({QStringLiteral("onAccent"), fill});
        return list;
    }();
    return pairs;
}

const std::vector<Palette::Pair>& Palette::outlinePairs()
{
    // Each focus-ring pair is a translucent outline over an opaque surface.
    static const std::vector<Pair> pairs = {
        {QStringLiteral("focusRing"), QStringLiteral("systemBackground")},
        {QStringLiteral("focusRing"), QStringLiteral("groupedBackground")},
        {QStringLiteral("focusRing"), QStringLiteral("systemGray6")},
    };
    return pairs;
}
