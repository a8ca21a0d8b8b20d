#pragma once

#include "SerializationTraits.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

namespace Prefs {

// Securely archivable values, stored as data: the expected type's name, then the value as
// QDataStream writes it. Reading checks the name and that the archive is read to its end.
template <Archivable Value> struct NSSecureCodingBridge : BridgeFor<NSSecureCodingBridge<Value>, Value> {
    static QByteArray className() { return QByteArray(QMetaType::fromType<Value>().name()); }

    static std::optional<QVariant> serializeValue(const Value& value)
    {
        QByteArray archive;
        QDataStream stream(&archive, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_4);
        stream << className() << value;
        if (stream.status() != QDataStream::Ok)
            return std::nullopt;
        return QVariant(archive);
    }

    static std::optional<Value> deserializeValue(const QVariant& stored)
    {
        if (stored.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        const QByteArray archive = stored.toByteArray();
        QDataStream stream(archive);
        stream.setVersion(QDataStream::Qt_6_4);
        QByteArray name;
        stream >> name;
        if (stream.status() != QDataStream::Ok || name != className())
            return std::nullopt;
        Value value{};
        stream >> value;
        if (stream.status() != QDataStream::Ok || !stream.atEnd())
            return std::nullopt;
        return value;
    }
};

} // namespace Prefs
