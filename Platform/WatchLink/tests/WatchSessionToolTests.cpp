/*
 * Runs the built tavrin-watch command-line tool as a child process against the socket served by
 * the WatchSessionTest fixture. Each test checks the tool's exit code, standard output and
 * standard error, together with what the fixture's delegate received. The delegate's reply and
 * fileError fields shape the server's answer before a run, and its files and messages record what
 * arrived. The last test uses no fixture and no server, and checks only which stream carries the
 * usage text and which exit code goes with it.
 */
#include "Platform/WatchLink/tests/WatchSessionTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

using namespace WatchLinkTesting;

namespace {

// exitCode stays -1 on a timeout or a crash, so those never match the 0, 1 or 2 that the tests
// expect.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built tool: in TAVRIN_BIN_DIR when ctest passes it, otherwise beside this test binary.
QString toolPath()
{
    const QString binDir = qEnvironmentVariable("TAVRIN_BIN_DIR", QCoreApplication::applicationDirPath());
    return binDir + "/tavrin-watch";
}

ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(toolPath(), arguments);
    // After 30 seconds the default ToolRun is returned, with exit code -1 and both streams empty,
    // so the assertions fail instead of the test hanging.
    if (!process.waitForFinished(30000))
        return {};
    // An abnormal exit (a crash) is reported as -1 rather than whatever exitCode() holds.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class WatchToolTest : public WatchSessionTest {
protected:
    void SetUp() override
    {
        // Checked before the base SetUp, so a missing binary fails once with a build hint instead
        // of every run failing to start.
        ASSERT_TRUE(QFileInfo(toolPath()).isExecutable()) << "build the tavrin-watch target: " << toolPath().toStdString();
        WatchSessionTest::SetUp();
    }
};

TEST_F(WatchToolTest, SendStreamsTheFileUnderItsNameOrTheGivenOne)
{
    // The received content is compared byte for byte below, so any loss or reordering while
    // streaming this 600000-byte file shows up.
    const QByteArray content = patternBytes(600000);
    const QString file = writeFile("240501_093000_7.m4a", content);
    struct Case {
        QStringList extra;
        QString storedName;
    };
    // The first case has no --name, so the file's own name is stored; the second passes a
    // non-ASCII name, which must arrive unchanged in the metadata.
    const Case cases[] = {{{}, "240501_093000_7.m4a"}, {{"--name", QString::fromUtf8("녹음 7.m4a")}, QString::fromUtf8("녹음 7.m4a")}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.storedName.toStdString());
        // Cleared for each case so that the size check counts only this run's upload.
        delegate.files.clear();
        const ToolRun run = runTool(QStringList{"send", file, "--socket", socketPath} + test.extra);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The tool prints the status line and then the server's JSON answer on its own line.
        EXPECT_EQ(run.out, "200 OK\n{\"status\":\"stored\"}\n");
        ASSERT_EQ(delegate.files.size(), 1u);
        EXPECT_EQ(delegate.files[0].metadata, (QVariantMap{{"filename", test.storedName}}));
        EXPECT_TRUE(delegate.files[0].content == content);
    }
}

TEST_F(WatchToolTest, NotifyCompletedSendsTheMessageAndPrintsTheReply)
{
    delegate.reply = QVariantMap{{"status", "received"}, {"timestamp", 1780315200.5}};
    const ToolRun run = runTool({"notify-completed", "240501_093000_7.m4a", "--socket", socketPath});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("200 OK\n"));
    // section('\n', 1) keeps everything after the status line; parsing that JSON back into a map
    // makes key order and number formatting irrelevant, while the fractional timestamp must still
    // survive the round trip.
    EXPECT_EQ(QJsonDocument::fromJson(run.out.section('\n', 1).toUtf8()).toVariant().toMap(), *delegate.reply);
    ASSERT_EQ(delegate.messages.size(), 1u);
    EXPECT_EQ(delegate.messages[0], (QVariantMap{{"action", "recordingCompleted"}, {"filename", "240501_093000_7.m4a"}}));
}

TEST_F(WatchToolTest, FailuresExitNonZeroWithAClearMessage)
{
    // With fileError set, the delegate refuses the upload; the tool prints 409 Conflict and exits
    // 1.
    delegate.fileError = "A file named x.m4a already exists.";
    const ToolRun refused = runTool({"send", writeFile("x.m4a", "abc"), "--socket", socketPath});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.startsWith("409 Conflict\n")) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains("did not accept")) << refused.err.toStdString();

    // Nobody listens on this socket path, so connecting fails and the tool exits 1.
    const ToolRun noServer = runTool({"notify-completed", "x.m4a", "--socket", home.root() + "/nothing.sock"});
    EXPECT_EQ(noServer.exitCode, 1);
    EXPECT_TRUE(noServer.err.contains("is Tavrin running?")) << noServer.err.toStdString();

    const ToolRun missingFile = runTool({"send", home.root() + "/missing.m4a", "--socket", socketPath});
    EXPECT_EQ(missingFile.exitCode, 1);
    EXPECT_TRUE(missingFile.err.contains("cannot read")) << missingFile.err.toStdString();

    // A command without its FILE argument is a usage mistake and exits 2, unlike the runtime
    // failures above, which exit 1.
    const ToolRun usage = runTool({"send"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains("usage: tavrin-watch send FILE"));
}

TEST(WatchTool, HelpGoesToStandardOutputAndMistakesToStandardErrorWithTheirOwnCodes)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        bool usageOnStdout;
    };
    // --help counts as help even after a command and its file (exit 0); no arguments, an unknown
    // option or an unknown command is a mistake (exit 2).
    const Case cases[] = {{{"--help"}, 0, true},
                          {{"-h"}, 0, true},
                          {{"send", "x.m4a", "--help"}, 0, true},
                          {{}, 2, false},
                          {{"--bogus"}, 2, false},
                          {{"-x", "send", "a.m4a"}, 2, false},
                          {{"fly", "a.m4a"}, 2, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.join(' ').toStdString());
        const ToolRun run = runTool(test.arguments);
        EXPECT_EQ(run.exitCode, test.exitCode);
        const QString& usageStream = test.usageOnStdout ? run.out : run.err;
        EXPECT_TRUE(usageStream.contains("usage: tavrin-watch send FILE")) << run.out.toStdString() << run.err.toStdString();
        // The other stream must not carry usage text as well, so help is never printed twice.
        EXPECT_FALSE((test.usageOnStdout ? run.err : run.out).contains("usage:"));
    }
}
