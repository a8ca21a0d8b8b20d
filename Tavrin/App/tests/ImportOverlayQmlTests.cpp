/*
 * Loads the import overlay QML against a real ImportView and drives it with synthetic
 * drag-and-drop events, then checks which named items show at each step. The fixture writes one
 * WAV file to drop, hands the importer to the QML by name, and builds a drag payload holding that
 * file's URL. The import itself waits on the inherited manual scheduler until runPending is
 * called. A last test checks that the main window passes the same importer to its overlay.
 */
#include "Tavrin/Import/ImportView.h"

#include "Tavrin/App/ContentView.h"
#include "Tavrin/Kit/tests/QmlHarness.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ImportOverlayTest : public Testing::AppTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sources.isValid());
        ASSERT_TRUE(QDir().mkpath(home.containerDir()));
        ASSERT_TRUE(Testing::writeWav(sources.filePath("dropped.wav"), 1));
        // The overlay is loaded only after the container directory and the dropped file exist, and
        // the importer is passed under the name the QML reads it by; on failure the harness error
        // text is printed.
        ASSERT_TRUE(harness.load("ImportOverlay.qml", {{"importer", QVariant::fromValue<QObject*>(&importer)}}))
            << harness.errorString().toStdString();
        mime.setUrls({QUrl::fromLocalFile(sources.filePath("dropped.wav"))});
    }
    // Half the window's width and height, so a 400 by 800 window gives (200, 400); every drag and
    // drop event lands on this point so they all reach the same item.
    QPointF centre() const { return QPointF(harness.window()->width() / 2.0, harness.window()->height() / 2.0); }
    // An enter followed by a move, as a real drag sends them, so the drop area both accepts the
    // drag and sees it hover.
    void dragIn()
    {
        QDragEnterEvent enter(centre().toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(harness.window(), &enter);
        QDragMoveEvent move(centre().toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(harness.window(), &move);
    }
    bool showing(const QString& objectName) const
    {
        // A missing item counts as not showing, so a check made before the item exists fails on
        // its value rather than on a null pointer.
        QQuickItem* item = harness.findByObjectName(objectName);
        return item && item->isVisible();
    }

    QTemporaryDir sources;
    // Built from the inherited home, which the base class constructs before these fields; declared
    // before the harness, so the harness is destroyed first and never holds a dead importer.
    ImportView importer{home.containerDir()};
    Testing::QmlHarness harness;
    QMimeData mime;
};

TEST_F(ImportOverlayTest, AFileDroppedOnTheWindowIsImportedAndReported)
{
    EXPECT_FALSE(showing("importDropHint"));
    EXPECT_FALSE(showing("importStatus"));

    dragIn();
    EXPECT_TRUE(showing("importDropHint")) << "the window shows where a drop goes";
    QDropEvent drop(centre(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(harness.window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Busy is already true right after the drop because the copy is only queued; nothing reaches
    // the container until the scheduler runs.
    EXPECT_TRUE(importer.busy());
    EXPECT_TRUE(showing("importProgress"));

    // Running the queued work completes the import: one file counted and one file in the container
    // directory.
    scheduler.runPending();
    EXPECT_EQ(importer.importedCount(), 1);
    EXPECT_EQ(QDir(home.containerDir()).entryList(QDir::Files).size(), 1);
    // The overlay follows through bindings, so the status and hint are polled rather than read at
    // once.
    EXPECT_TRUE(harness.waitFor([&] { return showing("importStatus") && !showing("importDropHint"); }));
    EXPECT_NE(harness.findByText("1개 가져옴"), nullptr);
    EXPECT_FALSE(showing("importProgress"));

    // Closing goes through the accessible action; the importer's flag drops at once, while the
    // item itself may take longer to hide.
    ASSERT_TRUE(harness.accessibleAction(harness.findAccessible("가져오기 결과 닫기")));
    EXPECT_FALSE(importer.showsStatus());
    EXPECT_TRUE(harness.waitFor([&] { return !showing("importStatus"); }));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(ImportOverlayTest, ADragWithoutFilesIsRefused)
{
    QMimeData text;
    text.setText("just words");
    QDragEnterEvent enter(centre().toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(harness.window(), &enter);
    // Text-only data carries no file URLs, so the enter is refused and neither the hint nor a
    // status appears.
    EXPECT_FALSE(showing("importDropHint"));
    EXPECT_FALSE(importer.showsStatus());
}

TEST(ImportInMainWindow, TheArchiveCarriesTheDropTargetAndTheCard)
{
    Testing::TemporaryHome home;
    Platform::ManualScheduler scheduler;
    Platform::ScopedScheduler installed(scheduler);
    ContentView root(nullptr, desktopReviewRequest(), &SettingsView::make);
    ImportView importer(home.containerDir());
    Testing::QmlHarness harness;
    ASSERT_TRUE(harness.load("Main.qml", {{"root", QVariant::fromValue(&root)},
                                          {"importer", QVariant::fromValue<QObject*>(&importer)}}))
        << harness.errorString().toStdString();
    // The overlay is found by object name inside Main.qml and must carry the exact importer object
    // given to the harness.
    QQuickItem* overlay = harness.findByObjectName("importOverlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->property("importer").value<QObject*>(), &importer);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

} // namespace
