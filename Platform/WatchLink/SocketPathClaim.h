#pragma once

#include <QString>

#include <memory>

namespace Platform {

// Exclusive use of a Unix-domain socket path by this process: a lock file beside the socket
// tells a live server from a stale socket file, which is removed so the path can be bound.
// The claim removes the socket file again when it goes.
class SocketPathClaim {
public:
    // Makes the folder private (0700) and takes the lock; null with the reason in `error`.
    static std::unique_ptr<SocketPathClaim> claim(const QString& socketPath, QString* error);
    // The lock alone, for a socket that the service manager bound and keeps: its file stays.
    static std::unique_ptr<SocketPathClaim> claimAdopted(const QString& socketPath, QString* error);

    ~SocketPathClaim();
    SocketPathClaim(const SocketPathClaim&) = delete;
    SocketPathClaim& operator=(const SocketPathClaim&) = delete;

    // Restricts the bound socket file to the user (0600).
    bool restrictSocketFile(QString* error) const;

private:
    static std::unique_ptr<SocketPathClaim> take(const QString& socketPath, bool adopted, QString* error);
    SocketPathClaim(QString socketPath, int lockFd, bool adopted);

    QString socketPath_;
    int lockFd_;
    bool adopted_;
};

} // namespace Platform
