pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Lock

// The on-screen keypad: four rows of round keys and, when biometrics need setting up, a notice.
// Keys and the keyboard's digits and Backspace only forward presses to the view model.
Column {
    id: pad

    required property NumericPadViewModel model

    spacing: model.rowSpacing
    focus: true
    // The view model refuses every key while disabled; the keys show it too.
    enabled: model.enabled

    component Key: AbstractButton {
        width: pad.model.keySize
        height: pad.model.keySize
        padding: 0
        focusPolicy: Qt.NoFocus
        opacity: down ? 0.4 : 1
        Accessible.role: Accessible.Button
        Accessible.onPressAction: if (enabled) clicked()
    }

    component DigitKey: Key {
        id: digitKey
        property string digit
        objectName: "digitKey" + digit
        contentItem: Text {
            text: digitKey.digit
            font: Theme.font("title", Font.DemiBold)
            color: Theme.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        background: Rectangle {
            radius: pad.model.keyCornerRadius
            color: Theme.withOpacity(Theme.color(pad.model.digitBackgroundColor), pad.model.digitBackgroundOpacity)
        }
        Accessible.name: digit
        onClicked: pad.model.pressDigit(Number(digit))
    }

    component SymbolKey: Key {
        id: symbolKey
        property string symbol
        property color tint
        contentItem: SymbolImage {
            name: symbolKey.symbol
            size: Theme.title
            color: symbolKey.tint
        }
        background: Item {}
        // Only a symbol: its name shows on hover and is read as the description too.
        ToolTip.text: symbolKey.Accessible.name
        ToolTip.visible: hovered && ToolTip.text.length > 0
        ToolTip.delay: Theme.toolTipDelay
        Accessible.description: symbolKey.Accessible.name
    }

    Repeater {
        model: pad.model.digitRows
        Row {
            required property var modelData
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: pad.model.keySpacing
            Repeater {
                model: parent.modelData
                DigitKey {
                    required property string modelData
                    digit: modelData
                }
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: pad.model.keySpacing

        Item {
            width: pad.model.keySize
            height: pad.model.keySize
            SymbolKey {
                objectName: "biometricKey"
                visible: pad.model.biometricKeyVisible
                symbol: pad.model.biometricSymbol
                tint: Theme.color(pad.model.biometricColor)
                Accessible.name: pad.model.biometricAccessibleName
                onClicked: pad.model.pressBiometric()
            }
        }
        DigitKey {
            digit: pad.model.bottomDigit
        }
        SymbolKey {
            objectName: "deleteKey"
            symbol: pad.model.deleteSymbol
            tint: Theme.color(pad.model.deleteColor)
            Accessible.name: pad.model.deleteAccessibleName
            onClicked: pad.model.pressDelete()
        }
    }

    Label {
        objectName: "biometricNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: pad.model.noticeVisible
        topPadding: pad.model.noticeSpacing
        text: pad.model.noticeText
        font: Theme.font("footnote")
        color: Theme.color(pad.model.noticeColor)
    }

    Keys.onPressed: event => pad.handleKey(event)

    // Digits of the main row and of the keypad, and Backspace/Delete, as on a phone's keypad.
    function handleKey(event) {
        if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
            pad.model.pressDelete()
            event.accepted = true
        } else if (event.text.length === 1 && event.text >= "0" && event.text <= "9") {
            pad.model.pressDigit(Number(event.text))
            event.accepted = true
        }
    }
}
