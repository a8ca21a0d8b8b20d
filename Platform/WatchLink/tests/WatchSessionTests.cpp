/*
 * Tests the watch session end to end over its Unix socket: activation and its refusals, socket and
 * folder permissions, files staged and handed to the delegate, messages and their replies,
 * delegate switching, and the socket-activation claim with its guardian. Fixture tests start from
 * an activated session with a FakeDelegate, and clients talk to it through WatchLinkClient or the
 * raw helpers. The activation tests build their own temporary home. Several helpers here use plain
 * syscalls to set up states a well-behaved program would not leave, such as a dead socket or a
 * listener kept aside. Some tests fork a claimant process and watch it through pipes and /proc.
 */
#include "Platform/WatchLink/tests/WatchSessionTestSupport.h"

#include "Platform/WatchLink/SocketPathClaim.h"
#include "Platform/WatchLink/WatchLinkClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <functional>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace WatchLinkTesting;
using Platform::WatchActivationState;
using Platform::WatchLinkClient;
using Platform::WatchSession;

namespace {

// Uses lstat, so a symlink is not followed. The mask keeps only the permission bits, so a folder
// set to 01777 reads back as 0777. A failed lstat leaves info zeroed and yields 0.
mode_t permissionsOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

bool isSocket(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Any body that is not a JSON object gives an empty map.
QVariantMap parsed(const QByteArray& json) { return QJsonDocument::fromJson(json).object().toVariantMap(); }

// Leaves a socket file behind as a process that died while serving would.
void leaveStaleSocket(const QString& path)
{
    // The folder gets the default mode that mkpath uses, not the 0700 the session wants.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Binding creates the socket file, and closing without unlinking leaves it with no listener,
    // so a connect to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 1);
    ::close(fd);
}

} // namespace

// The first event was recorded in SetUp, so threads().front() is the thread that reported the
// activation.
TEST_F(WatchSessionTest, ActivationServesAPrivateSocketAndDeactivationRemovesIt)
{
    EXPECT_TRUE(WatchSession::isSupported());
    EXPECT_EQ(session.activationState(), WatchActivationState::Activated);
    EXPECT_TRUE(isSocket(socketPath));
    EXPECT_EQ(permissionsOf(socketPath), 0600u);
    EXPECT_EQ(permissionsOf(QFileInfo(socketPath).absolutePath()), 0700u);
    EXPECT_NE(delegate.threads().front(), std::this_thread::get_id()) << "callbacks arrive on the link thread";

    // Deactivation reports two callbacks, inactive before deactivated, and removes the socket
    // file.
    session.deactivate();
    ASSERT_TRUE(delegate.waitForEvents(3));
    EXPECT_EQ(delegate.events(), (std::vector<std::string>{"activated", "inactive", "deactivated"}));
    EXPECT_EQ(session.activationState(), WatchActivationState::NotActivated);
    EXPECT_FALSE(QFileInfo::exists(socketPath));

    // The same session object can be activated again; a successful ping shows it serves once more.
    session.activate();
    ASSERT_TRUE(delegate.waitForEvents(4));
    EXPECT_EQ(delegate.events().back(), "activated");
    EXPECT_TRUE(WatchLinkClient(socketPath).sendMessage({{"action", "ping"}}).succeeded());
}

// The second session must fail without disturbing the first: the ping that follows reaches only
// the original delegate.
TEST_F(WatchSessionTest, ASecondInstanceOnTheSamePathFailsAndLeavesTheFirstServing)
{
    FakeDelegate otherDelegate;
    WatchSession other(socketPath);
    other.setDelegate(&otherDelegate);
    other.activate();
    ASSERT_TRUE(otherDelegate.waitForEvents(1));
    EXPECT_EQ(otherDelegate.events().front(), "not activated: another running instance is already serving the watch link at " + socketPath.toStdString());
    EXPECT_EQ(other.activationState(), WatchActivationState::NotActivated);
    EXPECT_TRUE(WatchLinkClient(socketPath).sendMessage({{"action", "ping"}}).succeeded());
    EXPECT_EQ(delegate.messages.size(), 1u);

    // Once the first session lets go of the path, the same second session activates; its second
    // event is that outcome.
    session.deactivate();
    other.activate();
    ASSERT_TRUE(otherDelegate.waitForEvents(2));
    EXPECT_EQ(otherDelegate.events().back(), "activated");
}

namespace {

// Activates a session on `socketPath` and returns what its delegate heard.
std::string activationOutcome(const QString& socketPath)
{
    // The session and delegate are destroyed on return, so each call starts from nothing; "no
    // answer" means no callback within 10 seconds.
    FakeDelegate delegate;
    WatchSession session(socketPath);
    session.setDelegate(&delegate);
    session.activate();
    if (!delegate.waitForEvents(1))
        return "no answer";
    return delegate.events().front();
}

} // namespace

TEST(WatchSessionActivation, AStaleSocketFromADeadProcessIsReplaced)
{
    Testing::TemporaryHome home;
    const QString socketPath = home.runtimeDir() + "/tavrin/watch.sock";
    // The session must connect-probe the dead socket, replace it, and tighten the folder to 0700.
    leaveStaleSocket(socketPath); // its folder is left open (0755), as a careless tool might make it
    ASSERT_TRUE(isSocket(socketPath));
    EXPECT_EQ(activationOutcome(socketPath), "activated");
    EXPECT_EQ(permissionsOf(QFileInfo(socketPath).absolutePath()), 0700u);
}

TEST(WatchSessionActivation, UnsafePlacesAreRefusedAndLeftAsTheyAre)
{
    Testing::TemporaryHome home;
    const QString fileInTheWay = home.runtimeDir() + "/tavrin/watch.sock";
    QDir().mkpath(QFileInfo(fileInTheWay).absolutePath());
    // A regular file sits where the socket should go; activation must refuse it and leave its
    // content untouched.
    QFile blocker(fileInTheWay);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a socket");
    blocker.close();
    EXPECT_EQ(activationOutcome(fileInTheWay), "not activated: " + fileInTheWay.toStdString() + " exists and is not a socket");
    EXPECT_TRUE(blocker.open(QIODevice::ReadOnly) && blocker.readAll() == "not a socket");

    const QString sharedFolder = home.root() + "/shared";
    QDir().mkpath(sharedFolder);
    ::chmod(QFile::encodeName(sharedFolder).constData(), 01777);
    EXPECT_EQ(activationOutcome(sharedFolder + "/watch.sock"), "not activated: " + sharedFolder.toStdString() + " is not a private folder of this user");
    EXPECT_EQ(permissionsOf(sharedFolder), 0777u);
}

TEST_F(WatchSessionTest, FilesArriveWithTheirMetadataAndLeaveNothingStaged)
{
    struct Case {
        const char* name;
        QVariantMap metadata;
    };
    // The odd 17 bytes leave a partial final chunk for any power-of-two buffer size up to 1 MiB.
    const QByteArray content = patternBytes(3 * 1024 * 1024 + 17); // more than one read buffer
    const QString source = writeFile("source.m4a", content);
    const Case cases[] = {
        {"plain name", {{"filename", "240501_093000_7.m4a"}}},
        {"Korean name and other values", {{"filename", QString::fromUtf8("녹음_8.wav")}, {"duration", 12.5}}},
        {"a name that looks like a path", {{"filename", "../../escape.m4a"}}},
        {"no metadata", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The fixture's delegate persists across cases, so each case starts with an empty file
        // list.
        delegate.files.clear();
        const auto result = WatchLinkClient(socketPath).sendFile(source, test.metadata);
        EXPECT_EQ(result.status, 200u);
        EXPECT_EQ(parsed(result.body), (QVariantMap{{"status", "stored"}}));
        ASSERT_EQ(delegate.files.size(), 1u);
        EXPECT_EQ(delegate.files[0].metadata, test.metadata);
        EXPECT_TRUE(delegate.files[0].content == content);
        EXPECT_EQ(QFileInfo(delegate.files[0].path).absolutePath(), stagingFolder()) << "the name never becomes the path";
        EXPECT_EQ(stagedFiles(), QStringList());
    }
    EXPECT_EQ(permissionsOf(stagingFolder()), 0700u);
}

TEST_F(WatchSessionTest, AFileWithoutMetadataHeaderGetsEmptyMetadata)
{
    // Content-Length matches the five-byte body, and Connection: close makes the server hang up,
    // which ends readUntilHangUp.
    const RawAnswer answer = rawExchange(socketPath, "POST /v1/files HTTP/1.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    EXPECT_EQ(answer.status, 200);
    ASSERT_EQ(delegate.files.size(), 1u);
    EXPECT_EQ(delegate.files[0].metadata, QVariantMap());
    EXPECT_EQ(delegate.files[0].content, "hello");
}

TEST_F(WatchSessionTest, AFileTheDelegateKeepsIsMovedOutIntact)
{
    const QString container = home.containerDir();
    QDir().mkpath(container);
    // The delegate renames the staged file out during its callback, so the kept copy must be whole
    // and staging must end empty.
    delegate.keepFilesIn = container;
    const QByteArray content = patternBytes(100000);
    const auto result = WatchLinkClient(socketPath).sendFile(writeFile("a.wav", content), {{"filename", "kept.wav"}});
    EXPECT_EQ(result.status, 200u);
    QFile kept(container + "/kept.wav");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == content);
    EXPECT_EQ(stagedFiles(), QStringList());
}

TEST_F(WatchSessionTest, ADelegateErrorIsAConflictAndTheStagedFileIsRemoved)
{
    // With fileError set, FakeDelegate returns a refusal with code 409; the server must use that
    // code and put the text in a JSON error body.
    delegate.fileError = "A file named x.m4a already exists.";
    const auto result = WatchLinkClient(socketPath).sendFile(writeFile("x.m4a", "abc"), {{"filename", "x.m4a"}});
    EXPECT_EQ(result.status, 409u);
    EXPECT_EQ(parsed(result.body), (QVariantMap{{"error", "A file named x.m4a already exists."}}));
    EXPECT_EQ(delegate.files.size(), 1u);
    EXPECT_EQ(stagedFiles(), QStringList());
}

TEST_F(WatchSessionTest, WithoutADelegateNothingIsReceived)
{
    // Clearing the current delegate makes both endpoints answer 503 without staging anything.
    session.clearDelegate(&delegate);
    EXPECT_EQ(session.delegate(), nullptr);
    EXPECT_EQ(WatchLinkClient(socketPath).sendFile(writeFile("x.m4a", "abc"), {}).status, 503u);
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "recordingCompleted"}}).status, 503u);
    EXPECT_EQ(stagedFiles(), QStringList());
}

TEST_F(WatchSessionTest, AMessageIsAnsweredWithTheReplyOrNoContent)
{
    const QVariantMap message{{"action", "recordingCompleted"}, {"filename", "a.m4a"}, {"count", 3},
                              {"nested", QVariantMap{{"list", QVariantList{1, "two", true}}}}};
    // No reply set means the handler is never called, which must give 204 with an empty body.
    const auto silent = WatchLinkClient(socketPath).sendMessage(message);
    EXPECT_EQ(silent.status, 204u);
    EXPECT_TRUE(silent.body.isEmpty());

    delegate.reply = QVariantMap{{"status", "received"}, {"timestamp", 1780315200.125}};
    const auto replied = WatchLinkClient(socketPath).sendMessage(message);
    EXPECT_EQ(replied.status, 200u);
    EXPECT_EQ(parsed(replied.body), *delegate.reply);
    // The raw body is checked as well, because the parsed comparison alone would not show how the
    // fractional number was written.
    EXPECT_TRUE(replied.body.contains("\"timestamp\":1780315200.125")) << replied.body.constData();

    ASSERT_EQ(delegate.messages.size(), 2u);
    // Compares JSON forms rather than QVariant maps, so numbers and nested values are judged as
    // JSON values.
    EXPECT_EQ(QJsonDocument::fromVariant(delegate.messages[0]), QJsonDocument::fromVariant(message));
}

TEST_F(WatchSessionTest, AReplyAfterTheCallbackReturnedIsIgnored)
{
    // Keeps the reply handler but never calls it during the callback.
    struct LateReplier : FakeDelegate {
        Reply kept;
        void didReceiveMessage(const QVariantMap&, const Reply& reply) override { kept = reply; }
    } late;
    session.setDelegate(&late);
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
    // Calling the kept handler after the callback has returned must not affect the next answer,
    // which still comes back 204.
    late.kept({{"status", "too late"}});
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
}

TEST_F(WatchSessionTest, OnlyTheLastDelegateSetHearsTheLink)
{
    FakeDelegate second;
    session.setDelegate(&second);
    EXPECT_EQ(session.delegate(), &second);
    // clearDelegate with a delegate that is not current must leave the current one in place.
    session.clearDelegate(&delegate); // no longer current: changes nothing
    EXPECT_EQ(session.delegate(), &second);

    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);
    EXPECT_EQ(second.messages.size(), 1u);
    EXPECT_TRUE(delegate.messages.empty());
    session.clearDelegate(&second);
    EXPECT_EQ(session.delegate(), nullptr);
}

// The outcome of an activation runs on the link thread after the call; run from a callback there,
// the delegates below change before it comes.
TEST_F(WatchSessionTest, TheActivationOutcomeGoesToTheDelegateThatAsked)
{
    // asker should get exactly one "activated". gone is cleared before any outcome arrives, and
    // later is set only after both activate calls.
    FakeDelegate asker, later, gone;
    struct Switching : FakeDelegate {
        std::function<void()> onMessage;
        void didReceiveMessage(const QVariantMap&, const Reply&) override { onMessage(); }
    } switching;
    // Runs on the link thread inside the message callback, so both activation outcomes can only be
    // delivered after it returns.
    switching.onMessage = [&] {
        session.setDelegate(&gone);
        session.activate();
        session.clearDelegate(&gone); // as a delegate does when it is destroyed
        session.setDelegate(&asker);
        session.activate();
        session.setDelegate(&later);
    };
    session.setDelegate(&switching);
    EXPECT_EQ(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).status, 204u);

    ASSERT_TRUE(asker.waitForEvents(1));
    EXPECT_EQ(asker.events(), (std::vector<std::string>{"activated"}));
    EXPECT_TRUE(later.events().empty());
    EXPECT_TRUE(gone.events().empty());
}

TEST_F(WatchSessionTest, ClearingTheDelegateWaitsForTheCallbackInFlight)
{
    struct SlowDelegate : FakeDelegate {
        std::mutex gate;
        std::condition_variable opened;
        bool entered = false, released = false;
        // Atomic because the clearer thread reads it while the link thread writes it.
        std::atomic<bool> inCallback = false;
        void didReceiveMessage(const QVariantMap&, const Reply&) override
        {
            inCallback = true;
            std::unique_lock lock(gate);
            entered = true;
            opened.notify_all();
            opened.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
            inCallback = false;
        }
    } slow;
    session.setDelegate(&slow);
    // The message is sent on its own thread because the callback blocks until released.
    std::thread sender([&] { WatchLinkClient(socketPath).sendMessage({{"action", "x"}}); });
    {
        std::unique_lock lock(slow.gate);
        ASSERT_TRUE(slow.opened.wait_for(lock, std::chrono::seconds(10), [&] { return slow.entered; }));
    }
    // Starts true, so the expectation can only pass once the clearer has stored what it saw after
    // clearDelegate returned.
    std::atomic<bool> callbackRanPastClear = true;
    std::thread clearer([&] {
        session.clearDelegate(&slow);
        callbackRanPastClear = slow.inCallback.load();
    });
    {
        std::lock_guard lock(slow.gate);
        slow.released = true;
        slow.opened.notify_all();
    }
    clearer.join();
    sender.join();
    EXPECT_FALSE(callbackRanPastClear);
    EXPECT_EQ(session.delegate(), nullptr);
}

namespace {

// A listening socket at `path`, as the service manager holds one for socket activation.
int managerSocket(const QString& path)
{
    // The folder is made 0700 so it passes the session's private-folder check.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0700);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 8), 0);
    return fd;
}

// Whether a connection to `path` reaches the manager's socket.
bool reachesManager(int manager, const QString& path)
{
    // A successful connect alone does not show who listens, so the connection must also turn up in
    // the manager's own queue.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    if (!connected)
        return false;
    ::fcntl(manager, F_SETFL, ::fcntl(manager, F_GETFL) | O_NONBLOCK);
    const int accepted = ::accept(manager, nullptr, nullptr);
    if (accepted < 0)
        return false;
    ::close(accepted);
    return true;
}

} // namespace

// What a process killed while serving leaves: its dead socket at the path, the manager's aside.
TEST(WatchSessionActivation, AfterACrashTheDeadSocketGoesAndTheManagersComesBackAtTheEnd)
{
    Testing::TemporaryHome home;
    const QString socketPath = home.runtimeDir() + "/tavrin/watch.sock";
    const int manager = managerSocket(socketPath);
    // The listening fd stays bound to the renamed file, so the manager's socket lives on at
    // ".managed" while the path itself is free.
    ASSERT_EQ(::rename(QFile::encodeName(socketPath).constData(), QFile::encodeName(socketPath + ".managed").constData()), 0);
    // A dead socket now sits at the path, as a crashed server would leave it.
    leaveStaleSocket(socketPath);
    {
        FakeDelegate delegate;
        WatchSession session(socketPath);
        session.setDelegate(&delegate);
        session.activate();
        ASSERT_TRUE(delegate.waitForEvents(1));
        EXPECT_EQ(delegate.events().front(), "activated");
        EXPECT_TRUE(WatchLinkClient(socketPath).sendMessage({{"action", "x"}}).succeeded()) << "served by the session";
        EXPECT_TRUE(isSocket(socketPath + ".managed")) << "the manager's socket is kept aside, not replaced";
        // After shutDown, the manager's socket must be renamed back onto the path, so new
        // connections reach the manager.
        session.shutDown();
    }
    EXPECT_FALSE(QFileInfo::exists(socketPath + ".managed"));
    EXPECT_TRUE(reachesManager(manager, socketPath));
    ::close(manager);
}

TEST(WatchSessionActivation, AClaimantKilledWhileTheManagersSocketIsAsideHasItPutBack)
{
    Testing::TemporaryHome home;
    const QString socketPath = home.runtimeDir() + "/tavrin/watch.sock";
    const int manager = managerSocket(socketPath);
    // The child reports through this pipe whether it claimed the path and listens there.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t claimant = ::fork();
    if (claimant == 0) {
        // Takes the path and listens on it, then waits to be killed.
        QString error;
        auto claim = Platform::SocketPathClaim::claim(socketPath, &error);
        const int own = claim ? managerSocket(socketPath) : -1;
        // "y" only if the claim succeeded and the child's own listener was bound at the path.
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], own >= 0 ? "y" : "n", 1);
        for (;;)
            ::pause();
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_TRUE(isSocket(socketPath + ".managed"));
    EXPECT_FALSE(reachesManager(manager, socketPath)) << "the claimant serves the path";
    ::kill(claimant, SIGKILL);
    ::waitpid(claimant, nullptr, 0);
    // The guardian works in its own process after the claimant dies, so the check is polled.
    EXPECT_TRUE(eventually([&] { return reachesManager(manager, socketPath); })) << "put back by the guardian";
    EXPECT_FALSE(QFileInfo::exists(socketPath + ".managed"));
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(manager);
}

namespace {

// Whether `pid` is waiting in poll(), as read from /proc.
bool waitsInPoll(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The first field of /proc/<pid>/syscall is the number of the call the task is blocked in.
    const long number = file.readAll().split(' ').value(0).toLong();
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

} // namespace

// An ending process closes its files one by one: here the claim's lock and the guardian's pipe go
// while the listening socket stays open for a moment. The guardian waits for the process to end
// whole before it looks at the path.
TEST(WatchSessionActivation, AGuardianWaitsForTheClaimantsLastFileBeforePuttingTheSocketBack)
{
    Testing::TemporaryHome home;
    const QString socketPath = home.runtimeDir() + "/tavrin/watch.sock";
    const int manager = managerSocket(socketPath);
    // go lets the test decide when the child exits.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t claimant = ::fork();
    if (claimant == 0) {
        QString error;
        auto claim = Platform::SocketPathClaim::claim(socketPath, &error);
        const int own = claim ? managerSocket(socketPath) : -1;
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], own >= 0 ? "y" : "n", 1);
        // Everything but the listening socket and the test's pipe goes, the claim's files first.
        ::dup2(own, 900);
        ::dup2(go[0], 901);
        ::close_range(3, 899, 0);
        char byte;
        // Blocks until the test closes its write end of go, which gives end-of-file here.
        [[maybe_unused]] const ssize_t got = ::read(901, &byte, 1);
        ::_exit(0);
    }
    ::close(go[0]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    // The claimant's child is taken to be the guardian; a missing or unparsable pid reads as 0 and
    // fails the check below.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(claimant));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const pid_t guardian = children.readAll().trimmed().toInt();
    ASSERT_GT(guardian, 0);
    // The guardian must be blocked in poll while the claimant still holds its listener, with
    // nothing restored yet.
    EXPECT_TRUE(eventually([&] { return waitsInPoll(guardian); })) << "the guardian waits for the claimant's end";
    EXPECT_TRUE(isSocket(socketPath + ".managed")) << "nothing is put back while the claimant still listens";
    ::close(go[1]);
    ::waitpid(claimant, nullptr, 0);
    EXPECT_TRUE(eventually([&] { return reachesManager(manager, socketPath); })) << "put back once it ended";
    EXPECT_FALSE(QFileInfo::exists(socketPath + ".managed"));
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(manager);
}
