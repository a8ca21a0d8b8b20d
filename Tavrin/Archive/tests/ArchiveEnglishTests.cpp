// The archive in English: texts made of parts (counts, names, reasons) read as English sentences,
// and the screens take their words from the translation.
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Archive/PlaybackSpeed.h"
#include "Tavrin/Archive/RecordingDetailView.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Audio/AudioPlayer.h"
#include "Platform/testing/AudioFixtures.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

using Role = QAccessible::Role;

// Fixture that shows the archive in English by installing a translator loaded from the app's
// English resource. It resets the player's default speed so each test starts at 1×.
class ArchiveEnglish : public Testing::AppTest {
protected:
    void SetUp() override
    {
        // The container folder must exist before a view is built, because every test writes
        // recordings into it or lists it.
        QDir().mkpath(home.containerDir());
        // A missing or unreadable .qm stops the test here, so no test runs against the
        // untranslated source strings.
        ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/tavrin_archive_en.qm")));
        QCoreApplication::installTranslator(&translator);
    }
    void TearDown() override
    {
        // The translator is a member and is destroyed after TearDown, so it is removed first and
        // is not left installed in the application.
        QCoreApplication::removeTranslator(&translator);
        Platform::AudioPlayer::setDefaultPlaybackRate(1.0); // a speed chosen here stays with the player
    }
    // Writes a 0.2-second WAV into the container. The ASSERT only leaves this helper, so the
    // calling test carries on after a failed write.
    void add(const QString& name) { ASSERT_TRUE(Testing::writeWav(home.containerDir() + "/" + name, 0.2)); }
    // Row 0 is clicked without a modifier and each further row up to count−1 with Control. A count
    // of 1 clicks only row 0.
    static void selectRows(RecordingsListView& view, int count)
    {
        view.clickRow(0, Qt::NoModifier);
        for (int row = 1; row < count; ++row)
            view.clickRow(row, Qt::ControlModifier);
    }

    QTranslator translator;
};

// Looks for any UTF-16 unit in the precomposed Hangul syllable block U+AC00–U+D7A3. It shows that
// no Korean text survived in a translated string.
bool hasHangul(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

} // namespace

// One recording and several read differently; the count and the name sit where English puts them.
TEST_F(ArchiveEnglish, DeletionAsksInTheSingularOrThePluralWithTheCountOrTheName)
{
    // Writes 240501_093000_1.wav, 240502_093000_2.wav and 240503_093000_3.wav, one per day, each
    // with the same digit as its suffix.
    for (int i = 1; i <= 3; ++i)
        add(QStringLiteral("24050%1_093000_%1.wav").arg(i));
    RecordingsListView view(nullptr);

    // The expected subject below names 240502_…_2.wav, so row 1 is expected to hold the middle of
    // the three dates.
    view.requestDelete(1);
    // The subject comes from RecordingNaming, so this check does not depend on how a single
    // recording is named.
    const QString subject = RecordingNaming::deletionSubject("240502_093000_2.wav");
    EXPECT_EQ(view.deleteAlertTitle(), "Delete this recording?");
    EXPECT_EQ(view.deleteAlertMessage(), subject + "\nThis can't be undone, and a deleted recording can't be recovered.");
    // The single-recording alert is closed before the selection cases, so it cannot be mistaken
    // for one of their alerts.
    view.cancelDelete();

    struct Case {
        int selected;
        QString title;
        QString message;
    };
    // The singular case is covered above. Here both counts take the plural and the count stands
    // where the name stood.
    const Case cases[] = {
        {2, "Delete these recordings?", "2 recordings\nThis can't be undone, and deleted recordings can't be recovered."},
        {3, "Delete these recordings?", "3 recordings\nThis can't be undone, and deleted recordings can't be recovered."},
    };
    for (const Case& c : cases) {
        selectRows(view, c.selected);
        view.requestDeleteSelection();
        // Without the alert, the title and message would be stale, so the loop stops.
        ASSERT_TRUE(view.showDeleteAlert());
        EXPECT_EQ(view.deleteAlertTitle(), c.title) << c.selected;
        EXPECT_EQ(view.deleteAlertMessage(), c.message) << c.selected;
        view.cancelDelete();
    }
    // The detail's own delete request must use the same singular title as a one-row request from
    // the list.
    view.detail()->requestDelete();
    EXPECT_EQ(view.detail()->deleteAlertTitle(), "Delete this recording?");
}

// The export of a selection counts in English, and a failure keeps the system's reason after it.
TEST_F(ArchiveEnglish, ExportOfASelectionCountsInEnglishAndAFailureKeepsItsReason)
{
    add("240501_093000_1.wav");
    add("240502_093000_2.wav");
    RecordingsListView view(nullptr);
    // The destination lies under the home root, outside the container.
    const QString folder = home.root() + "/chosen";
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        int selected;
        QString status;
    };
    const Case cases[] = {{1, "Exported 1 recording."}, {2, "Exported 2 recordings."}};
    for (const Case& c : cases) {
        selectRows(view, c.selected);
        view.exportSelection(QUrl::fromLocalFile(folder));
        // The export runs as scheduled work, and actionStatus only holds the final sentence after
        // runPending.
        scheduler.runPending();
        EXPECT_EQ(view.actionStatus(), c.status);
    }

    selectRows(view, 2);
    // The "missing" folder is never created, so both files fail and the status reads "2 of 2".
    view.exportSelection(QUrl::fromLocalFile(home.root() + "/missing"));
    scheduler.runPending();
    const QString status = view.actionStatus();
    EXPECT_TRUE(status.startsWith("Couldn't export 2 of 2 recordings: ")) << status.toStdString();
    // The reason text is system-dependent, so the test only checks that something follows the
    // colon.
    EXPECT_GT(status.size(), QStringLiteral("Couldn't export 2 of 2 recordings: ").size()) << "the reason follows";
}

TEST_F(ArchiveEnglish, PlaybackSpeedIsReadOutAsAFactor)
{
    RecorderModel model(nullptr);
    PlaybackSpeed speed(model);
    EXPECT_EQ(speed.accessibleName(), "Playback speed");
    // The default rate of 1 reads "1×". TearDown's reset keeps this true whatever order the tests
    // run in.
    EXPECT_EQ(speed.description(), "1× speed");
    speed.next();
    // One next() steps 1 → 1.25. text() is the short form without the word "speed".
    EXPECT_EQ(speed.description(), "1.25× speed");
    EXPECT_EQ(speed.text(), "1.25×");
}

// The empty card keeps its styled app name in the English sentence, and what screen readers hear
// is the same sentence without markup.
TEST_F(ArchiveEnglish, TheEmptyArchiveInvitesInEnglishWithTheStyledAppName)
{
    RecordingsListView view(nullptr);
    Testing::QmlHarness harness;
    ASSERT_TRUE(harness.load("RecordingsListView.qml", {{"viewModel", QVariant::fromValue<QObject*>(&view)}}))
        << harness.errorString().toStdString();
    // The container is empty, so the screen shows the empty card.
    EXPECT_NE(harness.findAccessible("🗃️ Tavrin archive", Role::Heading), nullptr);
    EXPECT_NE(harness.findAccessible("No recordings to show.", Role::StaticText), nullptr);
    EXPECT_NE(harness.findAccessible("View guide", Role::Button), nullptr);
    QQuickItem* invitation =
        harness.findAccessible("Export recordings from the 'Tavrin' app\non your watch to manage them here.", Role::StaticText);
    ASSERT_NE(invitation, nullptr);
    const QString styled = invitation->property("text").toString();
    // The app name is coloured and bold inside a <font> tag, and the line break is a <br>.
    EXPECT_TRUE(styled.startsWith("Export recordings from the<font color=")) << styled.toStdString();
    EXPECT_TRUE(styled.contains("><b> 'Tavrin' </b></font>app<br>on your watch to manage them here.")) << styled.toStdString();
    // No Hangul shows that the whole styled sentence came from the translation.
    EXPECT_FALSE(hasHangul(styled));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

// The detail's controls and its delete alert speak English to the eye and to screen readers.
TEST_F(ArchiveEnglish, TheDetailAndItsDeleteAlertSpeakEnglish)
{
    add("240501_093000_1.wav");
    RecordingsListView view(nullptr);
    Testing::QmlHarness harness;
    ASSERT_TRUE(harness.load("RecordingsListView.qml", {{"viewModel", QVariant::fromValue<QObject*>(&view)}}))
        << harness.errorString().toStdString();
    view.selectRow(0);
    // The detail appears asynchronously after selectRow. Its Export button marks the moment its
    // controls exist.
    ASSERT_TRUE(harness.waitFor([&] { return harness.findAccessible("Export", Role::Button) != nullptr; }));
    for (const char* name : {"Delete", "Back 10 seconds", "Play", "Forward 10 seconds", "Playback speed"})
        EXPECT_NE(harness.findAccessible(name, Role::Button), nullptr) << name;
    EXPECT_NE(harness.findAccessible("Enter a memo.", Role::StaticText), nullptr);
    EXPECT_NE(harness.findAccessible("Memo"), nullptr);

    // Presses Delete the way a screen reader would, through its accessible action.
    harness.accessibleAction(harness.findAccessible("Delete", Role::Button));
    ASSERT_TRUE(view.detail()->showDeleteAlert());
    EXPECT_TRUE(harness.waitFor([&] { return harness.findAccessible("Cancel", Role::Button) != nullptr; }));
    EXPECT_NE(harness.findAccessible("Delete this recording?"), nullptr);
    // The alert is closed through the view model before the QML warnings are checked.
    view.detail()->cancelDelete();
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}
