#include "Tavrin/App/QmlSetup.h"
#include "Tavrin/App/ContentView.h"
#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Settings/SettingsView.h"
#include "Tavrin/App/TavrinApp.h"
#include "Tavrin/Import/ImportView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/App/WindowActivation.h"

#include "Platform/Desktop/BackgroundTasks.h"
#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Desktop/UserNotificationCenter.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/WatchLink/WatchSession.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

using Platform::consoleLine;

namespace {

void chooseDefaultPlatform()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

Platform::WatchSession* watchSession()
{
    return Platform::WatchSession::isSupported() ? &Platform::WatchSession::defaultSession() : nullptr;
}

// Headless launch by the system: the launch steps, the task, and exit once its work is done.
int runBackgroundTask(QGuiApplication& app, TavrinApp& tavrin, const QString& identifier)
{
    tavrin.delegate().didFinishLaunching();
    QObject::connect(&tavrin.delegate(), &AppDelegate::newFileCheckFinished, &app, &QCoreApplication::quit);
    if (!Platform::BackgroundTaskScheduler::shared().launch(identifier)) {
        consoleLine("No background task is registered as " + identifier);
        return 2;
    }
    QTimer::singleShot(std::chrono::minutes(2), &app, [] {
        consoleLine(QStringLiteral("Background task timed out"));
        QCoreApplication::exit(1);
    });
    return app.exec();
}

QString residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return QString::fromLatin1(line.mid(6).trimmed());
    return {};
}

// Reports how long the first frame took, then the archive's list and lengths (published from a
// worker), with the memory in use at each, and quits.
void measureStartup(QQmlApplicationEngine& engine, ContentView& root, const QElapsedTimer& sinceStart)
{
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&sinceStart] {
        consoleLine(QStringLiteral("First frame after %1 ms; resident memory %2").arg(sinceStart.elapsed()).arg(residentMemory()));
    }, Qt::SingleShotConnection);
    RecordingsListView* archive = root.recordingsList();
    if (!archive) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { QCoreApplication::quit(); },
                         Qt::QueuedConnection);
        return;
    }
    RecorderModel& model = archive->recorderModel();
    const auto listed = [&sinceStart, &model] {
        consoleLine(QStringLiteral("Archive listed after %1 ms (%2 recordings); resident memory %3")
                        .arg(sinceStart.elapsed()).arg(model.recordings().size()).arg(residentMemory()));
    };
    if (model.hasLoaded())
        listed();
    else
        QObject::connect(&model, &RecorderModel::hasLoadedChanged, &model, listed, Qt::SingleShotConnection);
    QObject::connect(&model, &RecorderModel::reloadFinished, &model, [&sinceStart, &model] {
        consoleLine(QStringLiteral("Archive lengths after %1 ms (%2 known); resident memory %3")
                        .arg(sinceStart.elapsed()).arg(model.recordingDurations().size()).arg(residentMemory()));
        // Let the frame with the list go out before quitting.
        QTimer::singleShot(50, &QCoreApplication::quit);
    }, Qt::SingleShotConnection);
}

// Files taken in by the import show in the list as transfers from the watch do. Other entry points
// (a second launch, "Open with") hand their files to `importer.importFiles`.
void connectImport(ImportView& importer, ContentView& root)
{
    QObject::connect(&importer, &ImportView::imported, &root, [&root] {
        if (RecordingsListView* list = root.recordingsList())
            list->recorderModel().loadRecordings();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    chooseDefaultPlatform();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tavrin"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrin: the archive of the recordings from your watch"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption backgroundTask(QStringLiteral("background-task"),
                                      QStringLiteral("Run a background task headless and exit."),
                                      QStringLiteral("identifier"));
    parser.addOption(backgroundTask);
    QCommandLineOption startupFigures(QStringLiteral("measure-startup"),
                                      QStringLiteral("Print the time to the first frame and the memory in use, then quit."));
    parser.addOption(startupFigures);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Audio files to import into the archive."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    TavrinApp tavrin(watchSession());
    if (parser.isSet(backgroundTask))
        return runBackgroundTask(app, tavrin, parser.value(backgroundTask));

    consoleLine("Watch link: " + Platform::Paths::watchSocketPath());
    consoleLine("Archive: " + RecordingIntake::containerPath().value_or(QStringLiteral("(unavailable)")));
    tavrin.delegate().didFinishLaunching();

    ContentView root(tavrin.watchSession(), desktopReviewRequest(), &SettingsView::make);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &root,
                     [&root](Qt::ApplicationState state) { root.setScenePhase(ContentView::scenePhase(state)); });

    ImportView importer(RecordingIntake::containerPath());
    connectImport(importer, root);

    QQmlApplicationEngine engine;
    Tavrin::QmlSetup::prepare(engine);
    engine.setInitialProperties({{QStringLiteral("root"), QVariant::fromValue(&root)},
                                 {QStringLiteral("importer"), QVariant::fromValue<QObject*>(&importer)}});
    engine.load(QUrl(QStringLiteral("qrc:/Tavrin/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        consoleLine(QStringLiteral("Could not load the main window"));
        return 1;
    }
    Tavrin::raiseOnNotificationOpen(Platform::UserNotificationCenter::current(),
                                    qobject_cast<QWindow*>(engine.rootObjects().constFirst()));
    root.followDesktop(qobject_cast<QWindow*>(engine.rootObjects().constFirst()));
    if (parser.isSet(startupFigures))
        measureStartup(engine, root, sinceStart);
    importer.importFiles(parser.positionalArguments());
    return app.exec();
}
