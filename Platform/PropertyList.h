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
// Values of unsupported types are left out. Dates keep whole seconds, as the format does.
QByteArray toXml(const QVariant& value);

} // namespace Platform::PropertyList
