/*
 * Tests that the archive list follows its folder when another program changes it, and that memos
 * travel between computers through the memo files of each computer. The fixture writes files into
 * the test home's container. deliverFolderEvents emits the watch's change signal and then moves
 * virtual time on, so a reload runs as it would after a burst of events. The first tests check the
 * listing, ArchiveFolderWatch, Merge and the memo file format one at a time; the later ones drive
 * a whole RecorderModel made with followFolder set.
 */
#include "Tavrin/Library/ArchiveFolderWatch.h"
#include "Tavrin/Library/ContainerListing.h"
#include "Tavrin/Library/MemoExchange.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/SharedMemos.h"

#include "Platform/Preferences/UserDefaults.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

using SharedMemos::Book;
using SharedMemos::Entry;

// Fixed ids make ties come out the same way on every run; computerB's id compares greater than
// computerA's, which the equal-time case in the merge test relies on.
const QUuid computerA = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid computerB = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

class ArchiveFollowingTest : public Testing::AppTest {
protected:
    // Makes the container folder so the helpers below can write into it before any model exists.
    void SetUp() override { QDir().mkpath(home.containerDir()); }

    QString inContainer(const QString& name) const { return home.containerDir() + "/" + name; }
    QString memoFolder() const { return SharedMemos::folder(home.containerDir()); }
    void addWav(const QString& name) { ASSERT_TRUE(Testing::writeWav(inContainer(name), 1.0)); }
    // Opening write-only empties an existing file, so a rewrite replaces its whole content.
    void writeRaw(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static QStringList names(const RecorderModel& model) { return model.recordingNames(); }
    // Looks the name up in the listing and reads the memo by the recording's id at the same index;
    // the two sentinels tell a recording that is not listed apart from one that has no memo.
    static QString memoOf(const RecorderModel& model, const QString& name)
    {
        const int i = static_cast<int>(model.recordingNames().indexOf(name));
        return i < 0 ? QStringLiteral("<not listed>") : model.memos().value(model.recordings().at(i).id, "<none>");
    }
    static RecorderModelOptions following()
    {
        RecorderModelOptions options;
        options.followFolder = true;
        return options;
    }
    // What the app does when the watch reports events: they are queued once the change returns.
    void deliverFolderEvents(RecorderModel& model)
    {
        emit model.folderWatch()->changed();
        // One second of virtual time lets the queued reload run, so the model is up to date when
        // this returns.
        scheduler.advance(1.0);
    }
};

} // namespace

TEST_F(ArchiveFollowingTest, SynchronizerFilesAreNeverListed)
{
    addWav("240501_093000_1.wav");
    // A plain recording sits next to every kind of synchronizer entry: temporary files named like
    // recordings, its marker and ignore files, and a version folder holding a folder named like a
    // recording.
    const QStringList own{".syncthing.240501_093000_2.wav.tmp", "~syncthing~240501_093000_3.wav.tmp",
                          ".stignore", ".syncthing.x.m4a.tmp"};
    for (const QString& name : own)
        writeRaw(inContainer(name), "partial");
    QDir().mkpath(inContainer(".stfolder"));
    QDir().mkpath(inContainer(".stversions/240501_093000_9.wav"));
    QDir().mkpath(memoFolder());

    // std::get throws if list returns an error instead of a Listing, and that fails the test.
    const auto listing = std::get<ContainerListing::Listing>(ContainerListing::list(home.containerDir()));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing.front().name, "240501_093000_1.wav");
    EXPECT_EQ(std::get<QStringList>(RecordingIntake::listRecordingFiles(home.containerDir())),
              QStringList{"240501_093000_1.wav"}) << "the background scan sees what the list sees";
}

TEST_F(ArchiveFollowingTest, WatchReportsRecordingChangesAndIgnoresTheRest)
{
    QDir().mkpath(memoFolder());
    ArchiveFolderWatch watch(home.containerDir(), memoFolder());
    ASSERT_TRUE(watch.isWatching());
    ASSERT_TRUE(watch.isWatchingMemos());

    // recordings says whether the change must mark the recording list as changed; memoFiles names
    // the memo files that the watch must report for it.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool recordings;
        QSet<QString> memoFiles;
    };
    const QString bFile = SharedMemos::fileName(computerB);
    // The cases run in order and build on each other: the rename moves the temporary file from the
    // case before, and the removal takes the first copied recording. In the memo folder, only a
    // name that computerOfFile accepts is reported.
    const std::vector<Case> cases = {
        {"a copied recording", [&] { addWav("240501_093000_1.wav"); }, true, {}},
        {"a synchronizer's temporary file", [&] { writeRaw(inContainer(".syncthing.240501_093000_2.wav.tmp"), "x"); }, false, {}},
        {"the temporary file renamed into place",
         [&] { QFile::rename(inContainer(".syncthing.240501_093000_2.wav.tmp"), inContainer("240501_093000_2.wav")); }, true, {}},
        {"another kind of file", [&] { writeRaw(inContainer("notes.txt"), "x"); }, false, {}},
        {"a removed recording", [&] { QFile::remove(inContainer("240501_093000_1.wav")); }, true, {}},
        {"another computer's memo file", [&] { writeRaw(memoFolder() + "/" + bFile, "x"); }, false, {bFile}},
        {"a stray file in the memo folder", [&] { writeRaw(memoFolder() + "/" + bFile + ".tmp-1234", "x"); }, false, {}},
    };
    // takeChanges empties what the watch has gathered, so each case sees only the events of its
    // own change.
    for (const Case& c : cases) {
        c.change();
        const auto changes = watch.takeChanges();
        EXPECT_EQ(changes.recordings, c.recordings) << c.what;
        EXPECT_EQ(changes.memoFiles, c.memoFiles) << c.what;
    }
    EXPECT_TRUE(watch.takeChanges().isEmpty()) << "nothing waits once taken";
}

TEST_F(ArchiveFollowingTest, ListFollowsItsFolderWithOneReloadPerBurst)
{
    addWav("240501_093000_1.wav");
    // A scan ran before; without one the first scan takes every file there as known anyway.
    Platform::UserDefaults::standard().setObject(QStringList{"240501_093000_1.wav"}, "existingAudioFiles");
    RecorderModel model(nullptr, nullptr, following());
    int reloads = 0;
    QObject::connect(&model, &RecorderModel::reloadFinished, [&] { ++reloads; });
    int changes = 0;
    QObject::connect(&model, &RecorderModel::recordingsChanged, [&] { ++changes; });

    addWav("240501_093000_2.wav");
    addWav("240501_093000_3.wav");
    // A synchronizer's temporary file lands in the same burst and must not show up in the list.
    writeRaw(inContainer("~syncthing~240501_093000_4.wav.tmp"), "partial");
    emit model.folderWatch()->changed();
    emit model.folderWatch()->changed();
    EXPECT_EQ(names(model).size(), 1) << "the reload waits for the burst to end";
    scheduler.advance(1.0);
    EXPECT_EQ(names(model), (QStringList{"240501_093000_3.wav", "240501_093000_2.wav", "240501_093000_1.wav"}));
    EXPECT_EQ(changes, 1);
    QStringList announced = Platform::UserDefaults::standard().stringArrayForKey("existingAudioFiles").value_or(QStringList());
    announced.sort();
    EXPECT_EQ(announced, (QStringList{"240501_093000_1.wav", "240501_093000_2.wav", "240501_093000_3.wav"}))
        << "files that did not come from the watch are never announced by the background scan";

    QFile::remove(inContainer("240501_093000_2.wav"));
    deliverFolderEvents(model);
    EXPECT_EQ(names(model), (QStringList{"240501_093000_3.wav", "240501_093000_1.wav"}));

    // Only a temporary file appears, so the list has nothing new and the change count must stay at
    // zero.
    writeRaw(inContainer(".syncthing.240501_093000_5.wav.tmp"), "partial");
    changes = 0;
    deliverFolderEvents(model);
    EXPECT_EQ(changes, 0) << "a temporary file alone causes no reload";
}

TEST_F(ArchiveFollowingTest, MergeKeepsTheNewestEntryAndBreaksTiesByComputer)
{
    struct Case {
        const char* what;
        Book a, b;
        std::optional<Entry> expected;
    };
    // Each case gives the books of computerA and computerB and the entry expected for r.wav; an
    // empty text stands for a removed memo and still competes by its time.
    const std::vector<Case> cases = {
        {"only one computer has it", {{"r.wav", {"a", 5}}}, {}, Entry{"a", 5}},
        {"the newer wins", {{"r.wav", {"a", 5}}}, {{"r.wav", {"b", 6}}}, Entry{"b", 6}},
        {"the newer wins either way", {{"r.wav", {"a", 7}}}, {{"r.wav", {"b", 6}}}, Entry{"a", 7}},
        {"a newer removal wins", {{"r.wav", {"a", 5}}}, {{"r.wav", {"", 6}}}, Entry{"", 6}},
        {"equal times go to the greater id", {{"r.wav", {"a", 5}}}, {{"r.wav", {"b", 5}}}, Entry{"b", 5}},
        {"nobody has it", {{"s.wav", {"a", 5}}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SharedMemos::Merge merge;
        merge.setBook(computerB, c.b); // insertion order must not matter
        merge.setBook(computerA, c.a);
        EXPECT_EQ(merge.entry("r.wav"), c.expected) << c.what;
    }
}

TEST_F(ArchiveFollowingTest, MemoFilesRoundTripAndBadOnesAreRefused)
{
    QDir().mkpath(memoFolder());
    const QString path = memoFolder() + "/" + SharedMemos::fileName(computerA);
    // A text with non-ASCII letters and a line break, and a removal with an empty text, must both
    // come back unchanged.
    const Book book{{"240501_093000_1.wav", {"첫 메모\n둘째 줄", 1780000000123}}, {"x.m4a", {"", 42}}};
    ASSERT_FALSE(SharedMemos::write(path, book));
    EXPECT_EQ(std::get<Book>(SharedMemos::read(path)), book);
    EXPECT_EQ(std::get<Book>(SharedMemos::read(memoFolder() + "/missing.plist")), Book()) << "no file: no memos";

    // A well-formed plist whose root is an array instead of a dictionary, then text that is no
    // plist at all: both must come back as an error message, not as an empty book.
    writeRaw(path, "<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>");
    EXPECT_TRUE(std::holds_alternative<QString>(SharedMemos::read(path)));
    writeRaw(path, "not a plist");
    EXPECT_TRUE(std::holds_alternative<QString>(SharedMemos::read(path)));

    EXPECT_EQ(SharedMemos::computerOfFile(SharedMemos::fileName(computerA)), computerA);
    // These names are close to a memo file name but are not one: a temporary suffix, the id in
    // braces, the extension in capitals, and a name without an id.
    for (const char* name : {"11111111-1111-4111-8111-111111111111.plist.tmp-ab12", "{11111111-1111-4111-8111-111111111111}.plist",
                             "11111111-1111-4111-8111-111111111111.PLIST", "notes.plist"})
        EXPECT_FALSE(SharedMemos::computerOfFile(name)) << name;
}

TEST_F(ArchiveFollowingTest, MemosTravelBothWaysThroughTheMemoFiles)
{
    addWav("240501_093000_1.wav");
    addWav("240501_093000_2.wav");
    RecorderModel model(nullptr, nullptr, following());
    // The model picks this computer's id itself and stores it under computerIdKey.
    const QUuid self = model.memoExchange()->computer();
    EXPECT_EQ(Platform::UserDefaults::standard().stringForKey(MemoExchange::computerIdKey), uuidText(self))
        << "the computer id is kept";

    // Written here: this computer's file holds it with its time; the local view is as before.
    const QUuid first = model.recordings().at(1).id;
    model.setMemo(first, "from here");
    const Book own = std::get<Book>(SharedMemos::read(model.memoExchange()->ownFile()));
    EXPECT_EQ(own.value("240501_093000_1.wav"), (Entry{"from here", scheduler.now().toMSecsSinceEpoch()}));
    EXPECT_EQ(Platform::UserDefaults::standard().dictionaryForKey("memos")->value(uuidText(first)), "from here");

    // Written elsewhere, later: it wins here and the local view follows.
    const QString other = memoFolder() + "/" + SharedMemos::fileName(computerB);
    // One second after this computer's clock, so computerB's entries win the merge for these
    // names.
    const qint64 later = scheduler.now().toMSecsSinceEpoch() + 1000;
    ASSERT_FALSE(SharedMemos::write(other, {{"240501_093000_1.wav", {"from there", later}},
                                            {"240501_093000_2.wav", {"second", later}},
                                            {"240601_000000_9.wav", {"not here yet", later}}}));
    deliverFolderEvents(model);
    EXPECT_EQ(memoOf(model, "240501_093000_1.wav"), "from there");
    EXPECT_EQ(memoOf(model, "240501_093000_2.wav"), "second");
    EXPECT_EQ(Platform::UserDefaults::standard().dictionaryForKey("memos")->value(uuidText(first)), "from there");

    // A recording that arrives after its memo shows the memo at once.
    addWav("240601_000000_9.wav");
    deliverFolderEvents(model);
    EXPECT_EQ(memoOf(model, "240601_000000_9.wav"), "not here yet");

    // An edit here replaces what it shows even when this computer's clock is behind.
    model.setMemo(first, "edited here");
    deliverFolderEvents(model);
    EXPECT_EQ(memoOf(model, "240501_093000_1.wav"), "edited here");
    EXPECT_GT(std::get<Book>(SharedMemos::read(model.memoExchange()->ownFile())).value("240501_093000_1.wav").writtenAt, later);
}

TEST_F(ArchiveFollowingTest, ExistingMemosJoinAsOldestAndDeletionTravels)
{
    addWav("240501_093000_1.wav");
    addWav("240501_093000_2.wav");
    {
        // A model without the follow option sets memos first; the scope ends it before the
        // following model starts.
        RecorderModel before(nullptr); // a computer that wrote memos before it shared them
        // Newest name first: index 0 is 240501_093000_2.wav and index 1 is 240501_093000_1.wav.
        before.setMemo(before.recordings().at(0).id, "old memo");
        before.setMemo(before.recordings().at(1).id, "kept");
    }
    const QString other = memoFolder() + "/" + SharedMemos::fileName(computerB);
    QDir().mkpath(memoFolder());
    ASSERT_FALSE(SharedMemos::write(other, {{"240501_093000_2.wav", {"newer elsewhere", 1}}}));

    RecorderModel model(nullptr, nullptr, following());
    const Book own = std::get<Book>(SharedMemos::read(model.memoExchange()->ownFile()));
    // The memo from before joins this computer's file with time 0, so computerB's entry at time 1
    // wins over it.
    EXPECT_EQ(own.value("240501_093000_2.wav"), (Entry{"old memo", 0}));
    EXPECT_EQ(memoOf(model, "240501_093000_2.wav"), "newer elsewhere") << "any edit elsewhere beats a memo from before";
    EXPECT_EQ(memoOf(model, "240501_093000_1.wav"), "kept");

    // Index 0 is 240501_093000_2.wav again; deleting it must leave an empty-text entry in this
    // computer's file instead of dropping the name.
    model.deleteRecordingAtURL(model.recordings().at(0).url);
    EXPECT_EQ(std::get<Book>(SharedMemos::read(model.memoExchange()->ownFile())).value("240501_093000_2.wav").text, "")
        << "the removal is written so that it reaches the other computers";
}

TEST_F(ArchiveFollowingTest, UnreadableMemoFileIsReportedOnceAndSkipped)
{
    addWav("240501_093000_1.wav");
    QDir().mkpath(memoFolder());
    const QString other = memoFolder() + "/" + SharedMemos::fileName(computerB);
    ASSERT_FALSE(SharedMemos::write(other, {{"240501_093000_1.wav", {"good", 1}}}));
    Testing::StderrCapture console;
    RecorderModel model(nullptr, nullptr, following());
    ASSERT_EQ(memoOf(model, "240501_093000_1.wav"), "good");

    // Two broken versions in a row, each delivered: the second failure of the same file must not
    // print again.
    writeRaw(other, "<plist><dict><key>broken");
    deliverFolderEvents(model);
    writeRaw(other, "<plist><dict><key>still broken");
    deliverFolderEvents(model);
    EXPECT_EQ(console.text().count("Error reading memos: " + other), 1) << console.text().toStdString();
    EXPECT_EQ(memoOf(model, "240501_093000_1.wav"), "good") << "what was read before stays";

    ASSERT_FALSE(SharedMemos::write(other, {{"240501_093000_1.wav", {"mended", 2}}}));
    deliverFolderEvents(model);
    EXPECT_EQ(memoOf(model, "240501_093000_1.wav"), "mended");
}
