// The detail sheet and its share sheet as the user meets them: the real QML over real view models.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Archive/GuideView.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingExport.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Reports a fixed output volume of 0.5 instead of one read from the system, so every test in this
// file sees the same value.
class FixedVolumeSession final : public Platform::AudioSession {
public:
    float outputVolume() const override { return 0.5f; }
};

// Each test writes WAV files into the container folder, loads RecordingsListView.qml over a fresh
// RecordingsListView and drives the real QML through the harness. TearDown fails the test if the
// harness collected any QML warning.
class DetailSheetQml : public Testing::AppTest {
protected:
    void SetUp() override
    {
        // Installed before load() builds any view model, and cleared in TearDown so no later test
        // keeps a pointer to this fixture's member.
        Platform::AudioSession::setShared(&audio);
        // The container folder must exist before add() writes a recording into it.
        QDir().mkpath(home.containerDir());
    }
    void TearDown() override
    {
        // Any warning printed while the test ran fails it here, listed one per line.
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
        Platform::AudioSession::setShared(nullptr);
    }
    // An ASSERT inside a void helper returns only from the helper, so a failed write does not stop
    // the calling test by itself.
    void add(const QString& name, double seconds) { ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/" + name, seconds)); }
    void load(QSize size = Tavrin::ViewWindow::phoneSize)
    {
        view = std::make_unique<RecordingsListView>(nullptr);
        ASSERT_TRUE(harness.load("RecordingsListView.qml", {{"viewModel", QVariant::fromValue<QObject*>(view.get())}}, size))
            << harness.errorString().toStdString();
        // Runs the work the view queued, such as listing the folder, so rows() is filled before
        // rowOf() looks a file up.
        scheduler.runPending();
    }
    // A linear search over the list rows by file name; it returns -1 when no row holds that file.
    int rowOf(const QString& fileName) const
    {
        for (int row = 0; row < view->rows()->rowCount(); ++row)
            if (view->rows()->recordingAt(row)->fileName() == fileName)
                return row;
        return -1;
    }
    // A depth-first walk that gathers visible items named "sheetPanel"; a hidden item's whole
    // subtree is skipped, since its children cannot be shown either.
    static void collectPanels(QQuickItem* item, QList<QQuickItem*>& panels)
    {
        if (!item->isVisible())
            return;
        if (item->objectName() == QLatin1String("sheetPanel"))
            panels.append(item);
        for (QQuickItem* child : item->childItems())
            collectPanels(child, panels);
    }
    // At least one sheet is up and every shown sheet has come to rest.
    bool sheetSettled() const
    {
        QList<QQuickItem*> panels;
        collectPanels(harness.window()->contentItem(), panels);
        const double bottom = harness.window()->height();
        int open = 0;
        for (QQuickItem* panel : panels) {
            // A panel whose top edge is at or below the window bottom is fully off-screen, so it
            // counts as closed and is ignored.
            if (panel->y() >= bottom)
                continue;
            // A panel that is partly up but whose bottom edge is not exactly on the window bottom
            // is still sliding. Example: in an 844-high window a 400-high panel at y 444 rests
            // (444 + 400 = 844), while the same panel at y 600 makes the result false.
            if (panel->y() + panel->height() != bottom)
                return false;
            ++open;
        }
        return open > 0;
    }
    // Opens a recording's sheet and waits until it rests; on a wide window it shows in the pane.
    void open(const QString& fileName)
    {
        // Selecting the row creates the detail view model at once; only the QML needs waiting for.
        view->selectRow(rowOf(fileName));
        ASSERT_NE(view->detail(), nullptr);
        // The bar must exist, and then either a sheet must have come to rest or the wide layout
        // must show the detail pane in place of a sheet.
        ASSERT_TRUE(harness.waitFor([this] {
            return harness.findByObjectName("playbackProgress") && (sheetSettled() || harness.findByObjectName("detailPane"));
        }));
    }
    QQuickItem* item(const QString& objectName) const { return harness.findByObjectName(objectName); }

    // Members are destroyed in reverse order, so the harness goes first, then the view, and the
    // session last.
    FixedVolumeSession audio;
    std::unique_ptr<RecordingsListView> view;
    Testing::QmlHarness harness;
};

// name becomes the suffix of each instantiated test's name, and window is the size passed to
// load().
struct BarCase {
    const char* name;
    QSize window;
};

class DetailScrubQml : public DetailSheetQml, public ::testing::WithParamInterface<BarCase> {};

} // namespace

// Pressing or dragging on the bar seeks to that place of the bar, at any window width: its left end
// is 0, its middle half the length, its right end the length, and beyond the bar stays at the ends.
TEST_P(DetailScrubQml, TheBarMapsItsOwnWidthOntoTheRecording)
{
    add("240501_093000_1.wav", 60);
    load(GetParam().window);
    open("240501_093000_1.wav");
    // Playback is started so a seek also moves the audio player, which is checked at the end.
    view->detail()->play();
    ASSERT_TRUE(view->detail()->isPlaying());
    QQuickItem* bar = item("playbackProgress");
    const double width = bar->width();
    const double y = bar->height() / 2;
    ASSERT_GT(width, 100);
    auto position = [this] { return view->recorderModel().currentTime(); };

    // A tap at x seeks to x / width × 60 s. With a bar 300 wide, the middle tap at 150 gives 30 s
    // and the tap at 299 gives 59.8 s, inside the 0.2 s allowed. The width check above keeps one
    // pixel at or below 0.6 s.
    harness.tap(bar, QPointF(0, y));
    EXPECT_NEAR(position(), 0, 0.2) << "left end";
    harness.tap(bar, QPointF(width / 2, y));
    EXPECT_NEAR(position(), 30, 0.2) << "middle";
    harness.tap(bar, QPointF(width - 1, y));
    EXPECT_NEAR(position(), 60, 0.2) << "right end";
    // Positions beyond either end are clamped to exactly 0 or the length, so an exact comparison
    // is used for the drags.
    harness.drag(bar, QPointF(width / 2, y), QPointF(width + 20, y));
    EXPECT_DOUBLE_EQ(position(), 60) << "dragged past the right end";
    harness.drag(bar, QPointF(width / 2, y), QPointF(-20, y));
    EXPECT_DOUBLE_EQ(position(), 0) << "dragged past the left end";
    EXPECT_NEAR(view->recorderModel().audioPlayer()->currentTime(), 0, 0.2);
}

// One run per window: on the phone size the detail opens as a sheet, and on the desktop size it
// shows in the pane.
INSTANTIATE_TEST_SUITE_P(Windows, DetailScrubQml,
                         ::testing::Values(BarCase{"phone", QSize(390, 844)}, BarCase{"desktop", QSize(1280, 800)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DetailSheetQml, ClosingAPlayingSheetLeavesItPlayingAndTheNextSheetShowsItsOwnStart)
{
    add("240501_093000_1.wav", 60);
    add("240502_101500_2.wav", 30);
    load();
    open("240501_093000_1.wav");
    harness.tap(harness.findAccessible("재생", Role::Button));
    ASSERT_TRUE(view->recorderModel().isPlaying());
    QQuickItem* bar = item("playbackProgress");
    // The middle of the 60 s bar seeks to 30 s, which the current-time label must show as 00:30.
    harness.tap(bar, QPointF(bar->width() / 2, bar->height() / 2));
    EXPECT_TRUE(harness.waitFor([this] { return harness.findAccessible("일시정지", Role::Button) && harness.findByText("00:30"); }));

    // The close button is triggered through its accessible action rather than a tap.
    harness.accessibleAction(harness.findAccessible("닫기", Role::Button));
    EXPECT_TRUE(view->recorderModel().isPlaying());
    EXPECT_TRUE(view->recorderModel().audioPlayer()->isPlaying());

    // Waits for the first sheet to leave, so that open() cannot take the old resting sheet for the
    // new one.
    ASSERT_TRUE(harness.waitFor([this] { return !sheetSettled(); }));
    open("240502_101500_2.wav");
    QQuickItem* current = item("currentTime");
    QQuickItem* total = item("durationTime");
    // The second sheet starts at its own 00:00 and shows its own 00:30 length, although the first
    // recording still plays.
    EXPECT_TRUE(harness.waitFor([&] { return current->property("text").toString() == "00:00"; }));
    EXPECT_EQ(total->property("text").toString(), "00:30");
    EXPECT_NE(harness.findAccessible("재생", Role::Button), nullptr) << "the play symbol";
    EXPECT_EQ(item("playbackProgress")->property("fraction").toDouble(), 0);
    EXPECT_TRUE(view->recorderModel().isPlaying()) << "the first one still plays";
}

// The memo box shows at least three lines, grows by whole lines with its text up to what the sheet
// shows, then scrolls inside; a cut paste leaves the caret at the end; right click edits.
TEST_F(DetailSheetQml, TheMemoEditorGrowsByWholeLinesAndKeepsTheCaretAfterACutPaste)
{
    add("240501_093000_1.wav", 10);
    load();
    open("240501_093000_1.wav");
    QQuickItem* memo = item("memoEditor");
    QQuickItem* input = item("memoInput");
    QQuickItem* scroller = item("memoScroller");
    // lineHeight and chrome come from the QML editor; chrome is the height it adds beyond its text
    // lines.
    const double line = memo->property("lineHeight").toDouble();
    const double chrome = memo->property("chrome").toDouble();
    ASSERT_GT(line, 10);
    // The number of lines that fit in the scroller once the input's top and bottom padding are
    // taken away.
    auto shownLines = [&] { return (scroller->height() - input->property("topPadding").toDouble() -
                                    input->property("bottomPadding").toDouble()) / line; };
    // The 0.01 allowance absorbs rounding in the division by the line height.
    EXPECT_GE(shownLines(), 3 - 0.01) << "three lines while empty";

    view->detail()->setMemoText("하나\n둘\n셋\n넷");
    ASSERT_TRUE(harness.waitFor([&] { return memo->property("shownLines").toInt() == 4; }));
    EXPECT_GE(memo->height(), 4 * line + chrome - 0.5);
    // With four lines the content must fit the scroller within half a pixel, so no line is partly
    // hidden.
    EXPECT_LE(scroller->property("contentHeight").toDouble(), scroller->height() + 0.5) << "no line cut";

    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many.append(QString::number(i));
    view->detail()->setMemoText(many.join('\n'));
    ASSERT_TRUE(harness.waitFor([&] { return memo->property("textLines").toInt() == 40; }));
    const int maximum = memo->property("maximumLines").toInt();
    EXPECT_EQ(memo->property("shownLines").toInt(), maximum);
    // The height is rounded up to a whole pixel. Example: a line of 20.3, a maximum of 6 lines and
    // 24 of chrome give ceil(145.8) = 146.
    EXPECT_NEAR(memo->height(), std::ceil(maximum * line + chrome), 0.5) << "whole lines only";
    EXPECT_GT(scroller->property("contentHeight").toDouble(), scroller->height()) << "scrolls inside";

    // A 600-character paste is cut to 500 with the caret at its end.
    view->detail()->setMemoText("");
    // The tap gives the input focus, so the Ctrl+V below goes to it.
    harness.tap(input, QPointF(30, 15));
    ASSERT_TRUE(input->hasActiveFocus());
    QGuiApplication::clipboard()->setText(QString(600, QChar('a')));
    QTest::keyClick(harness.window(), Qt::Key_V, Qt::ControlModifier);
    // The view model keeps only the first 500 characters of the 600 pasted.
    EXPECT_EQ(view->detail()->memoText(), QString(500, QChar('a')));
    EXPECT_EQ(input->property("text").toString().size(), 500);
    EXPECT_EQ(input->property("cursorPosition").toInt(), 500);
    EXPECT_TRUE(item("memoNotice")->isVisible()) << "the cut is said under the editor";
    EXPECT_EQ(item("memoNotice")->property("text").toString(), "500자까지 입력할 수 있습니다");

    // The edit menu: select all, cut, paste back.
    view->detail()->setMemoText("회의 메모");
    harness.tap(input, QPointF(30, 15));
    // A right click at the same point opens the edit menu, whose entries are then looked up by
    // their accessible names.
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier,
                      input->mapToScene(QPointF(30, 15)).toPoint());
    QQuickItem* selectAll = nullptr;
    // The entry is assigned inside the wait so that it can be tapped afterwards.
    ASSERT_TRUE(harness.waitFor([&] { return (selectAll = harness.findAccessible("모두 선택")) != nullptr; }));
    for (const QString entry : {"잘라내기", "복사", "붙여넣기"})
        EXPECT_NE(harness.findAccessible(entry), nullptr) << entry.toStdString();
    harness.tap(selectAll);
    EXPECT_EQ(input->property("selectedText").toString(), "회의 메모");
    // The Menu key reopens the edit menu; the cut entry is waited on until it is enabled, since
    // the text is now selected.
    QTest::keyClick(harness.window(), Qt::Key_Menu);
    QQuickItem* cut = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (cut = harness.findAccessible("잘라내기")) && cut->isEnabled(); }));
    harness.tap(cut);
    EXPECT_EQ(view->detail()->memoText(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "회의 메모");
    // Shift+F10 is a third way to open the same menu.
    QTest::keyClick(harness.window(), Qt::Key_F10, Qt::ShiftModifier);
    QQuickItem* paste = nullptr;
    ASSERT_TRUE(harness.waitFor([&] { return (paste = harness.findAccessible("붙여넣기")) && paste->isEnabled(); }));
    harness.tap(paste);
    EXPECT_EQ(view->detail()->memoText(), "회의 메모");
}

// The sheet rises as far as its content needs: on opening, the title, the controls and three memo
// lines with the counter are all inside the window, on a phone-sized and on the smallest window.
TEST_F(DetailSheetQml, TheSheetShowsTheControlsAndTheMemoCounterOnOpening)
{
    add("240501_093000_1.wav", 10);
    load(QSize(390, 844));
    // One window is resized to each size in turn, and the sheet is opened and dismissed for each.
    for (const QSize size : {QSize(390, 844), QSize(320, 480)}) {
        SCOPED_TRACE(size.height());
        harness.window()->resize(size);
        open("240501_093000_1.wav");
        for (const char* name : {"title", "playButton", "skipForward", "memoCounter", "memoEditor"}) {
            QQuickItem* shown = item(name);
            ASSERT_NE(shown, nullptr) << name;
            // The item's own rectangle is mapped into window coordinates, and its top and bottom
            // must lie between 0 and the window height.
            const QRectF area = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
            EXPECT_GE(area.top(), 0) << name;
            EXPECT_LE(area.bottom(), size.height()) << name;
        }
        EXPECT_EQ(item("memoCounter")->property("text").toString(), "0 / 500");
        EXPECT_GE(item("memoEditor")->property("shownLines").toInt(), 3);
        view->dismissDetail();
        // Waits for the sheet to leave, so the next open() sees only the new one.
        ASSERT_TRUE(harness.waitFor([this] { return !sheetSettled(); }));
    }
}

// The dialog's own QML loads: every module it imports is installed.
TEST_F(DetailSheetQml, TheFileDialogsQmlLoads)
{
    // Qt's own Quick dialog implementation files are loaded from the Qt install's QML import path.
    const QString folder = QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + "/QtQuick/Dialogs/quickimpl/qml";
    for (const QString file : {"FileDialog.qml", "FileDialogDelegate.qml", "FolderBreadcrumbBar.qml"}) {
        QQmlComponent component(&harness.engine(), QUrl::fromLocalFile(folder + "/" + file));
        // A component that is still loading is waited for before isReady() and errorString() are
        // read.
        if (component.isLoading())
            harness.waitFor([&] { return !component.isLoading(); });
        EXPECT_TRUE(component.isReady()) << file.toStdString() << ": " << component.errorString().toStdString();
    }
}

TEST_F(DetailSheetQml, SaveToFileOpensTheDialogAndClosingDuringTheExportLeavesNoCopy)
{
    add("240501_093000_1.wav", 1);
    load();
    open("240501_093000_1.wav");
    harness.accessibleAction(harness.findAccessible("내보내기", Role::Button));
    // runPending starts the export, and advancing one second lets it finish and write the
    // temporary copy.
    scheduler.runPending();
    scheduler.advance(1.0);
    ASSERT_TRUE(harness.waitFor([this] { return harness.findAccessible("파일로 저장", Role::Button) && sheetSettled(); }));
    // The path of the temporary copy, taken while the export exists, so the checks below can test
    // that it is gone.
    const QString copy = *view->detail()->tempFileURL();

    // No desktop file chooser here: the app's own dialog opens.
    view->detail()->shareSheet()->chooser = [](const Platform::FileChooserPortal::Request&, QObject*,
                                               Platform::FileChooserPortal::Completion done) { done({}); };
    harness.tap(harness.findAccessible("파일로 저장", Role::Button));
    QObject* dialog = harness.root()->findChild<QObject*>("saveDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool()) << "the dialog is up";
    const QUrl suggested = view->detail()->shareSheet()->suggestedSaveLocation();
    // The dialog's folder is the suggested location with its file name and trailing slash removed.
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), suggested.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash))
        << "it lists the folder it names";
    EXPECT_EQ(dialog->property("selectedFile").toUrl(), suggested);
    EXPECT_EQ(view->detail()->shareSheet()->status(), "");
    QMetaObject::invokeMethod(dialog, "reject");
    harness.tap(item("closeShareSheet"));
    // Rejecting the dialog and closing the share sheet deletes the temporary copy.
    EXPECT_FALSE(QFile::exists(copy));

    // A second export, and the detail closed at 40 %.
    harness.accessibleAction(harness.findAccessible("내보내기", Role::Button));
    scheduler.runPending();
    scheduler.advance(0.35);
    // Advancing only 0.35 s leaves the export running, with its copy already on disk.
    ASSERT_TRUE(QFile::exists(copy));
    view->dismissDetail();
    // Flushing deferred deletions destroys the dismissed detail; the export's remaining time then
    // runs, and no copy may be left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    scheduler.advance(1);
    EXPECT_FALSE(QFile::exists(copy));
}

// The guide slides away with its content; the content goes once the sheet has closed.
TEST_F(DetailSheetQml, TheGuideKeepsItsContentUntilItsSheetHasClosed)
{
    // The resource folder points nowhere, so the guide opens without a video.
    qputenv("TAVRIN_RESOURCE_DIR", "/nonexistent");
    load();
    view->toggleGuide();
    ASSERT_TRUE(harness.waitFor([this] { return harness.findAccessible("Tavrin") && sheetSettled(); }));
    QPointer<GuideView> guide = view->guide();
    view->dismissGuide();
    // Dismissing clears callGuide() at once, even though the sheet is still on screen.
    EXPECT_FALSE(view->callGuide());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // After deferred deletions and events have run, the guide view model still exists, because the
    // closing sheet still shows its content.
    EXPECT_FALSE(guide.isNull());
    EXPECT_NE(harness.findAccessible("Tavrin"), nullptr) << "still shown while sliding away";
    EXPECT_TRUE(harness.waitFor([&] { return !harness.findAccessible("Tavrin"); }));
    // The view model is released only once the sheet has finished closing.
    EXPECT_TRUE(harness.waitFor([&] { return guide.isNull(); })) << "released once closed";
    qunsetenv("TAVRIN_RESOURCE_DIR");
}
