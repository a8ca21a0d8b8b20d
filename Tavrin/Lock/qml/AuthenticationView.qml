import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Lock

// The lock screen: the lock symbol, the title and its line, the dots, the lockout countdown, the
// error and the keypad. The whole screen fades and shrinks as the view model leaves it.
Rectangle {
    id: screen

    required property AuthenticationViewModel model

    color: Theme.systemBackground
    opacity: model.opacity

    Behavior on opacity {
        NumberAnimation { duration: screen.model.fadeDurationMs; easing.type: screen.model.fadeEasingType }
    }

    Component.onCompleted: model.appear()
    // The screen takes the keyboard when it shows; the keypad's view model decides what a key does.
    focus: true
    Keys.onPressed: event => keypad.handleKey(event)
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("잠금 화면")
    Accessible.focusable: true

    // The column shrinks as a whole to fit a small window, so every key stays on screen.
    readonly property real fit: height > 0 && stack.implicitHeight > 0
                                ? Math.max(0.3, Math.min(1, (height - 2 * Theme.horizontalMargin) / stack.implicitHeight))
                                : 1

    // Fitting is immediate; only the leaving zoom is animated.
    Item {
        anchors.centerIn: parent
        width: stack.width
        height: stack.implicitHeight
        scale: screen.fit

        Column {
            id: stack
            objectName: "lockColumn"
            width: screen.width - 2 * Theme.horizontalMargin
            spacing: 20
            scale: screen.model.scale

            Behavior on scale {
                NumberAnimation { duration: screen.model.fadeDurationMs; easing.type: screen.model.fadeEasingType }
            }

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: screen.model.lockSymbolWidth
                height: screen.model.lockSymbolHeight + 20
                FramedSymbol {
                    width: parent.width
                    height: screen.model.lockSymbolHeight
                    name: screen.model.lockSymbol
                    color: Theme.color(screen.model.lockSymbolColor)
                }
            }

            Label {
                objectName: "title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.model.title
                font: Theme.font("title2", Font.Bold)
                color: Theme.label
            }

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: screen.model.subtitleVisible
                text: screen.model.subtitle
                font: Theme.font("subheadline")
                color: Theme.gray
            }

            PasscodeDotsView {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 20
                visible: screen.model.dotsVisible
                model: screen.model.dots
            }

            Label {
                objectName: "lockedText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: screen.model.isLocked
                text: screen.model.lockedText
                font: Theme.font("body")
                color: Theme.gray
            }

            Row {
                objectName: "checking"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                visible: screen.model.isChecking
                BusyIndicator {
                    width: 24
                    height: 24
                    running: parent.visible
                    Accessible.ignored: true
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.model.checkingText
                    font: Theme.font("body")
                    color: Theme.gray
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Label {
                objectName: "errorMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: screen.model.hasErrorMessage
                topPadding: 10
                text: screen.model.errorMessage
                font: Theme.font("body")
                color: Theme.color(screen.model.errorColor)
            }

            NumericPadView {
                id: keypad
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.model.keypadVisible
                model: screen.model.keypad
            }
        }
    }
}
