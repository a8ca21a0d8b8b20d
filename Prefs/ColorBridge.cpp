/*
 * Converts colours to and from the store as a list of reals, tagged with the model name except for
 * plain RGB. Serialising reads the components in the colour's own spec. Reading strips an optional
 * leading name, checks every number, then accepts only the component count and ranges of that
 * model, so a malformed list yields none.
 */
#include "ColorBridge.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Prefs {

namespace {

const QString extendedRgbName = QStringLiteral("extendedRgb");
const QString hsvName = QStringLiteral("hsv");
const QString hslName = QStringLiteral("hsl");
const QString cmykName = QStringLiteral("cmyk");

QVariant stored(const QString& model, std::initializer_list<float> components)
{
    QVariantList list;
    // Plain RGB gets no leading name, so its list holds just the four components.
    if (!model.isEmpty())
        list.append(model);
    for (float component : components)
        list.append(double(component));
    return list;
}

bool inUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }
// A hue of -1 marks a colour without hue.
bool isHue(float value) { return value == -1.0f || inUnitRange(value); }

} // namespace

std::optional<QVariant> ColorBridge::serializeValue(const QColor& value)
{
    float a = 0, b = 0, c = 0, d = 0, alpha = 0;
    switch (value.spec()) {
    case QColor::Rgb:
        value.getRgbF(&a, &b, &c, &alpha);
        return stored({}, {a, b, c, alpha});
    case QColor::ExtendedRgb:
        value.getRgbF(&a, &b, &c, &alpha);
        return stored(extendedRgbName, {a, b, c, alpha});
    case QColor::Hsv:
        value.getHsvF(&a, &b, &c, &alpha);
        return stored(hsvName, {a, b, c, alpha});
    case QColor::Hsl:
        value.getHslF(&a, &b, &c, &alpha);
        return stored(hslName, {a, b, c, alpha});
    case QColor::Cmyk:
        value.getCmykF(&a, &b, &c, &d, &alpha);
        return stored(cmykName, {a, b, c, d, alpha});
    // Colours of any other spec, including invalid ones, are not stored.
    default:
        return std::nullopt;
    }
}

std::optional<QColor> ColorBridge::deserializeValue(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QVariantList items = stored.toList();
    QString model;
    // Only a text first item is taken as the model; a list starting with a number is read as plain
    // RGB.
    if (!items.isEmpty() && items.first().typeId() == QMetaType::QString)
        model = items.takeFirst().toString();
    std::vector<float> v;
    for (const QVariant& item : items) {
        // Integers are accepted as well as reals, so [1, 0, 0, 1] reads as opaque red.
        if (item.typeId() != QMetaType::Double && item.typeId() != QMetaType::LongLong)
            return std::nullopt;
        const double number = item.toDouble();
        if (!std::isfinite(number) || std::abs(number) > 65504) // beyond half precision
            return std::nullopt;
        v.push_back(float(number));
    }
    const auto count = v.size();
    QColor color;
    // Only alpha is checked here; red, green or blue outside 0...1 make fromRgbF give an invalid
    // colour, which the check below rejects.
    if (model.isEmpty() && count == 4 && inUnitRange(v[3])) {
        color = QColor::fromRgbF(v[0], v[1], v[2], v[3]);
    } else if (model == extendedRgbName && count == 4 && inUnitRange(v[3])) {
        // Extended RGB allows components beyond 0...1, so only alpha is checked.
        color = QColor(QColor::ExtendedRgb);
        color.setRgbF(v[0], v[1], v[2], v[3]);
    } else if ((model == hsvName || model == hslName) && count == 4 && isHue(v[0]) &&
               std::all_of(v.begin() + 1, v.end(), inUnitRange)) {
        color = model == hsvName ? QColor::fromHsvF(v[0], v[1], v[2], v[3]) : QColor::fromHslF(v[0], v[1], v[2], v[3]);
    } else if (model == cmykName && count == 5 && std::all_of(v.begin(), v.end(), inUnitRange)) {
        color = QColor::fromCmykF(v[0], v[1], v[2], v[3], v[4]);
    }
    // A list matching no model leaves color invalid, for example ["cmyk", 0, 0, 0, 1] with four
    // numbers instead of five.
    if (!color.isValid())
        return std::nullopt;
    return color;
}

} // namespace Prefs
