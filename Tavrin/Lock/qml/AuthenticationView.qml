import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Core as Core

// The lock screen: the lock symbol, the title and its line, the dots, the lockout countdown, the
// error and the keypad. The whole screen fades and shrinks as the view model leaves it.
Rectangle {
    id: screen

    required property Core.AuthenticationView model

    color: Theme.systemBackground
    opacity: model.opacity

    Behavior on opacity {
        NumberAnimation { duration: screen.model.fadeDurationMs; easing.type: screen.model.fadeEasingType }
    }

    Component.onCompleted: model.appear()

    Column {
        id: stack
        anchors.centerIn: parent
        width: parent.width - 2 * Theme.horizontalMargin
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
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.model.keypadVisible
            model: screen.model.keypad
        }
    }
}
