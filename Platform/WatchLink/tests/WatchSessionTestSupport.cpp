/*
 * Provides the raw socket side of the watch-link tests: a Unix stream client that connects, sends
 * and reads until the server hangs up, plus the fixture's setup, a bounded polling wait and
 * repeatable test data. rawExchange and IdleClient both go through connectTo, whose 10-second
 * receive timeout lets readUntilHangUp tell a held connection from a closed one.
 */
#include "Platform/WatchLink/tests/WatchSessionTestSupport.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace WatchLinkTesting {

namespace {

// Returns -1 when connect fails; the path is cut to fit sun_path, so its last byte stays the zero
// set by the value-initialised address.
int connectTo(const QString& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // With this timeout, a recv on a connection the server keeps open fails with EAGAIN after 10
    // seconds instead of blocking forever.
    const timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Loops because send may take only part of the data; a failed or zero send stops quietly, and
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void sendAll(int fd, QByteArray data)
{
    while (!data.isEmpty()) {
        const ssize_t sent = ::send(fd, data.constData(), std::size_t(data.size()), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        data.remove(0, sent);
    }
}

QByteArray readUntilHangUp(int fd, bool* timedOut = nullptr)
{
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // Only a failing recv sets timedOut, and only the receive timeout makes it true; a zero
        // return is an orderly hang-up.
        if (got < 0 && timedOut)
            *timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
        if (got <= 0)
            return text;
        text.append(buffer, got);
    }
}

} // namespace

RawAnswer rawExchange(const QString& socketPath, const QByteArray& request, bool hangUp)
{
    const int fd = connectTo(socketPath);
    if (fd < 0)
        return {};
    sendAll(fd, request);
    RawAnswer answer;
    if (!hangUp) {
        answer.text = readUntilHangUp(fd);
        // For "HTTP/1.1 200 OK", mid(9, 3) skips the nine-byte prefix and gives "200"; any other
        // answer leaves status at 0.
        if (answer.text.startsWith("HTTP/1.1 "))
            answer.status = answer.text.mid(9, 3).toInt();
    }
    ::close(fd);
    return answer;
}

void WatchSessionTest::SetUp()
{
    session.setDelegate(&delegate);
    session.activate();
    ASSERT_TRUE(delegate.waitForEvents(1));
    ASSERT_EQ(delegate.events().front(), "activated");
}

QStringList WatchSessionTest::stagedFiles() const
{
    return QDir(stagingFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QString WatchSessionTest::writeFile(const QString& name, const QByteArray& content) const
{
    const QString path = home.root() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

IdleClient::IdleClient(const QString& socketPath, const QByteArray& start) : fd_(connectTo(socketPath))
{
    if (fd_ >= 0)
        sendAll(fd_, start);
}

IdleClient::~IdleClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool IdleClient::heldByServer() const
{
    char byte = 0;
    // Peeks without waiting: EAGAIN means nothing written and no hang-up yet, 0 would mean a
    // hang-up, and a positive count means an answer.
    const ssize_t got = ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

std::optional<QByteArray> IdleClient::readAnswer()
{
    bool timedOut = false;
    QByteArray text = readUntilHangUp(fd_, &timedOut);
    if (timedOut)
        return std::nullopt;
    return text;
}

bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

QByteArray patternBytes(qsizetype size)
{
    // Gives the same bytes for the same size, so received content can be checked byte for byte; i
    // = 1 gives 7, and i = 251 gives (1757 + 1) & 0xff = 222.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

} // namespace WatchLinkTesting
