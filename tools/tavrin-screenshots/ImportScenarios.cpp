// The window while files from another recorder are imported, and the card after the batch: one
// file taken in, one already in the archive, one that is not audio.
#include "ScreenshotRegistry.h"

#include "Tavrin/App/ContentView.h"
#include "Tavrin/Import/ImportView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Settings/SettingsView.h"

#include "Platform/testing/AudioFixtures.h"

#include <QDir>
#include <QFile>

namespace {

using Screenshots::Registration;
using Screenshots::ScenarioContext;

const QUrl mainWindow{QStringLiteral("qrc:/qt/qml/Tavrin/App/Main.qml")};

// Builds the import window for both states: an archive with two recordings and a source folder of
// three files. The `finished` flag decides whether the importer's queued work on the virtual
// scheduler runs before the picture.
QVariantMap window(ScenarioContext& context, bool finished)
{
    const QString archive = qEnvironmentVariable("XDG_DATA_HOME") + "/tavrin/group.kestrune.tavrin";
    const QString sources = context.home() + "/from-recorder";
    QDir().mkpath(archive);
    QDir().mkpath(sources);
    Testing::writeWav(archive + "/260531_181500_12.wav", 34);
    Testing::writeWav(archive + "/260528_074000_11.wav", 7);
    Testing::writeWav(sources + "/interview.wav", 48);
    // walk.wav gets the bytes of a recording already in the archive, which gives the batch its
    // "already in the archive" file.
    QFile::copy(archive + "/260528_074000_11.wav", sources + "/walk.wav");
    // Recorded the day before the virtual clock's "now" (2026-06-01 12:00).
    QFile interview(sources + "/interview.wav");
    if (interview.open(QIODevice::ReadWrite))
        interview.setFileTime(QDateTime(QDate(2026, 5, 31), QTime(9, 40), Qt::UTC), QFileDevice::FileModificationTime);
    interview.close();
    // notes.mp3 holds plain text under an audio extension, which gives the batch's file that is
    // not audio.
    QFile notes(sources + "/notes.mp3");
    if (notes.open(QIODevice::WriteOnly))
        notes.write("not audio");
    notes.close();

    auto* importer = new ImportView(archive, &context.owner());
    auto* root = new ContentView(nullptr, desktopReviewRequest(), &SettingsView::make, &context.owner());
    // When an import reports success, the archive list reloads its recordings so the new file
    // appears in the main window. This happens only if the content view has a list.
    QObject::connect(importer, &ImportView::imported, root, [root] {
        if (RecordingsListView* list = root->recordingsList())
            list->recorderModel().loadRecordings();
    });
    importer->importFiles({sources + "/interview.wav", sources + "/walk.wav", sources + "/notes.mp3"});
    // The busy state leaves the batch's pending work unrun. The result state runs it so the batch
    // completes and the card appears.
    if (finished)
        context.scheduler().runPending();
    return {{"root", QVariant::fromValue(root)}, {"importer", QVariant::fromValue<QObject*>(importer)}};
}

Registration busy{{"import", "busy", mainWindow, [](ScenarioContext& context) { return window(context, false); }}};
Registration result{{"import", "result", mainWindow, [](ScenarioContext& context) { return window(context, true); }}};

} // namespace
