/*
 * Opens addresses through replaceable openers or the desktop. openUrl, canOpenUrl and openUrlAsync
 * each copy their installed function under one mutex and fall back to the desktop path when it is
 * empty. The settings address is matched by its text and sent to a known settings program. The
 * asynchronous path runs xdg-open or gio as a watched child and reports once;
 * showItemInFileManager tries the file manager's D-Bus interface before opening the folder.
 */
#include "Platform/Desktop/DesktopServices.h"

#include "Platform/Time/Scheduler.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace Platform::DesktopServices {

namespace {

// Guards the installed function slots; callers take copies under it and run them after it is
// released.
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

// Tried in this order, each with its notifications page as the single argument.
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
        // A program that is found but fails to start lets the next one be tried.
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
    // Any valid address with a scheme counts as openable; no handler is looked up. "mailto:x"
    // passes, "x" without a scheme does not.
    return url.isValid() && !url.scheme().isEmpty();
}

// Returns a copy so the caller invokes it after the lock is released, letting an opener install
// another without deadlock.
UrlOpener installed(UrlOpener& slot)
{
    std::lock_guard lock(openerMutex);
    return slot;
}

AsyncUrlOpener& installedAsyncOpener()
{
    static AsyncUrlOpener opener;
    return opener;
}

// The desktop's own opener, as a child process watched without blocking. It may run the handler in
// the foreground, so one still running after a while has handed the address over.
void launchOpener(const QUrl& url, const Completion& done)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Fully encoded so the child gets an ASCII address; for gio the arguments become "open"
    // followed by the address.
    QStringList arguments{url.toString(QUrl::FullyEncoded)};
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        arguments.prepend(QStringLiteral("open"));
    }
    if (program.isEmpty()) {
        Scheduler::current().mainAsync([done] { done(QStringLiteral("no program opens addresses (xdg-open, gio)")); });
        return;
    }
    // Shared by the failure, exit and timer paths so done runs once: whichever comes first wins.
    auto reported = std::make_shared<bool>(false);
    auto report = [reported, done](std::optional<QString> error) {
        if (*reported)
            return;
        *reported = true;
        done(std::move(error));
    };
    // Not parented: the handler keeps running when the asker goes away.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Only FailedToStart is handled here; a process that never started emits no finished, so it is
    // deleted here.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            report(QFileInfo(process->program()).fileName() + QStringLiteral(" could not start: ") + process->errorString());
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, report](int exitCode, QProcess::ExitStatus status) {
        // A nonzero exit or a crash reports that no handler took the address, giving the exit
        // code.
        if (status == QProcess::NormalExit && exitCode == 0)
            report(std::nullopt);
        else
            report(QFileInfo(process->program()).fileName() +
                   QStringLiteral(" found no handler (exit status %1)").arg(exitCode));
        process->deleteLater();
    });
    process->start();
    // The timer holds report, not the process, so firing after an earlier report does nothing;
    // xdg-open still running after 3 s counts as handed over.
    Scheduler::current().mainAsyncAfter(handOverSeconds, [report] { report(std::nullopt); });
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

void openUrlAsync(const QUrl& url, QObject* context, Completion done)
{
    QPointer<QObject> guard(context);
    // Drops the report when context is destroyed before the opener answers.
    Completion guarded = [guard, done](std::optional<QString> error) {
        if (guard)
            done(std::move(error));
    };
    AsyncUrlOpener opener;
    {
        std::lock_guard lock(openerMutex);
        opener = installedAsyncOpener();
    }
    if (opener)
        opener(url, guarded);
    else
        launchOpener(url, guarded);
}

void showItemInFileManager(const QString& path, QObject* context, Completion done, QDBusConnection bus)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (!bus.isConnected()) {
        openUrlAsync(folder, context, std::move(done));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the file's URI list and an empty startup id.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Parented to context, so the pending call and its callback end with context.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, folder, context, done] {
        watcher->deleteLater();
        // Any error, including no file manager service or a 5000 ms timeout, falls back to opening
        // the containing folder.
        if (watcher->isError())
            openUrlAsync(folder, context, done);
        else
            done(std::nullopt);
    });
}

void setAsyncUrlOpener(AsyncUrlOpener opener)
{
    std::lock_guard lock(openerMutex);
    installedAsyncOpener() = std::move(opener);
}

void setUrlChecker(UrlOpener checker)
{
    std::lock_guard lock(openerMutex);
    installedChecker() = std::move(checker);
}

} // namespace Platform::DesktopServices
