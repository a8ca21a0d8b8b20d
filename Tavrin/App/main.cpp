#include "Tavrin/Kit/QmlSetup.h"
#include "Tavrin/Config/AppConfiguration.h"
#include "Tavrin/Config/AppLanguage.h"
#include "Tavrin/Kit/Appearance.h"
#include "Tavrin/Archive/RecordingExport.h"
#include "Tavrin/App/ContentView.h"
#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Settings/SettingsView.h"
#include "Tavrin/App/ReceiverStay.h"
#include "Tavrin/App/SceneGraphSetup.h"
#include "Tavrin/App/TavrinApp.h"
#include "Tavrin/Import/ImportView.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/App/WindowActivation.h"
#include "Tavrin/App/WindowGeometry.h"

#include "Platform/Desktop/AppInstance.h"
#include "Platform/Desktop/BackgroundTasks.h"
#include "Platform/Desktop/ColorSchemePortal.h"
#include "Platform/Desktop/DescriptorLimit.h"
#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Heap.h"
#include "Platform/Desktop/MprisService.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Desktop/QuitSignals.h"
#include "Platform/Desktop/UserNotificationCenter.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Time/QtScheduler.h"
#include "Platform/Time/Scheduler.h"
#include "Platform/WatchLink/WatchLinkProtocol.h"
#include "Platform/WatchLink/WatchSession.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <time.h>
#include <unistd.h>

using Platform::consoleLine;

namespace {

const QString commandKey = QStringLiteral("command");
const QString statusKey = QStringLiteral("status");

// What this launch was asked for on the command line.
struct Launch {
    std::optional<QString> backgroundTask;
    bool socketActivated = false; // started for connections to the link (socket activation), no window
    bool measureStartup = false;
    std::optional<Platform::SceneGraphBackend> renderer; // named by --renderer
    QStringList files; // absolute paths
};

void chooseDefaultPlatform()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

void nameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationVersion(AppConfiguration::version());
}

// Reads the command line. Help, version and mistakes are answered here (no display needed);
// the exit code is set when the process should end at once.
std::variant<Launch, int> readCommandLine(int& argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrin: the archive of the recordings from your watch"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption backgroundTask(QStringLiteral("background-task"),
                                            QStringLiteral("Run a background task and exit: in the running app when there is one, "
                                                           "otherwise headless."),
                                            QStringLiteral("identifier"));
    parser.addOption(backgroundTask);
    const QCommandLineOption serveLink(QStringLiteral("serve-watch-link"),
                                       QStringLiteral("Receive from the watch without a window (for the socket unit), and exit "
                                                      "after a quiet minute."));
    parser.addOption(serveLink);
    const QCommandLineOption startupFigures(QStringLiteral("measure-startup"),
                                            QStringLiteral("Print the time to the first frame and the memory in use, then quit."));
    parser.addOption(startupFigures);
    const QCommandLineOption renderer(QStringLiteral("renderer"),
                                      QStringLiteral("Draw the window with the software or the opengl scene graph renderer. "
                                                     "Without it, software when OpenGL is a software rasteriser (llvmpipe, "
                                                     "softpipe, swrast) or missing, opengl otherwise; QT_QUICK_BACKEND "
                                                     "overrides that choice, this option overrides both."),
                                      QStringLiteral("software|opengl"));
    parser.addOption(renderer);
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Audio files to add to the archive."),
                                 QStringLiteral("[FILE...]"));
    bool parsed = parser.parse(arguments);
    QString error = parser.errorText();
    if (parsed && parser.isSet(renderer) && !Platform::SceneGraph::backendNamed(parser.value(renderer))) {
        parsed = false;
        error = "Unknown renderer '" + parser.value(renderer) + "': use software or opengl.";
    }
    if (!parsed || parser.isSet(help) || parser.isSet(version)) {
        QCoreApplication core(argc, argv);
        nameTheApplication();
        if (!parsed) {
            print(stderr, error + "\n\n" + parser.helpText());
            return 2;
        }
        if (parser.isSet(help)) {
            print(stdout, parser.helpText());
            return 0;
        }
        print(stdout, QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion() + "\n");
        return 0;
    }
    Launch launch;
    if (parser.isSet(backgroundTask))
        launch.backgroundTask = parser.value(backgroundTask);
    launch.measureStartup = parser.isSet(startupFigures);
    if (parser.isSet(renderer))
        launch.renderer = Platform::SceneGraph::backendNamed(parser.value(renderer));
    launch.socketActivated = parser.isSet(serveLink);
    for (const QString& file : parser.positionalArguments())
        launch.files.append(QFileInfo(file).absoluteFilePath());
    return launch;
}

Platform::WatchSession* watchSession()
{
    return Platform::WatchSession::isSupported() ? &Platform::WatchSession::defaultSession() : nullptr;
}

QString instanceSocketPath() { return QFileInfo(Platform::Paths::watchSocketPath()).absolutePath() + "/instance.sock"; }

// How long a process started for the link waits for the next transfer before it ends.
constexpr Platform::Seconds linkQuietSpan = 60;

QVariantMap requestFor(const Launch& launch)
{
    if (launch.backgroundTask)
        return {{commandKey, QStringLiteral("backgroundTask")}, {QStringLiteral("identifier"), *launch.backgroundTask}};
    return {{commandKey, QStringLiteral("activate")},
            {QStringLiteral("files"), launch.files},
            {QStringLiteral("activationToken"), qEnvironmentVariable("XDG_ACTIVATION_TOKEN")}};
}

// Becomes the one instance of this user, or hands the launch's request to the running one.
// None: this process is the instance; otherwise the exit code of a launch that was handed over.
std::optional<int> becomeTheInstance(Platform::AppInstance& instance, const Launch& launch)
{
    if (launch.socketActivated)
        return instance.claim() ? std::nullopt : std::optional<int>(0); // the running app serves the link
    const auto answerWait = launch.backgroundTask ? std::chrono::milliseconds(std::chrono::minutes(3))
                                                  : std::chrono::milliseconds(std::chrono::seconds(10));
    QElapsedTimer trying;
    trying.start();
    QString error;
    qint64 deadline = 15000;
    while (trying.elapsed() < deadline) {
        if (instance.claim(&error))
            return std::nullopt;
        // Another instance holds the claim: it may still be starting, or going away.
        const auto answers = Platform::AppInstance::send(instance.socketPath(), requestFor(launch), answerWait);
        if (answers && !answers->empty()) {
            const QVariantMap& last = answers->back();
            const QString status = last.value(statusKey).toString();
            if (status == u"activated" || status == u"done")
                return 0;
            if (status == u"receiving") {
                // A headless receiver finishes its transfer first, however long it takes.
                deadline = trying.elapsed() + 15000;
                QThread::msleep(200);
                continue;
            }
            if (status != u"yielding") {
                consoleLine("The running Tavrin refused: " + last.value(QStringLiteral("error")).toString());
                return launch.backgroundTask ? 2 : 1;
            }
        }
        QThread::msleep(50);
    }
    consoleLine("Another Tavrin is running but does not answer: " + error);
    return 1;
}

void flushPreferences()
{
    // Bounded: with the lock held elsewhere the store saves the changes beside the file as it
    // closes, and the next start writes them.
    Platform::UserDefaults::standard().synchronize(std::chrono::milliseconds(1500));
}

// Leaves nothing behind: the watch link's socket and the instance's socket and lock go, the
// preferences reach the disk.
void finishCleanly(Platform::WatchSession* session, Platform::AppInstance& instance)
{
    if (session)
        session->shutDown();
    instance.release();
    flushPreferences();
}

// Runs a background task for another launch and answers once its scan is done.
void runHandedTask(AppDelegate& delegate, const QString& identifier, const std::shared_ptr<Platform::AppInstanceReply>& reply)
{
    auto finished = std::make_shared<QMetaObject::Connection>();
    *finished = QObject::connect(&delegate, &AppDelegate::newFileCheckFinished, &delegate, [reply, finished] {
        QObject::disconnect(*finished);
        // "done" once what the scan stored is on disk: the asking process may read it next.
        Platform::Scheduler::current().background([reply] {
            Platform::UserDefaults::standard().synchronize();
            Platform::Scheduler::current().mainAsync([reply] { reply->finish({{statusKey, QStringLiteral("done")}}); });
        });
    });
    if (!Platform::BackgroundTaskScheduler::shared().launch(identifier)) {
        QObject::disconnect(*finished);
        reply->finish({{statusKey, QStringLiteral("error")}, {QStringLiteral("error"), "No background task is registered as " + identifier}});
    }
}

// Started for a connection to the link while the running app serves it (at its own socket): the
// clients that came meanwhile hear so, and nothing is left for the service manager to start a
// process for.
void turnAwayPassedClients()
{
    static const QByteArray busy = [] {
        const QByteArray body = Platform::WatchLinkProtocol::errorBody(QStringLiteral("the running app serves the watch link now; send again"));
        return "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }();
    const int count = sd_listen_fds(0);
    for (int listening = SD_LISTEN_FDS_START; listening < SD_LISTEN_FDS_START + count; ++listening) {
        ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
        int client;
        while ((client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
            [[maybe_unused]] const ssize_t sent = ::send(client, busy.constData(), std::size_t(busy.size()), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }
}

// Headless launch for a connection to the link (socket activation): files and messages go the
// application delegate's way, and the process ends after a quiet span with no transfer under way.
// A window launch meanwhile takes the link over once the transfers under way have ended.
int serveActivatedLink(QGuiApplication& app, TavrinApp& tavrin, Platform::AppInstance& instance)
{
    auto stay = std::make_shared<ReceiverStay>(linkQuietSpan, [] {
        consoleLine(QStringLiteral("No transfer from the watch for a minute; exiting"));
        QCoreApplication::quit();
    });
    Platform::WatchSession* session = tavrin.watchSession();
    if (session) {
        std::weak_ptr<ReceiverStay> weak = stay;
        session->setTransferObserver([weak, &app](Platform::WatchSession::TransferEvent event) {
            QMetaObject::invokeMethod(&app, [weak, event] {
                const auto stay = weak.lock();
                if (!stay)
                    return;
                switch (event) {
                case Platform::WatchSession::TransferEvent::Started:
                    return stay->transferStarted();
                case Platform::WatchSession::TransferEvent::Progressed:
                    return stay->transferProgressed();
                case Platform::WatchSession::TransferEvent::Ended:
                    return stay->transferEnded();
                }
            }, Qt::QueuedConnection);
        });
    }
    QObject::connect(&tavrin.delegate(), &AppDelegate::watchActivity, &app, [stay] { stay->activity(); }, Qt::QueuedConnection);
    bool yielding = false;
    QObject::connect(&instance, &Platform::AppInstance::requestReceived, &app,
                     [&, session](const QVariantMap& request, const std::shared_ptr<Platform::AppInstanceReply>& reply) {
                         const QString command = request.value(commandKey).toString();
                         if (command == u"backgroundTask")
                             return runHandedTask(tavrin.delegate(), request.value(QStringLiteral("identifier")).toString(), reply);
                         if (stay->transferring()) {
                             // No new transfer starts here; the window app asks again.
                             if (session)
                                 session->refuseNewRequests(true);
                             reply->finish({{statusKey, QStringLiteral("receiving")}});
                             if (!yielding) {
                                 yielding = true;
                                 stay->whenIdle([&] {
                                     finishCleanly(tavrin.watchSession(), instance);
                                     QCoreApplication::quit();
                                 });
                             }
                             return;
                         }
                         reply->finish({{statusKey, QStringLiteral("yielding")}});
                         finishCleanly(tavrin.watchSession(), instance);
                         QCoreApplication::quit();
                     });
    tavrin.delegate().didFinishLaunching();
    stay->activity();
    const int exitCode = app.exec();
    if (session)
        session->setTransferObserver({});
    return exitCode;
}

// Headless launch by the system: the launch steps, the task, and exit once its work is done. A
// window launch meanwhile takes the link and the instance over; the task still ends its scan.
int runBackgroundTask(QGuiApplication& app, TavrinApp& tavrin, Platform::AppInstance& instance, const QString& identifier)
{
    QObject::connect(&instance, &Platform::AppInstance::requestReceived, &app,
                     [&](const QVariantMap& request, const std::shared_ptr<Platform::AppInstanceReply>& reply) {
                         const QString command = request.value(commandKey).toString();
                         if (command == u"backgroundTask")
                             return runHandedTask(tavrin.delegate(), request.value(QStringLiteral("identifier")).toString(), reply);
                         reply->finish({{statusKey, QStringLiteral("yielding")}});
                         finishCleanly(tavrin.watchSession(), instance);
                     });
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

// CPU time of the process (every thread) and of the calling thread so far, in milliseconds: steadier
// than the wall clock on a busy machine.
QString cpuTimes()
{
    const auto ms = [](const timespec& t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    timespec process{}, thread{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    return QStringLiteral("CPU %1 ms (main thread %2 ms)").arg(ms(process)).arg(ms(thread));
}

// Reports how long the first frame took, then the archive's list and lengths (published from a
// worker), with the memory in use at each, and the memory kept once the start has settled; quits.
void measureStartup(QQuickWindow* window, ContentView& root, const QElapsedTimer& sinceStart)
{
    RecordingsListView* archive = root.recordingsList();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&sinceStart, archive] {
        consoleLine(QStringLiteral("First frame after %1 ms; resident memory %2; %3 rows; %4")
                        .arg(sinceStart.elapsed()).arg(residentMemory()).arg(archive ? archive->rows()->count() : 0)
                        .arg(cpuTimes()));
    }, Qt::SingleShotConnection);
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
        // Once the search texts are made and freed memory handed back: the memory it keeps.
        QTimer::singleShot(2500, &model, [&sinceStart] {
            consoleLine(QStringLiteral("Settled after %1 ms; resident memory %2").arg(sinceStart.elapsed()).arg(residentMemory()));
            QCoreApplication::quit();
        });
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

// The desktop's media controls and media keys drive the archive's player once the archive is
// there (after unlocking), and can raise the window or quit.
void connectMediaControls(Platform::MprisService& service, ContentView& root, QQuickWindow& window)
{
    const auto attach = [&service, &root, attached = std::make_shared<bool>(false)] {
        RecordingsListView* archive = root.recordingsList();
        if (!archive || *attached)
            return;
        *attached = true;
        archive->nowPlaying()->connectMediaControls(service);
    };
    QObject::connect(&root, &ContentView::contentChanged, &service, attach);
    attach();
    QObject::connect(&service, &Platform::MprisService::raiseRequested, &window, [&window] { Tavrin::raiseWindow(window); });
    QObject::connect(&service, &Platform::MprisService::quitRequested, &service, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    Platform::DescriptorLimit::raise(); // before anything opens a descriptor of its own
    Platform::Heap::shareOneArena();
    const auto commandLine = readCommandLine(argc, argv);
    if (const int* exitCode = std::get_if<int>(&commandLine))
        return *exitCode;
    Launch launch = std::get<Launch>(commandLine);
    launch.socketActivated = launch.socketActivated || Platform::WatchSession::wasSocketActivated();

    if (launch.backgroundTask || launch.socketActivated)
        qputenv("QT_QPA_PLATFORM", "offscreen"); // never needs a display, nor fails on a stale one
    else
        chooseDefaultPlatform();
    // Finds the renderer while the application starts; a window launch only.
    std::optional<SceneGraphSetup> sceneGraph;
    if (!launch.backgroundTask && !launch.socketActivated)
        sceneGraph.emplace(launch.renderer);
    QGuiApplication app(argc, argv);
    nameTheApplication();
    // Before any text is made: the language is the desktop's for the whole run.
    const AppLanguage language = AppLanguage::fromProcessEnvironment();
    language.install(app);

    Platform::AppInstance instance(instanceSocketPath());
    if (const auto handedOver = becomeTheInstance(instance, launch)) {
        if (launch.socketActivated)
            turnAwayPassedClients();
        return *handedOver;
    }
    Platform::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &Platform::QuitSignals::quitRequested, &app, &QCoreApplication::quit);

    // With a window to draw, the archive's workers start once its first frame is up (at most a few
    // seconds later): the first screen comes from the snapshot kept at the last quit.
    if (sceneGraph)
        Platform::QtScheduler::holdBackgroundWork();
    TavrinApp tavrin(watchSession());
    if (launch.socketActivated && !launch.backgroundTask) {
        const int exitCode = serveActivatedLink(app, tavrin, instance);
        finishCleanly(tavrin.watchSession(), instance);
        return exitCode;
    }
    if (launch.backgroundTask) {
        const int exitCode = runBackgroundTask(app, tavrin, instance, *launch.backgroundTask);
        finishCleanly(tavrin.watchSession(), instance);
        return exitCode;
    }

    consoleLine("Language: " + language.code());
    consoleLine("Watch link: " + Platform::Paths::watchSocketPath());
    consoleLine("Archive: " + RecordingIntake::containerPath().value_or(QStringLiteral("(unavailable)")));
    tavrin.delegate().didFinishLaunching();
    RecordingExport::installCleanup();

    ContentView root(tavrin.watchSession(), desktopReviewRequest(), &SettingsView::make);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &root,
                     [&root](Qt::ApplicationState state) { root.setScenePhase(ContentView::scenePhase(state)); });

    ImportView importer(RecordingIntake::containerPath());
    connectImport(importer, root);

    const Platform::SceneGraphChoice drawing = sceneGraph->apply();
    consoleLine(QStringLiteral("Scene graph: ") +
                (drawing.backend == Platform::SceneGraphBackend::Software ? QStringLiteral("software") : QStringLiteral("accelerated")) + " (" +
                drawing.reason + ")");
    // The desktop's colour scheme, asked without waiting: the window turns dark when it answers so.
    Platform::ColorSchemePortal colorScheme;
    Tavrin::Appearance::instance().follow(colorScheme);
    colorScheme.start();
    QQmlApplicationEngine engine;
    Tavrin::QmlSetup::prepare(engine);
    QVariantMap windowProperties{{QStringLiteral("root"), QVariant::fromValue(&root)},
                                 {QStringLiteral("importer"), QVariant::fromValue<QObject*>(&importer)}};
    // The window comes back where and as large as it was.
    WindowGeometry geometry;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const auto restored = WindowGeometry::restore(WindowGeometry::read(geometry.defaultFile()), screens, QSize(320, 480));
    if (restored) {
        windowProperties.insert(QStringLiteral("width"), restored->frame.width());
        windowProperties.insert(QStringLiteral("height"), restored->frame.height());
        if (restored->placed) {
            windowProperties.insert(QStringLiteral("x"), restored->frame.x());
            windowProperties.insert(QStringLiteral("y"), restored->frame.y());
        }
    }
    engine.setInitialProperties(windowProperties);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/App/Main.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        consoleLine(QStringLiteral("Could not load the main window"));
        finishCleanly(tavrin.watchSession(), instance);
        return 1;
    }
    if (restored && restored->maximized)
        window->setWindowStates(Qt::WindowMaximized);
    geometry.follow(window);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &geometry, &WindowGeometry::flush);
    Tavrin::raiseOnNotificationOpen(Platform::UserNotificationCenter::current(), window);
    root.followDesktop(window);
    Platform::MprisService mediaControls(QStringLiteral("tavrin"), QStringLiteral("Tavrin"), QStringLiteral("com.kestrune.Tavrin"));
    connectMediaControls(mediaControls, root, *window);
    mediaControls.start();
    QObject::connect(&tavrin, &TavrinApp::importRequested, &importer, [&importer](const QStringList& files) { importer.importFiles(files); });
    QObject::connect(&instance, &Platform::AppInstance::requestReceived, &app,
                     [&](const QVariantMap& request, const std::shared_ptr<Platform::AppInstanceReply>& reply) {
                         const QString command = request.value(commandKey).toString();
                         if (command == u"backgroundTask")
                             return runHandedTask(tavrin.delegate(), request.value(QStringLiteral("identifier")).toString(), reply);
                         if (command != u"activate")
                             return reply->finish({{statusKey, QStringLiteral("error")}, {QStringLiteral("error"), "unknown command " + command}});
                         Tavrin::raiseWindow(*window, request.value(QStringLiteral("activationToken")).toString());
                         tavrin.requestImport(request.value(QStringLiteral("files")).toStringList());
                         reply->finish({{statusKey, QStringLiteral("activated")}});
                     });
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, &Platform::QtScheduler::releaseBackgroundWork,
                     Qt::SingleShotConnection);
    QTimer::singleShot(std::chrono::seconds(3), &app, &Platform::QtScheduler::releaseBackgroundWork);
    if (launch.measureStartup)
        measureStartup(window, root, sinceStart);
    tavrin.requestImport(launch.files);
    const int exitCode = app.exec();
    finishCleanly(tavrin.watchSession(), instance);
    return exitCode;
}
