/*
 * Finds the synchronizer's REST address and API key in a config file, fetches /rest/system/status
 * and /rest/config/folders over a small blocking HTTP/1.0 client, and matches the folder list
 * against the archive folder. query tries configFiles in order but stops at the first file it can
 * open, whether or not that file gives usable access. Any parse, TLS, network or HTTP status
 * failure returns a default Sharing whose answered is false. accessFromConfig and sharingFrom work
 * only on text, so they can run without a live service.
 */
#include "Tavrin/Settings/SyncthingStatus.h"

#include "Platform/Desktop/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SyncthingStatus {

namespace {

// Each request has one deadline for resolving, connecting, sending and receiving together, not one
// second per step.
constexpr int timeoutMs = 1000;

// canonicalFilePath resolves symlinks but returns empty for a path that does not exist, so such a
// path is only cleaned lexically: with no such folder, "~/Notes/../Archive" becomes the home path
// plus "/Archive".
QString clean(const QString& path)
{
    QString expanded = path;
    if (expanded == u"~" || expanded.startsWith(u"~/"))
        expanded = QDir::homePath() + expanded.mid(1);
    const QString canonical = QFileInfo(expanded).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(expanded) : canonical;
}

// Returns true as soon as poll reports any event, including an error or hangup, leaving the real
// outcome to getsockopt, send or recv. After EINTR it polls again with the time left recomputed
// from the deadline.
bool waitFor(int fd, short events, qint64 deadline)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return false;
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The body of a plain HTTP/1.0 GET, or none on any failure or a status other than 200.
std::optional<QByteArray> get(const Access& access, const QByteArray& path)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(access.host.toUtf8().constData(), QByteArray::number(access.port).constData(), &hints, &found) != 0)
        return std::nullopt;
    int fd = -1;
    // Tries each resolved address in turn; the fd < 0 condition ends the loop at the first
    // connection that succeeds.
    for (addrinfo* address = found; address && fd < 0; address = address->ai_next) {
        // The socket is nonblocking so that connect, send and recv can all be bounded by the
        // deadline through poll.
        fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0 &&
            (errno != EINPROGRESS || !waitFor(fd, POLLOUT, deadline))) {
            ::close(fd);
            fd = -1;
            continue;
        }
        // After a nonblocking connect, POLLOUT only means the attempt ended; SO_ERROR says whether
        // it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return std::nullopt;
    // HTTP/1.0 with Connection: close makes the server end the body by closing the socket, which
    // the receive loop takes as the end (recv returning 0), so neither Content-Length nor chunked
    // encoding needs handling.
    const QByteArray request = "GET " + path + " HTTP/1.0\r\nHost: " + access.host.toUtf8() +
                               "\r\nX-API-Key: " + access.apiKey.toUtf8() + "\r\nConnection: close\r\n\r\n";
    qsizetype sent = 0;
    QByteArray response;
    bool ok = true;
    while (ok && sent < request.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, request.constData() + sent, static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EAGAIN)
            ok = waitFor(fd, POLLOUT, deadline);
        else if (!(n < 0 && errno == EINTR))
            ok = false;
    }
    char buffer[8192];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            response.append(buffer, n);
            // A response reaching 16 MiB counts as a failure.
            ok = response.size() < 16 * 1024 * 1024;
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN) {
            ok = waitFor(fd, POLLIN, deadline);
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    const qsizetype headerEnd = response.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    // The status line is split on spaces: "HTTP/1.1 200 OK" gives "200" as its second field; any
    // other code, or a line with no space, returns none.
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    if (statusLine.size() < 2 || statusLine.at(1) != "200")
        return std::nullopt;
    // Adding 4 skips the blank line between headers and body.
    return response.mid(headerEnd + 4);
}

} // namespace

QStringList configFiles()
{
    const QString home = QDir::homePath();
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG_STATE_HOME falls back to ~/.local/state when it is unset or empty.
    if (state.isEmpty())
        state = home + "/.local/state";
    return {state + "/syncthing/config.xml", Platform::Paths::configHome() + "/syncthing/config.xml"};
}

std::optional<Access> accessFromConfig(const QByteArray& configXml)
{
    QXmlStreamReader xml(configXml);
    Access access;
    QString address;
    bool inGui = false;
    // A gui element without an enabled attribute counts as enabled; only the exact text "false"
    // disables it.
    bool enabled = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"gui") {
                inGui = true;
                enabled = xml.attributes().value(QStringLiteral("enabled")) != u"false";
                // Only the exact text "true" marks TLS; query then gives up, since get speaks
                // plain HTTP only.
                access.tls = xml.attributes().value(QStringLiteral("tls")) == u"true";
            } else if (inGui && xml.name() == u"address") {
                address = xml.readElementText().trimmed();
            } else if (inGui && xml.name() == u"apikey") {
                access.apiKey = xml.readElementText().trimmed();
            }
        } else if (xml.isEndElement() && xml.name() == u"gui") {
            inGui = false;
        }
    }
    // Missing address or key, a disabled GUI or malformed XML all mean no access.
    if (xml.hasError() || !enabled || address.isEmpty() || access.apiKey.isEmpty())
        return std::nullopt;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (address.startsWith(scheme))
            address = address.mid(scheme.size());
    // host:port, [v6]:port; a listener on every address is reached on the loopback one.
    const qsizetype colon = address.lastIndexOf(':');
    // "8384" has no colon and ":8384" has its colon first, so both are rejected. Taking the last
    // colon keeps IPv6 colons with the host: "[::1]:8384" gives host "[::1]" and port 8384.
    if (colon <= 0)
        return std::nullopt;
    bool numeric = false;
    const uint port = address.mid(colon + 1).toUInt(&numeric);
    if (!numeric || port == 0 || port > 65535)
        return std::nullopt;
    access.port = static_cast<quint16>(port);
    access.host = address.left(colon);
    if (access.host.startsWith('[') && access.host.endsWith(']'))
        access.host = access.host.mid(1, access.host.size() - 2);
    if (access.host.isEmpty() || access.host == u"0.0.0.0")
        access.host = QStringLiteral("127.0.0.1");
    else if (access.host == u"::")
        access.host = QStringLiteral("::1");
    return access;
}

Sharing sharingFrom(const QByteArray& statusJson, const QByteArray& foldersJson, const QString& folder)
{
    Sharing sharing;
    const QJsonDocument status = QJsonDocument::fromJson(statusJson);
    const QJsonDocument folders = QJsonDocument::fromJson(foldersJson);
    if (!status.isObject() || !folders.isArray())
        return sharing;
    sharing.answered = true;
    // The local device's ID is needed so the folder's own entry for this computer is not counted
    // as a peer.
    const QString self = status.object().value("myID").toString();
    const QString wanted = clean(folder);
    // Only the first folder whose cleaned path matches is counted: with devices [self, A, B],
    // devices ends at 2.
    for (const QJsonValue& entry : folders.array()) {
        const QJsonObject object = entry.toObject();
        if (clean(object.value("path").toString()) != wanted)
            continue;
        sharing.shared = true;
        for (const QJsonValue& device : object.value("devices").toArray())
            if (device.toObject().value("deviceID").toString() != self)
                ++sharing.devices;
        break;
    }
    return sharing;
}

Sharing query(const QString& folder)
{
    for (const QString& file : configFiles()) {
        QFile config(file);
        if (!config.open(QIODevice::ReadOnly))
            continue;
        const auto access = accessFromConfig(config.readAll());
        // A TLS-only GUI is reported the same as a synchronizer that is not running.
        if (!access || access->tls)
            return {};
        const auto status = get(*access, "/rest/system/status");
        if (!status)
            return {};
        const auto folders = get(*access, "/rest/config/folders");
        if (!folders)
            return {};
        return sharingFrom(*status, *folders, folder);
    }
    return {};
}

} // namespace SyncthingStatus
