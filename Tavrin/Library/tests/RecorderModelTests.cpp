/*
 * Exercises RecorderModel against a real container folder under the fixture's home. The tests
 * cover which files it lists and in what order, and how it measures and caches their lengths. They
 * cover how it keeps one UUID per file name and memos per UUID in the stored defaults, how it
 * deletes, and how it files or refuses transfers that come through didReceiveFile. Each test
 * writes its files first and builds the model afterwards, because construction lists the folder,
 * or hands the listing to a worker that runs when the fixture's scheduler runs pending work.
 * Results are read back from the model's getters, the stored defaults, captured stderr lines and
 * the recording notification center.
 */
#include "Tavrin/Library/tests/FakeNotificationCenter.h"

#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include "Platform/Audio/AudioDurationCache.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Renders transfer metadata as one line of compact JSON, so a failing assertion in the refusal
// loop shows which metadata it was given.
std::string describeMetadata(const QVariantMap& metadata)
{
    return QJsonDocument(QJsonObject::fromVariantMap(metadata)).toJson(QJsonDocument::Compact).toStdString();
}

// Fixture for every model test: SetUp makes the container folder before any test writes into it,
// and transfers numbers the staged files.
class RecorderModelTest : public Testing::AppTest {
protected:
    void SetUp() override { QDir().mkpath(home.containerDir()); }

    QString inContainer(const QString& name) const { return home.containerDir() + "/" + name; }
    QUrl urlOf(const QString& name) const { return QUrl::fromLocalFile(inContainer(name)); }
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on, but
    // gtest still records the failure.
    void addWav(const QString& name, double seconds = 1.0) { ASSERT_TRUE(Testing::writeWav(inContainer(name), seconds)); }
    void addText(const QString& name)
    {
        QFile file(inContainer(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not audio at all\n");
    }
    // A transfer waiting in the link's folder: a short wav unless other content is given.
    QString stagedFile(const std::optional<QString>& content = std::nullopt)
    {
        QDir().mkpath(home.dataHome() + "/tavrin/incoming");
        // The transfers counter keeps several staged transfers in one test apart: transfer-1,
        // transfer-2 and so on.
        const QString path = home.dataHome() + "/tavrin/incoming/transfer-" + QString::number(++transfers);
        // Only an absent content means a wav; an empty QString is content and gives an empty file,
        // which stagedM4a relies on to reserve the path.
        if (!content) {
            EXPECT_TRUE(Testing::writeWav(path, 0.5));
            return path;
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content->toUtf8());
        return path;
    }
    QString stagedM4a()
    {
        // Reserves the numbered path with an empty file, then writes the real m4a beside it under
        // an .m4a name.
        const QString path = stagedFile(QString());
        // The tool picks the format by the name's extension.
        EXPECT_TRUE(Testing::writeM4a(path + ".m4a", 0.5));
        // QFile::rename does not overwrite an existing file, so when the reserved empty file
        // blocks it, that file is removed and the rename is tried again.
        EXPECT_TRUE(QFile::rename(path + ".m4a", path) || (QFile::remove(path) && QFile::rename(path + ".m4a", path)));
        return path;
    }
    static QStringList names(const RecorderModel& model)
    {
        QStringList result;
        for (const Recording& recording : model.recordings())
            result.append(recording.fileName());
        return result;
    }
    static Recording named(const RecorderModel& model, const QString& name)
    {
        for (const Recording& recording : model.recordings())
            if (recording.fileName() == name)
                return recording;
        // When no file name matches, this gives a default Recording, so callers compare against
        // its value instead of indexing out of range.
        return {};
    }
    Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }

    Testing::RecordingNotificationCenter notifications;
    int transfers = 0;
};

} // namespace

TEST_F(RecorderModelTest, EmptyContainerGivesAnEmptyListAndWritesTheMap)
{
    RecorderModel model(nullptr);
    EXPECT_TRUE(model.recordings().isEmpty());
    EXPECT_TRUE(model.recordingDurations().isEmpty());
    // Even with nothing to list, construction stores a fileNameToUUID entry in the defaults.
    EXPECT_TRUE(defaults().persistentDomain().contains("fileNameToUUID"));
}

TEST_F(RecorderModelTest, ListsOnlyWavAndM4aNewestFirstWithDurations)
{
    addWav("240501_093000_2.wav", 2.0);
    ASSERT_TRUE(Testing::writeM4a(inContainer("240501_093000_1.m4a"), 1.0));
    // Wav content under an upper-case M4A extension, a wav under an mp3 name, a text file and a
    // folder named like a wav are all expected to stay off the list.
    addWav("loud.M4A");
    addWav("song.mp3");
    addText("notes.txt");
    QDir().mkpath(inContainer("folder.wav"));

    RecorderModel model(nullptr);
    // Only the lower-case wav and m4a files remain, ordered by descending name: _2 sorts above _1
    // whatever the extension.
    EXPECT_EQ(names(model), (QStringList{"240501_093000_2.wav", "240501_093000_1.m4a"})) << "descending file name";
    EXPECT_NEAR(model.recordingDurations().value(urlOf("240501_093000_2.wav")), 2.0, 0.01);
    EXPECT_NEAR(model.recordingDurations().value(urlOf("240501_093000_1.m4a")), 1.0, 0.1);
}

TEST_F(RecorderModelTest, IdentitiesStayAcrossReloadsAndLaunchesButNotRenames)
{
    addWav("a.wav");
    addWav("b.wav");
    QUuid idOfA;
    {
        RecorderModel model(nullptr);
        idOfA = named(model, "a.wav").id;
        // A memo set and a reload in the same model must leave the id as it was.
        model.setMemo(idOfA, "memo of a");
        model.loadRecordings();
        EXPECT_EQ(named(model, "a.wav").id, idOfA);
    }
    // A second model built from the same defaults stands for a relaunch: the id and the memo come
    // back from storage.
    RecorderModel relaunched(nullptr);
    EXPECT_EQ(named(relaunched, "a.wav").id, idOfA);
    EXPECT_EQ(relaunched.memos().value(idOfA), "memo of a");

    // After a rename on disk the file has a new name, so it gets a fresh id and the old memo does
    // not follow it.
    ASSERT_TRUE(QFile::rename(inContainer("a.wav"), inContainer("c.wav")));
    relaunched.loadRecordings();
    const Recording renamed = relaunched.recordings().at(0);
    EXPECT_EQ(renamed.fileName(), "c.wav");
    EXPECT_NE(renamed.id, idOfA);
    EXPECT_FALSE(relaunched.memos().contains(renamed.id));
}

TEST_F(RecorderModelTest, MalformedStoredMapsAreIgnoredAsDescribed)
{
    addWav("a.wav");
    addWav("b.wav");
    const QString idA = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // One qint64 among the values makes the model reject the whole stored name map, so a.wav does
    // not get the stored id.
    defaults().setObject(QVariantMap{{"a.wav", idA}, {"b.wav", qint64(7)}}, "fileNameToUUID");
    {
        RecorderModel model(nullptr);
        EXPECT_NE(named(model, "a.wav").id, QUuid::fromString(idA)) << "one non-text value drops the whole map";
    }
    // Now every value is text: the readable entry for a.wav is kept and the unparsable one for
    // b.wav is replaced by a newly made id. Among the memos only the key that parses as a UUID
    // survives.
    defaults().setObject(QVariantMap{{"a.wav", idA}, {"b.wav", "not a uuid"}}, "fileNameToUUID");
    defaults().setObject(QVariantMap{{idA, "kept"}, {"nonsense", "dropped"}}, "memos");
    RecorderModel model(nullptr);
    EXPECT_EQ(named(model, "a.wav").id, QUuid::fromString(idA));
    EXPECT_NE(named(model, "b.wav").id, QUuid());
    EXPECT_EQ(model.memos().size(), 1);
    EXPECT_EQ(model.memos().value(QUuid::fromString(idA)), "kept");
}

// A memo edit writes the whole map as saving gives it: entries the model could not read and keys
// in another spelling do not survive the first edit, whatever the stored form was.
TEST_F(RecorderModelTest, AMemoEditWritesTheMapInItsSavedForm)
{
    // The saved form uses upper-case UUID text, as both expectations show.
    const QString upper = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const QString other = "7A9619FF-8B86-D011-B42D-00C04FC964FF";
    const struct {
        const char* name;
        QVariantMap stored;
    } cases[] = {
        {"canonical", {{upper, "a"}, {other, "b"}}},
        {"lower-case key", {{upper.toLower(), "a"}, {other, "b"}}},
        {"unreadable key", {{upper, "a"}, {other, "b"}, {"nonsense", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the stored memos before a fresh model reads them, so no case sees
        // what the previous one wrote.
        defaults().setObject(c.stored, "memos");
        RecorderModel model(nullptr);
        model.setMemo(QUuid::fromString(other), "edited");
        EXPECT_EQ(defaults().dictionaryForKey("memos"), (QVariantMap{{upper, "a"}, {other, "edited"}}));
        // A second edit, on the other key, checks that the first edit's value stays and that the
        // rewrite keeps both keys.
        model.setMemo(QUuid::fromString(upper), "again");
        EXPECT_EQ(defaults().dictionaryForKey("memos"), (QVariantMap{{upper, "again"}, {other, "edited"}}));
    }
}

TEST_F(RecorderModelTest, UnreadableAudioLogsAndKeepsThePreviousDuration)
{
    addWav("x.wav", 3.0);
    RecorderModel model(nullptr);
    ASSERT_NEAR(model.recordingDurations().value(urlOf("x.wav")), 3.0, 0.01);
    // Replacing the wav with text under the same name makes it unmeasurable while it stays listed.
    QFile::remove(inContainer("x.wav"));
    addText("x.wav");

    Testing::StderrCapture err;
    model.loadRecordings();
    // Exactly one line is logged, and it carries a reason after the prefix.
    ASSERT_EQ(err.lines().size(), 1);
    EXPECT_TRUE(err.lines().at(0).startsWith("Error getting recording duration: ")) << err.text().toStdString();
    EXPECT_GT(err.lines().at(0).size(), QString("Error getting recording duration: ").size());
    // The length measured before is still reported for the URL.
    EXPECT_NEAR(model.recordingDurations().value(urlOf("x.wav")), 3.0, 0.01);
}

TEST_F(RecorderModelTest, AFileThatCannotBeMeasuredIsReportedOnceUntilItChanges)
{
    addWav("240501_093000_1.wav");
    addText("240501_093000_2.m4a");
    // Captures stderr around a single reload and counts the duration errors in it.
    const auto reloadErrors = [](RecorderModel& model) {
        Testing::StderrCapture err;
        model.loadRecordings();
        return err.lines().filter("Error getting recording duration: ").size();
    };
    Testing::StderrCapture first;
    RecorderModel model(nullptr);
    // Only the text file named .m4a is reported during construction.
    EXPECT_EQ(first.lines().filter("Error getting recording duration: ").size(), 1);
    EXPECT_EQ(reloadErrors(model), 0) << "not again at every reload";
    EXPECT_EQ(reloadErrors(model), 0);

    // Appending bytes changes the file on disk, and the model must then measure it again and
    // report it once more.
    QFile damaged(inContainer("240501_093000_2.m4a"));
    ASSERT_TRUE(damaged.open(QIODevice::Append));
    damaged.write("still not audio, but other bytes");
    damaged.close();
    EXPECT_EQ(reloadErrors(model), 1) << "a changed file is looked at anew";
}

// A pipe given a recording's name is listed but never read: opening it would wait for a writer.
TEST_F(RecorderModelTest, APipeNamedLikeARecordingIsReportedNotWaitedOn)
{
    addWav("240501_093000_1.wav", 2.0);
    // mkfifo makes a named pipe. Opening it for reading would block until some process writes, so
    // the model has to check the file type before opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(inContainer("240501_093000_2.m4a")).constData(), 0600), 0);
    Testing::StderrCapture err;
    RecorderModel model(nullptr);
    EXPECT_EQ(names(model), (QStringList{"240501_093000_2.m4a", "240501_093000_1.wav"}));
    // The pipe is reported with the fixed reason Not a regular file and gets no length, while the
    // wav beside it is measured normally.
    EXPECT_EQ(err.lines(), QStringList{"Error getting recording duration: Not a regular file"});
    EXPECT_NEAR(model.recordingDurations().value(urlOf("240501_093000_1.wav")), 2.0, 0.01);
    EXPECT_FALSE(model.recordingDurations().contains(urlOf("240501_093000_2.m4a")));
}

TEST_F(RecorderModelTest, DeletingByPositionKeepsIdentityAndMemo)
{
    addWav("a.wav");
    RecorderModel model(nullptr);
    const Recording recording = model.recordings().at(0);
    model.setMemo(recording.id, "keep me");
    // Deleting by position removes the file, the list entry and the length, yet leaves both the
    // name's stored id and the memo under that id.
    model.deleteRecording(0);
    EXPECT_TRUE(model.recordings().isEmpty());
    EXPECT_FALSE(model.recordingDurations().contains(recording.url));
    EXPECT_FALSE(QFile::exists(inContainer("a.wav")));
    EXPECT_TRUE(defaults().dictionaryForKey("fileNameToUUID")->contains("a.wav"));
    EXPECT_TRUE(defaults().dictionaryForKey("memos")->contains(uuidText(recording.id)));
}

TEST_F(RecorderModelTest, DeletingByUrlForgetsIdentityAndMemo)
{
    addWav("a.wav");
    addWav("b.wav");
    RecorderModel model(nullptr);
    const Recording recording = named(model, "a.wav");
    model.setMemo(recording.id, "gone soon");

    Testing::StderrCapture err;
    // A URL that is not listed is ignored silently: nothing is removed and nothing is logged.
    model.deleteRecordingAtURL(urlOf("not-in-list.wav"));
    EXPECT_EQ(model.recordings().size(), 2);
    EXPECT_TRUE(err.text().isEmpty());

    // Deleting by URL, unlike deleting by position, also drops the name from fileNameToUUID and
    // drops the memo.
    model.deleteRecordingAtURL(recording.url);
    EXPECT_EQ(names(model), QStringList{"b.wav"});
    EXPECT_FALSE(defaults().dictionaryForKey("fileNameToUUID")->contains("a.wav"));
    EXPECT_FALSE(defaults().dictionaryForKey("memos")->contains(uuidText(recording.id)));
}

TEST_F(RecorderModelTest, AFailedDeletionLogsAndChangesNothing)
{
    addWav("a.wav");
    RecorderModel model(nullptr);
    // The file vanishes behind the model's back, so the removal fails; the list keeps its entry
    // and one error is logged.
    QFile::remove(inContainer("a.wav"));
    Testing::StderrCapture err;
    model.deleteRecording(0);
    EXPECT_EQ(model.recordings().size(), 1);
    EXPECT_TRUE(err.text().startsWith("Error deleting recording: "));
}

TEST_F(RecorderModelTest, AnEmptyMemoIsStoredAsEmptyText)
{
    addWav("a.wav");
    RecorderModel model(nullptr);
    const QUuid id = model.recordings().at(0).id;
    // An empty memo is a stored value, not a removal: the key stays, holding empty text.
    model.setMemo(id, "");
    EXPECT_TRUE(model.memos().contains(id));
    EXPECT_EQ(defaults().dictionaryForKey("memos")->value(uuidText(id)).toString(), "");
}

TEST_F(RecorderModelTest, AReceivedFileJoinsTheListWithItsLastingIdentityAndIsAnnounced)
{
    // noti_status in the defaults turns announcements on; the next test but one leaves it unset to
    // check the opposite.
    defaults().setBool(true, "noti_status");
    RecorderModel model(nullptr);
    const QString transfer = stagedM4a();

    Testing::StderrCapture err;
    // An empty optional means the transfer was accepted; the staged file is moved into the
    // container under the metadata's filename.
    EXPECT_FALSE(model.didReceiveFile(transfer, {{"filename", "240501_093000_7.m4a"}}));
    EXPECT_FALSE(QFile::exists(transfer));
    EXPECT_TRUE(QFile::exists(inContainer("240501_093000_7.m4a")));
    // The list and the announcement are checked only after pending scheduled work has run.
    scheduler.runPending();

    ASSERT_EQ(names(model), QStringList{"240501_093000_7.m4a"});
    // The id the list shows is the one stored under the file name, the same id a relaunch would
    // read back.
    const QString stored = defaults().dictionaryForKey("fileNameToUUID")->value("240501_093000_7.m4a").toString();
    EXPECT_EQ(uuidText(model.recordings().at(0).id), stored);
    ASSERT_EQ(notifications.added.size(), 1u);
    EXPECT_EQ(notifications.added[0].content.title, "[Tavrin] 파일 수신 완료");
    EXPECT_EQ(notifications.added[0].content.body, "워치로부터 7번 녹음파일을 정상적으로 수신하였습니다.");
    EXPECT_TRUE(notifications.added[0].content.categoryIdentifier.isEmpty());
    EXPECT_FALSE(QUuid::fromString(notifications.added[0].identifier).isNull());
    EXPECT_TRUE(err.lines().contains("sendNotification start"));
    EXPECT_TRUE(err.lines().contains("알림 전송 성공"));
}

// What the list would not show is refused, so that the watch keeps its copy: nothing is kept
// and nothing is announced.
TEST_F(RecorderModelTest, ATransferTheListWouldNotShowIsRefusedAndNotAnnounced)
{
    defaults().setBool(true, "noti_status");
    RecorderModel model(nullptr);
    // Four refusals: no metadata, an mp3 name, a name with no extension, and text content under a
    // wav name. Each staged transfer gets its own path.
    const std::vector<std::pair<QVariantMap, QString>> refused = {
        {{}, stagedFile()},
        {{{"filename", "x.mp3"}}, stagedFile()},
        {{{"filename", "240501_093000_8"}}, stagedFile()},
        {{{"filename", "240501_093000_8.wav"}}, stagedFile("not audio")},
    };
    for (const auto& [metadata, transfer] : refused) {
        Testing::StderrCapture err;
        const auto refusal = model.didReceiveFile(transfer, metadata);
        ASSERT_TRUE(refusal) << describeMetadata(metadata);
        EXPECT_GE(refusal->status, 400u);
        EXPECT_LT(refusal->status, 500u);
        // Each refusal logs exactly one line, and that line is the returned reason after the
        // prefix.
        EXPECT_EQ(err.lines(), QStringList{"Error receiving file: " + refusal->reason});
    }
    scheduler.runPending();
    EXPECT_TRUE(model.recordings().isEmpty());
    // Hidden entries are included, so a temporary file left behind in the container would also
    // fail this check.
    EXPECT_TRUE(QDir(home.containerDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(notifications.added.empty());
}

TEST_F(RecorderModelTest, NoNotificationWhenTheUserDidNotAskForIt)
{
    RecorderModel model(nullptr);
    // Without noti_status the transfer is still accepted; it is only not announced.
    EXPECT_FALSE(model.didReceiveFile(stagedFile(), {{"filename", "a.wav"}}));
    scheduler.runPending();
    EXPECT_TRUE(notifications.added.empty());
}

TEST_F(RecorderModelTest, ANameCollisionOrAPathLikeNameIsRefusedAndNothingIsReplaced)
{
    addWav("a.wav");
    RecorderModel model(nullptr);
    // A taken name, names with a separator or dot-dot, the empty, single-dot and double-dot names,
    // and a name of 304 characters (300 x plus .wav).
    const QStringList refused = {"a.wav", "../x.m4a", "a/b.m4a", "", ".", "..", QString(300, 'x') + ".wav"};
    for (const QString& name : refused) {
        Testing::StderrCapture err;
        const QString transfer = stagedFile("new bytes");
        // A present optional is a refusal, and the staged transfer must stay where it was.
        EXPECT_TRUE(model.didReceiveFile(transfer, {{"filename", name}})) << name.toStdString();
        EXPECT_TRUE(err.text().startsWith("Error receiving file: ")) << err.text().toStdString();
        EXPECT_TRUE(QFile::exists(transfer));
    }
    scheduler.runPending();
    EXPECT_EQ(names(model), QStringList{"a.wav"});
    EXPECT_FALSE(QFile::exists(home.dataHome() + "/tavrin/x.m4a"));
    // The kept a.wav still starts with a wav's RIFF header, so none of the refused transfers
    // overwrote it.
    QFile original(inContainer("a.wav"));
    original.open(QIODevice::ReadOnly);
    EXPECT_TRUE(original.readAll().startsWith("RIFF"));
}

namespace {

// Signals of a model in the order they came.
struct SignalLog {
    // Connects to four of the model's signals and appends a short name for each emission, so tests
    // can compare which signals came and in what order.
    explicit SignalLog(RecorderModel& model)
    {
        QObject::connect(&model, &RecorderModel::recordingsChanged, [this] { names.append("recordings"); });
        QObject::connect(&model, &RecorderModel::recordingDurationsChanged, [this] { names.append("durations"); });
        QObject::connect(&model, &RecorderModel::memosChanged, [this] { names.append("memos"); });
        QObject::connect(&model, &RecorderModel::memoChanged, [this] { names.append("memo"); });
    }
    QStringList names;
};

} // namespace

TEST_F(RecorderModelTest, ABackgroundReloadPublishesRecordingsThenDurationsAndNothingWhenNothingChanged)
{
    addWav("240501_093000_1.wav", 1.0);
    addWav("240501_093000_2.wav", 2.0);
    RecorderModelOptions options;
    options.loading = RecordingLoading::Background;
    // Background loading is chosen through the options, given as the third constructor argument.
    RecorderModel model(nullptr, nullptr, options);
    SignalLog log(model);
    EXPECT_FALSE(model.hasLoaded()) << "the constructor leaves the folder to a worker";
    EXPECT_TRUE(model.recordings().isEmpty());
    // Running the scheduler lets the worker finish and publish: first the list, then the lengths.
    scheduler.runPending();
    EXPECT_TRUE(model.hasLoaded());
    EXPECT_EQ(names(model), (QStringList{"240501_093000_2.wav", "240501_093000_1.wav"}));
    EXPECT_EQ(log.names, (QStringList{"recordings", "durations"}));
    EXPECT_NEAR(model.recordingDurations().value(urlOf("240501_093000_2.wav")), 2.0, 0.01);

    const QList<Recording> before = model.recordings();
    log.names.clear();
    model.loadRecordings();
    model.loadRecordings(); // while one runs: one more pass afterwards, not two at once
    scheduler.runPending();
    EXPECT_TRUE(log.names.isEmpty()) << "an unchanged folder publishes nothing: " << log.names.join(',').toStdString();
    EXPECT_EQ(model.recordings(), before);

    // A new file with a later date in its name must come out first, and the older Recording
    // values, ids included, must compare equal to before.
    addWav("240601_080000_3.wav", 3.0);
    model.loadRecordings();
    scheduler.runPending();
    EXPECT_EQ(log.names, (QStringList{"recordings", "durations"}));
    EXPECT_EQ(model.recordings().at(0).fileName(), "240601_080000_3.wav") << "an arrival lands on top";
    EXPECT_EQ(model.recordings().mid(1), before) << "the others keep their identities";
}

TEST_F(RecorderModelTest, AListingThatFailsIsReportedAndChangesNothing)
{
    addWav("a.wav");
    addWav("b.wav");
    QString failure;
    for (const RecordingLoading loading : {RecordingLoading::Synchronous, RecordingLoading::Background}) {
        RecorderModelOptions options;
        options.loading = loading;
        // Returns the error text while failure is set and the real listing otherwise; the Result
        // holds either a QString error or a listing.
        options.lister = [&failure](const QString& container) -> ContainerListing::Result {
            if (!failure.isEmpty())
                return failure;
            return ContainerListing::list(container);
        };
        // Cleared so that the first load in each mode succeeds and gives the two-file baseline.
        failure.clear();
        RecorderModel model(nullptr, nullptr, options);
        scheduler.runPending();
        const QList<Recording> before = model.recordings();
        const QVariant storedMap = defaults().objectForKey("fileNameToUUID");
        ASSERT_EQ(before.size(), 2);

        // c.wav would be a change, but the listing now fails, so it must not appear.
        addWav("c.wav");
        failure = "Input/output error";
        SignalLog log(model);
        Testing::StderrCapture err;
        model.loadRecordings();
        scheduler.runPending();
        EXPECT_EQ(err.lines(), QStringList{"Error loading recordings: Input/output error"});
        EXPECT_EQ(model.recordings(), before);
        EXPECT_TRUE(log.names.isEmpty());
        // The stored name map is compared as a whole, showing that the failed load wrote nothing.
        EXPECT_EQ(defaults().objectForKey("fileNameToUUID"), storedMap);
        // Removed so the next loading mode starts again from two files.
        QFile::remove(inContainer("c.wav"));
    }
    // The real listing of a folder that cannot be read.
    const auto result = ContainerListing::list(home.root() + "/no such folder");
    // The real lister reports a missing folder by the system's error text for ENOENT.
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_EQ(std::get<QString>(result), QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST_F(RecorderModelTest, LengthsComeFromTheCacheOfTheLastRunWhileTheFilesAreUnchanged)
{
    addWav("240501_093000_1.wav", 2.0);
    addWav("240501_093000_2.wav", 4.0);
    const QString cacheFile = home.cacheHome() + "/tavrin/durations.cache";
    // Each run builds a fresh in-memory cache and model, so only the cache file carries lengths
    // from one run to the next.
    const auto run = [&] {
        Platform::AudioDurationCache cache; // each run starts with what the file holds
        RecorderModelOptions options;
        options.loading = RecordingLoading::Background;
        options.durationCache = &cache;
        options.durationCacheFile = cacheFile;
        RecorderModel model(nullptr, nullptr, options);
        scheduler.runPending();
        return model.recordingDurations();
    };
    EXPECT_EQ(run().size(), 2);
    ASSERT_TRUE(QFile::exists(cacheFile)) << "written by the worker";

    // Damage the content of one file without changing its identity: only a remembered length can
    // answer for it; the other file is replaced, so its entry no longer applies.
    const QString kept = inContainer("240501_093000_1.wav");
    // The identity is taken before the damage, so that the modification time can be put back
    // afterwards.
    const auto identity = Platform::FileIdentity::of(kept);
    {
        // Opened ReadWrite without truncation, the write overwrites the first eight bytes and
        // leaves the size unchanged.
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("JUNKJUNK");
    }
    // UTIME_OMIT leaves the access time alone. The saved modification time in nanoseconds is split
    // into whole seconds and the remainder: 1714555800123456789 becomes 1714555800 s and 123456789
    // ns.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(identity->modifiedNs / 1'000'000'000),
                                static_cast<long>(identity->modifiedNs % 1'000'000'000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(kept).constData(), times, 0), 0);
    // The second file is replaced by one with other content and a longer length.
    QFile::remove(inContainer("240501_093000_2.wav"));
    addWav("240501_093000_2.wav", 6.0);

    Testing::StderrCapture err;
    const auto durations = run();
    EXPECT_NEAR(durations.value(urlOf("240501_093000_1.wav")), 2.0, 0.01) << "remembered, not probed";
    EXPECT_NEAR(durations.value(urlOf("240501_093000_2.wav")), 6.0, 0.01) << "measured again";
    EXPECT_TRUE(err.text().isEmpty()) << err.text().toStdString();

    // A damaged cache file: discarded, every length measured, the damaged recording reported.
    QFile::resize(cacheFile, 10);
    // err is still capturing here, so the damaged recording's error from this third run lands in
    // the same lines.
    const auto fresh = run();
    EXPECT_NEAR(fresh.value(urlOf("240501_093000_2.wav")), 6.0, 0.01);
    EXPECT_FALSE(fresh.contains(urlOf("240501_093000_1.wav")));
    EXPECT_TRUE(err.lines().contains(QRegularExpression("^Error getting recording duration: .+")));
}

TEST_F(RecorderModelTest, AMemoWriteThatChangesNothingSignalsNothing)
{
    addWav("a.wav");
    RecorderModel model(nullptr);
    const QUuid id = model.recordings().at(0).id;
    SignalLog log(model);
    // A new memo emits memo before memos.
    model.setMemo(id, "장보기");
    EXPECT_EQ(log.names, (QStringList{"memo", "memos"}));
    log.names.clear();
    // Writing the same text again emits no signals, and the stored value stays.
    model.setMemo(id, "장보기");
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(defaults().dictionaryForKey("memos")->value(uuidText(id)).toString(), "장보기");
}

TEST_F(RecorderModelTest, AReadOnlyArchiveIsListedAsItIsAndRefusesTransfersWithTheReason)
{
    const QByteArray container = QFile::encodeName(home.containerDir());
    // Mounting tmpfs needs privileges the test may lack; without them the test is skipped.
    if (::mount("tavrin-test", container.constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    addWav("240501_093000_1.wav");
    addWav("240501_093000_2.wav");
    addWav("240501_093000_3.wav");
    // The files are written first; only then is the mount made read-only.
    const bool readOnly = ::mount("tavrin-test", container.constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=4m") == 0;
    // The guard is made before the assertion, so the mount is detached even when remounting
    // failed.
    const auto unmount = qScopeGuard([&] { ::umount2(container.constData(), MNT_DETACH); });
    ASSERT_TRUE(readOnly) << std::strerror(errno);

    RecorderModel model(nullptr);
    EXPECT_EQ(names(model), (QStringList{"240501_093000_3.wav", "240501_093000_2.wav", "240501_093000_1.wav"}));
    EXPECT_EQ(model.recordingDurations().size(), 3);
    EXPECT_FALSE(model.archiveWritable()) << "the list tells the user";

    Testing::StderrCapture err;
    const QString transfer = stagedFile();
    // A read-only archive gives 503 with a reason, not a 4xx, and the transfer stays staged.
    const auto refusal = model.didReceiveFile(transfer, {{"filename", "240501_093000_4.wav"}});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 503u);
    EXPECT_TRUE(refusal->reason.contains("cannot be written")) << refusal->reason.toStdString();
    EXPECT_TRUE(QFile::exists(transfer));
}

TEST_F(RecorderModelTest, TheArchiveFolderKeepsThePermissionsItsOwnerGaveIt)
{
    // 0750 is set by hand, and listing and the writability check must not change it.
    ASSERT_EQ(::chmod(QFile::encodeName(home.containerDir()).constData(), 0750), 0);
    addWav("240501_093000_1.wav");
    RecorderModel model(nullptr);
    EXPECT_EQ(names(model), QStringList{"240501_093000_1.wav"});
    EXPECT_TRUE(model.archiveWritable());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.containerDir()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);

    // A folder removed while the app runs is made again, private, by the next arrival.
    QDir(home.containerDir()).removeRecursively();
    EXPECT_FALSE(model.didReceiveFile(stagedFile(), {{"filename", "240501_093000_2.wav"}}));
    ASSERT_EQ(::stat(QFile::encodeName(home.containerDir()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFile::exists(inContainer("240501_093000_2.wav")));
}
