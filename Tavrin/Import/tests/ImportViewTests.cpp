/*
 * Drives ImportView through whole batches with the app test's scheduler. The calls queue files,
 * and runPending then runs the posted background and main-thread work. The tests check counts,
 * status text, per-file messages, console lines and the imported signal.
 */
#include "Tavrin/Import/ImportView.h"

#include "ImportFixtures.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

class ImportViewTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sources.isValid());
        ASSERT_TRUE(QDir().mkpath(archive));
    }
    QString source(const QString& name) const { return sources.filePath(name); }
    QStringList archiveFiles() const { return QDir(archive).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir sources;
    // The test home's container folder serves as the archive; SetUp makes sure it exists.
    QString archive = home.containerDir();
};

TEST_F(ImportViewTest, ABatchReportsEachFileAndSumsUp)
{
    ASSERT_TRUE(Testing::writeWav(source("first.wav"), 1));
    // again.wav has the same bytes as first.wav, so it is expected to be skipped as a duplicate;
    // notes.mp3 holds text and is expected to fail.
    ASSERT_TRUE(QFile::copy(source("first.wav"), source("again.wav")));
    QFile garbage(source("notes.mp3"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not audio");
    garbage.close();

    ImportView view(archive);
    QSignalSpy imported(&view, &ImportView::imported);
    Testing::StderrCapture console;
    view.importFiles({source("first.wav"), source("again.wav"), source("notes.mp3")});

    EXPECT_TRUE(view.busy());
    EXPECT_TRUE(view.showsStatus());
    // Before any work has run, the status already names the first file as 1 of 3.
    EXPECT_EQ(view.statusText(), "가져오는 중 (1/3): first.wav");
    scheduler.runPending();

    EXPECT_FALSE(view.busy());
    EXPECT_EQ(view.progress(), 1.0);
    EXPECT_EQ(view.importedCount(), 1);
    EXPECT_EQ(view.duplicateCount(), 1);
    EXPECT_EQ(view.failedCount(), 1);
    EXPECT_EQ(view.statusText(), "1개 가져옴, 1개 건너뜀, 1개 실패");
    ASSERT_EQ(view.messages().size(), 3);
    const QStringList files = archiveFiles();
    ASSERT_EQ(files.size(), 1);
    // Messages keep the order in which the files were queued.
    EXPECT_EQ(view.messages().at(0), "가져옴: first.wav → " + files.first());
    EXPECT_EQ(view.messages().at(1), "건너뜀: again.wav (이미 보관함에 있음: " + files.first() + ")");
    EXPECT_TRUE(view.messages().at(2).startsWith("실패: notes.mp3 (")) << view.messages().at(2).toStdString();
    // The imported signal fires only for the file that landed, not for the skip or the failure.
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported.at(0).at(0).toString(), files.first());

    const QStringList lines = console.lines();
    EXPECT_TRUE(lines.contains("Imported " + source("first.wav") + " as " + files.first()));
    EXPECT_TRUE(lines.contains("Skipped " + source("again.wav") + ": already in the archive as " + files.first()));
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.startsWith("Error importing " + source("notes.mp3") + ": ");
    })) << lines.join('\n').toStdString();

    // Dismissing an idle batch hides the status and clears the messages.
    view.dismiss();
    EXPECT_FALSE(view.showsStatus());
    EXPECT_TRUE(view.messages().isEmpty());
}

TEST_F(ImportViewTest, RelativePathsAreResolvedAgainstTheWorkingFolder)
{
    ASSERT_TRUE(Testing::writeWav(source("here.wav"), 1));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(sources.path()));
    ImportView view(archive);
    view.importFiles({"here.wav"});
    // The working folder is restored before the worker runs; the file is still found because its
    // path was made absolute when it was queued.
    QDir::setCurrent(previous);
    scheduler.runPending();
    EXPECT_EQ(view.importedCount(), 1);
    EXPECT_EQ(archiveFiles().size(), 1);
}

TEST_F(ImportViewTest, DroppedUrlsOtherThanLocalFilesAreFailures)
{
    ASSERT_TRUE(Testing::writeWav(source("dropped.wav"), 1));
    ImportView view(archive);
    // The https URL fails at once without reaching the worker.
    view.importUrls({QUrl::fromLocalFile(source("dropped.wav")), QUrl("https://example.org/song.mp3")});
    scheduler.runPending();
    EXPECT_EQ(view.importedCount(), 1);
    EXPECT_EQ(view.failedCount(), 1);
    EXPECT_EQ(view.statusText(), "1개 가져옴, 1개 실패");
}

TEST_F(ImportViewTest, FilesAddedWhileBusyJoinTheBatchAndProgressNeverGoesBack)
{
    ASSERT_TRUE(ImportFixtures::writeAudio(source("long.flac"), 3));
    ASSERT_TRUE(Testing::writeWav(source("short.wav"), 1));
    ImportView view(archive);
    std::vector<double> seen;
    QObject::connect(&view, &ImportView::changed, [&] { seen.push_back(view.progress()); });
    view.importFiles({source("long.flac")});
    // The second call comes while the first file is still queued, so it joins the batch as file 2
    // of 2 instead of starting a new batch.
    view.importFiles({source("short.wav")});
    EXPECT_EQ(view.statusText(), "가져오는 중 (1/2): long.flac");
    scheduler.runPending();
    EXPECT_EQ(view.importedCount(), 2);
    EXPECT_GT(seen.size(), 4u) << "progress is reported while a file converts";
    // Across the joined batch the reported progress never drops and ends at 1.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
}

TEST_F(ImportViewTest, WithoutAnArchiveEveryFileFailsWithAReason)
{
    ASSERT_TRUE(Testing::writeWav(source("a.wav"), 1));
    // With no archive folder the view has no importer, so each file fails with a fixed reason.
    ImportView view(std::nullopt);
    view.importFiles({source("a.wav")});
    scheduler.runPending();
    EXPECT_EQ(view.failedCount(), 1);
    EXPECT_EQ(view.messages().value(0), "실패: a.wav (the archive folder is not available)");
}

TEST_F(ImportViewTest, AViewGoneBeforeTheWorkerFinishesIsNotTouched)
{
    ASSERT_TRUE(Testing::writeWav(source("a.wav"), 1));
    {
        // Destroyed before runPending, so its destructor empties the queue before the worker's
        // loop runs.
        ImportView view(archive);
        view.importFiles({source("a.wav")});
    }
    scheduler.runPending(); // the worker finds an empty queue and nothing to report to
    EXPECT_TRUE(archiveFiles().isEmpty());
}

// The import's English, as the app shows it with its translation installed: counts, lines per file
// and the archive folder's problems.
TEST_F(ImportViewTest, ABatchReportsInEnglishWithItsTranslation)
{
    QTranslator english;
    // The compiled English translation from the app's resources.
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/tavrin_import_en.qm")));
    QCoreApplication::installTranslator(&english);
    // Removes the translator when the test ends, including an early return from a failed ASSERT.
    const auto uninstall = qScopeGuard([&english] { QCoreApplication::removeTranslator(&english); });
    ASSERT_TRUE(Testing::writeWav(source("first.wav"), 1));
    ASSERT_TRUE(QFile::copy(source("first.wav"), source("again.wav")));
    QFile garbage(source("notes.mp3"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not audio");
    garbage.close();

    ImportView view(archive);
    EXPECT_EQ(view.dropHint(), "Drop to import into the archive");
    view.importFiles({source("first.wav"), source("again.wav"), source("notes.mp3")});
    EXPECT_EQ(view.statusText(), "Importing (1/3): first.wav");
    scheduler.runPending();
    EXPECT_EQ(view.statusText(), "1 imported, 1 skipped, 1 failed");
    const QStringList files = archiveFiles();
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(view.messages().size(), 3);
    EXPECT_EQ(view.messages().at(0), "Imported: first.wav → " + files.first());
    EXPECT_EQ(view.messages().at(1), "Skipped: again.wav (already in the archive: " + files.first() + ")");
    EXPECT_TRUE(view.messages().at(2).startsWith("Failed: notes.mp3 (")) << view.messages().at(2).toStdString();

    // A plain file named "file" blocks creating the archive folder below it.
    QFile blocker(archive + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ImportView blocked(archive + "/file/gone");
    blocked.importFiles({source("first.wav"), source("again.wav")});
    scheduler.runPending();
    // Both files fail, and the imported count still appears at 0.
    EXPECT_EQ(blocked.statusText(), "0 imported, 2 failed");
    EXPECT_TRUE(blocked.messages().value(0).startsWith("Failed: first.wav (the archive folder cannot be created: " +
                                                       archive + "/file/gone ("))
        << blocked.messages().value(0).toStdString();
}

} // namespace
