/*
 * Drives RecordingsListView, its row model and RecordingSearch's matching against real WAV files
 * written into the test home's container folder. Rows come newest first and are titled by their
 * memo, or by "녹음" plus the number that ends the file name. A search narrows the rows without
 * changing the archive's empty state. RowLog records the row model's insert, remove, change and
 * reset signals so that each step of a table-driven test can be checked against an exact sequence,
 * while QAbstractItemModelTester aborts on any inconsistency.
 */
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingSearch.h"
#include "Tavrin/Archive/RecordingsListView.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Every test starts with an existing container folder. add writes a valid WAV under the given
// name, and a failed ASSERT inside it stops only the helper.
class RecordingsListViewTest : public Testing::AppTest {
protected:
    void SetUp() override { QDir().mkpath(home.containerDir()); }
    void add(const QString& name) { ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/" + name, 0.2)); }
    // The titles come back in row order, as the list shows them.
    static QStringList titles(RecordingsListView& view)
    {
        QStringList result;
        auto* rows = view.rows();
        for (int row = 0; row < rows->rowCount(); ++row)
            result.append(rows->data(rows->index(row), RecordingListModel::TitleRole).toString());
        return result;
    }
    // Memos are keyed by recording id, so tests look the id up by file name. An unknown name gives
    // a null QUuid.
    QUuid idOf(RecordingsListView& view, const QString& name)
    {
        for (const Recording& recording : view.recorderModel().recordings())
            if (recording.fileName() == name)
                return recording.id;
        return {};
    }
};

} // namespace

// Name matching ignores case, so "ab" finds "240501_AB_1.m4a". A memo matches on any part of its
// text, and an empty memo adds nothing. The extension is not searched, so ".m4a" finds nothing.
TEST(RecordingSearchTest, MatchesNameOrMemoCaseInsensitively)
{
    const Recording withAbName{QUuid::createUuid(), QUrl::fromLocalFile("/c/240501_AB_1.m4a")};
    const Recording withMemo{QUuid::createUuid(), QUrl::fromLocalFile("/c/240501_093000_2.m4a")};
    const Recording plain{QUuid::createUuid(), QUrl::fromLocalFile("/c/240501_093000_3.m4a")};
    const Recording emptyMemo{QUuid::createUuid(), QUrl::fromLocalFile("/c/240501_093000_4.m4a")};
    const QHash<QUuid, QString> memos = {{withMemo.id, "회의 aB 메모"}, {emptyMemo.id, ""}};

    struct Case {
        Recording recording;
        QString text;
        bool matches;
    };
    const std::vector<Case> cases = {
        {withAbName, "ab", true},  {withMemo, "ab", true},     {plain, "ab", false},
        {withMemo, "회의", true},  {plain, "회의", false},     {plain, "093000_3", true},
        {plain, ".m4a", false},    {emptyMemo, "4", true},     {emptyMemo, "메모", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingSearch::matches(c.recording, memos, c.text, QDateTime(QDate(2026, 6, 1), QTime(12, 0))), c.matches)
            << c.recording.fileName().toStdString() << " / " << c.text.toStdString();
}

TEST_F(RecordingsListViewTest, RowsShowMemoOrNumberAndFollowTheSearch)
{
    add("240501_093000_1.wav");
    add("240501_093000_2.wav");
    add("240501_093000_3.wav");
    RecordingsListView view(nullptr);
    auto& model = view.recorderModel();
    model.setMemo(idOf(view, "240501_093000_2.wav"), "장보기 목록");
    model.setMemo(idOf(view, "240501_093000_3.wav"), "");

    EXPECT_FALSE(view.isEmpty());
    // The three files share a timestamp, so the order 3, 2, 1 comes from their numbers. File 3's
    // empty memo falls back to "녹음 3".
    EXPECT_EQ(titles(view), (QStringList{"녹음 3", "장보기 목록", "녹음 1"})) << "newest first";
    view.setSearchText("장보기");
    EXPECT_EQ(titles(view), QStringList{"장보기 목록"});
    view.setSearchText("nothing like this");
    EXPECT_TRUE(titles(view).isEmpty());
    // isEmpty describes the archive, so a search that hides every row still shows the list rather
    // than the empty card.
    EXPECT_FALSE(view.isEmpty()) << "no match is an empty list, not the empty card";
}

TEST_F(RecordingsListViewTest, ARowWithoutKnownDurationHasNoDateLine)
{
    add("240501_093000_1.wav");
    RecordingsListView view(nullptr);
    auto* rows = view.rows();
    // With a readable file, the duration counts as known even when it rounds to "00:00".
    EXPECT_TRUE(rows->data(rows->index(0), RecordingListModel::HasDurationRole).toBool());
    EXPECT_EQ(rows->data(rows->index(0), RecordingListModel::DurationTextRole).toString(), "00:00");
    QFile::remove(home.containerDir() + "/240501_093000_1.wav");
    QFile broken(home.containerDir() + "/240501_093000_2.wav");
    broken.open(QIODevice::WriteOnly);
    broken.write("text");
    broken.close();
    Testing::StderrCapture quiet;
    // The reload happens after file 1 is removed and file 2 has been filled with text. The capture
    // keeps the load errors off the console, and that row gets no duration and an empty date line.
    view.appear();
    EXPECT_FALSE(rows->data(rows->index(0), RecordingListModel::HasDurationRole).toBool());
    EXPECT_EQ(rows->data(rows->index(0), RecordingListModel::DateTextRole).toString(), "");
}

TEST_F(RecordingsListViewTest, DeletionConfirmsByNumberAndLooksTheIdentityUpAgain)
{
    add("240501_093000_12.wav");
    add("240501_093000_13.wav");
    RecordingsListView view(nullptr);
    view.requestDelete(0);
    EXPECT_TRUE(view.showDeleteAlert());
    // Row 0 is file "_13" because rows come newest first, and the alert names the recording by
    // that number.
    EXPECT_EQ(view.deleteAlertMessage(),
              "13번 녹음파일\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.");
    view.cancelDelete();
    EXPECT_FALSE(view.showDeleteAlert());
    EXPECT_EQ(view.recorderModel().recordings().size(), 2);

    // Row 1 is "녹음 12", so only "녹음 13" remains.
    view.requestDelete(1);
    view.confirmDelete();
    EXPECT_EQ(titles(view), QStringList{"녹음 13"});

    view.requestDelete(0);
    // The recording is deleted while the alert is open. Confirming looks its identity up again,
    // finds nothing, and only closes the alert.
    view.recorderModel().deleteRecording(0); // gone in the meantime
    view.confirmDelete();
    EXPECT_FALSE(view.showDeleteAlert());
    EXPECT_TRUE(view.isEmpty());
}

TEST_F(RecordingsListViewTest, SheetsOpenAndCloseWithTheirState)
{
    add("240501_093000_1.wav");
    RecordingsListView view(nullptr);
    // Selecting a row opens its detail; dismissing the detail destroys it and clears the selected
    // recording.
    view.selectRow(0);
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->title(), "녹음 1");
    view.dismissDetail();
    EXPECT_EQ(view.detail(), nullptr);
    EXPECT_FALSE(view.selectedRecording());

    view.toggleGuide();
    EXPECT_TRUE(view.callGuide());
    view.dismissGuide();
    EXPECT_FALSE(view.callGuide());
}

// A new file shows only after appear reloads, and deleting the last row brings the empty card
// back.
TEST_F(RecordingsListViewTest, ArrivalsAndDeletionsSwitchBetweenCardAndList)
{
    RecordingsListView view(nullptr);
    EXPECT_TRUE(view.isEmpty());
    add("240501_093000_1.wav");
    view.appear();
    EXPECT_FALSE(view.isEmpty());
    view.requestDelete(0);
    view.confirmDelete();
    EXPECT_TRUE(view.isEmpty());
}

TEST(RecordingSearchTest, MatchesWhatARowShowsItsTitleAndDateLine)
{
    // now is in local time, so recent, named three hours earlier, shows "3시간 전" and still matches
    // its year.
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0)).toLocalTime();
    const auto recording = [](const QString& name) {
        return Recording{QUuid::createUuid(), QUrl::fromLocalFile("/c/" + name)};
    };
    const Recording old = recording("240317_093000_15.m4a");       // date line "2024.03.17. 09:30"
    const Recording recent = recording(now.addSecs(-3 * 3600).toString("yyMMdd_HHmmss") + "_7.wav"); // "3시간 전"
    const Recording odd = recording("memo.m4a");                     // no date, titled "memo"
    const QHash<QUuid, QString> memos = {{old.id, "Project Notes"}};

    struct Case {
        Recording recording;
        QString text;
        bool matches;
    };
    // Title matches include prefixes ("녹음 1" finds 15), parts of the date line and the name's own
    // digits, but not the extension. A file without a date has no number, and text containing a
    // newline or NUL matches nothing.
    const std::vector<Case> cases = {
        {old, "녹음 15", true},     {old, "녹음 1", true},       {old, "녹음 16", false},
        {old, "2024", true},        {old, "03.17", true},        {old, "2024.03.17. 09:30", true},
        {old, "09:30", true},       {old, "2025", false},        {old, "project", true},
        {old, "NOTES", true},       {old, "m4a", false},         {old, "240317", true},
        {recent, "3시간 전", true},  {recent, "시간", true},       {recent, "녹음 7", true},
        {recent, "2026", true},     {odd, "녹음 0", false}, // the full date counts whatever the row shows       {odd, "memo", true},
        {odd, "전", false},          {old, QString("15\n"), false}, {old, QString(1, QChar(0)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingSearch::matches(c.recording, memos, c.text, now), c.matches)
            << c.recording.fileName().toStdString() << " / " << c.text.toStdString();
}

namespace {

// Every model signal a test cares about, in order.
struct RowLog {
    // Each signal is logged as a string with its row range, so expected sequences read like
    // "insert 0-0" or "change 1-2".
    explicit RowLog(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
            events.append(QStringLiteral("change %1-%2").arg(from.row()).arg(to.row()));
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events.append("reset"); });
    }
    // Exchanging with an empty list hands back one step's events and starts the next step from
    // nothing.
    QStringList take() { return std::exchange(events, {}); }
    QStringList events;
};

} // namespace

TEST_F(RecordingsListViewTest, RowsChangeOneByOneAndNeverReset)
{
    add("240501_093000_1.wav");
    add("240502_093000_2.wav");
    add("240503_093000_3.wav");
    RecordingsListView view(nullptr);
    auto* rows = view.rows();
    // Fatal mode aborts the test at the first mismatch between the signals and the model's
    // contents.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowLog log(*rows);
    auto& model = view.recorderModel();

    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList events;
        QStringList titles;
    };
    // "240502_120000_5.wav" sorts between files 3 and 1, so its arrival inserts at row 2 before
    // file 1's removal at row 3. Setting an equal memo emits nothing. A search removes each
    // non-matching run of rows separately, and clearing the search inserts them back where they
    // were.
    const std::vector<Step> steps = {
        {"a memo", [&] { model.setMemo(idOf(view, "240502_093000_2.wav"), "장보기"); },
         {"change 1-1"}, {"녹음 3", "장보기", "녹음 1"}},
        {"the same memo again", [&] { model.setMemo(idOf(view, "240502_093000_2.wav"), "장보기"); },
         {}, {"녹음 3", "장보기", "녹음 1"}},
        {"an arrival", [&] { add("240601_080000_4.wav"); view.appear(); },
         {"insert 0-0", "change 0-3"}, {"녹음 4", "녹음 3", "장보기", "녹음 1"}},
        {"a reload that finds nothing new", [&] { view.appear(); }, {}, {"녹음 4", "녹음 3", "장보기", "녹음 1"}},
        {"a deletion", [&] { view.requestDelete(2); view.confirmDelete(); },
         {"remove 2-2", "change 0-2"}, {"녹음 4", "녹음 3", "녹음 1"}},
        {"a file gone and another come", [&] {
             QFile::remove(home.containerDir() + "/240501_093000_1.wav");
             add("240502_120000_5.wav");
             view.appear();
         }, {"insert 2-2", "remove 3-3", "change 0-2"}, {"녹음 4", "녹음 3", "녹음 5"}},
        {"a search", [&] { view.setSearchText("녹음 3"); }, {"remove 0-0", "remove 1-1"}, {"녹음 3"}},
        {"the search cleared", [&] { view.setSearchText(""); }, {"insert 0-0", "insert 2-2"},
         {"녹음 4", "녹음 3", "녹음 5"}},
    };
    // Each step acts, then runs pending work, and is judged by its own events alone.
    for (const Step& step : steps) {
        step.act();
        scheduler.runPending();
        EXPECT_EQ(log.take(), step.events) << step.what;
        EXPECT_EQ(titles(view), step.titles) << step.what;
    }
}

// showsNoResults is true only while a search hides every row of a non-empty archive.
TEST_F(RecordingsListViewTest, AnEmptySearchResultIsToldApartFromAnEmptyArchive)
{
    add("240501_093000_1.wav");
    RecordingsListView view(nullptr);
    EXPECT_FALSE(view.showsNoResults());
    view.setSearchText("없는 말");
    EXPECT_TRUE(view.showsNoResults());
    EXPECT_EQ(view.rows()->count(), 0);
    EXPECT_FALSE(view.isEmpty());
    view.setSearchText("녹음");
    EXPECT_FALSE(view.showsNoResults());
    EXPECT_EQ(view.searchText(), "녹음");
    view.appear();
    EXPECT_EQ(view.searchText(), "녹음") << "the search text survives a reload";
}

// Ctrl toggles a row, Shift selects from the last clicked row, a plain click opens one row alone;
// only rows whose state changed are signalled, and the selection follows its recordings through
// arrivals, searches and deletions.
TEST_F(RecordingsListViewTest, SelectionOfSeveralRowsIsSignalledRowByRow)
{
    // Files 240501 to 240506 carry numbers 1 to 6, so row 0 is "녹음 6" and row 5 is "녹음 1".
    for (int i = 1; i <= 6; ++i)
        add(QStringLiteral("24050%1_093000_%1.wav").arg(i));
    RecordingsListView view(nullptr);
    auto* rows = view.rows();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowLog log(*rows);
    const auto selectedTitles = [&] {
        QStringList result;
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->data(rows->index(row), RecordingListModel::SelectedRole).toBool())
                result.append(rows->data(rows->index(row), RecordingListModel::TitleRole).toString());
        return result;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList events;
        QStringList selected;
    };
    // The last plain or Ctrl click was on row 1, so Shift on row 5 selects rows 1 to 5 but signals
    // only rows 1–2 and 4–5, because row 3 was already selected. Shift on row 0 then spans rows
    // 0–1, adding row 0 and dropping rows 2–5. A search removes hidden rows from the selection for
    // good. Once all seven rows are back, selectOnly(4) picks "녹음 3".
    const std::vector<Step> steps = {
        {"a plain click opens one row", [&] { view.clickRow(1, Qt::NoModifier); }, {"change 1-1"}, {"녹음 5"}},
        {"ctrl adds", [&] { view.clickRow(3, Qt::ControlModifier); }, {"change 3-3"}, {"녹음 5", "녹음 3"}},
        {"ctrl again takes away", [&] { view.clickRow(1, Qt::ControlModifier); }, {"change 1-1"}, {"녹음 3"}},
        {"shift selects from the last clicked", [&] { view.clickRow(5, Qt::ShiftModifier); },
         {"change 1-2", "change 4-5"}, {"녹음 5", "녹음 4", "녹음 3", "녹음 2", "녹음 1"}},
        {"shift the other way", [&] { view.clickRow(0, Qt::ShiftModifier); },
         {"change 0-0", "change 2-5"}, {"녹음 6", "녹음 5"}},
        {"an arrival keeps it", [&] { add("240601_093000_7.wav"); view.appear(); },
         {"insert 0-0", "change 0-6"}, {"녹음 6", "녹음 5"}},
        {"a search narrows it", [&] { view.setSearchText("녹음 5"); }, {"remove 0-1", "remove 1-4"}, {"녹음 5"}},
        {"clearing the search does not bring the rest back", [&] { view.setSearchText(""); },
         {"insert 0-1", "insert 3-6"}, {"녹음 5"}},
        {"right click elsewhere selects that row only", [&] { view.selectOnly(4); }, {"change 2-2", "change 4-4"},
         {"녹음 3"}},
        {"cleared", [&] { view.clearSelection(); }, {"change 4-4"}, {}},
    };
    for (const Step& step : steps) {
        int selectionSignals = 0;
        // Signals are counted per step and the connection is dropped afterwards, so each count
        // belongs to its own step.
        const auto connection = QObject::connect(rows, &RecordingListModel::selectionChanged, [&] { ++selectionSignals; });
        step.act();
        scheduler.runPending();
        QObject::disconnect(connection);
        EXPECT_EQ(log.take(), step.events) << step.what;
        EXPECT_EQ(selectedTitles(), step.selected) << step.what;
        EXPECT_EQ(rows->selectedCount(), step.selected.size()) << step.what;
        // A step that only changes data, even across several ranges, must emit selectionChanged
        // exactly once.
        if (!step.events.filter("change").isEmpty() && step.events.size() == step.events.filter("change").size()) {
            EXPECT_EQ(selectionSignals, 1) << step.what;
        }
    }
    // Dismissing the detail also clears the selected recording.
    view.dismissDetail();
    EXPECT_EQ(view.selectedRecording(), std::nullopt);
}

// The selection's deletion asks once, naming how many, and removes them all; the open recording's
// detail goes with it. Bad rows change nothing.
TEST_F(RecordingsListViewTest, DeletingASelectionAsksOnceNamingHowMany)
{
    for (int i = 1; i <= 5; ++i)
        add(QStringLiteral("24050%1_093000_%1.wav").arg(i));
    RecordingsListView view(nullptr);
    // Rows -1 and 99 do not exist, so these clicks select nothing, and no alert appears.
    view.clickRow(-1, Qt::ControlModifier);
    view.clickRow(99, Qt::ShiftModifier);
    view.requestDeleteSelection();
    EXPECT_FALSE(view.showDeleteAlert()) << "nothing selected";

    // Rows 0, 2 and 4 are "녹음 5", "녹음 3" and "녹음 1", so the alert counts three; cancelling keeps
    // all five.
    view.clickRow(0, Qt::NoModifier); // opens 녹음 5
    view.clickRow(2, Qt::ControlModifier);
    view.clickRow(4, Qt::ControlModifier);
    view.requestDeleteSelection();
    ASSERT_TRUE(view.showDeleteAlert());
    EXPECT_EQ(view.deleteAlertMessage(), "녹음 3개\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.");
    view.cancelDelete();
    EXPECT_EQ(view.recorderModel().recordings().size(), 5);

    view.requestDeleteSelection();
    // Confirming removes all three and clears the selection, and the open "녹음 5" detail closes
    // with them.
    view.confirmDelete();
    scheduler.runPending();
    EXPECT_EQ(titles(view), (QStringList{"녹음 4", "녹음 2"}));
    EXPECT_EQ(view.rows()->selectedCount(), 0);
    EXPECT_EQ(view.detail(), nullptr) << "the open recording was among them";

    // With one row selected, the alert names that recording's number instead of a count.
    view.clickRow(1, Qt::NoModifier);
    view.requestDeleteSelection();
    EXPECT_EQ(view.deleteAlertMessage(), "2번 녹음파일\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.")
        << "one selected asks as for one row";
    view.confirmDelete();
    EXPECT_EQ(titles(view), QStringList{"녹음 4"});
}

// Several recordings are copied into a chosen folder under their export names, never over a file
// already there.
TEST_F(RecordingsListViewTest, ExportingASelectionCopiesEveryOneBesideWhatIsThere)
{
    add("240501_093000_1.wav");
    add("240502_093000_2.wav");
    RecordingsListView view(nullptr);
    const QString folder = home.root() + "/chosen";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The export name "Tavrin_240501_093000_1.wav" is taken in advance, so that copy arrives with
    // " (2)" added, and the planted file keeps its own bytes.
    QFile taken(folder + "/Tavrin_240501_093000_1.wav");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();
    // A plain click on row 0 followed by Shift on row 1 selects both recordings.
    view.clickRow(0, Qt::NoModifier);
    view.clickRow(1, Qt::ShiftModifier);
    view.exportSelection(QUrl::fromLocalFile(folder));
    scheduler.runPending();
    EXPECT_EQ(view.actionStatus(), "녹음 2개를 내보냈습니다.");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"Tavrin_240501_093000_1 (2).wav", "Tavrin_240501_093000_1.wav", "Tavrin_240502_093000_2.wav"}));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "mine");
}
