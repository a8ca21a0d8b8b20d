#include "Platform/Desktop/DesktopServices.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace Platform::DesktopServices {

namespace {

std::mutex openerMutex;

UrlOpener& installedOpener()
{
    static UrlOpener opener;
    return opener;
}

UrlOpener& installedChecker()
{
    static UrlOpener checker;
    return checker;
}

struct SettingsApp {
    const char* program;
    const char* notificationsPage;
};

const SettingsApp knownSettingsApps[] = {{"gnome-control-center", "notifications"},
                                         {"systemsettings", "kcm_notifications"}};

QString findProgram(const SettingsApp& app) { return QStandardPaths::findExecutable(QString::fromLatin1(app.program)); }

bool hasSettingsApplication()
{
    for (const SettingsApp& app : knownSettingsApps)
        if (!findProgram(app).isEmpty())
            return true;
    return false;
}

bool openSettingsApplication()
{
    for (const SettingsApp& app : knownSettingsApps) {
        const QString program = findProgram(app);
        if (!program.isEmpty() && QProcess::startDetached(program, {QString::fromLatin1(app.notificationsPage)}))
            return true;
    }
    std::fprintf(stderr, "Could not open the settings: no settings application found\n");
    return false;
}

bool openWithDesktop(const QUrl& url)
{
    if (url.toString() == openSettingsUrlString())
        return openSettingsApplication();
    return QDesktopServices::openUrl(url);
}

bool canOpenWithDesktop(const QUrl& url)
{
    if (url.toString() == openSettingsUrlString())
        return hasSettingsApplication();
    return url.isValid() && !url.scheme().isEmpty();
}

UrlOpener installed(UrlOpener& slot)
{
    std::lock_guard lock(openerMutex);
    return slot;
}

} // namespace

QString openSettingsUrlString() { return QStringLiteral("app-settings:"); }

bool openUrl(const QUrl& url)
{
    const UrlOpener opener = installed(installedOpener());
    return opener ? opener(url) : openWithDesktop(url);
}

bool canOpenUrl(const QUrl& url)
{
    const UrlOpener checker = installed(installedChecker());
    return checker ? checker(url) : canOpenWithDesktop(url);
}

void setUrlOpener(UrlOpener opener)
{
    std::lock_guard lock(openerMutex);
    installedOpener() = std::move(opener);
}

void setUrlChecker(UrlOpener checker)
{
    std::lock_guard lock(openerMutex);
    installedChecker() = std::move(checker);
}

} // namespace Platform::DesktopServices
