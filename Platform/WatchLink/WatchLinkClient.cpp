/*
 * Sends requests from the watch side over a local stream socket, each as a single HTTP/1.1 POST on
 * its own connection. Each call builds a fresh Exchange that owns its own io_context and socket,
 * so no state is shared between calls. An Exchange connects, writes the request synchronously and
 * reads one response. sendFile first hashes the whole file, then rewinds it and streams it in
 * fixed-size chunks after a header carrying its length, metadata and SHA-256 digest. sendMessage
 * sends its JSON body in one write. Both read the response even after a write error, and a failure
 * before any response arrives goes into the result's error text rather than its status.
 */
#include <utility>

#include "Platform/WatchLink/WatchLinkClient.h"

#include "Platform/WatchLink/WatchLinkProtocol.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <QCryptographicHash>
#include <QFile>

#include <vector>

namespace Platform {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Local = net::local::stream_protocol;
using boost::system::error_code;

namespace {

// Size of each file read and socket write; sendFile allocates one buffer of this size per call.
constexpr std::size_t chunkBytes = 256 * 1024;
// Cap on the answer body that the parser accepts; a longer answer makes readAnswer report a broken
// link.
constexpr std::uint64_t maxAnswerBytes = 1024 * 1024;

QString describe(const error_code& ec) { return QString::fromStdString(ec.message()); }

// One request on one connection to the link.
class Exchange {
public:
    explicit Exchange(const QString& socketPath) : socketPath_(socketPath), socket_(io_) {}

    std::optional<QString> connect()
    {
        const QByteArray path = QFile::encodeName(socketPath_);
        // sun_path must also hold a terminating zero, so a path exactly the array's size is
        // already too long.
        if (std::size_t(path.size()) >= sizeof(sockaddr_un::sun_path))
            return QStringLiteral("the socket path %1 is too long").arg(socketPath_);
        error_code ec;
        socket_.connect(Local::endpoint(path.toStdString()), ec);
        if (ec)
            return QStringLiteral("cannot connect to %1: is Tavrin running? (%2)").arg(socketPath_, describe(ec));
        return std::nullopt;
    }

    template <typename Request>
    error_code writeHeader(Request& request)
    {
        // Only the header goes out here; the body follows through writeRaw. The serializer lives
        // only for this call.
        http::request_serializer<typename Request::body_type> serializer(request);
        error_code ec;
        http::write_header(socket_, serializer, ec);
        return ec;
    }

    template <typename Request>
    error_code writeWhole(Request& request)
    {
        error_code ec;
        http::write(socket_, request, ec);
        return ec;
    }

    error_code writeRaw(const char* data, std::size_t size)
    {
        error_code ec;
        // Blocks until all `size` bytes are written or an error ends the write.
        net::write(socket_, net::buffer(data, size), ec);
        return ec;
    }

    // Reads the answer; when sending failed, the server may still have answered (e.g. 413).
    WatchLinkResult readAnswer(const error_code& sendError)
    {
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(maxAnswerBytes);
        error_code ec;
        http::read(socket_, buffer, parser, ec);
        WatchLinkResult result;
        if (ec) {
            // When there was a send error, it is reported in preference to the read error.
            result.error = QStringLiteral("the link broke off: %1").arg(describe(sendError ? sendError : ec));
            return result;
        }
        const auto& response = parser.get();
        result.status = response.result_int();
        result.reason = QString::fromStdString(std::string(response.reason()));
        // The body was capped at maxAnswerBytes, so its size fits the int that QByteArray takes.
        result.body = QByteArray(response.body().data(), int(response.body().size()));
        return result;
    }

private:
    QString socketPath_;
    net::io_context io_;
    Local::socket socket_;
};

WatchLinkResult failure(const QString& text)
{
    WatchLinkResult result;
    result.error = text;
    return result;
}

template <typename Body>
http::request<Body> requestFor(const char* target)
{
    // 11 is HTTP/1.1; keep_alive(false) adds Connection: close, since each connection carries one
    // request.
    http::request<Body> request{http::verb::post, target, 11};
    request.set(http::field::host, "localhost");
    request.keep_alive(false);
    return request;
}

} // namespace

WatchLinkClient::WatchLinkClient(QString socketPath) : socketPath_(std::move(socketPath)) {}

WatchLinkResult WatchLinkClient::sendFile(const QString& filePath, const QVariantMap& metadata) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
    // The digest lets the link check that what it stores is what was read here.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // addData reads the file to its end, so the file is rewound before the body is streamed; a
    // failure in either step reports the file's error string.
    if (!digest.addData(&file) || !file.seek(0))
        return failure(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
    Exchange exchange(socketPath_);
    if (auto error = exchange.connect())
        return failure(*error);

    auto request = requestFor<http::empty_body>(WatchLinkProtocol::filesPath);
    request.set(WatchLinkProtocol::metadataHeader, WatchLinkProtocol::encodeObjectForHeader(metadata).toStdString());
    request.set(WatchLinkProtocol::contentDigestHeader, WatchLinkProtocol::contentDigestField(digest.result()).toStdString());
    // The length is declared up front from the file's size, and the loop below sends exactly that
    // many bytes.
    request.content_length(std::uint64_t(file.size()));
    error_code sendError = exchange.writeHeader(request);
    std::vector<char> chunk(chunkBytes);
    qint64 remaining = file.size();
    // A 600 KiB file goes out as writes of 256, 256 and 88 KiB. A write error stops the loop but
    // still lets the server's answer be read.
    while (!sendError && remaining > 0) {
        const qint64 read = file.read(chunk.data(), qint64(chunk.size()));
        // A read of zero or fewer bytes while bytes remain ends the call without reading any
        // answer.
        if (read <= 0)
            return failure(QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
        sendError = exchange.writeRaw(chunk.data(), std::size_t(read));
        remaining -= read;
    }
    return exchange.readAnswer(sendError);
}

WatchLinkResult WatchLinkClient::sendMessage(const QVariantMap& message) const
{
    Exchange exchange(socketPath_);
    if (auto error = exchange.connect())
        return failure(*error);
    auto request = requestFor<http::string_body>(WatchLinkProtocol::messagesPath);
    request.set(http::field::content_type, "application/json");
    request.body() = WatchLinkProtocol::encodeObject(message).toStdString();
    // Sets Content-Length from the body just assigned.
    request.prepare_payload();
    return exchange.readAnswer(exchange.writeWhole(request));
}

} // namespace Platform
