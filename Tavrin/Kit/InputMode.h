#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace Tavrin {

// Whether the user is working with the keyboard: true after a key press, false again after a
// mouse, touch or tablet press. Controls show their focus ring only while it is true, so a click
// never leaves a ring behind. One per process, following every window's input.
class InputMode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    static InputMode& instance();
    static InputMode* create(QQmlEngine*, QJSEngine*); // the QML singleton: the one instance
    bool keyboard() const { return keyboard_; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputMode();
    void setKeyboard(bool keyboard);

    bool keyboard_ = false;
};

} // namespace Tavrin
