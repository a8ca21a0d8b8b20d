/*
 * Tests for AppDelegate and TavrinApp, run against the fixture's temporary home folders and manual
 * scheduler, with a recording notification center installed. They cover launching, messages and
 * files from the watch, transfers left staged by an earlier run, scans of the archive folder and
 * the removal of leftover partial copies at launch. Each test then checks the archive folder, the
 * "existingAudioFiles" default, the captured stderr lines and the notifications that were added.
 * Most checks call scheduler.runPending() first, because notification posts and scans wait on
 * queued work. One test starts this same binary as a child process so that two processes scan one
 * folder at once.
 */
#include "Tavrin/Library/tests/FakeNotificationCenter.h"

#include "Tavrin/App/AppDelegate.h"
#include "Tavrin/App/TavrinApp.h"
#include "Tavrin/Import/FileImporter.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"
#include "Tavrin/Library/RecordingIntake.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Every setCategory call fails and fills the error with a message and a reason map, so the test
// can match the exact stderr line that launch builds from them.
class FailingAudioSession final : public Platform::AudioSession {
public:
    bool setCategory(const QString&, Platform::AudioSessionError* error) override
    {
        *error = {"The operation couldn't be completed.", {{"reason", "no output"}}};
        return false;
    }
};

// Fixture for the delegate tests. notifications is declared before delegate, so the recording
// center exists when the delegate is built and is destroyed after it.
class AppDelegateTest : public Testing::AppTest {
protected:
    void SetUp() override { QDir().mkpath(home.containerDir()); }
    // Writes the single byte "x" straight into the archive container, without going through
    // intake. The refusal tests read that byte back to prove an archived file was not overwritten.
    void addFile(const QString& name)
    {
        QFile file(home.containerDir() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    // A transfer waiting in the link's folder: a short wav.
    QString transfer()
    {
        // Every call reuses the name upload-1. The loop test can do this because each accepted
        // transfer is moved out of the incoming folder before the next one is written.
        QDir().mkpath(home.dataHome() + "/tavrin/incoming");
        const QString path = home.dataHome() + "/tavrin/incoming/upload-1";
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(Testing::writeWav(path, 0.5));
        return path;
    }
    // A transfer an earlier run took over and did not file, in its own staging folder.
    QString leftStaged(const QString& name, const QByteArray& content)
    {
        const QString path = home.root() + "/left/" + name;
        QDir().mkpath(home.root() + "/left");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.close();
        QString staged;
        // The file is staged the way an earlier run would have left it, and staging is expected to
        // report no error. The staged path is returned so that launch tests can check whether it
        // was filed or reported.
        EXPECT_FALSE(RecordingIntake::stage(path, *RecordingIntake::stagingFolder(), name, &staged));
        return staged;
    }
    // Tests use the standard defaults to switch notifications on through "noti_status" and to seed
    // "existingAudioFiles".
    Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }

    Testing::RecordingNotificationCenter notifications;
    AppDelegate delegate{nullptr};
};

} // namespace

TEST_F(AppDelegateTest, LaunchPreparesNotificationsAndAudioAndSurvivesAudioFailures)
{
    FailingAudioSession audio;
    // Launch finds the failing session through the shared slot.
    Platform::AudioSession::setShared(&audio);
    Testing::StderrCapture err;
    EXPECT_TRUE(delegate.didFinishLaunching());
    // The slot is cleared before the stack object goes out of scope.
    Platform::AudioSession::setShared(nullptr);

    EXPECT_EQ(notifications.delegate(), &delegate);
    EXPECT_EQ(notifications.requestedOptions, 6);
    // The permission line must be the first stderr line, ahead of the audio error.
    EXPECT_EQ(err.lines().value(0), "알림 권한이 허용되었습니다.");
    EXPECT_TRUE(err.lines().contains("Error : The operation couldn't be completed., [\"reason\": \"no output\"]"))
        << err.text().toStdString();
    // Even though setCategory failed, launch goes on and the session ends up active.
    EXPECT_TRUE(audio.isActive());
}

TEST_F(AppDelegateTest, ForegroundNotificationsShowAsBannerWithSoundAndFetchReportsNewData)
{
    int options = 0;
    // willPresent answers at once, with the same options value that launch requests.
    delegate.willPresent({}, [&](int presented) { options = presented; });
    EXPECT_EQ(options, 6);

    std::optional<Platform::BackgroundFetch::Result> result;
    delegate.performFetch([&](Platform::BackgroundFetch::Result fetched) { result = fetched; });
    // The completion gets NewData while the scan is still queued. runPending then runs that scan.
    EXPECT_EQ(result, Platform::BackgroundFetch::NewData) << "reported before the scan ran";
    scheduler.runPending();
}

// This test builds its own home, scheduler and app instead of the fixture. ScopedScheduler
// installs the manual clock for this scope, so the stored date can be compared with
// scheduler.now().
TEST(TavrinAppTest, FirstLaunchDateIsStoredOnce)
{
    Testing::TemporaryHome home;
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    TavrinApp first(nullptr);
    const double stored = Platform::UserDefaults::standard().doubleForKey("firstLaunchDate");
    EXPECT_DOUBLE_EQ(stored, Platform::secondsSince1970(scheduler.now()));
    // The second app is built an hour later and must leave the first stored date in place.
    scheduler.advance(3600);
    TavrinApp second(nullptr);
    EXPECT_DOUBLE_EQ(Platform::UserDefaults::standard().doubleForKey("firstLaunchDate"), stored);
}

TEST_F(AppDelegateTest, RecordingCompletedMessagesAreAnsweredAndOthersAreNot)
{
    defaults().setBool(true, "noti_status");
    std::vector<QVariantMap> replies;
    const auto reply = [&](const QVariantMap& answer) { replies.push_back(answer); };

    Testing::StderrCapture err;
    // An empty message, another action and a non-string action get no reply.
    delegate.didReceiveMessage({}, reply);
    delegate.didReceiveMessage({{"action", "somethingElse"}, {"filename", "a.m4a"}}, reply);
    delegate.didReceiveMessage({{"action", qint64(1)}}, reply);
    EXPECT_TRUE(replies.empty());

    // With no filename in the message, the name reads as "unknown" in the log, the notification
    // identifier and the body.
    delegate.didReceiveMessage({{"action", "recordingCompleted"}}, reply);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value("status").toString(), "received");
    // The clock has not moved, so the reply's timestamp equals scheduler.now() in seconds since
    // 1970.
    EXPECT_DOUBLE_EQ(replies[0].value("timestamp").toDouble(), Platform::secondsSince1970(scheduler.now()));
    EXPECT_TRUE(err.lines().contains("Watch notified recording completed: unknown"));
    EXPECT_TRUE(err.lines().contains("Received wake-up message from Watch: [\"action\": \"recordingCompleted\"]"));

    EXPECT_TRUE(notifications.added.empty()) << "the post waits for the main queue";
    scheduler.runPending();
    ASSERT_EQ(notifications.added.size(), 1u);
    EXPECT_EQ(notifications.added[0].identifier, "file_received_unknown");
    EXPECT_EQ(notifications.added[0].content.categoryIdentifier, "FILE_RECEIVED_CATEGORY");
    EXPECT_EQ(notifications.added[0].content.body, "워치로부터 unknown번 녹음파일을 정상적으로 수신하였습니다.");
    EXPECT_TRUE(err.lines().contains("알림 전송 성공: unknown"));
}

// An accepted file is moved out of the incoming folder and placed under its metadata filename
// before didReceiveFile returns. An empty result means the file was accepted.
TEST_F(AppDelegateTest, AReceivedFileIsInTheArchiveBeforeTheAnswerAndAnnouncedOnce)
{
    defaults().setBool(true, "noti_status");
    defaults().setObject(QStringList{"240501_093000_1.wav"}, "existingAudioFiles"); // a scan ran before
    addFile("240501_093000_1.wav");
    const QString upload = transfer();
    Testing::StderrCapture err;
    EXPECT_FALSE(delegate.didReceiveFile(upload, {{"filename", "240501_093000_3.wav"}}));
    EXPECT_FALSE(QFile::exists(upload)) << "owned before the link reclaims it";
    EXPECT_TRUE(QFile::exists(home.containerDir() + "/240501_093000_3.wav")) << "at its place before the answer";
    EXPECT_EQ(err.lines().value(0), "Received file via WCSession: upload-1");
    EXPECT_TRUE(err.lines().contains("File saved to: " + home.containerDir() + "/240501_093000_3.wav"));

    scheduler.runPending();
    EXPECT_EQ(notifications.bodies(), QStringList{"워치로부터 3번 녹음파일을 정상적으로 수신하였습니다."});
    // Because the seeded list is present, this scan treats 3.wav as new unless receipt already
    // recorded it. The single notification proves that receipt did record it.
    delegate.checkForNewFiles();
    scheduler.runPending();
    EXPECT_EQ(notifications.added.size(), 1u) << "the scan does not announce it again";
}

// Files the session brings one after another share one notification, updated in place once
// they pause; the background task finishes only once that update has gone out.
TEST_F(AppDelegateTest, ReceivedFilesCloseTogetherShareOneNotification)
{
    defaults().setBool(true, "noti_status");
    int finished = 0;
    QObject::connect(&delegate, &AppDelegate::newFileCheckFinished, [&] { ++finished; });
    // Numbers 3 to 5 arrive half a second apart, each within quietTime of the last. Only the first
    // post goes out at once, during runPending.
    for (int number = 3; number <= 5; ++number) {
        // The number fills both placeholders; for example, 3 gives "240501_093003_3.wav".
        EXPECT_FALSE(delegate.didReceiveFile(transfer(), {{"filename", QStringLiteral("240501_09300%1_%1.wav").arg(number)}}));
        scheduler.runPending();
        scheduler.advance(0.5);
    }
    ASSERT_EQ(notifications.added.size(), 1u);
    EXPECT_EQ(notifications.added[0].identifier, "file_received_240501_093003_3.wav");
    EXPECT_EQ(notifications.added[0].content.title, "[Tavrin] 파일 수신 완료");
    EXPECT_EQ(finished, 1) << "the first post is done; the others wait for the update";
    // quietTime after the last arrival, one update goes out under the first identifier. Its title
    // counts three recordings and its body names the last number, 5.
    scheduler.advance(ReceiptAnnouncer::quietTime);
    ASSERT_EQ(notifications.added.size(), 2u);
    EXPECT_EQ(notifications.added[1].identifier, notifications.added[0].identifier);
    EXPECT_EQ(notifications.added[1].content.title, "녹음 3개를 받았습니다");
    EXPECT_EQ(notifications.added[1].content.body, "워치로부터 5번 녹음파일을 정상적으로 수신하였습니다.");
    EXPECT_EQ(notifications.added[1].content.categoryIdentifier, "FILE_RECEIVED_CATEGORY");
    // newFileCheckFinished fires once for the first post and once for the update, not once per
    // file.
    EXPECT_EQ(finished, 2);
}

namespace {

// label names the instance, metadata travels with the transfer, reason is a substring the error's
// reason must contain, and status is the error status expected.
struct RefusedCase {
    const char* label;
    QVariantMap metadata;
    const char* reason;
    unsigned status;
};

class AppDelegateRefusal : public AppDelegateTest, public ::testing::WithParamInterface<RefusedCase> {};

} // namespace

TEST_P(AppDelegateRefusal, IsAnsweredBeforeAnythingIsKeptAndLeavesNothingStaged)
{
    // This is the name the "taken" case collides with; its content "x" is checked after the
    // refusal.
    addFile("240501_093000_3.wav");
    const QString upload = transfer();
    Testing::StderrCapture err;
    const auto error = delegate.didReceiveFile(upload, GetParam().metadata);
    // A truthy result is a refusal.
    ASSERT_TRUE(error) << "the watch must keep its copy";
    EXPECT_TRUE(error->reason.contains(GetParam().reason)) << error->reason.toStdString();
    EXPECT_EQ(error->status, GetParam().status);
    // The error is logged as the second stderr line.
    EXPECT_EQ(err.lines().value(1), "Error receiving file: " + error->reason);
    EXPECT_TRUE(QFile::exists(upload)) << "left for the link to reclaim";

    // Queued work runs first, so a cleanup that runs late is still checked. After it, staging must
    // be empty and nothing may have been written outside the incoming folder.
    scheduler.runPending();
    const QDir staging(home.dataHome() + "/tavrin/staging");
    EXPECT_TRUE(staging.isEmpty()) << staging.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(home.dataHome() + "/tavrin/escape.wav"));
    QFile kept(home.containerDir() + "/240501_093000_3.wav");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "x") << "the archived file is untouched";
    // Hidden entries are listed too, so a dot-named partial copy left in the container would fail
    // the check.
    EXPECT_EQ(QDir(home.containerDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"240501_093000_3.wav"});
    EXPECT_TRUE(notifications.added.empty());
}

// The cases are: a name that is taken, a name containing a slash, a control character, an empty
// name, no metadata, an extension other than wav or m4a, and an m4a name over the wav bytes that
// transfer() writes. The lambda names each instance after its label.
INSTANTIATE_TEST_SUITE_P(
    AppDelegateTest, AppDelegateRefusal,
    ::testing::Values(RefusedCase{"taken", {{"filename", "240501_093000_3.wav"}}, "\"240501_093000_3.wav\" already exists", 409},
                      RefusedCase{"traversal", {{"filename", "../escape.wav"}}, "contains \"/\"", 409},
                      RefusedCase{"control", {{"filename", "240501_093000_4\n.wav"}}, "control character", 409},
                      RefusedCase{"empty", {{"filename", ""}}, "empty", 409},
                      RefusedCase{"no_metadata", {}, "\"filename\"", 400},
                      RefusedCase{"mp3", {{"filename", "x.mp3"}}, "only wav and m4a", 415},
                      RefusedCase{"m4a_of_wav", {{"filename", "240501_093000_4.m4a"}}, "not m4a audio", 422}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AppDelegateTest, ATransferLeftStagedIsFiledAtTheNextLaunch)
{
    defaults().setBool(true, "noti_status");
    // The staged content is "audio", not real audio, and is still filed as an m4a.
    leftStaged("240501_093000_5.m4a", "audio");

    Testing::StderrCapture err;
    delegate.didFinishLaunching();
    scheduler.runPending();
    EXPECT_TRUE(QFile::exists(home.containerDir() + "/240501_093000_5.m4a"));
    EXPECT_TRUE(err.lines().contains("File saved to: " + home.containerDir() + "/240501_093000_5.m4a"))
        << err.text().toStdString();
    EXPECT_EQ(notifications.bodies(), QStringList{"워치로부터 5번 녹음파일을 정상적으로 수신하였습니다."});
    EXPECT_TRUE(QDir(home.dataHome() + "/tavrin/staging").isEmpty());
}

// A staged transfer whose archive name is occupied stays in staging. Its error is logged at the
// first launch only, and the file is filed once the name is free.
TEST_F(AppDelegateTest, AStagedTransferWhoseNameWasTakenMeanwhileIsKeptAndReportedOnce)
{
    leftStaged("240501_093000_6.wav", "audio");
    addFile("240501_093000_6.wav");
    // Each launch uses a fresh delegate and its own stderr capture, and returns only the error
    // lines. The fixture's delegate is never launched here.
    const auto launch = [this] {
        Testing::StderrCapture err;
        AppDelegate next(nullptr);
        next.didFinishLaunching();
        scheduler.runPending();
        return err.lines().filter("Error receiving file: ");
    };
    const QStringList first = launch();
    ASSERT_EQ(first.size(), 1) << first.join('\n').toStdString();
    EXPECT_TRUE(first[0].contains("already exists")) << first[0].toStdString();
    EXPECT_TRUE(first[0].contains("; the file is kept at " + home.dataHome() + "/tavrin/staging/"));
    // The second launch, with the name still taken, logs nothing.
    EXPECT_TRUE(launch().isEmpty()) << "reported once";

    QFile::remove(home.containerDir() + "/240501_093000_6.wav");
    launch();
    QFile filed(home.containerDir() + "/240501_093000_6.wav");
    ASSERT_TRUE(filed.open(QIODevice::ReadOnly));
    EXPECT_EQ(filed.readAll(), "audio") << "filed once its name is free";
}

// With no "existingAudioFiles" key, the first scan records the audio names it finds without
// announcing them. cover.jpg is left out of the list. Later scans announce each new name once, in
// name order, and append it.
TEST_F(AppDelegateTest, TheFirstScanTakesWhatIsThereAsKnownAndLaterOnesAnnounceEachNewRecordingOnce)
{
    addFile("240501_093000_1.m4a");
    addFile("cover.jpg");
    int finished = 0;
    QObject::connect(&delegate, &AppDelegate::newFileCheckFinished, [&] { ++finished; });

    delegate.checkForNewFiles();
    scheduler.runPending();
    EXPECT_TRUE(notifications.added.empty()) << "what was there before any scan is no arrival";
    EXPECT_EQ(*defaults().stringArrayForKey("existingAudioFiles"), QStringList{"240501_093000_1.m4a"});
    // finished counts every scan, including one that finds nothing new.
    EXPECT_EQ(finished, 1);

    addFile("240501_093000_2.wav");
    addFile("240501_093000_3.wav");
    delegate.checkForNewFiles();
    scheduler.runPending();
    EXPECT_EQ(notifications.bodies(), (QStringList{"워치로부터 2번 녹음파일을 정상적으로 수신하였습니다.",
                                                   "워치로부터 3번 녹음파일을 정상적으로 수신하였습니다."}));
    EXPECT_EQ(*defaults().stringArrayForKey("existingAudioFiles"),
              (QStringList{"240501_093000_1.m4a", "240501_093000_2.wav", "240501_093000_3.wav"}));
    EXPECT_EQ(finished, 2);

    delegate.checkForNewFiles();
    scheduler.runPending();
    EXPECT_EQ(notifications.added.size(), 2u);
    EXPECT_EQ(finished, 3);
}

TEST_F(AppDelegateTest, WithoutPermissionTheScanLogsTheStatus)
{
    // Permission is denied, so the new file is not announced; only the status is logged.
    notifications.status = Platform::AuthorizationStatus::Denied;
    // An empty list rather than a missing key, so a.wav counts as new.
    defaults().setObject(QStringList(), "existingAudioFiles");
    addFile("a.wav");
    Testing::StderrCapture err;
    delegate.checkForNewFiles();
    scheduler.runPending();
    EXPECT_TRUE(notifications.added.empty());
    EXPECT_TRUE(err.lines().contains("알림 권한이 없음: UNAuthorizationStatus(rawValue: 1)")) << err.text().toStdString();
}

namespace {

// Carries the home root to the child process. The child test runs only when this variable is set.
const char* const scanHomeVariable = "TAVRIN_SCAN_CHILD_HOME";

} // namespace

// Run only as the child of the test below: another process scanning the same folder.
TEST(AppDelegateScanChild, DISABLED_ScansAndPrintsWhatItAnnounced)
{
    // A normal run, even with disabled tests enabled, has no variable and skips.
    if (qEnvironmentVariableIsEmpty(scanHomeVariable))
        GTEST_SKIP();
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed{scheduler};
    Testing::RecordingNotificationCenter notifications;
    AppDelegate delegate{nullptr};
    delegate.checkForNewFiles();
    scheduler.runPending();
    // Each announced body is printed with the prefix "announced: ", which the parent parses.
    // stdout is flushed so the parent reads every line after the child exits.
    for (const QString& body : notifications.bodies())
        std::printf("announced: %s\n", qPrintable(body));
    std::fflush(stdout);
}

// The app and the background task scanning one folder of new recordings at once, each in its
// own process: every arrival is announced once, by one of them.
TEST_F(AppDelegateTest, TwoProcessesScanningTogetherAnnounceEachArrivalOnce)
{
    constexpr int count = 30;
    // Written out with synchronize before the child starts, so both processes begin from the same
    // empty list.
    defaults().setObject(QStringList(), "existingAudioFiles"); // a scan ran before
    ASSERT_TRUE(defaults().synchronize());
    for (int i = 1; i <= count; ++i)
        addFile(QStringLiteral("240501_0930%1_%2.m4a").arg(i % 60, 2, 10, QChar('0')).arg(i));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(scanHomeVariable, home.root());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The child is this same binary, filtered to the child test with disabled tests allowed.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=AppDelegateScanChild.DISABLED_ScansAndPrintsWhatItAnnounced", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted());
    // The parent scans while the child is running.
    delegate.checkForNewFiles();
    scheduler.runPending();
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    QStringList announced = notifications.bodies();
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n'))
        if (line.startsWith("announced: "))
            announced.append(line.mid(11));
    // Exactly 30 announcements in total, with no body repeated, means each arrival was announced
    // once by one of the two processes.
    EXPECT_EQ(announced.size(), count) << announced.join('\n').toStdString();
    EXPECT_EQ(QSet<QString>(announced.cbegin(), announced.cend()).size(), announced.size()) << "none twice";
    // Synchronized again so the list read back includes what the child wrote.
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_EQ(defaults().stringArrayForKey("existingAudioFiles").value_or(QStringList()).size(), count);
}

TEST_F(AppDelegateTest, AnImportIsNeverAnnouncedAsAnArrivalFromTheWatch)
{
    defaults().setObject(QStringList(), "existingAudioFiles"); // a scan ran before
    const QString source = home.root() + "/lecture.wav";
    ASSERT_TRUE(Testing::writeWav(source, 0.5));
    // The import places the file in the container under archiveName.
    const auto imported = FileImporter(home.containerDir()).importFile(source);
    ASSERT_EQ(imported.outcome, FileImporter::Result::Outcome::Imported) << imported.error.toStdString();

    delegate.checkForNewFiles();
    scheduler.runPending();
    EXPECT_TRUE(notifications.added.empty()) << notifications.bodies().join('\n').toStdString();
    // The import is recorded as known, so no later scan announces it either.
    EXPECT_EQ(*defaults().stringArrayForKey("existingAudioFiles"), QStringList{imported.archiveName});
}

TEST_F(AppDelegateTest, UnfinishedCopiesOfEarlierRunsAreRemovedAtLaunchAndTheRunningOnesKept)
{
    // The helper writes a partial file and sets its modification time by the wall clock,
    // QDateTime::currentDateTime, not by the manual scheduler.
    const auto part = [this](const QString& name, qint64 secondsFromNow) {
        QFile file(home.containerDir() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        file.flush();
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow), QFileDevice::FileModificationTime));
        return file.fileName();
    };
    // Files named .import- or .transfer- with a .part ending and dated an hour back are removed at
    // launch.
    const QString oldImport = part(".import-AbC123.part", -3600);
    const QString oldCopy = part(".transfer-XyZ789.part", -3600);
    // The same pattern dated an hour ahead is kept.
    const QString running = part(".import-Run000.part", 3600);
    // The .import- prefix alone is not enough: a file without the .part ending is kept.
    const QString notOurs = part(".import-notes.txt", -3600);
    addFile("240501_093000_1.wav");

    Testing::StderrCapture err;
    delegate.didFinishLaunching();
    scheduler.runPending();
    EXPECT_FALSE(QFile::exists(oldImport));
    EXPECT_FALSE(QFile::exists(oldCopy));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(notOurs));
    EXPECT_TRUE(QFile::exists(home.containerDir() + "/240501_093000_1.wav"));
    EXPECT_TRUE(err.lines().contains("Removed an unfinished copy: " + oldImport)) << err.text().toStdString();
}
