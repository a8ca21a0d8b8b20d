/*
 * Tracks whether input is keyboard-driven by filtering every event sent through the application
 * object. The flag is exposed to QML as a singleton, and keyboardChanged fires only when the flag
 * actually flips.
 */
#include "Tavrin/Kit/InputMode.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>

namespace Tavrin {

InputMode& InputMode::instance()
{
    static auto* mode = new InputMode; // lives as long as the process; QML holds it without owning it
    return *mode;
}

InputMode* InputMode::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

InputMode::InputMode()
{
    // The filter is installed only if the application exists when instance() first runs; otherwise
    // the flag stays false for good.
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool InputMode::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboard(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboard(false);
        break;
    default:
        break;
    }
    // Returning false lets every event continue to its receiver; the filter only observes.
    return false;
}

void InputMode::setKeyboard(bool keyboard)
{
    if (keyboard_ == keyboard)
        return;
    keyboard_ = keyboard;
    emit keyboardChanged();
}

} // namespace Tavrin
