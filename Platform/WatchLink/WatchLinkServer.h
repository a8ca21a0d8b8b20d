#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

namespace Platform {

class WatchLinkHandler;

// The HTTP/1.1 server of the watch link on a Unix-domain socket. Everything it does, and every
// call into its handler, happens on its own thread (the link thread); its connections are served
// side by side, up to a bound.
class WatchLinkServer {
public:
    struct Options {
        QString socketPath;
        QString stagingFolder;                     // private folder for incoming files
        uid_t allowedPeerUid = ::getuid();         // other users are refused with 403
        std::chrono::seconds idleTimeout{30};      // a silent client is dropped after this
        std::size_t maxConnections = 32;           // clients beyond this are answered 503 at once
        int adoptedSocket = -1;                    // listening, bound to socketPath (socket activation)
    };

    WatchLinkServer(WatchLinkHandler& handler, Options options);
    ~WatchLinkServer();
    WatchLinkServer(const WatchLinkServer&) = delete;
    WatchLinkServer& operator=(const WatchLinkServer&) = delete;

    // Binds the socket and starts serving; the error text when binding failed. Serving already: no-op.
    std::optional<QString> start();
    // Stops serving, drops the connection in progress and removes the socket file.
    // Returns whether it was serving.
    bool stop();
    bool isServing() const;

    // Runs `work` later on the link thread.
    void post(std::function<void()> work);
    bool onLinkThread() const;

    const Options& options() const;

private:
    class Loop;
    std::unique_ptr<Loop> loop_;
};

} // namespace Platform
