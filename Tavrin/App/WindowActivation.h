#pragma once

#include <QString>

class QWindow;

namespace Platform {
class UserNotificationCenter;
}

namespace Tavrin {

// Brings the window to the front with the keyboard: shown, restored when minimised, raised and
// activated. `activationToken` is the desktop's permission to take the focus (Wayland), or empty.
void raiseWindow(QWindow& window, const QString& activationToken = {});

// Opening one of the app's notifications raises `window` (while it exists).
void raiseOnNotificationOpen(Platform::UserNotificationCenter& center, QWindow* window);

} // namespace Tavrin
