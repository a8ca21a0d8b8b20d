#pragma once

// Private to the watch link server: the only sources that include Beast.
#include <utility>

#include "Platform/WatchLink/WatchLinkAnswer.h"
#include "Platform/WatchLink/WatchLinkServer.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <QCryptographicHash>

#include <optional>
#include <vector>

namespace Platform {

class StagedFile;
class WatchLinkHandler;

// One client of the watch link: reads one request, hands it to the handler, writes the answer
// and hangs up, so that no idle client can hold the link.
class WatchLinkConnection {
public:
    using Socket = boost::asio::local::stream_protocol::socket;

    WatchLinkConnection(Socket socket, WatchLinkHandler& handler, const WatchLinkServer::Options& options,
                        const bool& serverStopped);

    boost::asio::awaitable<void> serve();
    // Drops the client; the operation in progress ends with an error.
    void close();

private:
    using Stream = boost::beast::basic_stream<boost::asio::local::stream_protocol>;
    using HeaderParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;
    using MaybeAnswer = std::optional<WatchLinkAnswer>; // none: drop the client without an answer

    bool peerIsAllowed();
    boost::asio::awaitable<MaybeAnswer> answerRequest();
    boost::asio::awaitable<MaybeAnswer> receiveFile(HeaderParser& header);
    boost::asio::awaitable<MaybeAnswer> receiveMessage(HeaderParser& header);
    boost::asio::awaitable<bool> streamBodyTo(HeaderParser& header, StagedFile& file, MaybeAnswer& failure,
                                              QCryptographicHash* hash);
    boost::asio::awaitable<bool> acceptBody(const HeaderParser& header);
    boost::asio::awaitable<void> send(const WatchLinkAnswer& answer);
    template <typename Call>
    WatchLinkAnswer callHandler(Call call);

    Stream stream_;
    boost::beast::flat_buffer buffer_;
    std::vector<char> chunk_;
    WatchLinkHandler& handler_;
    const WatchLinkServer::Options& options_;
    const bool& serverStopped_;
};

} // namespace Platform
