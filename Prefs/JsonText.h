#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// JSON text of any JSON value, scalars included, with object keys in sorted order.
namespace Prefs::JsonText {

// None, with a console line, when the value holds something JSON cannot express (an undefined
// value or a number that is not finite).
std::optional<QString> encode(const QJsonValue& value);
std::optional<QJsonValue> decode(const QString& text);

} // namespace Prefs::JsonText
