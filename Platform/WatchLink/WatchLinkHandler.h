#pragma once

#include "Platform/WatchLink/WatchLinkAnswer.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace Platform {

// What the watch link server hands its requests to. Called on the link thread, one at a time.
class WatchLinkHandler {
public:
    virtual ~WatchLinkHandler() = default;

    // False when nobody would take a file or message now; the server then answers 503 at once.
    virtual bool canReceive() const = 0;
    // The file is complete and synced at `stagedFile`; the server removes what is left there afterwards.
    virtual WatchLinkAnswer receiveFile(const QString& stagedFile, const QVariantMap& metadata) = 0;
    virtual WatchLinkAnswer receiveMessage(const QVariantMap& message) = 0;

    // Before a file's body is read: the answer that refuses a file of `length` bytes for want of
    // room, or none.
    virtual std::optional<WatchLinkAnswer> refuseForRoom(std::uint64_t length)
    {
        (void)length;
        return std::nullopt;
    }
    // A file's body began, more of it arrived, or it ended (whatever the outcome).
    enum class BodyEvent { Started, Progressed, Ended };
    virtual void bodyEvent(BodyEvent event) { (void)event; }
};

} // namespace Platform
