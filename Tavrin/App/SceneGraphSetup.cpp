#include "Tavrin/App/SceneGraphSetup.h"

#include <QQuickWindow>

using Platform::SceneGraphBackend;

namespace {

// Long enough for a driver's first load from a cold disk; a driver that takes longer counts as none.
constexpr std::chrono::milliseconds probeWait{3000};

} // namespace

SceneGraphSetup::SceneGraphSetup(std::optional<SceneGraphBackend> commandLine) : commandLine_(commandLine)
{
    if (!commandLine_ && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        probe_ = std::make_unique<Platform::RendererProbe>(expectedPlatform(), Platform::RendererProbe::defaultCacheFile());
}

SceneGraphSetup::~SceneGraphSetup() = default;

Platform::SceneGraphChoice SceneGraphSetup::apply()
{
    const Platform::SceneGraphChoice choice =
        Platform::SceneGraph::choose(commandLine_, qgetenv("QT_QUICK_BACKEND"), [this] {
            return probe_ ? probe_->result(probeWait) : Platform::RendererName();
        });
    probe_.reset();
    if (choice.leftToEnvironment)
        return choice;
    if (commandLine_) {
        // The option wins over the variables Qt would read itself.
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QMLSCENE_DEVICE");
    }
    if (choice.backend == SceneGraphBackend::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else if (commandLine_)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return choice;
}

QString SceneGraphSetup::expectedPlatform()
{
    // As QGuiApplication picks: the variable, then the session type (a GNOME Wayland session stays on X).
    const QString requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!requested.isEmpty())
        return requested.section(u';', 0, 0).section(u':', 0, 0);
    const QString session = qEnvironmentVariable("XDG_SESSION_TYPE");
    const QString desktop = (qEnvironmentVariable("XDG_CURRENT_DESKTOP") + qEnvironmentVariable("XDG_SESSION_DESKTOP")).toLower();
    if (session == u"wayland" && !desktop.contains(u"gnome"))
        return QStringLiteral("wayland");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("wayland");
    return QStringLiteral("xcb");
}
