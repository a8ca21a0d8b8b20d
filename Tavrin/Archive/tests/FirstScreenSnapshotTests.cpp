/*
 * Checks that RecordingsListView, given a snapshot file, writes on destruction the rows it showed,
 * together with the container and the recording count, and that a new view draws those rows at
 * once, before its background listing runs. When the listing arrives, differences are applied
 * through row insert and remove signals, never a model reset. A snapshot for another folder or
 * version, or one with bad order, names, lengths or count, or one that is cut short or not JSON,
 * is ignored. The fixture writes WAV files, opens views that load in the background and reads rows
 * back through the list model's roles.
 */
#include "Tavrin/Archive/FirstScreenSnapshot.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecordingIntake.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Row = FirstScreenSnapshot::Row;

class FirstScreenSnapshotTest : public Testing::AppTest {
protected:
    void SetUp() override { QDir().mkpath(home.containerDir()); }
    void add(const QString& name, double seconds = 0.2)
    {
        ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/" + name, seconds));
    }
    // The optional container path is dereferenced, so it must be present in this environment.
    QString container() const { return *RecordingIntake::containerPath(); }
    std::unique_ptr<RecordingsListView> openView()
    {
        // With background loading the folder is listed only when scheduler.runPending() runs, so a
        // test can first look at the rows drawn from the snapshot.
        return std::make_unique<RecordingsListView>(nullptr, nullptr, RecordingLoading::Background, snapshotFile);
    }
    // What each row shows, all roles but the identity.
    static QStringList shown(RecordingsListView& view)
    {
        QStringList result;
        auto* rows = view.rows();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex at = rows->index(row);
            result.append(QStringList {rows->data(at, RecordingListModel::TitleRole).toString(),
                                       rows->data(at, RecordingListModel::ShowsMemoRole).toString(),
                                       rows->data(at, RecordingListModel::HasDurationRole).toString(),
                                       rows->data(at, RecordingListModel::DateTextRole).toString(),
                                       rows->data(at, RecordingListModel::DurationTextRole).toString()}
                              .join(" | "));
        }
        return result;
    }
    static QStringList titles(RecordingsListView& view)
    {
        QStringList result;
        for (int row = 0; row < view.rows()->rowCount(); ++row)
            result.append(view.rows()->data(view.rows()->index(row), RecordingListModel::TitleRole).toString());
        return result;
    }
    // count is the number of recordings stored with the snapshot and may differ from rows.size();
    // a count below the number of rows makes the snapshot invalid, as the last test shows.
    void writeSnapshot(const QList<Row>& rows, qsizetype count)
    {
        ASSERT_TRUE((FirstScreenSnapshot {container(), count, rows}.write(snapshotFile)));
    }

    QString snapshotFile = home.cacheHome() + "/tavrin/first-screen.json";
};

// Every model signal a test cares about, in order.
struct RowLog {
    // Records inserts, removes and resets as text such as "insert 0-0". Changes to shown values
    // (dataChanged) are not logged.
    explicit RowLog(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events.append("reset"); });
    }
    QStringList events;
};

} // namespace

// The next start draws what the last one showed, row for row, before the folder is listed.
TEST_F(FirstScreenSnapshotTest, QuitKeepsWhatTheFirstScreenShowedForTheNextStart)
{
    add("240501_093000_1.wav");
    add("240502_093000_2.wav", 3.4);
    add("240503_093000_3.wav");
    QStringList firstRun;
    {
        auto view = openView();
        EXPECT_TRUE(view->isLoading()); // no snapshot yet: nothing drawn before the listing
        scheduler.runPending();
        auto& model = view->recorderModel();
        // Only the second recording gets a memo, with a line break, to see how the snapshot stores
        // it.
        for (const Recording& recording : model.recordings())
            if (recording.fileName() == u"240502_093000_2.wav")
                model.setMemo(recording.id, QStringLiteral("장보기\n우유, 빵"));
        firstRun = shown(*view);
        ASSERT_EQ(firstRun.size(), 3);
    }
    const auto kept = FirstScreenSnapshot::read(snapshotFile, container());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->count, 3);
    // Rows are kept newest first, with each length in seconds, and with the memo's line break
    // turned into a space.
    EXPECT_EQ(kept->rows, (QList<Row> {{"240503_093000_3.wav", "", 0.2}, {"240502_093000_2.wav", "장보기 우유, 빵", 3.4},
                                       {"240501_093000_1.wav", "", 0.2}}));

    auto view = openView();
    // With a valid snapshot the view is not loading and not empty before any listing.
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(view->isEmpty());
    // From here on, any inconsistency in the model's signals or data aborts the test.
    QAbstractItemModelTester tester(view->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The memo shows on one line either way; only its line break differs.
    firstRun[1].replace(QStringLiteral("장보기\n우유"), QStringLiteral("장보기 우유"));
    EXPECT_EQ(shown(*view), firstRun);
    // A row of the snapshot has no recording behind it yet: a tap waits for the listing.
    view->selectRow(1);
    // The selection waits for the listing; after runPending the detail opens for the same file.
    EXPECT_EQ(view->detail(), nullptr);
    RowLog log(*view->rows());
    scheduler.runPending();
    EXPECT_EQ(log.events, QStringList()); // the listing agrees: no row comes or goes
    // Once listed, the title shows the real memo with its line break, where the snapshot had a
    // space.
    EXPECT_EQ(titles(*view), (QStringList {"녹음 3", "장보기\n우유, 빵", "녹음 1"}));
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->selectedRecording()->fileName(), "240502_093000_2.wav");
}

// A snapshot that no longer matches the folder is corrected row by row, never by a reset.
TEST_F(FirstScreenSnapshotTest, StaleSnapshotIsReplacedWithRowSignals)
{
    add("240601_080000_4.wav"); // came after the last quit
    add("240503_093000_3.wav");
    add("240502_093000_2.wav");
    writeSnapshot({{"240503_093000_3.wav", "회의 (지운 메모)", 75.0},
                   {"240502_093000_2.wav", "", 0.2},
                   {"240501_093000_1.wav", "", 1.0}}, // deleted since
                  3);
    auto view = openView();
    QAbstractItemModelTester tester(view->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(titles(*view), (QStringList {"회의 (지운 메모)", "녹음 2", "녹음 1"}));
    // The snapshot's 75.0 s is shown as 01:15 before the listing.
    EXPECT_EQ(view->rows()->data(view->rows()->index(0), RecordingListModel::DurationTextRole), "01:15");
    RowLog log(*view->rows());
    scheduler.runPending();
    // The snapshot had rows 3, 2, 1 and the folder holds 4, 3, 2: recording 4 is inserted at row
    // 0, giving 4, 3, 2, 1, and then recording 1 is removed from row 3.
    EXPECT_EQ(log.events, (QStringList {"insert 0-0", "remove 3-3"}));
    EXPECT_EQ(titles(*view), (QStringList {"녹음 4", "녹음 3", "녹음 2"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(view->rows()->data(view->rows()->index(row), RecordingListModel::DurationTextRole), "00:00") << row;
    // Quitting now keeps the corrected screen.
    view.reset();
    EXPECT_EQ(FirstScreenSnapshot::read(snapshotFile, container())->rows.constFirst().name, "240601_080000_4.wav");
}

TEST_F(FirstScreenSnapshotTest, FolderEmptiedSinceShowsTheEmptyCard)
{
    writeSnapshot({{"240502_093000_2.wav", "", 0.2}}, 1);
    auto view = openView();
    QAbstractItemModelTester tester(view->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(view->rows()->count(), 1);
    scheduler.runPending();
    // The one row drawn from the snapshot is removed once the listing finds no recordings.
    EXPECT_EQ(view->rows()->count(), 0);
    EXPECT_TRUE(view->isEmpty());
    view.reset();
    EXPECT_FALSE(QFile::exists(snapshotFile)); // an empty archive needs none
}

// A search typed before the listing arrives searches the library, not the snapshot.
TEST_F(FirstScreenSnapshotTest, SearchBeforeTheListingTakesTheSnapshotAway)
{
    add("240503_093000_3.wav");
    add("240502_093000_2.wav");
    writeSnapshot({{"240503_093000_3.wav", "", 0.2}, {"240502_093000_2.wav", "", 0.2}}, 2);
    auto view = openView();
    QAbstractItemModelTester tester(view->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowLog log(*view->rows());
    view->setSearchText(QStringLiteral("녹음 2"));
    // The search drops the snapshot rows at once, before any listing.
    EXPECT_EQ(view->rows()->count(), 0);
    scheduler.runPending();
    EXPECT_EQ(titles(*view), QStringList {"녹음 2"});
    EXPECT_FALSE(log.events.contains("reset"));
}

TEST_F(FirstScreenSnapshotTest, SnapshotThatIsNotOfThisArchiveIsNotDrawn)
{
    add("240503_093000_3.wav");
    // In the fixture the second row has no seconds and neither row has a memo, yet it reads as
    // valid. Each case below changes one thing in it.
    const QByteArray good = QStringLiteral(R"({"version":1,"container":"%1","count":2,"rows":[)"
                                           R"({"name":"240503_093000_3.wav","seconds":0.2},{"name":"240502_093000_2.wav"}]})")
                                .arg(container())
                                .toUtf8();
    struct Case {
        const char* what;
        QByteArray text;
    };
    const Case cases[] = {
        {"another folder", QByteArray(good).replace(container().toUtf8(), "/elsewhere")},
        {"another version", QByteArray(good).replace("\"version\":1", "\"version\":2")},
        {"rows out of order", QByteArray(good).replace("240502_093000_2", "240504_093000_4")},
        {"a row twice", QByteArray(good).replace("240502_093000_2", "240503_093000_3")},
        {"a path for a name", QByteArray(good).replace("240502_093000_2.wav", "../240502_093000_2.wav")},
        {"a negative length", QByteArray(good).replace("0.2", "-1")},
        {"fewer recordings than rows", QByteArray(good).replace("\"count\":2", "\"count\":1")},
        {"cut short", good.left(good.size() / 2)},
        {"not JSON", "\x01\x02garbage"},
    };
    ASSERT_TRUE(QDir().mkpath(home.cacheHome() + "/tavrin"));
    {
        QFile file(snapshotFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(good);
    }
    ASSERT_TRUE(FirstScreenSnapshot::read(snapshotFile, container())) << "the fixture itself is good";
    for (const Case& c : cases) {
        QFile file(snapshotFile);
        // Truncate keeps a shorter case from leaving the tail of the previous text in the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        auto view = openView();
        // Nothing is drawn and the view stays loading; after the listing, only the one real
        // recording is shown.
        EXPECT_EQ(view->rows()->count(), 0) << c.what;
        EXPECT_TRUE(view->isLoading()) << c.what;
        scheduler.runPending();
        EXPECT_EQ(titles(*view), QStringList {"녹음 3"}) << c.what;
    }
}
