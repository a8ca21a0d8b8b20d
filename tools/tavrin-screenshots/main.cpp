// Renders the registered screens in their states to PNG files:
//   tavrin-screenshots [--out DIR] [--only SCREEN]... [--scale N] [--scheme light|dark] [--language ko|en] [--list]
//   tavrin-screenshots --show SCREEN[-STATE]   (shows it in a window until closed)
#include "ScreenshotRegistry.h"

#include "Tavrin/Config/AppLanguage.h"
#include "Tavrin/Kit/Appearance.h"
#include "Tavrin/Kit/ViewWindow.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Matches an argument exactly anywhere after the program name. It reads raw argv because the
// parser needs the application object, which does not exist yet.
bool hasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

// The value is the following argument. The loop stops one short, so a trailing "--scale" with no
// value gives nullptr.
const char* argumentValue(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

// Platform and scale must be chosen before the application object exists.
void prepareEnvironment(int argc, char** argv)
{
    // Pictures render offscreen unless a window is wanted with --show or a platform is already
    // set.
    if (!hasArgument(argc, argv, "--show") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const char* scale = argumentValue(argc, argv, "--scale");
    // An existing QT_SCALE_FACTOR wins over --scale. Otherwise the value is --scale's, or 2 if it
    // is absent.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", scale ? scale : "2");
}

// A nested event loop lets real time pass so timers, animations and media progress before the
// grab.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Gives the same name as Scenario::fileName without ".png". --list prints it, --show looks
// scenarios up by it, and error messages use it.
QString scenarioName(const Screenshots::Scenario& scenario)
{
    return scenario.state.isEmpty() ? scenario.screen : scenario.screen + '-' + scenario.state;
}

bool load(const Screenshots::Scenario& scenario, Screenshots::ScenarioContext& context, Tavrin::ViewWindow& view)
{
    // A scenario without a builder, like the plain kit gallery, loads with no initial properties.
    const QVariantMap properties = scenario.build ? scenario.build(context) : QVariantMap{};
    if (view.load(scenario.qml, properties, scenario.size))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(scenarioName(scenario)), qPrintable(view.errorString()));
    return false;
}

// Pictures of English and of the dark appearance are named with "-en" and "-dark" before the extension.
bool render(const Screenshots::Scenario& scenario, const QDir& out, const QString& suffix)
{
    // The context is declared before the window, so the window is destroyed first and the
    // context's objects outlive it.
    Screenshots::ScenarioContext context;
    Tavrin::ViewWindow view;
    if (!load(scenario, context, view))
        return false;
    if (!view.show()) {
        std::fprintf(stderr, "%s: the window did not draw\n", qPrintable(scenarioName(scenario)));
        return false;
    }
    if (scenario.afterShow)
        scenario.afterShow(view);
    settle(scenario.settleMilliseconds);
    QString name = scenario.fileName();
    // Subtracting 4 places the suffix before ".png". For example, "lock-entering.png" with
    // "-en-dark" becomes "lock-entering-en-dark.png".
    name.insert(name.size() - 4, suffix);
    const QString path = out.filePath(name);
    if (!view.grab().save(path)) {
        std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("Wrote %s\n", qPrintable(path));
    return true;
}

// Returns 2 for an unknown name and 1 when loading fails. Otherwise it returns whatever the event
// loop returns when the window closes.
int show(const QString& name)
{
    const auto& scenarios = Screenshots::registry();
    const auto scenario = std::find_if(scenarios.begin(), scenarios.end(),
                                       [&](const Screenshots::Scenario& each) { return scenarioName(each) == name; });
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "Unknown scenario: %s\n", qPrintable(name));
        return 2;
    }
    Screenshots::ScenarioContext context;
    Tavrin::ViewWindow view;
    if (!load(*scenario, context, view))
        return 1;
    view.window()->setTitle(QStringLiteral("Tavrin"));
    view.window()->show();
    // A shown scenario lives: the scenario's virtual clock follows the real one, so work posted
    // to the worker, answers and delays run as they would in the app.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer pump;
    // Every 16 ms the scheduler advances by the real seconds since the last tick. For example, 33
    // ms elapsed gives advance(0.033), so the virtual clock never drifts from the real one.
    QObject::connect(&pump, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        context.scheduler().advance(double(now - last) / 1000.0);
        last = now;
    });
    pump.start(16);
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    prepareEnvironment(argc, argv);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tavrin-screenshots"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders Tavrin's screens in their states to PNG files.\n"
        "Video renders black offscreen; for the guide's clip run it under a real X server:\n"
        "  tests/e2e/run-under-xvfb.sh tavrin-screenshots --only guide"));
    parser.addHelpOption();
    parser.addOption({"out", "Folder for the PNG files.", "dir", "docs/screenshots"});
    parser.addOption({"only", "Render only this screen (repeatable).", "screen"});
    parser.addOption({"scale", "Device pixel ratio of the pictures (default 2).", "factor"});
    parser.addOption({"scheme", "Appearance: light (default) or dark; dark pictures end in -dark.", "scheme", "light"});
    parser.addOption({"language", "Language of the texts: ko (default) or en; English pictures end in -en.", "language", "ko"});
    parser.addOption({"list", "List the scenarios and exit."});
    parser.addOption({"show", "Show one scenario (screen or screen-state) in a window.", "scenario"});
    parser.process(app);

    // --list answers before the scheme and language are checked.
    if (parser.isSet("list")) {
        for (const Screenshots::Scenario& scenario : Screenshots::registry())
            std::printf("%s\n", qPrintable(scenarioName(scenario)));
        return 0;
    }
    const QString scheme = parser.value("scheme");
    if (scheme != u"light" && scheme != u"dark") {
        std::fprintf(stderr, "Unknown scheme: %s (light or dark)\n", qPrintable(scheme));
        return 2;
    }
    const bool dark = scheme == u"dark";
    const QString language = parser.value("language");
    if (language != u"ko" && language != u"en") {
        std::fprintf(stderr, "Unknown language: %s (ko or en)\n", qPrintable(language));
        return 2;
    }
    const bool english = language == u"en";
    // Language and appearance are installed before any scenario builds, whether it is shown or
    // rendered.
    AppLanguage::of(english ? AppLanguage::Language::English : AppLanguage::Language::Korean).install(app);
    Tavrin::Appearance::instance().setScheme(dark ? Palette::Scheme::Dark : Palette::Scheme::Light);
    if (parser.isSet("show"))
        return show(parser.value("show"));

    const QStringList only = parser.values("only");
    const QDir out(parser.value("out"));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "Could not create %s\n", qPrintable(out.path()));
        return 1;
    }
    int rendered = 0;
    int failed = 0;
    for (const Screenshots::Scenario& scenario : Screenshots::registry()) {
        // --only compares screens, not states, so "lock" renders every lock state.
        if (!only.isEmpty() && !only.contains(scenario.screen))
            continue;
        // The language suffix always comes before the scheme suffix. A failed render still lets
        // the remaining scenarios run.
        render(scenario, out, QString(english ? QStringLiteral("-en") : QString()) + (dark ? QStringLiteral("-dark") : QString())) ? ++rendered : ++failed;
    }
    // The exit code is 2 when nothing matched --only, 1 if any scenario failed, and 0 otherwise.
    if (rendered + failed == 0) {
        std::fprintf(stderr, "No scenario matches %s\n", qPrintable(only.join(", ")));
        return 2;
    }
    return failed == 0 ? 0 : 1;
}
