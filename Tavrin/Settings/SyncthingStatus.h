#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the folder synchronizer running on this computer says about the archive folder, read from
// its REST API (address and API key from its own config file). Reading it is optional: every
// failure means "not running" and nothing else depends on it.
namespace SyncthingStatus {

struct Access {
    QString host;
    quint16 port = 0;
    QString apiKey;
    bool tls = false;
};

struct Sharing {
    bool answered = false;  // the API answered
    bool shared = false;    // a folder of it is the archive folder
    int devices = 0;        // other devices that folder is shared with
};

// Where its config file may be, most likely first.
QStringList configFiles();
// The API's address and key in a config file's text; none when it has no usable GUI address.
std::optional<Access> accessFromConfig(const QByteArray& configXml);
// How the archive folder `folder` is shared, given the answers of /rest/system/status and
// /rest/config/folders.
Sharing sharingFrom(const QByteArray& statusJson, const QByteArray& foldersJson, const QString& folder);
// Asks the running synchronizer (blocking, a short timeout; call it off the main thread).
Sharing query(const QString& folder);

} // namespace SyncthingStatus
