#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace Platform {

// What came back from the watch link: the transport error, or the HTTP status and body.
struct WatchLinkResult {
    std::optional<QString> error;
    unsigned status = 0;
    QString reason;
    QByteArray body;

    bool succeeded() const { return !error && status >= 200 && status < 300; }
};

// The watch side of the link: one request per connection, files streamed from disk.
class WatchLinkClient {
public:
    explicit WatchLinkClient(QString socketPath);

    WatchLinkResult sendFile(const QString& filePath, const QVariantMap& metadata) const;
    WatchLinkResult sendMessage(const QVariantMap& message) const;

private:
    QString socketPath_;
};

} // namespace Platform
