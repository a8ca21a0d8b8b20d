#pragma once

#include "Platform/WatchLink/WatchLinkProtocol.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace Platform {

// An HTTP answer of the watch link: a status and a JSON body (empty for 204).
struct WatchLinkAnswer {
    unsigned status = 200;
    QByteArray body;

    static WatchLinkAnswer json(unsigned status, const QVariantMap& object)
    {
        return {status, WatchLinkProtocol::encodeObject(object)};
    }
    static WatchLinkAnswer error(unsigned status, const QString& text)
    {
        return {status, WatchLinkProtocol::errorBody(text)};
    }
    static WatchLinkAnswer noContent() { return {204, {}}; }
};

} // namespace Platform
