#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

enum class WatchActivationState { NotActivated = 0, Inactive = 1, Activated = 2 };

// Why a transferred file was not kept: the HTTP status the watch is answered with, and the reason.
struct FileRefusal {
    unsigned status = 409;
    QString reason;
};

// Receives the watch link's callbacks, on the link's own thread.
class WatchSessionDelegate {
public:
    virtual ~WatchSessionDelegate() = default;

    virtual void activationDidComplete(WatchActivationState state, const std::optional<QString>& error) = 0;
    virtual void sessionDidBecomeInactive() = 0;
    virtual void sessionDidDeactivate() = 0;

    // A transferred file waits at `temporaryFile` (on the container's file system). The link removes
    // whatever is still there once this returns, so a delegate that keeps the file moves it before
    // returning, and returns only once the file is at its final place. Returns the refusal when the
    // file was not kept; the watch is then told so and keeps its copy.
    virtual std::optional<FileRefusal> didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata) = 0;

    // The folder a kept file ends up in, checked for room before a transfer is received; none when
    // there is none to check.
    virtual std::optional<QString> receivingFolder() const { return std::nullopt; }

    // A message with a reply handler. Calling `reply` is optional and at most once; the link
    // answers 204 when the delegate returns without replying.
    using Reply = std::function<void(const QVariantMap&)>;
    virtual void didReceiveMessage(const QVariantMap& message, const Reply& reply)
    {
        (void)message;
        (void)reply;
    }
};

// The watch link: HTTP/1.1 on a Unix-domain socket, served on a thread of its own.
//   POST /v1/files     body = the file, header X-Watch-Metadata = JSON object
//   POST /v1/messages  body = JSON object; answer = the delegate's reply, or 204
class WatchSession {
public:
    static bool isSupported();
    // The link of this user. When the service manager passed this process a listening socket for
    // the link's path (socket activation), that socket is served instead of binding a new one.
    static WatchSession& defaultSession();
    // Whether this process was started for a connection to the link (socket activation).
    static bool wasSocketActivated();

    // `adoptedSocket`: a listening socket already bound to `socketPath`, served as it is and left
    // to its owner at the end (-1: bind the path).
    explicit WatchSession(QString socketPath, int adoptedSocket = -1);
    ~WatchSession();
    WatchSession(const WatchSession&) = delete;
    WatchSession& operator=(const WatchSession&) = delete;

    // One delegate at a time: the last one set. Waits for a callback in flight to finish, so a
    // delegate that clears itself in its destructor is never called afterwards.
    void setDelegate(WatchSessionDelegate* delegate);
    // Clears the delegate only when it is still `delegate`.
    void clearDelegate(WatchSessionDelegate* delegate);
    WatchSessionDelegate* delegate() const;

    // Binds the socket (folder 0700, socket 0600) and starts serving; the delegate set now hears of
    // the outcome through activationDidComplete, even when another is set before it comes (unless
    // it cleared itself). Activating an active session only reports again.
    void activate();
    // Stops serving; the delegate hears sessionDidBecomeInactive, then sessionDidDeactivate (nothing
    // when the session was not serving).
    void deactivate();
    // Stops serving without telling the delegate (which would activate again): for a process that
    // quits or hands the link to another one. The socket file goes.
    void shutDown();
    WatchActivationState activationState() const;
    QString socketPath() const;

    // While refusing, new files and messages are answered 503; the ones under way go on.
    void refuseNewRequests(bool refuse);
    // Told on the link thread when a file's body starts, while it arrives (about once a second at
    // most) and when it ends, whatever the outcome.
    enum class TransferEvent { Started, Progressed, Ended };
    void setTransferObserver(std::function<void(TransferEvent)> observer);

    // Bounds of what the link accepts.
    static constexpr qint64 maxFileBytes = 4LL * 1024 * 1024 * 1024;
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    static constexpr qint64 maxHeaderBytes = 16 * 1024;

private:
    class Server;
    std::unique_ptr<Server> server_;
};

} // namespace Platform
