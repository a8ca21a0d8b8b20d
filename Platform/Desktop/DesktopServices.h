#pragma once

#include <QString>
#include <QUrl>

#include <functional>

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

} // namespace Platform::DesktopServices
