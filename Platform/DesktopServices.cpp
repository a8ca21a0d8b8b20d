/*
 * Opens URLs through an opener installed with setUrlOpener or, when none is installed, through the
 * desktop. On the desktop path the app-settings: URL is sent to the notifications page of a known
 * settings program instead. The installed opener lives in a function-local static guarded by
 * openerMutex.
 */
#include "DesktopServices.h"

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

struct SettingsApp {
    const char* program;
    const char* notificationsPage;
};

bool openSettingsApplication()
{
    // Tried in order, and the first program found that starts wins; the message is printed only
    // after both fail.
    static const SettingsApp known[] = {{"gnome-control-center", "notifications"}, {"systemsettings", "kcm_notifications"}};
    for (const SettingsApp& app : known) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(app.program));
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

} // namespace

QString openSettingsUrlString() { return QStringLiteral("app-settings:"); }

bool openUrl(const QUrl& url)
{
    // The opener is copied under the lock and called outside it, so it may itself call
    // setUrlOpener or openUrl without deadlocking.
    UrlOpener opener;
    {
        std::lock_guard lock(openerMutex);
        opener = installedOpener();
    }
    return opener ? opener(url) : openWithDesktop(url);
}

void setUrlOpener(UrlOpener opener)
{
    std::lock_guard lock(openerMutex);
    installedOpener() = std::move(opener);
}

} // namespace Platform::DesktopServices
