#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// Opening addresses and this app's page of the desktop settings.
namespace Platform::DesktopServices {

// The address that stands for this app's settings page.
QString openSettingsUrlString(); // "app-settings:"

// Opens the address; the settings address opens the desktop's notification settings where a
// settings application exists. False when nothing could open it.
bool openUrl(const QUrl& url);

// Whether openUrl has something to open the address with: for the settings address, whether the
// desktop has a notification settings page.
bool canOpenUrl(const QUrl& url);

using UrlOpener = std::function<bool(const QUrl&)>;
// Tests: an empty opener restores the real one.
void setUrlOpener(UrlOpener opener);
// Tests: an empty checker restores the real one.
void setUrlChecker(UrlOpener checker);

// What an asynchronous hand-off reports: none when it was handed over, else the reason.
using Completion = std::function<void(std::optional<QString> error)>;

// Hands the address to the desktop's handler (xdg-open, else gio) without blocking. A handler still
// running after `handOverSeconds` has taken the address. `done` runs on the main thread while
// `context` lives.
void openUrlAsync(const QUrl& url, QObject* context, Completion done);
constexpr double handOverSeconds = 3.0;

// Shows the file selected in the desktop's file manager (org.freedesktop.FileManager1 ShowItems on
// `bus`), or opens its folder when no file manager answers there. `done` as above.
void showItemInFileManager(const QString& path, QObject* context, Completion done,
                           QDBusConnection bus = QDBusConnection::sessionBus());

using AsyncUrlOpener = std::function<void(const QUrl&, Completion)>;
// Tests: an empty opener restores the real one.
void setAsyncUrlOpener(AsyncUrlOpener opener);

} // namespace Platform::DesktopServices
