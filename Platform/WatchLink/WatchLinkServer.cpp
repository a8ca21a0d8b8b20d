/*
 * Runs the watch link's listening socket on a dedicated thread with a single-threaded io_context;
 * the thread starts with the first posted work. Public calls go through Loop::runAndWait, which
 * runs the work directly when already on the link thread or else posts it there and blocks on a
 * future, so startHere, stopHere and the Listener run only on that thread. startHere claims the
 * socket path, clears staging leftovers, binds or adopts a listening socket and spawns
 * acceptClients. acceptClients spawns one serveClient coroutine per client up to maxConnections
 * and turns further clients away with a fixed 503. stopHere marks the shared Listener stopped,
 * closes the acceptor and every open connection, then drops its own reference, and the coroutines
 * still holding it wind down.
 */
#include "Platform/WatchLink/WatchLinkConnection.h"

#include "Platform/WatchLink/SocketPathClaim.h"
#include "Platform/WatchLink/StagedFile.h"
#include "Platform/WatchLink/WatchLinkProtocol.h"
#include "Platform/WatchLink/WatchLinkHandler.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace Platform {

namespace net = boost::asio;
using Local = net::local::stream_protocol;
using boost::system::error_code;

namespace {

// The socket being served and the connections open on it; shared with the accept loop and the
// connections so that they can wind down after the server has let go of it. Link thread only.
struct Listener {
    Listener(net::io_context& io, std::unique_ptr<SocketPathClaim> claim) : claim(std::move(claim)), acceptor(io) {}

    std::unique_ptr<SocketPathClaim> claim;
    Local::acceptor acceptor;
    // Connections living in serveClient frames; each removes itself when its coroutine ends.
    std::set<WatchLinkConnection*> open;
    // Every connection reads this flag through a reference to skip handler calls and answers after
    // a stop.
    bool stopped = false;
};

net::awaitable<void> pauseAfterAcceptFailure()
{
    net::steady_timer timer(co_await net::this_coro::executor, std::chrono::milliseconds(100));
    error_code ec;
    // The timer's error is ignored, since the wait only spaces out retries.
    co_await timer.async_wait(net::redirect_error(net::use_awaitable, ec));
}

net::awaitable<void> serveClient(std::shared_ptr<Listener> listener, Local::socket socket, WatchLinkHandler& handler,
                                 const WatchLinkServer::Options& options)
{
    // A spawned coroutine starts on a later turn: a client taken just before a stop, which
    // could not close it, is dropped here.
    if (listener->stopped)
        co_return;
    WatchLinkConnection connection(std::move(socket), handler, options, listener->stopped);
    listener->open.insert(&connection);
    try {
        // The catch lets the erase below run, so a connection whose serve throws still leaves
        // `open`.
        co_await connection.serve();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "Watch link connection failed: %s\n", exception.what());
    }
    listener->open.erase(&connection);
}

// A client beyond the bound hears at once that the link is busy; the answer fits the socket's
// buffer, so writing it never waits.
void turnAway(Local::socket socket)
{
    // Built once on first use; Content-Length counts the bytes of the JSON body.
    static const std::string busy = [] {
        const QByteArray body = WatchLinkProtocol::errorBody(QStringLiteral("too many open connections; try again shortly"));
        return QStringLiteral("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: application/json\r\n"
                              "Retry-After: 1\r\nContent-Length: %1\r\n\r\n")
                   .arg(body.size())
                   .toStdString() +
            body.toStdString();
    }();
    error_code ec;
    // Non-blocking, so a full buffer makes write_some fail instead of stalling the link thread;
    // every error here is ignored.
    socket.non_blocking(true, ec);
    socket.write_some(net::buffer(busy), ec);
    socket.shutdown(Local::socket::shutdown_send, ec);
}

// Each client is served on its own coroutine, so a slow or silent one never holds up another.
net::awaitable<void> acceptClients(std::shared_ptr<Listener> listener, WatchLinkHandler& handler,
                                   const WatchLinkServer::Options& options)
{
    const auto executor = co_await net::this_coro::executor;
    while (!listener->stopped) {
        error_code ec;
        Local::socket socket = co_await listener->acceptor.async_accept(net::redirect_error(net::use_awaitable, ec));
        // Closing the acceptor ends the pending accept with an error, so the flag is checked
        // before that error counts as an accept failure.
        if (listener->stopped)
            break;
        if (ec)
            co_await pauseAfterAcceptFailure(); // e.g. out of file descriptors: try again shortly
        else if (listener->open.size() >= options.maxConnections)
            turnAway(std::move(socket));
        else {
            ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
            net::co_spawn(executor, serveClient(listener, std::move(socket), handler, options), net::detached);
        }
    }
}

std::optional<QString> listenOn(Local::acceptor& acceptor, const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    if (std::size_t(path.size()) >= sizeof(sockaddr_un::sun_path))
        return QStringLiteral("the socket path %1 is too long").arg(socketPath);
    const Local::endpoint endpoint(path.toStdString());
    error_code ec;
    // Each step runs only while ec is clear, so the first failure is the one reported.
    acceptor.open(endpoint.protocol(), ec);
    // Not handed to child processes, which would keep it listening after this process let go.
    if (!ec && ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC) != 0)
        ec.assign(errno, boost::system::system_category());
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return QStringLiteral("cannot listen on %1: %2").arg(socketPath, QString::fromStdString(ec.message()));
    return std::nullopt;
}

} // namespace

class WatchLinkServer::Loop {
public:
    Loop(WatchLinkHandler& handler, Options options) : handler_(handler), options_(std::move(options)) {}

    // Must not run on the link thread, which it waits for.
    ~Loop()
    {
        // Without a thread nothing was ever posted, so there is nothing to stop.
        if (!thread_.joinable())
            return;
        // The stop comes first so that the coroutines can end; dropping the guard then lets run
        // return once no work remains, and the join waits for that.
        runAndWait([this] { stopHere(); });
        guard_.reset();
        thread_.join();
    }

    template <typename Work>
    auto runAndWait(Work work) -> decltype(work())
    {
        // Runs inline on the link thread, where waiting on a future that only this thread can
        // fulfil would never end.
        if (onLinkThread())
            return work();
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        // The task is captured by reference; result.get() keeps this frame alive until the task
        // has run, and rethrows any exception the task threw.
        post([&task] { task(); });
        return result.get();
    }

    void post(std::function<void()> work)
    {
        ensureThread();
        net::post(io_, std::move(work));
    }

    // Before the thread starts, threadId_ holds the default id, which matches no running thread,
    // so the answer is false.
    bool onLinkThread() const { return std::this_thread::get_id() == threadId_.load(); }

    std::optional<QString> startHere()
    {
        // Starting while already serving succeeds without doing anything.
        if (listener_)
            return std::nullopt;
        QString error;
        // A non-negative adoptedSocket is a listening descriptor passed in; it is duplicated
        // instead of binding a new socket.
        const bool adopting = options_.adoptedSocket >= 0;
        auto claim = adopting ? SocketPathClaim::claimAdopted(options_.socketPath, &error)
                              : SocketPathClaim::claim(options_.socketPath, &error);
        if (!claim)
            return error;
        StagedFile::removeLeftovers(options_.stagingFolder);
        auto listener = std::make_shared<Listener>(io_, std::move(claim));
        if (adopting) {
            // A copy, so that the passed socket stays open for a later start.
            const int fd = ::fcntl(options_.adoptedSocket, F_DUPFD_CLOEXEC, 0);
            error_code ec;
            if (fd < 0)
                return QStringLiteral("cannot use the passed socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            listener->acceptor.assign(Local(), fd, ec);
            if (ec)
                return QStringLiteral("cannot use the passed socket: %1").arg(QString::fromStdString(ec.message()));
        } else {
            if (auto failure = listenOn(listener->acceptor, options_.socketPath))
                return failure;
            if (!listener->claim->restrictSocketFile(&error))
                return error;
        }
        net::co_spawn(io_, acceptClients(listener, handler_, options_), net::detached);
        // listener_ is set only after every step succeeded; an earlier return drops the local
        // listener and its claim.
        listener_ = std::move(listener);
        serving_ = true;
        return std::nullopt;
    }

    bool stopHere()
    {
        if (!listener_)
            return false;
        // Set before closing, so the accept loop and any serveClient not yet started see it when
        // they resume.
        listener_->stopped = true;
        error_code ignored;
        listener_->acceptor.close(ignored);
        // close only cancels; each connection erases itself from `open` later, when its coroutine
        // resumes, so this loop does not change the set.
        for (WatchLinkConnection* connection : listener_->open)
            connection->close();
        listener_->claim.reset();
        listener_.reset();
        serving_ = false;
        return true;
    }

    bool isServing() const { return serving_; }
    const Options& options() const { return options_; }

private:
    void ensureThread()
    {
        std::call_once(threadStarted_, [this] {
            thread_ = std::thread([this] {
                // Stored before run, so work running on this thread sees its own id.
                threadId_ = std::this_thread::get_id();
                io_.run();
            });
        });
    }

    WatchLinkHandler& handler_;
    const Options options_;
    net::io_context io_{1};
    // Keeps run from returning while idle; only the destructor resets it.
    net::executor_work_guard<net::io_context::executor_type> guard_{io_.get_executor()};
    std::once_flag threadStarted_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_;
    std::shared_ptr<Listener> listener_; // link thread only
    // Atomic because isServing may be called from any thread while the link thread writes it.
    std::atomic<bool> serving_ = false;
};

WatchLinkServer::WatchLinkServer(WatchLinkHandler& handler, Options options)
    : loop_(std::make_unique<Loop>(handler, std::move(options)))
{
}

WatchLinkServer::~WatchLinkServer() = default;

std::optional<QString> WatchLinkServer::start()
{
    return loop_->runAndWait([this] { return loop_->startHere(); });
}

bool WatchLinkServer::stop()
{
    return loop_->runAndWait([this] { return loop_->stopHere(); });
}

// Reads the atomic flag directly, without a round trip to the link thread.
bool WatchLinkServer::isServing() const { return loop_->isServing(); }
void WatchLinkServer::post(std::function<void()> work) { loop_->post(std::move(work)); }
bool WatchLinkServer::onLinkThread() const { return loop_->onLinkThread(); }
const WatchLinkServer::Options& WatchLinkServer::options() const { return loop_->options(); }

} // namespace Platform
