/*
 * Tests AppInstance's single-instance claim on a Unix socket with a ".lock" file beside it, its
 * request and answer exchange, and QuitSignals. A second process is played by a std::async thread
 * calling AppInstance::send, while the test thread pumps the Qt event loop through serveUntil,
 * because the instance accepts requests and answers them from that loop. One test writes raw bytes
 * to the socket to check how malformed requests are answered.
 */
#include "Platform/Desktop/AppInstance.h"
#include "Platform/Desktop/QuitSignals.h"

#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <csignal>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Platform::AppInstance;
using Platform::AppInstanceReply;

namespace {

using Answers = std::optional<std::vector<QVariantMap>>;

// Serves the main loop until `future` is ready (bounded), as the instance's own loop would.
template <typename T>
T serveUntil(std::future<T>& future)
{
    // Gives up pumping after 10 s; future.get() then still blocks until the sender returns.
    QElapsedTimer waited;
    waited.start();
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.get();
}

class AppInstanceTest : public ::testing::Test {
protected:
    Answers sendFromAnotherProcess(const QVariantMap& request)
    {
        // Capturing by reference works here because serveUntil does not return before the future
        // is ready.
        auto answers = std::async(std::launch::async, [&] { return AppInstance::send(path, request, std::chrono::seconds(10)); });
        return serveUntil(answers);
    }

    Testing::TemporaryHome home;
    // The socket lives under the temporary home's runtime directory, so tests never touch a real
    // instance.
    QString path = home.runtimeDir() + "/tavrin/instance.sock";
};

} // namespace

TEST_F(AppInstanceTest, OneClaimAtATimeAndNothingLeftAfterRelease)
{
    // Two instances on the same path; only one may hold it at a time.
    AppInstance first(path), second(path);
    QString error;
    ASSERT_TRUE(first.claim(&error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(path + ".lock"));
    // The socket's directory must not be readable by group or others.
    EXPECT_EQ((QFileInfo(QFileInfo(path).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther)).toInt(), 0);
    EXPECT_FALSE(second.claim(&error));
    EXPECT_EQ(error, "another instance is running");

    first.release();
    // release() removes both the socket and the lock file, which lets the second instance claim.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
    EXPECT_TRUE(second.claim());
}

TEST_F(AppInstanceTest, LeftoversOfADeadInstanceDoNotHoldTheClaim)
{
    // Imitates a crashed instance: a lock file, plus a socket file that was bound and closed, so
    // nothing listens on it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile(path + ".lock").open(QIODevice::WriteOnly);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    // Connecting to a socket file with no listener fails, so send returns none.
    EXPECT_FALSE(AppInstance::send(path, {{"command", "activate"}}, std::chrono::seconds(1))) << "nobody answers there";
    AppInstance instance(path);
    ASSERT_TRUE(instance.claim());
    int requests = 0;
    QObject::connect(&instance, &AppInstance::requestReceived, [&](const QVariantMap&, const std::shared_ptr<AppInstanceReply>& reply) {
        ++requests;
        // finish() sends the final answer; with no earlier send() the client sees exactly one map.
        reply->finish({{"status", "activated"}});
    });
    const Answers answers = sendFromAnotherProcess({{"command", "activate"}});
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->size(), 1u);
    EXPECT_EQ(requests, 1);
}

TEST_F(AppInstanceTest, ARequestWithArgumentsReachesTheInstanceAndEveryAnswerComesBack)
{
    AppInstance instance(path);
    ASSERT_TRUE(instance.claim());
    QVariantMap received;
    QObject::connect(&instance, &AppInstance::requestReceived,
                     [&](const QVariantMap& request, const std::shared_ptr<AppInstanceReply>& reply) {
                         received = request;
                         reply->send({{"status", "accepted"}});
                         reply->finish({{"status", "done"}, {"count", 2}});
                     });
    // Non-ASCII text and an embedded newline must survive the request encoding unchanged.
    const QStringList files{"/home/u/회의 1.m4a", "/tmp/b\nc.wav"};
    const Answers answers = sendFromAnotherProcess({{"command", "activate"}, {"files", files}});
    EXPECT_EQ(received.value("command").toString(), "activate");
    EXPECT_EQ(received.value("files").toStringList(), files);
    ASSERT_TRUE(answers);
    // One send() followed by finish() yields two answers, in order.
    ASSERT_EQ(answers->size(), 2u);
    EXPECT_EQ((*answers)[0].value("status").toString(), "accepted");
    EXPECT_EQ((*answers)[1].value("status").toString(), "done");
    EXPECT_EQ((*answers)[1].value("count").toInt(), 2);
}

TEST_F(AppInstanceTest, AnAnswerLeftUnfinishedEndsWhenItsLastHolderLetsGo)
{
    AppInstance instance(path);
    ASSERT_TRUE(instance.claim());
    std::shared_ptr<AppInstanceReply> kept;
    QObject::connect(&instance, &AppInstance::requestReceived,
                     [&](const QVariantMap&, const std::shared_ptr<AppInstanceReply>& reply) {
                         reply->send({{"status", "accepted"}});
                         // Holds the reply without finishing it; the loop below pumps events until
                         // this handler has run.
                         kept = reply;
                     });
    auto answers = std::async(std::launch::async, [&] { return AppInstance::send(path, {{"command", "x"}}, std::chrono::seconds(10)); });
    QElapsedTimer waited;
    waited.start();
    while (!kept && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(kept);
    // Dropping the last reference ends the exchange, so the client receives only the "accepted"
    // answer.
    kept.reset();
    const Answers result = serveUntil(answers);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->front().value("status").toString(), "accepted");
}

TEST_F(AppInstanceTest, ARequestThatIsNotAnObjectIsAnsweredWithAnError)
{
    AppInstance instance(path);
    ASSERT_TRUE(instance.claim());
    QSignalSpy requests(&instance, &AppInstance::requestReceived);
    // Invalid JSON, a JSON array and an empty line: none of them is a JSON object.
    for (const QByteArray& garbage : {QByteArray("not json\n"), QByteArray("[1,2]\n"), QByteArray("\n")}) {
        SCOPED_TRACE(garbage.constData());
        auto exchange = std::async(std::launch::async, [&] {
            // A raw socket is used so that bytes can be written that send() would never produce.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
            QByteArray answer;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::send(fd, garbage.constData(), std::size_t(garbage.size()), MSG_NOSIGNAL) == garbage.size()) {
                // The 10 s receive timeout stops the read loop if no answer or close ever arrives.
                const timeval timeout{10, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                char buffer[512];
                ssize_t got;
                // Reads until the instance closes the connection or the timeout hits.
                while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    answer.append(buffer, got);
            }
            ::close(fd);
            return answer;
        });
        const QByteArray answer = serveUntil(exchange);
        EXPECT_TRUE(answer.contains("\"status\":\"error\"")) << answer.constData();
    }
    // None of the malformed requests reached the requestReceived handler.
    EXPECT_EQ(requests.count(), 0);
}

namespace {

// Parameterised by the signal number to raise.
class QuitSignalsTest : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(QuitSignalsTest, TheSignalReachesTheMainLoopInsteadOfEndingTheProcess)
{
    Platform::QuitSignals quitSignals;
    ASSERT_TRUE(quitSignals.isInstalled());
    QSignalSpy quit(&quitSignals, &Platform::QuitSignals::quitRequested);
    // raise() delivers the signal to this process; the test passes only if it arrives as
    // quitRequested instead of ending the process.
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_TRUE(quit.wait(10000));
    ASSERT_EQ(quit.count(), 1);
    // The signal's argument is the number that was raised.
    EXPECT_EQ(quit.at(0).at(0).toInt(), GetParam());
}

// The lambda gives each instance a readable name, "sigterm" or "sigint".
INSTANTIATE_TEST_SUITE_P(AppInstance, QuitSignalsTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? std::string("sigterm") : std::string("sigint"); });
