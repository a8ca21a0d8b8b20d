/*
 * Connects WatchSession's public calls to a WatchLinkServer through a private Server, which is
 * both the session's implementation and the link's handler. The link thread calls into Server for
 * room checks, body events, files and messages. Server forwards each of these to the current
 * delegate while holding a recursive mutex that setDelegate and clearDelegate also take, so the
 * delegate cannot be swapped out during a callback. Activation and deactivation reports are posted
 * to the link thread, so delegates hear them on the same thread as every other callback.
 * defaultSession builds one session per process and adopts a socket from the service manager when
 * one was passed.
 */
#include "Platform/WatchLink/WatchSession.h"

#include "Platform/Desktop/Paths.h"
#include "Platform/WatchLink/WatchLinkHandler.h"
#include "Platform/WatchLink/WatchLinkServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <systemd/sd-daemon.h>

namespace Platform {

namespace {

// Handed to the link as the folder transfers are staged in, and always the first folder
// refuseForRoom checks.
QString stagingFolder() { return Paths::dataHome() + "/tavrin/incoming"; }

// The delegate's reply to one message: taken once, ignored when it comes after the answer went.
class ReplySlot {
public:
    // Keeps only the first reply, and only while the slot is open: a second call never overwrites
    // it, and a reply after take is dropped.
    void put(const QVariantMap& reply)
    {
        std::lock_guard lock(mutex_);
        if (open_ && !reply_)
            reply_ = reply;
    }
    // Called once per message, right after the delegate returns; closing the slot here is what
    // turns any later reply into a no-op.
    std::optional<QVariantMap> take()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        return std::move(reply_);
    }

private:
    std::mutex mutex_;
    bool open_ = true;
    std::optional<QVariantMap> reply_;
};

// The device of `path`, or of its nearest existing parent, and the bytes free there for this user.
std::optional<std::pair<dev_t, std::uint64_t>> roomAt(QString path)
{
    // Walks upward so that a folder that does not exist yet is measured on the file system it
    // would be created on: for a missing /a/b/c it tries /a/b, then /a, then /. f_bavail counts
    // only blocks usable without privileges, in units of f_frsize.
    for (;;) {
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        struct statvfs room {};
        if (::stat(name.constData(), &info) == 0 && ::statvfs(name.constData(), &room) == 0)
            return std::make_pair(info.st_dev, std::uint64_t(room.f_bavail) * room.f_frsize);
        const QString parent = QFileInfo(path).absolutePath();
        // At the root the parent equals the path, so failing there ends the walk with nothing.
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

} // namespace

class WatchSession::Server final : public WatchLinkHandler {
public:
    // link_ is the last member, so it is built after, and destroyed before, the mutexes, delegate
    // and observer its handler callbacks use.
    Server(QString socketPath, int adoptedSocket)
        : link_(*this, {.socketPath = std::move(socketPath), .stagingFolder = stagingFolder(), .adoptedSocket = adoptedSocket})
    {
    }

    void setDelegate(WatchSessionDelegate* delegate)
    {
        std::lock_guard lock(delegateMutex_);
        delegate_ = delegate;
    }

    void clearDelegate(WatchSessionDelegate* delegate)
    {
        std::lock_guard lock(delegateMutex_);
        // Pending activation reports for this delegate are marked gone, so the posted report skips
        // a delegate that has cleared itself.
        if (delegate_ == delegate)
            delegate_ = nullptr;
        for (const auto& asker : askers_)
            if (asker->delegate == delegate)
                asker->gone = true;
    }

    // Read without the lock, so the pointer may change right after it is returned.
    WatchSessionDelegate* delegate() const { return delegate_; }

    // The outcome goes to the delegate that asked, even when another one was set in the meantime.
    void activate()
    {
        // The asker captures the delegate current now, so a later setDelegate does not redirect
        // this report.
        auto asker = std::make_shared<Asker>();
        {
            std::lock_guard lock(delegateMutex_);
            asker->delegate = delegate_;
            askers_.push_back(asker);
        }
        // start is a no-op when already serving; no error then comes back, so the report says
        // Activated again.
        const std::optional<QString> error = link_.start();
        const auto state = error ? WatchActivationState::NotActivated : WatchActivationState::Activated;
        // The shared asker stays alive until the posted report runs, and the lock is held through
        // the callback, so clearDelegate cannot run between the gone check and the call.
        link_.post([this, asker, state, error] {
            std::lock_guard lock(delegateMutex_);
            std::erase(askers_, asker);
            if (asker->gone)
                return;
            // Asked with no delegate: the one set since hears it.
            if (WatchSessionDelegate* told = asker->delegate ? asker->delegate : delegate_.load())
                told->activationDidComplete(state, error);
        });
    }

    void deactivate()
    {
        // Only a session that was serving reports; stopping an idle one tells no delegate.
        if (!link_.stop())
            return;
        link_.post([this] {
            // Each callback takes the delegate afresh, so a delegate that clears itself in the
            // first one does not get the second.
            withDelegate([](auto& d) { d.sessionDidBecomeInactive(); });
            withDelegate([](auto& d) { d.sessionDidDeactivate(); });
        });
    }

    void shutDown() { link_.stop(); }

    WatchActivationState activationState() const
    {
        return link_.isServing() ? WatchActivationState::Activated : WatchActivationState::NotActivated;
    }

    QString socketPath() const { return link_.options().socketPath; }

    bool canReceive() const override { return delegate_ != nullptr && !refusingNew_; }

    void refuseNewRequests(bool refuse) { refusingNew_ = refuse; }

    void setTransferObserver(std::function<void(TransferEvent)> observer)
    {
        std::lock_guard lock(observerMutex_);
        observer_ = std::move(observer);
    }

    std::optional<WatchLinkAnswer> refuseForRoom(std::uint64_t length) override
    {
        QStringList folders{link_.options().stagingFolder};
        {
            std::lock_guard lock(delegateMutex_);
            if (delegate_)
                if (const auto folder = delegate_.load()->receivingFolder())
                    folders.append(*folder);
        }
        // Each file system the file passes through holds it whole once, with some margin.
        const std::uint64_t needed = length + std::max<std::uint64_t>(4 << 20, length / 100);
        // A file system holding both folders is checked once, against one copy; a folder whose
        // room cannot be found is skipped rather than refused.
        std::map<dev_t, bool> checked;
        for (const QString& folder : folders) {
            const auto room = roomAt(folder);
            if (!room || checked.count(room->first))
                continue;
            checked[room->first] = true;
            if (room->second < needed)
                return WatchLinkAnswer::error(507, QStringLiteral("not enough free space for a file of %1 bytes in %2 "
                                                                  "(%3 bytes free)").arg(length).arg(folder).arg(room->second));
        }
        return std::nullopt;
    }

    void bodyEvent(BodyEvent event) override
    {
        // Progress is told at most about once a second.
        const auto now = std::chrono::steady_clock::now();
        // Started and Ended always pass and restart the one-second window, while a Progressed
        // event within a second of the last one passed is dropped. lastProgress_ starts at the
        // clock's epoch, so the first event is never held back.
        if (event == BodyEvent::Progressed) {
            if (now - lastProgress_ < std::chrono::seconds(1))
                return;
        }
        lastProgress_ = now;
        // The observer runs under its lock, so setTransferObserver waits for a call already in
        // progress.
        std::lock_guard lock(observerMutex_);
        if (observer_)
            observer_(event == BodyEvent::Started      ? TransferEvent::Started
                      : event == BodyEvent::Progressed ? TransferEvent::Progressed
                                                       : TransferEvent::Ended);
    }

    WatchLinkAnswer receiveFile(const QString& stagedFile, const QVariantMap& metadata) override
    {
        std::optional<FileRefusal> error;
        // False here means no delegate was set, which gets 503 rather than a refusal.
        if (!withDelegate([&](auto& d) { error = d.didReceiveFile(stagedFile, metadata); }))
            return noReceiver();
        if (error)
            return WatchLinkAnswer::error(error->status, error->reason);
        return WatchLinkAnswer::json(200, {{QStringLiteral("status"), QStringLiteral("stored")}});
    }

    WatchLinkAnswer receiveMessage(const QVariantMap& message) override
    {
        // Shared so that the reply handler stays valid if the delegate keeps a copy past its
        // return.
        auto slot = std::make_shared<ReplySlot>();
        const WatchSessionDelegate::Reply reply = [slot](const QVariantMap& answer) { slot->put(answer); };
        if (!withDelegate([&](auto& d) { d.didReceiveMessage(message, reply); }))
            return noReceiver();
        const auto answer = slot->take();
        return answer ? WatchLinkAnswer::json(200, *answer) : WatchLinkAnswer::noContent();
    }

private:
    static WatchLinkAnswer noReceiver() { return WatchLinkAnswer::error(503, QStringLiteral("nothing receives from the watch right now")); }

    // Calls the current delegate, holding it in place until the call returns. False without one.
    template <typename Call>
    bool withDelegate(Call call)
    {
        // The lock is held for the whole call, which is what makes setDelegate wait for a callback
        // in flight.
        std::lock_guard lock(delegateMutex_);
        if (!delegate_)
            return false;
        call(*delegate_.load());
        return true;
    }

    // A delegate waiting for the outcome of its activation; `gone` once it cleared itself.
    struct Asker {
        WatchSessionDelegate* delegate = nullptr;
        bool gone = false;
    };

    std::recursive_mutex delegateMutex_; // recursive: a delegate may replace itself from a callback
    // Atomic so that delegate(), canReceive and refuseForRoom's check can read it; writes still
    // happen under delegateMutex_.
    std::atomic<WatchSessionDelegate*> delegate_ = nullptr;
    std::vector<std::shared_ptr<Asker>> askers_; // under delegateMutex_
    std::atomic<bool> refusingNew_ = false;
    std::mutex observerMutex_;
    std::function<void(TransferEvent)> observer_;
    std::chrono::steady_clock::time_point lastProgress_; // link thread only
    WatchLinkServer link_;
};

namespace {

// The listening socket the service manager passed for `path` (socket activation), or -1.
int passedSocketFor(const QString& path)
{
    // sd_listen_fds(0) leaves the environment in place, so the question can be asked again, as
    // wasSocketActivated does. A negative count on error makes the loop run zero times.
    const int count = sd_listen_fds(0);
    const QByteArray name = QFile::encodeName(path);
    for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + count; ++fd)
        if (sd_is_socket_unix(fd, SOCK_STREAM, 1, name.constData(), 0) > 0)
            return fd;
    return -1;
}

} // namespace

bool WatchSession::isSupported() { return true; }

WatchSession& WatchSession::defaultSession()
{
    const QString path = Paths::watchSocketPath();
    // Built on the first call only, with the path and passed socket found then; every later call
    // returns that same session.
    static WatchSession session(path, passedSocketFor(path));
    return session;
}

bool WatchSession::wasSocketActivated() { return passedSocketFor(Paths::watchSocketPath()) >= 0; }

WatchSession::WatchSession(QString socketPath, int adoptedSocket)
    : server_(std::make_unique<Server>(std::move(socketPath), adoptedSocket))
{
}
WatchSession::~WatchSession() = default;

void WatchSession::setDelegate(WatchSessionDelegate* delegate) { server_->setDelegate(delegate); }
void WatchSession::clearDelegate(WatchSessionDelegate* delegate) { server_->clearDelegate(delegate); }
WatchSessionDelegate* WatchSession::delegate() const { return server_->delegate(); }
void WatchSession::activate() { server_->activate(); }
void WatchSession::deactivate() { server_->deactivate(); }
void WatchSession::shutDown() { server_->shutDown(); }
WatchActivationState WatchSession::activationState() const { return server_->activationState(); }
QString WatchSession::socketPath() const { return server_->socketPath(); }
void WatchSession::refuseNewRequests(bool refuse) { server_->refuseNewRequests(refuse); }
void WatchSession::setTransferObserver(std::function<void(TransferEvent)> observer)
{
    server_->setTransferObserver(std::move(observer));
}

} // namespace Platform
