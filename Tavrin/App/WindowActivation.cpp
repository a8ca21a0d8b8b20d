/*
 * Brings a window to the front: raiseWindow restores a minimised window, then shows, raises and
 * activates it, and raiseOnNotificationOpen makes that the notification centre's open-app action.
 */
#include "Tavrin/App/WindowActivation.h"

#include "Platform/Desktop/UserNotificationCenter.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace Tavrin {

void raiseWindow(QWindow& window, const QString& activationToken)
{
    // The token goes into the environment only on Wayland platforms, and is set before
    // requestActivate is called.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

void raiseOnNotificationOpen(Platform::UserNotificationCenter& center, QWindow* window)
{
    // The QPointer turns null once the window is destroyed, so a later notification open then does
    // nothing.
    center.setOpenApp([window = QPointer<QWindow>(window)](const QString& activationToken) {
        if (window)
            raiseWindow(*window, activationToken);
    });
}

} // namespace Tavrin
