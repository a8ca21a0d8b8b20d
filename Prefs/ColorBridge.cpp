#include "ColorBridge.h"

#include <QVariantList>

#include <algorithm>

namespace Prefs {

std::optional<QVariant> ColorBridge::serializeValue(const QColor& value)
{
    if (!value.isValid())
        return std::nullopt;
    const QColor rgb = value.spec() == QColor::ExtendedRgb ? value : value.toRgb();
    float red = 0, green = 0, blue = 0, alpha = 0;
    rgb.getRgbF(&red, &green, &blue, &alpha);
    return QVariant(QVariantList{double(red), double(green), double(blue), double(alpha)});
}

std::optional<QColor> ColorBridge::deserializeValue(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList components = stored.toList();
    const bool numbers = std::all_of(components.cbegin(), components.cend(), [](const QVariant& component) {
        return component.typeId() == QMetaType::Double || component.typeId() == QMetaType::LongLong;
    });
    if (components.size() != 4 || !numbers)
        return std::nullopt;
    const QColor color = QColor::fromRgbF(components[0].toFloat(), components[1].toFloat(), components[2].toFloat(),
                                          components[3].toFloat());
    if (!color.isValid())
        return std::nullopt;
    return color;
}

} // namespace Prefs
