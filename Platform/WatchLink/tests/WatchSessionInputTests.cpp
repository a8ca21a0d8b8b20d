#include "Platform/WatchLink/tests/WatchSessionTestSupport.h"

#include "Platform/WatchLink/WatchLinkClient.h"
#include "Platform/WatchLink/WatchLinkHandler.h"
#include "Platform/WatchLink/WatchLinkServer.h"

#include <QDir>

#include <algorithm>
#include <memory>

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
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
    EXPECT_TRUE(eventually([&] { return stagedFiles().isEmpty(); })) << stagedFiles().join(", ").toStdString();
    EXPECT_TRUE(delegate.files.empty());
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

TEST_F(WatchSessionTest, ATransferCompletesWhileOtherClientsSitIdleOrStall)
{
    std::vector<std::unique_ptr<IdleClient>> idle;
    for (int i = 0; i < 5; ++i)
        idle.push_back(std::make_unique<IdleClient>(socketPath));
    idle.push_back(std::make_unique<IdleClient>(socketPath, "POST /v1/messages HTTP/1.1\r\nContent-Le")); // half a header
    idle.push_back(std::make_unique<IdleClient>(
        socketPath, "POST /v1/files HTTP/1.1\r\nX-Watch-Metadata: {\"filename\":\"slow.m4a\"}\r\nContent-Length: 5000000\r\n\r\n" +
                        patternBytes(100000))); // a transfer that stalls
    ASSERT_TRUE(std::all_of(idle.begin(), idle.end(), [](const auto& client) { return client->connected(); }));

    const QByteArray content = patternBytes(3 * 1024 * 1024 + 17);
    const auto sent = WatchLinkClient(socketPath).sendFile(writeFile("quick.m4a", content), {{"filename", "quick.m4a"}});
    EXPECT_EQ(sent.status, 200u) << sent.body.constData();
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
    ASSERT_EQ(delegate.files.size(), 1u);
    EXPECT_EQ(delegate.files[0].content, content);
    for (const auto& client : idle)
        EXPECT_TRUE(client->heldByServer()) << "the silent clients are still being waited for";
}

TEST_F(WatchSessionTest, StoppingTheLinkDropsEveryOpenConnection)
{
    IdleClient first(socketPath);
    IdleClient second(socketPath, "POST /v1/files HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc");
    ASSERT_TRUE(eventually([&] { return first.heldByServer() && second.heldByServer(); }));
    session.deactivate();
    EXPECT_EQ(first.readAnswer(), QByteArray());
    EXPECT_EQ(second.readAnswer(), QByteArray());
    EXPECT_TRUE(eventually([&] { return stagedFiles().isEmpty(); }));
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

TEST(WatchLinkServer, ClientsBeyondTheBoundAreToldAtOnceAndServedOnceOneLeaves)
{
    Testing::TemporaryHome home;
    CountingHandler handler;
    const QString socketPath = home.runtimeDir() + "/link.sock";
    Platform::WatchLinkServer server(handler, {.socketPath = socketPath, .stagingFolder = home.dataHome() + "/incoming",
                                               .maxConnections = 3});
    ASSERT_EQ(server.start(), std::nullopt);
    auto idle = std::vector<std::shared_ptr<IdleClient>>{std::make_shared<IdleClient>(socketPath),
                                                         std::make_shared<IdleClient>(socketPath),
                                                         std::make_shared<IdleClient>(socketPath)};
    // Accepting is asynchronous: the bound counts the three once the link has taken them.
    ASSERT_TRUE(eventually([&] { return rawExchange(socketPath, "POST /v1/messages HTTP/1.1\r\n\r\n").status == 503; }));
    const auto refused = WatchLinkClient(socketPath).sendMessage({{"action", "x"}});
    EXPECT_EQ(refused.status, 503u);
    EXPECT_TRUE(refused.body.contains("too many open connections")) << refused.body.constData();
    EXPECT_EQ(handler.calls, 0);

    idle.pop_back();
    EXPECT_TRUE(eventually([&] { return WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status == 204u; }));
    EXPECT_GE(handler.calls, 1);
}
