#include "Platform/WatchLink/tests/WatchSessionTestSupport.h"

#include "Platform/WatchLink/WatchLinkClient.h"
#include "Platform/WatchLink/WatchLinkHandler.h"
#include "Platform/WatchLink/WatchLinkServer.h"

#include <QDir>

using namespace WatchLinkTesting;
using Platform::WatchLinkClient;
using Platform::WatchSession;

namespace {

QByteArray request(const QByteArray& head, const QByteArray& body = {})
{
    return head + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray messageRequest(const QByteArray& body)
{
    return request("POST /v1/messages HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()), body);
}

QByteArray chunked(const QByteArray& body)
{
    return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

} // namespace

TEST_F(WatchSessionTest, BadRequestsGetClearAnswersAndTheLinkKeepsServing)
{
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    const QByteArray bigMessage = "{\"a\":\"" + QByteArray(WatchSession::maxMessageBytes, 'x') + "\"}";
    const Case cases[] = {
        {"malformed message", messageRequest("{\"action\": "), 400},
        {"message that is not an object", messageRequest("[1, 2]"), 400},
        {"empty message body", messageRequest(""), 400},
        {"message too large", messageRequest(bigMessage), 413},
        {"chunked message too large", request("POST /v1/messages HTTP/1.1\r\nTransfer-Encoding: chunked", chunked(bigMessage)), 413},
        {"metadata not JSON", request("POST /v1/files HTTP/1.1\r\nX-Watch-Metadata: {filename\r\nContent-Length: 3", "abc"), 400},
        {"metadata not an object", request("POST /v1/files HTTP/1.1\r\nX-Watch-Metadata: [\"a.m4a\"]\r\nContent-Length: 3", "abc"), 400},
        {"file without a length", request("POST /v1/files HTTP/1.1\r\nTransfer-Encoding: chunked", chunked("abc")), 411},
        {"file too large", request("POST /v1/files HTTP/1.1\r\nContent-Length: " + QByteArray::number(WatchSession::maxFileBytes + 1)), 413},
        {"unknown path", request("POST /v1/other HTTP/1.1\r\nContent-Length: 2", "{}"), 404},
        {"wrong method", request("GET /v1/files HTTP/1.1"), 405},
        {"header too large", request("POST /v1/messages HTTP/1.1\r\nX-Padding: " + QByteArray(WatchSession::maxHeaderBytes, 'p')), 431},
        {"not HTTP at all", "HELLO\r\n\r\n", 400},
        {"invalid length", request("POST /v1/files HTTP/1.1\r\nContent-Length: -4"), 400},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const RawAnswer answer = rawExchange(socketPath, test.request);
        EXPECT_EQ(answer.status, test.status) << answer.text.left(300).constData();
        EXPECT_TRUE(answer.text.contains("{\"error\":")) << answer.text.left(300).constData();
        EXPECT_TRUE(delegate.files.empty());
        EXPECT_TRUE(delegate.messages.empty());
        EXPECT_EQ(stagedFiles(), QStringList());
    }
    EXPECT_TRUE(rawExchange(socketPath, request("GET /v1/messages HTTP/1.1")).text.contains("Allow: POST"));
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
}

TEST_F(WatchSessionTest, ATruncatedUploadNeverReachesTheDelegateAndLeavesNothing)
{
    const QByteArray partial = "POST /v1/files HTTP/1.1\r\nX-Watch-Metadata: {\"filename\":\"cut.m4a\"}\r\n"
                               "Content-Length: 1000000\r\n\r\n" + patternBytes(300000);
    rawExchange(socketPath, partial, /*hangUp=*/true);
    // One connection at a time: this answer comes only after the cut transfer was wound up.
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
    EXPECT_TRUE(delegate.files.empty());
    EXPECT_EQ(stagedFiles(), QStringList());
}

TEST_F(WatchSessionTest, EachConnectionCarriesOneRequestSoNoIdleClientHoldsTheLink)
{
    const QByteArray twoRequests = "POST /v1/messages HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"
                                   "POST /v1/files HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    const RawAnswer answer = rawExchange(socketPath, twoRequests);
    EXPECT_EQ(answer.status, 204);
    EXPECT_TRUE(answer.text.contains("Connection: close")) << answer.text.constData();
    EXPECT_EQ(answer.text.count("HTTP/1.1"), 1);
    EXPECT_EQ(delegate.messages.size(), 1u);
    EXPECT_TRUE(delegate.files.empty());
}

TEST_F(WatchSessionTest, AClientWaitingForContinueGetsIt)
{
    const RawAnswer answer = rawExchange(socketPath, request("POST /v1/files HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2", "ok"));
    EXPECT_EQ(answer.status, 100);
    EXPECT_TRUE(answer.text.contains("HTTP/1.1 200 OK"));
}

TEST_F(WatchSessionTest, LeftoversOfAnEarlierRunAreClearedOnActivation)
{
    session.deactivate();
    QDir().mkpath(stagingFolder());
    const QString leftover = stagingFolder() + "/transfer-abc123";
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    session.activate();
    EXPECT_EQ(stagedFiles(), QStringList());
}

namespace {

class CountingHandler : public Platform::WatchLinkHandler {
public:
    bool canReceive() const override { return true; }
    Platform::WatchLinkAnswer receiveFile(const QString&, const QVariantMap&) override { return ++calls, Platform::WatchLinkAnswer::noContent(); }
    Platform::WatchLinkAnswer receiveMessage(const QVariantMap&) override { return ++calls, Platform::WatchLinkAnswer::noContent(); }
    std::atomic<int> calls = 0;
};

} // namespace

TEST(WatchLinkServer, RefusesPeersOfAnotherUser)
{
    Testing::TemporaryHome home;
    CountingHandler handler;
    Platform::WatchLinkServer server(handler, {.socketPath = home.runtimeDir() + "/link.sock",
                                               .stagingFolder = home.dataHome() + "/incoming",
                                               .allowedPeerUid = ::getuid() + 1});
    ASSERT_EQ(server.start(), std::nullopt);
    const auto result = WatchLinkClient(home.runtimeDir() + "/link.sock").sendMessage({{"action", "x"}});
    EXPECT_EQ(result.status, 403u);
    EXPECT_EQ(handler.calls, 0);
}
