// The watch link's request handling: any bytes sent by a client that then stops sending (headers,
// metadata JSON, message and file bodies), answered by a receiver that accepts everything.
#include <utility>

#include "fuzz/FuzzSupport.h"

#include "Platform/WatchLink/WatchLinkConnection.h"
#include "Platform/WatchLink/WatchLinkHandler.h"
#include "Platform/WatchLink/WatchLinkProtocol.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace net = boost::asio;
using Local = net::local::stream_protocol;

// Accepts every request with status 200: a file is answered with its staged size and its metadata,
// and a message is echoed back.
class AcceptingHandler final : public Platform::WatchLinkHandler {
public:
    bool canReceive() const override { return true; }
    Platform::WatchLinkAnswer receiveFile(const QString& stagedFile, const QVariantMap& metadata) override
    {
        return Platform::WatchLinkAnswer::json(200, {{QStringLiteral("size"), QFileInfo(stagedFile).size()},
                                                     {QStringLiteral("metadata"), metadata}});
    }
    Platform::WatchLinkAnswer receiveMessage(const QVariantMap& message) override
    {
        return Platform::WatchLinkAnswer::json(200, message);
    }
};

// Serves one connection to its end; an exception is printed rather than thrown, so io.run()
// returns normally and the input is not reported as a crash.
net::awaitable<void> serveOne(Local::socket socket, Platform::WatchLinkHandler& handler,
                              const Platform::WatchLinkServer::Options& options, const bool& stopped)
{
    Platform::WatchLinkConnection connection(std::move(socket), handler, options, stopped);
    try {
        co_await connection.serve();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "connection failed: %s\n", exception.what()); // as the server reports it
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static AcceptingHandler handler;
    // No socket path, since the connection comes from a socket pair and not a listener; staged
    // files go to the scratch folder.
    static const Platform::WatchLinkServer::Options options{.socketPath = {}, .stagingFolder = FuzzSupport::scratchFolder() + "/staging"};
    // The input is written in full before the reader runs on this same thread, so it must fit: at
    // most 128 KiB, against a send buffer raised to 512 KiB.
    size = std::min<std::size_t>(size, 128 * 1024); // all of it fits the socket pair's buffers
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int buffer = 512 * 1024;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    for (std::size_t sent = 0; sent < size;) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; the loop resumes
        // after partial writes. Shutting the write side afterwards gives the reader end-of-input,
        // like a client that stops sending.
        const ssize_t written = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (written <= 0)
            break;
        sent += std::size_t(written);
    }
    ::shutdown(fds[1], SHUT_WR);

    net::io_context io;
    // The socket takes over fds[0] and closes it when it is destroyed; fds[1] is closed by hand
    // after the run.
    Local::socket socket(io, Local(), fds[0]);
    // Stays false for the whole run; it is passed by reference and outlives io.run().
    const bool stopped = false;
    net::co_spawn(io, serveOne(std::move(socket), handler, options, stopped), net::detached);
    // Returns once the single coroutine has finished.
    io.run();
    ::close(fds[1]);
    return 0;
}
