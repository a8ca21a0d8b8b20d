#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// XML property lists through libplist's C API.
namespace Platform::PropertyList {

struct ParseResult {
    std::optional<QVariant> value; // none when the data is not a property list
    QString error;
};

ParseResult fromXml(const QByteArray& xml);
// Whether toXml can write the value with nothing left out: bool, integers that fit in 64 signed
// bits, double, QString, QByteArray, valid QDateTime of the years 1 to 9999, and lists and maps of
// those.
bool isRepresentable(const QVariant& value);
// Empty when the value is not representable. Dates keep whole seconds (rounded down), as the
// format does.
QByteArray toXml(const QVariant& value);

} // namespace Platform::PropertyList
