/*
 * Keeps one app process per user by means of a Unix socket. `claim` takes an exclusive flock on a
 * lock file beside the socket, checks that the locked file is still the one at that path, replaces
 * any leftover socket and listens. `release` undoes this in the order `claim` relies on. Each
 * accepted connection becomes an AppInstanceClient that reads one newline-ended JSON request
 * without blocking. The request is handed out with a shared AppInstanceReply, whose answers go
 * back as JSON lines. The static `send` is the asking side: it writes a request and collects
 * answer lines.
 */
#include "Platform/Desktop/AppInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

QByteArray line(const QVariantMap& object)
{
    // Compact JSON escapes any newline inside strings, so the trailing newline is the only one and
    // ends exactly one object.
    return QJsonDocument(QJsonObject::fromVariantMap(object)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QVariantMap> parseLine(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

bool isFileAt(int fd, const QByteArray& path)
{
    struct stat opened {}, named {};
    // The same device and inode mean the open file is the one the path names now. Because lstat
    // does not follow links, a symlink at the path never matches.
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino;
}

bool ensurePrivateFolder(const QString& folder)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    // The mkpath result is not checked; this lstat decides. It refuses a symlink, a non-folder or
    // a folder owned by another user.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // Any group or other bit is cleared: for example 0755 has 055 set and becomes 0700.
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

std::optional<sockaddr_un> addressOf(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The path needs room for the terminating zero, which the zero-initialised address supplies. A
    // path exactly as long as sun_path is refused.
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

// Reads errno, so it must run straight after the failing call; `claim` takes the reason before
// `release` can change errno.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

AppInstanceReply::AppInstanceReply(AppInstanceClient* client) : client_(client) {}

// Dropping the last copy of a reply closes the connection once its queued answers have gone out.
AppInstanceReply::~AppInstanceReply()
{
    if (client_)
        client_->close();
}

void AppInstanceReply::send(const QVariantMap& answer)
{
    // The QPointer is null once the client has been deleted, and answers are then dropped.
    if (client_)
        client_->write(line(answer));
}

void AppInstanceReply::finish(const QVariantMap& answer)
{
    send(answer);
    if (client_)
        client_->close();
}

AppInstanceClient::AppInstanceClient(int fd, QObject* parent)
    : QObject(parent), fd_(fd), reading_(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      writing_(new QSocketNotifier(fd, QSocketNotifier::Write, this))
{
    // Write readiness is watched only while output is waiting; otherwise the notifier would fire
    // continually on an idle socket.
    writing_->setEnabled(false);
    connect(reading_, &QSocketNotifier::activated, this, &AppInstanceClient::readSome);
    connect(writing_, &QSocketNotifier::activated, this, &AppInstanceClient::writeSome);
}

AppInstanceClient::~AppInstanceClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void AppInstanceClient::readSome()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) { // the other side is gone (or sent all it had without a full line)
            reading_->setEnabled(false);
            // Once a request has been taken, the peer closing its side still leaves the connection
            // open for the answers.
            if (!requested_)
                closeNow();
            return;
        }
        // Bytes after the request are read and discarded, so the socket keeps draining.
        if (requested_)
            continue; // one request per connection
        in_.append(buffer, got);
        const qsizetype end = in_.indexOf('\n');
        if (end >= 0) {
            requested_ = true;
            // Only the text before the first newline is the request; the rest of that read is
            // discarded.
            const QByteArray request = in_.left(end);
            in_.clear();
            emit requestLine(request);
            return;
        }
        // A peer that sends more than maxRequestBytes (1 MiB) without a newline is cut off.
        if (in_.size() > AppInstance::maxRequestBytes)
            return closeNow();
    }
}

void AppInstanceClient::write(const QByteArray& bytes)
{
    if (fd_ < 0 || closing_)
        return;
    out_.append(bytes);
    // Sends at once; whatever the socket cannot take stays in `out_` for the write notifier.
    writeSome();
}

void AppInstanceClient::writeSome()
{
    while (!out_.isEmpty()) {
        // MSG_NOSIGNAL turns a vanished peer into a failed send instead of SIGPIPE.
        const ssize_t sent = ::send(fd_, out_.constData(), std::size_t(out_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writing_->setEnabled(true);
            return;
        }
        if (sent < 0) {
            out_.clear();
            return closeNow();
        }
        out_.remove(0, sent);
    }
    writing_->setEnabled(false);
    // A close that was requested while output was pending completes here, once the buffer is
    // empty.
    if (closing_)
        closeNow();
}

void AppInstanceClient::close()
{
    if (closing_)
        return;
    closing_ = true;
    if (out_.isEmpty())
        closeNow();
}

void AppInstanceClient::closeNow()
{
    if (fd_ < 0)
        return;
    // Shutdown lets the peer see end of stream at once. The descriptor itself is closed by the
    // destructor, which deleteLater runs.
    reading_->setEnabled(false);
    writing_->setEnabled(false);
    ::shutdown(fd_, SHUT_RDWR);
    deleteLater();
}

AppInstance::AppInstance(QString socketPath, QObject* parent) : QObject(parent), socketPath_(std::move(socketPath)) {}

AppInstance::~AppInstance() { release(); }

bool AppInstance::claim(QString* error)
{
    if (isClaimed())
        return true;
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const auto address = addressOf(socketPath_);
    if (!address)
        return fail(QStringLiteral("the socket path %1 is too long").arg(socketPath_));
    if (!ensurePrivateFolder(QFileInfo(socketPath_).absolutePath()))
        return fail(QStringLiteral("%1 is not a private folder of this user").arg(QFileInfo(socketPath_).absolutePath()));
    const QByteArray lockPath = QFile::encodeName(socketPath_ + ".lock");
    // There are at most three tries. A lock won on a file that the previous holder has already
    // unlinked is dropped, and the next try opens the new file at the path.
    for (int attempt = 0; attempt < 3 && lockFd_ < 0; ++attempt) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return fail(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(lockPath), systemError()));
        // Any lock conflict means another instance is running; the claim never waits.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return fail(QStringLiteral("another instance is running"));
        }
        // The holder removes the lock file as it lets go: a lock on a file no longer at the path
        // is no claim.
        if (isFileAt(fd, lockPath))
            lockFd_ = fd;
        else
            ::close(fd);
    }
    if (!isClaimed())
        return fail(QStringLiteral("the lock file %1 keeps changing").arg(QFile::decodeName(lockPath)));

    const QByteArray path = QFile::encodeName(socketPath_);
    ::unlink(path.constData()); // a socket left by an instance that died
    // Non-blocking, so acceptClients can drain the pending connections and stop when none is left.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // bind creates the socket file, and chmod 0600 lets only its owner connect. On any failure,
    // `release` drops the lock and removes both paths.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(listenFd_, 16) != 0) {
        const QString reason = systemError();
        release();
        return fail(QStringLiteral("cannot listen on %1: %2").arg(socketPath_, reason));
    }
    listening_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, &AppInstance::acceptClients);
    return true;
}

void AppInstance::release()
{
    delete listening_;
    listening_ = nullptr;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(QFile::encodeName(socketPath_).constData());
    }
    // The lock file is unlinked before its descriptor closes. A process that opened the old file
    // and then wins the lock sees through isFileAt that the file no longer names the path.
    if (lockFd_ >= 0) {
        ::unlink(QFile::encodeName(socketPath_ + ".lock").constData()); // while still holding it
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void AppInstance::acceptClients()
{
    for (;;) {
        // Accepts until the queue is empty or accept fails; each connection gets a client owned by
        // this object.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        auto* client = new AppInstanceClient(fd, this);
        connect(client, &AppInstanceClient::requestLine, this, [this, client](const QByteArray& text) {
            // The reply is shared with the receivers of requestReceived, and the connection stays
            // open while any of them holds a copy.
            auto reply = std::make_shared<AppInstanceReply>(client);
            const auto request = parseLine(text);
            if (!request)
                return reply->finish({{QStringLiteral("status"), QStringLiteral("error")},
                                      {QStringLiteral("error"), QStringLiteral("expected one JSON object on a line")}});
            emit requestReceived(*request, reply);
        });
    }
}

std::optional<std::vector<QVariantMap>> AppInstance::send(const QString& socketPath, const QVariantMap& request,
                                                          std::chrono::milliseconds timeout)
{
    const auto address = addressOf(socketPath);
    if (!address)
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray text = line(request);
    for (qsizetype written = 0; written < text.size();) {
        const ssize_t sent = ::send(fd, text.constData() + written, std::size_t(text.size() - written), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        written += sent;
    }
    std::vector<QVariantMap> answers;
    QByteArray pending;
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        // Each wait gets what is left of the whole timeout: with 2000 ms allowed and 1500 ms gone,
        // poll waits at most 500 ms. A timeout or a poll failure ends the collecting.
        const qint64 left = timeout.count() - elapsed.elapsed();
        pollfd waiting{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&waiting, 1, int(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            // Lines that are not a JSON object are skipped. A partial last line is dropped when
            // reading ends.
            if (auto answer = parseLine(pending.left(end)))
                answers.push_back(*answer);
            pending.remove(0, end + 1);
        }
    }
    ::close(fd);
    // A reached instance that answers nothing still yields an empty list rather than nullopt.
    return answers;
}

} // namespace Platform
