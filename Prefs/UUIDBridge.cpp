#include "UUIDBridge.h"

namespace Prefs {

std::optional<QVariant> UUIDBridge::serializeValue(const QUuid& value)
{
    return QVariant(value.toString(QUuid::WithoutBraces));
}

std::optional<QUuid> UUIDBridge::deserializeValue(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = stored.toString();
    const QUuid uuid = QUuid::fromString(text);
    // fromString answers the nil UUID for text that is not a UUID at all.
    if (uuid.isNull() && text != QUuid().toString(QUuid::WithoutBraces))
        return std::nullopt;
    return uuid;
}

} // namespace Prefs
