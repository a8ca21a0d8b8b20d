#pragma once

#include "SerializationTraits.h"

#include <QColor>

namespace Prefs {

// Stored as an array of reals in the colour's own model, so that every colour reads back equal
// to the one written: red, green, blue and alpha for RGB; the other models start with their name:
// ["extendedRgb", red, green, blue, alpha] (components may lie beyond 0...1),
// ["hsv", hue, saturation, value, alpha], ["hsl", hue, saturation, lightness, alpha] (hue -1 for
// a colour without hue), ["cmyk", cyan, magenta, yellow, black, alpha]. An invalid colour is not
// stored.
struct ColorBridge : BridgeFor<ColorBridge, QColor> {
    static std::optional<QVariant> serializeValue(const QColor& value);
    static std::optional<QColor> deserializeValue(const QVariant& stored);
};

} // namespace Prefs
