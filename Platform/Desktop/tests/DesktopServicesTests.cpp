/*
 * Tests DesktopServices: an installable synchronous URL opener, finding a settings program through
 * PATH, and showItemInFileManager, which calls ShowItems on a file-manager D-Bus service and falls
 * back to an asynchronous opener for the parent folder. It also tests openUrlAsync, where an
 * opener program found through PATH is run and its exit status decides success. Tests point PATH
 * at a temporary home so only the scripts they write can be found, and restore it right after each
 * call.
 */
#include "Platform/Desktop/DesktopServices.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDBusContext>
#include <QFile>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace Platform;

TEST(DesktopServices, InstalledOpenerReceivesTheAddress)
{
    std::vector<QUrl> opened;
    // The installed opener receives what openUrl is given; setting an empty function afterwards
    // brings back the default path for later tests.
    DesktopServices::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(DesktopServices::openUrl(QUrl(DesktopServices::openSettingsUrlString())));
    DesktopServices::setUrlOpener({});
    ASSERT_EQ(opened.size(), 1u);
    // The settings URL string is the bare "app-settings:" address.
    EXPECT_EQ(opened[0].toString(), "app-settings:");
}

TEST(DesktopServices, SettingsWithoutASettingsApplicationFailWithAConsoleLine)
{
    Testing::TemporaryHome home;
    const QByteArray savedPath = qgetenv("PATH");
    // PATH now holds only the empty temporary directory, so no settings program can be found.
    qputenv("PATH", home.root().toUtf8());
    Testing::StderrCapture console;
    EXPECT_FALSE(DesktopServices::openUrl(QUrl(DesktopServices::openSettingsUrlString())));
    // PATH is restored before the checks, so a failing check does not leave it changed.
    qputenv("PATH", savedPath);
    EXPECT_TRUE(console.lines().contains("Could not open the settings: no settings application found"))
        << qPrintable(console.text());
}

TEST(DesktopServices, SettingsCanBeOpenedExactlyWhenASettingsApplicationIsInstalled)
{
    Testing::TemporaryHome home;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", home.root().toUtf8());
    const QUrl settings(DesktopServices::openSettingsUrlString());
    EXPECT_FALSE(DesktopServices::canOpenUrl(settings));

    // An executable script with a settings program's name is enough for canOpenUrl to become true;
    // it is never run here.
    QFile program(home.root() + "/gnome-control-center");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(DesktopServices::canOpenUrl(settings));
    qputenv("PATH", savedPath);

    // With the real PATH back, a web address can be opened, while an address without a scheme
    // cannot.
    EXPECT_TRUE(DesktopServices::canOpenUrl(QUrl("https://tavrin.example/developer")));
    EXPECT_FALSE(DesktopServices::canOpenUrl(QUrl("no scheme")));
}

namespace {

// A file manager on a test bus that records what it was asked to show.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FakeFileManager(QDBusConnection connection) : connection_(std::move(connection))
    {
        // True only when both the object and the service name were registered; the test asserts it
        // before relying on the fake.
        registered = connection_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                                QDBusConnection::ExportAllSlots) &&
                     connection_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    // Frees the service name and object path when the fake is destroyed with its test.
    ~FakeFileManager() override
    {
        connection_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    bool registered = false;
    std::vector<QStringList> shown;
    std::vector<QString> startupIds;
    bool fail = false;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        // With `fail` set, the error reply is what the service must meet before falling back to
        // the opener.
        if (fail) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
            return;
        }
        shown.push_back(uris);
        startupIds.push_back(startupId);
    }

private:
    QDBusConnection connection_;
};

// One row per desktop setup, naming what should be shown, opened, or reported.
struct FileManagerCase {
    const char* name;
    bool fileManagerOnBus;
    bool fileManagerFails;
    std::optional<QString> openerError; // the fallback opener's answer
    bool expectShown;                   // the file manager showed the item
    bool expectFallback;                // the folder went to the opener
    bool expectSuccess;
};

class ShowInFileManagerTest : public ::testing::TestWithParam<FileManagerCase> {};

} // namespace

// ShowItems when a file manager answers on the bus; otherwise the folder goes to the desktop's
// opener; when that fails too the caller learns why. Nothing blocks on the way.
TEST_P(ShowInFileManagerTest, ShowsTheItemOrOpensItsFolderOrSaysWhy)
{
    const FileManagerCase& test = GetParam();
    Testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    std::unique_ptr<FakeFileManager> fileManager;
    if (test.fileManagerOnBus) {
        fileManager = std::make_unique<FakeFileManager>(bus.connect("fileManager"));
        ASSERT_TRUE(fileManager->registered);
        fileManager->fail = test.fileManagerFails;
    }
    std::vector<QUrl> opened;
    // The fake opener records the address and answers at once with the row's error, or with
    // success.
    DesktopServices::setAsyncUrlOpener([&](const QUrl& url, DesktopServices::Completion done) {
        opened.push_back(url);
        done(test.openerError);
    });
    QObject context;
    std::optional<std::optional<QString>> result;
    // A path containing a space checks the percent-encoding sent to the file manager and the
    // parent folder given to the opener.
    DesktopServices::showItemInFileManager("/tmp/tavrin test/Tavrin_240501_093000_7.wav", &context,
                                           [&](std::optional<QString> error) { result = error; },
                                           bus.connect("app"));
    EXPECT_FALSE(result.has_value()) << "answered later, never inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    DesktopServices::setAsyncUrlOpener({});

    if (test.expectShown) {
        ASSERT_EQ(fileManager->shown.size(), 1u);
        // The file manager receives a file URL with the space encoded as %20.
        EXPECT_EQ(fileManager->shown[0], QStringList{"file:///tmp/tavrin%20test/Tavrin_240501_093000_7.wav"});
    }
    if (test.expectFallback) {
        ASSERT_EQ(opened.size(), 1u);
        // The fallback opens the folder that contains the file, not the file itself.
        EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/tavrin test"));
    } else {
        EXPECT_TRUE(opened.empty());
    }
    ASSERT_TRUE(result.has_value());
    // Success means the inner optional is empty, so this compares against the row's expectSuccess.
    EXPECT_EQ(!result->has_value(), test.expectSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ShowInFileManagerTest,
    ::testing::Values(FileManagerCase{"fileManagerAnswers", true, false, std::nullopt, true, false, true},
                      FileManagerCase{"fileManagerRefuses", true, true, std::nullopt, false, true, true},
                      FileManagerCase{"noFileManagerOpenerWorks", false, false, std::nullopt, false, true, true},
                      FileManagerCase{"nothingWorks", false, false, QString("no program opens addresses"), false,
                                      true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopServices, WithoutABusTheFolderGoesStraightToTheOpener)
{
    std::vector<QUrl> opened;
    DesktopServices::setAsyncUrlOpener([&](const QUrl& url, DesktopServices::Completion done) {
        opened.push_back(url);
        done(std::nullopt);
    });
    QObject context;
    bool answered = false;
    // On an unconnected bus the answer arrives before the call returns, unlike on a running bus,
    // where it always comes later.
    DesktopServices::showItemInFileManager("/tmp/a/b.wav", &context, [&](std::optional<QString>) { answered = true; },
                                           QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "offline"));
    DesktopServices::setAsyncUrlOpener({});
    EXPECT_TRUE(answered);
    ASSERT_EQ(opened.size(), 1u);
    // The parent folder of /tmp/a/b.wav goes to the opener.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/a"));
}

// With no desktop opener installed at all the real path reports it, on the main thread.
TEST(DesktopServices, AsyncOpeningWithoutAnyOpenerProgramSaysSo)
{
    Testing::TemporaryHome home;
    // The manual scheduler holds the completion until runPending, which shows the answer is not
    // given inside the call.
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", home.root().toUtf8());
    QObject context;
    std::optional<std::optional<QString>> result;
    DesktopServices::openUrlAsync(QUrl("mailto:someone@example.org"), &context,
                                  [&](std::optional<QString> error) { result = error; });
    qputenv("PATH", savedPath);
    EXPECT_FALSE(result.has_value());
    scheduler.runPending();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    // The error names the programs that were looked for.
    EXPECT_EQ(**result, "no program opens addresses (xdg-open, gio)");
}

// A handler that fails is reported; one still running has taken the address.
TEST(DesktopServices, AsyncOpeningFollowsTheOpenersExitStatus)
{
    struct Case {
        const char* name;
        QByteArray script;
        bool expectSuccess;
    };
    // Three opener scripts: one exits with 3, one with 0, and one keeps running for 30 seconds.
    for (const Case& test : {Case{"fails", "#!/bin/sh\nexit 3\n", false}, Case{"succeeds", "#!/bin/sh\nexit 0\n", true},
                             Case{"keeps running", "#!/bin/sh\nexec sleep 30\n", true}}) {
        SCOPED_TRACE(test.name);
        Testing::TemporaryHome home;
        Platform::ManualScheduler scheduler;
        Platform::ScopedScheduler installed(scheduler);
        QFile opener(home.root() + "/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(test.script);
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray savedPath = qgetenv("PATH");
        // The script directory comes first, and system directories follow so that sh and sleep can
        // be found.
        qputenv("PATH", home.root().toUtf8() + ":/usr/bin:/bin");
        QObject context;
        std::optional<std::optional<QString>> result;
        DesktopServices::openUrlAsync(QUrl("mailto:someone@example.org"), &context,
                                      [&](std::optional<QString> error) { result = error; });
        qputenv("PATH", savedPath);
        if (QByteArray(test.name) == "keeps running") {
            // One pass of events shows the running opener has not answered yet; advancing the
            // manual scheduler by handOverSeconds ends the wait, which counts as success.
            QTest::qWait(0);
            EXPECT_FALSE(result.has_value());
            scheduler.advance(DesktopServices::handOverSeconds);
        } else {
            // The other two scripts answer as soon as the process exits with its status.
            EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(!result->has_value(), test.expectSuccess) << result->value_or("").toStdString();
    }
}

#include "DesktopServicesTests.moc"
