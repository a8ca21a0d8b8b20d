#pragma once

#include "SerializationTraits.h"

#include <QColor>

namespace Prefs {

// Stored as an array of red, green, blue and alpha as reals (beyond 0...1 for extended colours).
// Colours of other models are stored as RGB; an invalid colour is not stored.
struct ColorBridge : BridgeFor<ColorBridge, QColor> {
    static std::optional<QVariant> serializeValue(const QColor& value);
    static std::optional<QColor> deserializeValue(const QVariant& stored);
};

} // namespace Prefs
