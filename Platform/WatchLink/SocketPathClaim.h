#pragma once

#include <QString>

#include <memory>

#include <sys/types.h>

namespace Platform {

// Exclusive use of a Unix-domain socket path by this process: a lock file beside the socket
// tells a live server from a stale socket file, which is removed so the path can be bound.
// The claim removes the socket file again when it goes. A socket of the service manager at the
// path (socket activation) is put aside meanwhile, and put back when the claim goes, or by a
// guardian process when this one dies first.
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
    bool cleared_ = false;     // the path was made free for this claim's socket
    pid_t guardianPid_ = -1;   // puts the service manager's socket back if this process dies
    int guardianPipe_ = -1;
};

} // namespace Platform
