/*
 * Drives a running watch link through its socket, mostly with hand-written HTTP bytes. The tests
 * check the status each request is answered with, that bad or cut-off requests never reach the
 * delegate or leave a staged file, and that the link keeps serving afterwards. The
 * WatchSessionTest fixture supplies the active session, its socket path, a recording delegate and
 * the staging folder. Two tests build a WatchLinkServer directly with a CountingHandler to
 * exercise the peer check and the connection bound. One test puts the client against a bare
 * listening socket to read the headers it sends.
 */
#include "Platform/WatchLink/tests/WatchSessionTestSupport.h"

#include "Platform/WatchLink/WatchLinkClient.h"
#include "Platform/WatchLink/WatchLinkHandler.h"
#include "Platform/WatchLink/WatchLinkServer.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace WatchLinkTesting;
using Platform::WatchLinkClient;
using Platform::WatchSession;

namespace {

// Takes a head without its last line break and adds Connection: close and the blank line, so the
// link answers once and closes.
QByteArray request(const QByteArray& head, const QByteArray& body = {})
{
    return head + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray messageRequest(const QByteArray& body)
{
    // Content-Length always matches the body's byte count, so only the message itself varies
    // between cases.
    return request("POST /v1/messages HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()), body);
}

QByteArray chunked(const QByteArray& body)
{
    // One chunk holding the whole body with its size in hex, then the zero-size last chunk; for
    // abc the size line is 3.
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
    // maxMessageBytes of padding plus the eight bytes of JSON around it puts the message just over
    // the bound, whether it is sent with a length or chunked.
    const QByteArray bigMessage = "{\"a\":\"" + QByteArray(WatchSession::maxMessageBytes, 'x') + "\"}";
    // Each case must be turned down before any handler call. A file declared maxFileBytes + 1 long
    // is sent with no body at all, and a chunked file is refused with 411 for lacking a length.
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
        // Every refusal must carry a JSON error body, not only a status line.
        EXPECT_TRUE(answer.text.contains("{\"error\":")) << answer.text.left(300).constData();
        // Checked after every case, so a request that slipped through shows up under its own trace
        // name.
        EXPECT_TRUE(delegate.files.empty());
        EXPECT_TRUE(delegate.messages.empty());
        EXPECT_EQ(stagedFiles(), QStringList());
    }
    // After all the bad requests the link still answers: the 405 names POST as allowed, and a
    // normal message gets 204.
    EXPECT_TRUE(rawExchange(socketPath, request("GET /v1/messages HTTP/1.1")).text.contains("Allow: POST"));
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
}

TEST_F(WatchSessionTest, ATruncatedUploadNeverReachesTheDelegateAndLeavesNothing)
{
    // Declares 1,000,000 bytes but sends 300,000 before hanging up.
    const QByteArray partial = "POST /v1/files HTTP/1.1\r\nX-Watch-Metadata: {\"filename\":\"cut.m4a\"}\r\n"
                               "Content-Length: 1000000\r\n\r\n" + patternBytes(300000);
    rawExchange(socketPath, partial, /*hangUp=*/true);
    // The message shows the link survived the dropped upload; removing the partial staged file may
    // lag, hence the eventually.
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
    EXPECT_TRUE(eventually([&] { return stagedFiles().isEmpty(); })) << stagedFiles().join(", ").toStdString();
    EXPECT_TRUE(delegate.files.empty());
}

TEST_F(WatchSessionTest, EachConnectionCarriesOneRequestSoNoIdleClientHoldsTheLink)
{
    // Two requests pipelined on one connection, of which only the first may be handled.
    const QByteArray twoRequests = "POST /v1/messages HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"
                                   "POST /v1/files HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    const RawAnswer answer = rawExchange(socketPath, twoRequests);
    EXPECT_EQ(answer.status, 204);
    EXPECT_TRUE(answer.text.contains("Connection: close")) << answer.text.constData();
    // Exactly one status line comes back: the file request was neither answered nor handed to the
    // delegate.
    EXPECT_EQ(answer.text.count("HTTP/1.1"), 1);
    EXPECT_EQ(delegate.messages.size(), 1u);
    EXPECT_TRUE(delegate.files.empty());
}

TEST_F(WatchSessionTest, AClientWaitingForContinueGetsIt)
{
    // The interim 100 Continue comes first, so it is the status read; the final 200 must follow in
    // the same text.
    const RawAnswer answer = rawExchange(socketPath, request("POST /v1/files HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2", "ok"));
    EXPECT_EQ(answer.status, 100);
    EXPECT_TRUE(answer.text.contains("HTTP/1.1 200 OK"));
}

TEST_F(WatchSessionTest, LeftoversOfAnEarlierRunAreClearedOnActivation)
{
    // The leftover is planted while the link is stopped.
    session.deactivate();
    QDir().mkpath(stagingFolder());
    const QString leftover = stagingFolder() + "/transfer-abc123";
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    session.activate();
    // Checked with no waiting, because activate starts the link before it returns.
    EXPECT_EQ(stagedFiles(), QStringList());
}

TEST_F(WatchSessionTest, ATransferCompletesWhileOtherClientsSitIdleOrStall)
{
    // Seven clients stay connected, under the default bound of 32: five are silent, one stops
    // halfway through a header, and one stops 100,000 bytes into a declared 5,000,000.
    std::vector<std::unique_ptr<IdleClient>> idle;
    for (int i = 0; i < 5; ++i)
        idle.push_back(std::make_unique<IdleClient>(socketPath));
    idle.push_back(std::make_unique<IdleClient>(socketPath, "POST /v1/messages HTTP/1.1\r\nContent-Le")); // half a header
    idle.push_back(std::make_unique<IdleClient>(
        socketPath, "POST /v1/files HTTP/1.1\r\nX-Watch-Metadata: {\"filename\":\"slow.m4a\"}\r\nContent-Length: 5000000\r\n\r\n" +
                        patternBytes(100000))); // a transfer that stalls
    ASSERT_TRUE(std::all_of(idle.begin(), idle.end(), [](const auto& client) { return client->connected(); }));

    // A little over 3 MiB, so the transfer needs many reads while the other clients sit stalled.
    const QByteArray content = patternBytes(3 * 1024 * 1024 + 17);
    const auto sent = WatchLinkClient(socketPath).sendFile(writeFile("quick.m4a", content), {{"filename", "quick.m4a"}});
    EXPECT_EQ(sent.status, 200u) << sent.body.constData();
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
    // Only the quick file reaches the delegate; the stalled upload is still incomplete.
    ASSERT_EQ(delegate.files.size(), 1u);
    EXPECT_EQ(delegate.files[0].content, content);
    // Serving the others neither closed nor timed out any of them.
    for (const auto& client : idle)
        EXPECT_TRUE(client->heldByServer()) << "the silent clients are still being waited for";
}

TEST_F(WatchSessionTest, StoppingTheLinkDropsEveryOpenConnection)
{
    // One silent client and one upload 3 bytes into a declared 100.
    IdleClient first(socketPath);
    IdleClient second(socketPath, "POST /v1/files HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc");
    ASSERT_TRUE(eventually([&] { return first.heldByServer() && second.heldByServer(); }));
    session.deactivate();
    // Both connections end with no answer at all.
    EXPECT_EQ(first.readAnswer(), QByteArray());
    EXPECT_EQ(second.readAnswer(), QByteArray());
    // The partial upload's staged file must be removed after the stop.
    EXPECT_TRUE(eventually([&] { return stagedFiles().isEmpty(); }));
}

namespace {

// Counts every file and message that reaches the handler; it accepts everything, so any refusal in
// these tests comes from the server.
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
    // allowedPeerUid is one more than the test's own uid, so this very client counts as another
    // user.
    Platform::WatchLinkServer server(handler, {.socketPath = home.runtimeDir() + "/link.sock",
                                               .stagingFolder = home.dataHome() + "/incoming",
                                               .allowedPeerUid = ::getuid() + 1});
    ASSERT_EQ(server.start(), std::nullopt);
    const auto result = WatchLinkClient(home.runtimeDir() + "/link.sock").sendMessage({{"action", "x"}});
    EXPECT_EQ(result.status, 403u);
    // The 403 is given before the request ever reaches the handler.
    EXPECT_EQ(handler.calls, 0);
}

TEST(WatchLinkServer, ClientsBeyondTheBoundAreToldAtOnceAndServedOnceOneLeaves)
{
    Testing::TemporaryHome home;
    CountingHandler handler;
    const QString socketPath = home.runtimeDir() + "/link.sock";
    // A bound of 3, which the three idle clients below fill.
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
    // The 503 names its reason, and no refused request reached the handler.
    EXPECT_TRUE(refused.body.contains("too many open connections")) << refused.body.constData();
    EXPECT_EQ(handler.calls, 0);

    // Dropping one idle client frees a place. The retries are needed because the link sees the
    // close asynchronously, and since a retry may be handled too, the count is checked as at least
    // one.
    idle.pop_back();
    EXPECT_TRUE(eventually([&] { return WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status == 204u; }));
    EXPECT_GE(handler.calls, 1);
}

namespace {

QByteArray fileRequest(const QByteArray& extraHeaders, qsizetype declared, const QByteArray& body)
{
    // The declared length is set apart from the body, so a request can claim fewer bytes than it
    // sends; extra headers go before Content-Length.
    return "POST /v1/files HTTP/1.1\r\nX-Watch-Metadata: {\"filename\":\"a.wav\"}\r\n" + extraHeaders +
        "Content-Length: " + QByteArray::number(declared) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray digestHeader(const char* algorithm, const QByteArray& body, QCryptographicHash::Algorithm hash)
{
    // The hash goes in as a base64 byte sequence between colons. The callers' mid(16) strips the
    // 16-character "Content-Digest: " name so the value can follow another list member.
    return QByteArray("Content-Digest: ") + algorithm + "=:" + QCryptographicHash::hash(body, hash).toBase64() + ":\r\n";
}

} // namespace

TEST_F(WatchSessionTest, OnlyTheWholeRequestAsDeclaredAndDigestedIsStored)
{
    // 27,627 bytes; the first 10,000 of them form a second, shorter file.
    const QByteArray body = patternBytes(27627);
    const QByteArray first = body.left(10000);
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    // Sending 27,627 bytes after declaring 10,000 is refused outright rather than storing the
    // first 10,000. The digest cases are a hash of other bytes, an unknown md5 beside a wrong
    // sha-512, a value that is not base64, AAAA (which decodes to 3 bytes instead of 32), and a
    // value not wrapped in colons.
    const Case refused[] = {
        {"longer than declared", fileRequest({}, 10000, body), 400},
        {"wrong digest", fileRequest(digestHeader("sha-256", "other bytes", QCryptographicHash::Sha256), body.size(), body), 400},
        {"wrong digest among others", fileRequest("Content-Digest: md5=:AAAA:, " + digestHeader("sha-512", "x", QCryptographicHash::Sha512).mid(16),
                                                  body.size(), body), 400},
        {"digest not base64", fileRequest("Content-Digest: sha-256=:not base64!:\r\n", body.size(), body), 400},
        {"digest of the wrong length", fileRequest("Content-Digest: sha-256=:AAAA:\r\n", body.size(), body), 400},
        {"digest not a byte sequence", fileRequest("Content-Digest: sha-256=abc\r\n", body.size(), body), 400},
    };
    for (const Case& test : refused) {
        SCOPED_TRACE(test.name);
        const RawAnswer answer = rawExchange(socketPath, test.request);
        EXPECT_EQ(answer.status, test.status) << answer.text.left(300).constData();
        EXPECT_TRUE(delegate.files.empty());
        // Each refused upload must leave no staged file, waited for because cleanup may come after
        // the answer.
        EXPECT_TRUE(eventually([&] { return stagedFiles().isEmpty(); })) << stagedFiles().join(", ").toStdString();
    }

    // An unknown algorithm is ignored, both beside a known one that matches and when it stands
    // alone.
    const Case accepted[] = {
        {"exactly as declared", fileRequest({}, first.size(), first), 200},
        {"sha-256", fileRequest(digestHeader("sha-256", body, QCryptographicHash::Sha256), body.size(), body), 200},
        {"sha-512 beside an unknown one", fileRequest("Content-Digest: unixsum=:AAAA:, " +
                                                          digestHeader("sha-512", body, QCryptographicHash::Sha512).mid(16),
                                                      body.size(), body), 200},
        {"unknown algorithm only", fileRequest("Content-Digest: md5=:AAAA:\r\n", first.size(), first), 200},
    };
    for (const Case& test : accepted) {
        SCOPED_TRACE(test.name);
        const RawAnswer answer = rawExchange(socketPath, test.request);
        EXPECT_EQ(answer.status, test.status) << answer.text.left(300).constData();
    }
    // The four accepted files arrive in order; the fourth holds the same bytes as the first.
    ASSERT_EQ(delegate.files.size(), 4u);
    EXPECT_EQ(delegate.files[0].content, first);
    EXPECT_EQ(delegate.files[1].content, body);
    EXPECT_EQ(delegate.files[2].content, body);
}

TEST(WatchLinkClient, SendsTheDigestOfWhatItSends)
{
    Testing::TemporaryHome home;
    const QString socketPath = home.root() + "/peer.sock";
    // A bare listening socket takes the client's connection, so the test sees the exact head the
    // client writes.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    const QByteArray content = patternBytes(300000);
    const QString file = home.root() + "/take.wav";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();

    QByteArray head;
    std::thread peer([&] {
        const int client = ::accept(listener, nullptr, nullptr);
        char buffer[65536];
        QByteArray seen;
        // Reads until the blank line after the head has arrived along with the file's 300,000
        // bytes after it, or until the client stops sending.
        while (!seen.contains("\r\n\r\n") || seen.size() - seen.indexOf("\r\n\r\n") - 4 < content.size()) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            seen.append(buffer, got);
        }
        head = seen.left(seen.indexOf("\r\n\r\n"));
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(client, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL);
        ::close(client);
    });
    const auto result = WatchLinkClient(socketPath).sendFile(file, {{"filename", "a.wav"}});
    // Joined before head is read, since the peer thread writes it.
    peer.join();
    ::close(listener);
    EXPECT_TRUE(result.succeeded());
    // The digest must be the sha-256 of the file's bytes, in base64, between colons.
    const QByteArray expected = "Content-Digest: sha-256=:" + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toBase64() + ":";
    EXPECT_TRUE(head.contains(expected)) << head.constData();
}

TEST_F(WatchSessionTest, AFileThatCannotFitIsRefusedBeforeItsBodyIsRead)
{
    QDir().mkpath(stagingFolder());
    // A 2 MiB tmpfs over the staging folder; mounting needs privileges, so the test is skipped
    // where the mount fails.
    if (::mount("tavrin-test", QFile::encodeName(stagingFolder()).constData(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    // Only the head is sent, declaring 512 MiB. The room needed is 536,870,912 plus the larger of
    // 4 MiB and 1% (5,368,709), far beyond 2 MiB, so the 507 must come back without any body.
    const QByteArray head = fileRequest({}, 512LL * 1024 * 1024, {});
    const RawAnswer answer = rawExchange(socketPath, head);
    ::umount2(QFile::encodeName(stagingFolder()).constData(), MNT_DETACH);
    // MNT_DETACH on the line above unmounts even while the file system is still busy.
    EXPECT_EQ(answer.status, 507) << answer.text.constData();
    EXPECT_TRUE(answer.text.contains("not enough free space")) << answer.text.constData();
    EXPECT_TRUE(delegate.files.empty());
}
