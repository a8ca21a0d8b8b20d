// Export copies and the share sheet's actions: no copy outlives its sheet or the process, the
// clipboard keeps a copy of its own, and every failure says why.
#include "Tavrin/Archive/RecordingExport.h"
#include "Tavrin/Archive/ShareSheet.h"

#include "Platform/Desktop/DesktopServices.h"
#include "Platform/testing/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Each test begins with one recording, "240501_093000_7.wav", in the container folder, and ends by
// emptying the clipboard and removing every live copy. removeLiveCopies leaves later exports
// failing with "The app is quitting." (see ACopyLandingAfterQuitRemovesItself). So allowCopies has
// to come after it, or the next test could not export.
class RecordingExportTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.containerDir());
        // Exports name their copy with a "Tavrin_" prefix, so this source becomes
        // "Tavrin_240501_093000_7.wav" in the temporary folder.
        source = home.containerDir() + "/240501_093000_7.wav";
        write(source, "RIFF recording bytes");
    }
    void TearDown() override
    {
        // A change of clipboard content removes the clipboard's own copy
        // (TheClipboardKeepsItsOwnCopyUntilItChangesOwner shows this), so clearing it first keeps
        // one test's clipboard copy from reaching the next.
        QGuiApplication::clipboard()->clear();
        RecordingExport::removeLiveCopies();
        RecordingExport::allowCopies();
    }
    // Parent folders are made first so that stale copies can be planted in nested clipboard/<id>
    // folders. A failed ASSERT here returns only from this helper, not from the calling test.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing or unreadable file reads as an empty array, so a removed copy shows up as a failed
    // comparison rather than an error.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Export copies land directly in this folder, and each clipboard copy gets its own subfolder
    // under clipboard/.
    QString tmp() const { return home.cacheHome() + "/tavrin/tmp"; }
    // Runs an export to its end; the copy's path.
    QString exportCopy()
    {
        std::optional<QString> result;
        QObject guard;
        // The local guard is the export's context object and outlives the scheduler advance below;
        // progress reports are ignored.
        RecordingExport::start(source, &guard, [](double) {}, [&](std::optional<QString> copy) { result = copy; });
        // Advancing the test scheduler lets the copy finish. If the export never called back, the
        // test records a failure and gets an empty path instead of aborting.
        scheduler.advance(2);
        EXPECT_TRUE(result.has_value());
        return result.value_or(QString());
    }
    // Every file below the temporary folder, relative to it.
    QStringList filesInTmp() const
    {
        QStringList files;
        QDirIterator it(tmp(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(tmp()).relativeFilePath(it.next()));
        // Sorting keeps comparisons independent of the order in which the directory lists its
        // entries.
        files.sort();
        return files;
    }

    QString source;
};

} // namespace

TEST_F(RecordingExportTest, StaleCopiesOfAnEarlierRunGoAtStartAndThisRunsStay)
{
    // Three planted files follow the export naming, at the top level or in a clipboard/<id>
    // folder; notes.txt does not and must stay. The live copy is made after them, so the sweep has
    // to tell this run's copy apart from earlier ones.
    write(tmp() + "/Tavrin_240101_080000_1.wav", "old");
    write(tmp() + "/clipboard/a1b2c3/Tavrin_240101_080000_1.wav", "old");
    write(tmp() + "/clipboard/d4e5f6/Tavrin_240102_080000_2.m4a", "old");
    write(tmp() + "/notes.txt", "not ours");
    const QString live = exportCopy();

    // The result counts the files removed: the three stale ones, which leaves notes.txt and this
    // run's copy. Emptied clipboard subfolders go too, and a second sweep finds nothing.
    EXPECT_EQ(RecordingExport::removeStaleCopies(), 3);
    EXPECT_EQ(filesInTmp(), (QStringList{"Tavrin_240501_093000_7.wav", "notes.txt"}));
    EXPECT_EQ(QDir(tmp() + "/clipboard").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(read(live), "RIFF recording bytes");
    EXPECT_EQ(RecordingExport::removeStaleCopies(), 0);
}

TEST_F(RecordingExportTest, InstalledCleanupSweepsOnAWorkerAndQuittingRemovesLiveCopies)
{
    write(tmp() + "/Tavrin_240101_080000_1.wav", "old");
    // installCleanup only schedules the sweep, so the stale copy stays until the test scheduler
    // runs its pending work.
    RecordingExport::installCleanup();
    EXPECT_TRUE(QFile::exists(tmp() + "/Tavrin_240101_080000_1.wav")) << "not on the calling thread";
    scheduler.runPending();
    EXPECT_FALSE(QFile::exists(tmp() + "/Tavrin_240101_080000_1.wav"));

    const QString live = exportCopy();
    const auto clip = RecordingExport::makeClipboardCopy(live);
    ASSERT_TRUE(clip.path) << clip.error.toStdString();
    // The two files are the export copy and the clipboard's own copy in its subfolder.
    EXPECT_EQ(filesInTmp().size(), 2);
    // What QCoreApplication emits as its event loop ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    // Quitting removes both live copies along with the clipboard subfolder.
    EXPECT_EQ(filesInTmp(), QStringList());
    EXPECT_EQ(QDir(tmp() + "/clipboard").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// An export still copying when the app quits removes its copy as it lands.
TEST_F(RecordingExportTest, ACopyLandingAfterQuitRemovesItself)
{
    // The result is seeded with a value so that the check below proves the callback ran with
    // nullopt, rather than never running.
    std::optional<QString> result = QString("not called");
    QObject guard;
    Testing::StderrCapture console;
    RecordingExport::start(source, &guard, [](double) {}, [&](std::optional<QString> copy) { result = copy; });
    // Live copies are removed while the copy is still in flight. When the copy lands, it deletes
    // itself, reports nullopt and logs the quitting reason to stderr.
    RecordingExport::removeLiveCopies();
    scheduler.advance(2);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(filesInTmp(), QStringList());
    EXPECT_EQ(console.text(), "Failed to copy file: The app is quitting.\n");
}

// The clipboard's copy is its own: it outlives the export copy and the sheet, and goes when the
// clipboard takes something else.
TEST_F(RecordingExportTest, TheClipboardKeepsItsOwnCopyUntilItChangesOwner)
{
    const QString copy = exportCopy();
    auto sheet = std::make_unique<ShareSheet>(QVariantList{QUrl::fromLocalFile(copy), QStringLiteral("공유 문장")});
    sheet->copyToClipboard();
    // The clipboard copy is made on scheduled work, so the status stays empty until the scheduler
    // runs it.
    EXPECT_EQ(sheet->status(), "") << "copied off the main thread";
    scheduler.runPending();
    EXPECT_EQ(sheet->status(), "클립보드에 복사했습니다.");
    EXPECT_FALSE(sheet->statusIsError());

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->urls().size(), 1);
    const QString onClipboard = data->urls().at(0).toLocalFile();
    // The clipboard points at a separate file with the same name, so removing the export copy or
    // closing the sheet does not break pasting.
    EXPECT_NE(onClipboard, copy);
    EXPECT_EQ(QFileInfo(onClipboard).fileName(), "Tavrin_240501_093000_7.wav");
    // GNOME file managers read this format, the word "copy" followed by file URLs, to paste the
    // entry as a file.
    EXPECT_TRUE(data->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));

    ASSERT_FALSE(RecordingExport::removeCopy(copy));
    sheet.reset();
    EXPECT_EQ(read(onClipboard), "RIFF recording bytes") << "pasting still works after the sheet closed";

    // New text gives the clipboard another owner, which removes the clipboard copy and its
    // subfolder.
    QGuiApplication::clipboard()->setText("something else");
    EXPECT_FALSE(QFile::exists(onClipboard));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(onClipboard).absolutePath()));
}

// The second copy gets a new path and removes the first. Checking the second copy's bytes shows
// that cleaning up the first did not take the new one with it.
TEST_F(RecordingExportTest, CopyingTwiceReplacesTheClipboardCopyWithoutLosingTheNewOne)
{
    const QString copy = exportCopy();
    ShareSheet sheet(QVariantList{QUrl::fromLocalFile(copy), QStringLiteral("공유 문장")});
    sheet.copyToClipboard();
    scheduler.runPending();
    const QString first = QGuiApplication::clipboard()->mimeData()->urls().at(0).toLocalFile();
    sheet.copyToClipboard();
    scheduler.runPending();
    const QString second = QGuiApplication::clipboard()->mimeData()->urls().at(0).toLocalFile();
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(read(second), "RIFF recording bytes");
}

TEST_F(RecordingExportTest, ShareSheetFailuresShowAShortMessage)
{
    const QString copy = exportCopy();
    ShareSheet sheet(QVariantList{QUrl::fromLocalFile(copy), QStringLiteral("공유 문장")});
    // Stderr is captured so the closing checks can see the full reason behind each short Korean
    // status.
    Testing::StderrCapture console;

    // No file manager on the (absent) bus and no opener that works.
    DesktopServices::setAsyncUrlOpener([](const QUrl&, DesktopServices::Completion done) {
        done(QStringLiteral("no program opens addresses (xdg-open, gio)"));
    });
    // The URL opener is stubbed to fail, and the result arrives through the opener's completion,
    // so the status is awaited for up to ten seconds. The default opener is restored straight
    // after.
    sheet.showInFileManager();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.status().isEmpty(); }, 10000));
    DesktopServices::setAsyncUrlOpener({});
    EXPECT_EQ(sheet.status(), "파일 관리자를 열 수 없습니다.");
    EXPECT_TRUE(sheet.statusIsError());

    sheet.reportSaveDialogFailure("the file dialog did not open");
    EXPECT_EQ(sheet.status(), "저장 창을 열 수 없습니다.");

    // Saving into a folder that does not exist fails, and the status carries the reason after its
    // prefix. A valid path then succeeds and clears the error flag.
    EXPECT_FALSE(sheet.saveCopyTo(QUrl::fromLocalFile(home.root() + "/missing/folder/x.wav")));
    EXPECT_TRUE(sheet.status().startsWith("저장하지 못했습니다: "));
    EXPECT_TRUE(sheet.saveCopyTo(QUrl::fromLocalFile(home.root() + "/x.wav")));
    EXPECT_FALSE(sheet.statusIsError());
    EXPECT_EQ(read(home.root() + "/x.wav"), "RIFF recording bytes");

    // With the export copy gone, the clipboard copy cannot be made, and the failure shows once the
    // scheduled task runs.
    QFile::remove(copy);
    sheet.copyToClipboard();
    scheduler.runPending();
    EXPECT_EQ(sheet.status(), "클립보드에 복사하지 못했습니다.");
    EXPECT_TRUE(sheet.statusIsError());
    EXPECT_TRUE(console.text().contains("Could not show the file in a file manager: no program opens addresses"));
    EXPECT_TRUE(console.text().contains("Could not show the file dialog: the file dialog did not open"));
    EXPECT_TRUE(console.text().contains("Could not copy the file for the clipboard: "));
}

TEST_F(RecordingExportTest, SaveToFileAsksTheDesktopsChooserAndSavesWhereItSays)
{
    const QString copy = exportCopy();
    ShareSheet sheet(QVariantList{QUrl::fromLocalFile(copy), QStringLiteral("공유 문장")});
    std::vector<FileChooserPortal::Request> asked;
    FileChooserPortal::Completion pending;
    // The chooser is replaced by one that records each request and keeps its completion, so the
    // test can answer later, as the desktop portal would.
    sheet.chooser = [&](const FileChooserPortal::Request& request, QObject*, FileChooserPortal::Completion done) {
        asked.push_back(request);
        pending = std::move(done);
    };
    std::vector<std::pair<QUrl, QUrl>> fallbacks;
    QObject::connect(&sheet, &ShareSheet::fallbackDialogRequested,
                     [&](const QUrl& folder, const QUrl& location) { fallbacks.emplace_back(folder, location); });

    sheet.chooseSaveLocation(nullptr);
    // A second request made while the first is unanswered is dropped.
    sheet.chooseSaveLocation(nullptr);
    ASSERT_EQ(asked.size(), 1u) << "one chooser at a time";
    const FileChooserPortal::Request& request = asked[0];
    EXPECT_EQ(request.title, "파일로 저장");
    EXPECT_EQ(request.suggestedName, QFileInfo(copy).fileName());
    EXPECT_EQ(request.folder, QFileInfo(sheet.suggestedSaveLocation().toLocalFile()).path());
    // chooseSaveLocation was given no window, so the request carries no parent handle.
    EXPECT_EQ(request.parentWindow, "") << "no window, no handle";
    // The first filter offers only the copy's own type; the second offers both recording types.
    ASSERT_EQ(request.filters.size(), 2);
    EXPECT_EQ(request.filters[0].globs, QStringList{"*.wav"});
    EXPECT_EQ(request.filters[1].globs, (QStringList{"*.m4a", "*.wav"}));

    // Answered: the copy goes there.
    const QString chosen = home.root() + "/chosen/녹음.wav";
    QDir().mkpath(QFileInfo(chosen).path());
    // A Chosen outcome writes the copy to that path, and the status names the full path.
    pending({FileChooserPortal::Outcome::Chosen, {QUrl::fromLocalFile(chosen)}});
    EXPECT_EQ(read(chosen), "RIFF recording bytes");
    EXPECT_EQ(sheet.status(), "저장했습니다: " + chosen);

    // Cancelled: nothing is written or said.
    sheet.chooseSaveLocation(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    QFile::remove(chosen);
    // A Cancelled outcome writes nothing, sets no status and asks for no fallback dialog.
    pending({FileChooserPortal::Outcome::Cancelled, {}});
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_TRUE(fallbacks.empty());

    // No portal: the app's own dialog, in the folder it names.
    sheet.chooseSaveLocation(nullptr);
    // An Unavailable outcome emits fallbackDialogRequested with the suggested location and, as the
    // folder, that location's parent directory.
    pending({FileChooserPortal::Outcome::Unavailable, {}});
    ASSERT_EQ(fallbacks.size(), 1u);
    EXPECT_EQ(fallbacks[0].second, sheet.suggestedSaveLocation());
    EXPECT_EQ(fallbacks[0].first, QUrl::fromLocalFile(QFileInfo(sheet.suggestedSaveLocation().toLocalFile()).path()));
}
