/*
 * Serves one accepted client of the watch link as a chain of Asio coroutines on the link thread.
 * serve checks the peer's uid. answerRequest then reads only the header and routes it by target
 * and method to receiveFile or receiveMessage, and at most one answer is written before the send
 * side is shut down. Files are streamed straight from the socket into a StagedFile and optionally
 * hashed against the sender's Content-Digest, while the handler hears Started, Progressed and
 * Ended events. Messages are read whole into a string body and parsed as a JSON object. Every read
 * and write first resets the stream's idle timeout, and the shared serverStopped flag suppresses
 * handler calls and answers once the server stops.
 */
#include "Platform/WatchLink/WatchLinkConnection.h"

#include "Platform/WatchLink/StagedFile.h"
#include "Platform/WatchLink/WatchLinkHandler.h"
#include "Platform/WatchLink/WatchLinkProtocol.h"
#include "Platform/WatchLink/WatchSession.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <sys/socket.h>

namespace Platform {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

constexpr std::size_t chunkBytes = 256 * 1024;

// Completion token that leaves a failure in `ec` instead of throwing it.
auto withError(error_code& ec) { return net::redirect_error(net::use_awaitable, ec); }

bool isHttpError(const error_code& ec)
{
    // Beast's HTTP errors share one category, so comparing with the category of any of them tells
    // whether `ec` came from the HTTP parser rather than from the socket or a timeout.
    return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// The answer to a request that could not be read, or none when the client is gone.
std::optional<WatchLinkAnswer> answerToReadError(const error_code& ec)
{
    if (ec == http::error::header_limit)
        return WatchLinkAnswer::error(431, QStringLiteral("request header larger than %1 bytes").arg(WatchSession::maxHeaderBytes));
    if (ec == http::error::body_limit)
        return WatchLinkAnswer::error(413, QStringLiteral("request body too large"));
    // A client that hung up before or during its message, or a socket error or timeout, gets no
    // answer at all.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || !isHttpError(ec))
        return std::nullopt;
    return WatchLinkAnswer::error(400, QStringLiteral("malformed request: %1").arg(QString::fromStdString(ec.message())));
}

QByteArray bytesOf(beast::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

} // namespace

WatchLinkConnection::WatchLinkConnection(Socket socket, WatchLinkHandler& handler, const WatchLinkServer::Options& options,
                                         const bool& serverStopped)
    : stream_(std::move(socket)), handler_(handler), options_(options), serverStopped_(serverStopped)
{
}

void WatchLinkConnection::close()
{
    stream_.close();
}

bool WatchLinkConnection::peerIsAllowed()
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the credentials of the connected process; if they cannot be read, the
    // client is refused.
    if (::getsockopt(stream_.socket().native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == options_.allowedPeerUid;
}

net::awaitable<void> WatchLinkConnection::serve()
{
    if (!peerIsAllowed()) {
        co_await send(WatchLinkAnswer::error(403, QStringLiteral("the watch link serves only its own user")));
        co_return;
    }
    const MaybeAnswer answer = co_await answerRequest();
    // After a stop the stream has been closed, so no answer is attempted.
    if (answer && !serverStopped_)
        co_await send(*answer);
}

net::awaitable<WatchLinkConnection::MaybeAnswer> WatchLinkConnection::answerRequest()
{
    HeaderParser header;
    header.header_limit(WatchSession::maxHeaderBytes);
    // The header parser's body limit is the file maximum; receiveMessage tightens it for messages.
    header.body_limit(WatchSession::maxFileBytes);
    error_code ec;
    // One timeout covers the whole header read.
    stream_.expires_after(options_.idleTimeout);
    co_await http::async_read_header(stream_, buffer_, header, withError(ec));
    if (ec)
        co_return answerToReadError(ec);
    const auto& request = header.get();
    const beast::string_view target = request.target();
    // Targets must match exactly, so a query string makes the request a 404.
    const bool isFiles = target == WatchLinkProtocol::filesPath;
    if (!isFiles && target != WatchLinkProtocol::messagesPath)
        co_return WatchLinkAnswer::error(404, QStringLiteral("no such path"));
    if (request.method() != http::verb::post)
        co_return WatchLinkAnswer::error(405, QStringLiteral("only POST is accepted"));
    if (!handler_.canReceive())
        co_return WatchLinkAnswer::error(503, QStringLiteral("nothing receives from the watch right now"));
    // Kept apart: GCC 12 evaluates both arms of a conditional holding co_await.
    if (isFiles)
        co_return co_await receiveFile(header);
    co_return co_await receiveMessage(header);
}

net::awaitable<WatchLinkConnection::MaybeAnswer> WatchLinkConnection::receiveFile(HeaderParser& header)
{
    const auto& request = header.get();
    QString problem;
    // Starts as an empty map so that a request without the metadata header is accepted; a header
    // that fails to parse leaves none and sets `problem`.
    std::optional<QVariantMap> metadata = QVariantMap();
    if (const auto field = request.find(WatchLinkProtocol::metadataHeader); field != request.end())
        metadata = WatchLinkProtocol::parseObject(bytesOf(field->value()), &problem);
    if (!metadata)
        co_return WatchLinkAnswer::error(400, QStringLiteral("metadata: %1").arg(problem));
    std::optional<WatchLinkProtocol::ContentDigest> digest;
    if (const auto field = request.find(WatchLinkProtocol::contentDigestHeader); field != request.end()) {
        digest = WatchLinkProtocol::parseContentDigest(bytesOf(field->value()), &problem);
        // Only a non-empty `problem` marks a malformed field; a field naming only unknown
        // algorithms leaves `digest` empty, and the body is then stored unchecked.
        if (!problem.isEmpty())
            co_return WatchLinkAnswer::error(400, problem);
    }
    // A body without Content-Length, such as a chunked one, is refused: the size checks and the
    // streaming loop need the length.
    if (!header.content_length())
        co_return WatchLinkAnswer::error(411, QStringLiteral("a file needs a Content-Length"));
    const std::uint64_t length = *header.content_length();
    if (length > std::uint64_t(WatchSession::maxFileBytes))
        co_return WatchLinkAnswer::error(413, QStringLiteral("file larger than %1 bytes").arg(WatchSession::maxFileBytes));
    // The handler may refuse for lack of room before any body byte is read.
    if (auto refusal = handler_.refuseForRoom(length))
        co_return refusal;

    auto file = StagedFile::create(options_.stagingFolder, &problem);
    if (!file)
        co_return WatchLinkAnswer::error(500, problem);
    // The handler hears when the body ends, whatever way it ends.
    handler_.bodyEvent(WatchLinkHandler::BodyEvent::Started);
    struct BodyEnd {
        WatchLinkHandler& handler;
        ~BodyEnd() { handler.bodyEvent(WatchLinkHandler::BodyEvent::Ended); }
    } bodyEnd{handler_};
    std::optional<QCryptographicHash> hash;
    if (digest)
        hash.emplace(digest->algorithm);
    MaybeAnswer failure;
    // `failure` stays empty when the socket broke, and the client is then dropped without an
    // answer.
    if (!co_await streamBodyTo(header, *file, failure, hash ? &*hash : nullptr))
        co_return failure;
    if (!file->finish())
        co_return WatchLinkAnswer::error(500, file->errorString());
    // Bytes beyond the declared length: the request is not what the sender meant to send.
    error_code ec;
    // Bytes still in buffer_ or waiting on the socket after the declared length count as excess;
    // the error from available is ignored.
    const std::size_t beyond = buffer_.size() + stream_.socket().available(ec);
    if (beyond > 0)
        co_return WatchLinkAnswer::error(400, QStringLiteral("the body is longer than its Content-Length of %1 bytes").arg(length));
    // The file is finished first, so the hash has seen all the declared bytes.
    if (hash && hash->result() != digest->value)
        co_return WatchLinkAnswer::error(400, QStringLiteral("the body does not match its Content-Digest"));
    if (serverStopped_)
        co_return std::nullopt;
    const WatchLinkAnswer answer = callHandler([&] { return handler_.receiveFile(file->path(), *metadata); });
    file.reset(); // whatever the receiver left behind goes before the answer
    co_return answer;
}

// Streams the Content-Length body into `file` (and `hash`), reading the socket directly in large
// pieces; false when the transfer broke off (`failure` then holds an answer if the client can hear it).
net::awaitable<bool> WatchLinkConnection::streamBodyTo(HeaderParser& header, StagedFile& file, MaybeAnswer& failure,
                                                       QCryptographicHash* hash)
{
    // receiveFile has already required a length, so the fallback 0 only guards the call.
    std::uint64_t remaining = header.content_length().value_or(0);
    // 100 Continue is only worth sending when a body is expected.
    if (remaining > 0 && !co_await acceptBody(header))
        co_return false;
    // The header read may have pulled the start of the body into buffer_; only up to `remaining`
    // of it belongs to this body.
    const auto early = std::size_t(std::min<std::uint64_t>(buffer_.size(), remaining)); // came with the header
    const char* earlyBytes = static_cast<const char*>(buffer_.data().data());
    bool written = file.write(earlyBytes, early);
    if (hash)
        hash->addData(QByteArrayView(earlyBytes, qsizetype(early)));
    // The chunk is at most chunkBytes and at least one byte: a 10-byte body gets a 10-byte chunk,
    // an empty body a 1-byte one.
    chunk_.resize(std::size_t(std::min<std::uint64_t>(chunkBytes, std::max<std::uint64_t>(remaining, 1))));
    buffer_.consume(early);
    remaining -= early;
    // A failed file write ends the loop, and the rest of the body is left unread.
    while (written && remaining > 0) {
        error_code ec;
        stream_.expires_after(options_.idleTimeout);
        const auto wanted = std::size_t(std::min<std::uint64_t>(chunk_.size(), remaining));
        // The socket is read directly, past Beast's parser; `wanted` never exceeds `remaining`, so
        // bytes beyond the declared length stay unread for the check in receiveFile.
        const std::size_t got = co_await stream_.async_read_some(net::buffer(chunk_.data(), wanted), withError(ec));
        if (ec)
            co_return false;
        written = file.write(chunk_.data(), got);
        if (hash)
            hash->addData(QByteArrayView(chunk_.data(), qsizetype(got)));
        remaining -= got;
        // Progressed fires once per socket read.
        handler_.bodyEvent(WatchLinkHandler::BodyEvent::Progressed);
    }
    if (!written)
        failure = WatchLinkAnswer::error(500, file.errorString());
    co_return written;
}

net::awaitable<WatchLinkConnection::MaybeAnswer> WatchLinkConnection::receiveMessage(HeaderParser& header)
{
    // A declared length over the limit is refused before any body is read.
    if (header.content_length().value_or(0) > std::uint64_t(WatchSession::maxMessageBytes))
        co_return WatchLinkAnswer::error(413, QStringLiteral("message larger than %1 bytes").arg(WatchSession::maxMessageBytes));
    // A request whose header already completes it needs no 100 Continue.
    if (!header.is_done() && !co_await acceptBody(header))
        co_return std::nullopt;
    // The string-body parser takes over the parsed header and goes on with the body.
    http::request_parser<http::string_body> parser(std::move(header));
    parser.body_limit(WatchSession::maxMessageBytes); // bounds chunked bodies too
    if (!parser.is_done()) {
        error_code ec;
        stream_.expires_after(options_.idleTimeout);
        // buffer_ still holds any body bytes that arrived with the header.
        co_await http::async_read(stream_, buffer_, parser, withError(ec));
        if (ec)
            co_return answerToReadError(ec);
    }
    QString problem;
    const auto message = WatchLinkProtocol::parseObject(bytesOf(parser.get().body()), &problem);
    if (!message)
        co_return WatchLinkAnswer::error(400, problem);
    if (serverStopped_)
        co_return std::nullopt;
    co_return callHandler([&] { return handler_.receiveMessage(*message); });
}

// Answers "Expect: 100-continue" so that clients waiting for it send the body at once.
net::awaitable<bool> WatchLinkConnection::acceptBody(const HeaderParser& header)
{
    // Any other Expect value is ignored, and the body is read anyway.
    if (!beast::iequals(header.get()[http::field::expect], "100-continue"))
        co_return true;
    http::response<http::empty_body> proceed{http::status::continue_, 11};
    error_code ec;
    stream_.expires_after(options_.idleTimeout);
    co_await http::async_write(stream_, proceed, withError(ec));
    co_return !ec;
}

net::awaitable<void> WatchLinkConnection::send(const WatchLinkAnswer& answer)
{
    http::response<http::string_body> response{http::int_to_status(answer.status), 11};
    // HTTP requires a 405 answer to name the allowed methods.
    if (answer.status == 405)
        response.set(http::field::allow, "POST");
    // An answer with no body goes out with Content-Length 0 and no content type.
    if (!answer.body.isEmpty()) {
        response.set(http::field::content_type, "application/json");
        response.body().assign(answer.body.constData(), std::size_t(answer.body.size()));
    }
    response.keep_alive(false);
    response.prepare_payload();
    error_code ec;
    stream_.expires_after(options_.idleTimeout);
    co_await http::async_write(stream_, response, withError(ec));
    if (!ec)
        stream_.socket().shutdown(Socket::shutdown_send, ec);
}

template <typename Call>
WatchLinkAnswer WatchLinkConnection::callHandler(Call call)
{
    // Handler exceptions become 500 answers so that none escapes into the coroutine.
    try {
        return call();
    } catch (const std::exception& exception) {
        return WatchLinkAnswer::error(500, QStringLiteral("receiver failed: %1").arg(QString::fromUtf8(exception.what())));
    } catch (...) {
        return WatchLinkAnswer::error(500, QStringLiteral("receiver failed"));
    }
}

} // namespace Platform
