/*
 * Gives each scenario its own temporary home. The constructor saves the four XDG variables, points
 * each at an owner-only folder named after it in lowercase, and reopens the preference store
 * there. registry is a function-local static so Registrations in other files can fill it during
 * static initialisation.
 */
#include "ScreenshotRegistry.h"

#include "Platform/Preferences/UserDefaults.h"

#include <QDir>

namespace Screenshots {

namespace {
const char* const homeVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
}

ScenarioContext::ScenarioContext()
{
    for (const char* name : homeVariables) {
        savedEnvironment_[name] = qgetenv(name);
        const QString folder = home_.path() + '/' + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
    Platform::UserDefaults::standard().reopen(qEnvironmentVariable("XDG_CONFIG_HOME") + "/tavrin/preferences.plist");
}

ScenarioContext::~ScenarioContext()
{
    for (const auto& [name, value] : savedEnvironment_) {
        // A variable that was unset or empty before is unset again rather than set to an empty
        // value.
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

std::vector<Scenario>& registry()
{
    static std::vector<Scenario> scenarios;
    return scenarios;
}

} // namespace Screenshots
