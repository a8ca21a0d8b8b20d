#pragma once

// Private to the watch link server: the only sources that include Beast.
#include <utility>

#include "WatchLinkAnswer.h"
#include "WatchLinkServer.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <optional>
#include <vector>

namespace Platform {

class WatchLinkHandler;

// One client of the watch link: reads its requests one after the other, hands each to the
// handler and writes the answer.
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
    struct Outcome {
        WatchLinkAnswer answer;
        bool keepAlive = false;
    };
    using MaybeOutcome = std::optional<Outcome>; // none: drop the client without an answer

    bool peerIsAllowed();
    boost::asio::awaitable<MaybeOutcome> answerNextRequest();
    boost::asio::awaitable<MaybeOutcome> receiveFile(HeaderParser& header);
    boost::asio::awaitable<MaybeOutcome> receiveMessage(HeaderParser& header);
    boost::asio::awaitable<bool> streamBodyTo(HeaderParser& header, class StagedFile& file, std::optional<WatchLinkAnswer>& failure);
    boost::asio::awaitable<bool> acceptBody(const HeaderParser& header);
    boost::asio::awaitable<bool> send(const WatchLinkAnswer& answer, bool keepAlive);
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
