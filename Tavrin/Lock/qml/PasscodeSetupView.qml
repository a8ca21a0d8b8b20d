pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Lock

// Choosing a passcode: the first entry, its confirmation, then the confirmation screen, under a
// bar whose buttons follow the view model's stage. Closing is the presenter's business
// (the view model's closeRequested).
Rectangle {
    id: screen

    required property PasscodeSetupViewModel model

    color: Theme.systemBackground
    focus: true
    Keys.onPressed: event => keypad.handleKey(event)

    NavigationBar {
        id: bar
        width: parent.width
        inlineTitle: true
        title: screen.model.navigationTitle
        leading: TextButton {
            objectName: "leadingButton"
            visible: screen.model.leadingButtonVisible
            text: screen.model.leadingButtonTitle
            onClicked: {
                screen.model.pressLeadingButton()
                keypad.forceActiveFocus()
            }
        }
        trailing: TextButton {
            objectName: "trailingButton"
            text: screen.model.trailingButtonTitle
            enabled: screen.model.trailingButtonEnabled
            onClicked: {
                screen.model.pressTrailingButton()
                keypad.forceActiveFocus()
            }
        }
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // Each column shrinks as a whole to fit a small window, so every key stays on screen.
        function fit(column) {
            if (height <= 0 || column.implicitHeight <= 0)
                return 1
            return Math.max(0.3, Math.min(1, (height - 16) / column.implicitHeight))
        }

        Column {
            id: entry
            objectName: "setupColumn"
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.horizontalMargin
            spacing: 20
            scale: body.fit(entry)
            visible: !screen.model.showSuccess

            Label {
                objectName: "stageTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.model.stageTitle
                font: Theme.font("title2")
                color: Theme.label
            }

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.model.stageSubtitle
                font: Theme.font("subheadline")
                color: Theme.color(screen.model.stageSubtitleColor)
            }

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: screen.model.stageNoteVisible
                text: screen.model.stageNote
                font: Theme.font("caption")
                color: Theme.secondary
            }

            PasscodeDotsView {
                anchors.horizontalCenter: parent.horizontalCenter
                model: screen.model.dots
            }

            Label {
                objectName: "errorMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: screen.model.hasErrorMessage
                text: screen.model.errorMessage
                font: Theme.font("body")
                color: Theme.color(screen.model.errorColor)
            }

            NumericPadView {
                id: keypad
                anchors.horizontalCenter: parent.horizontalCenter
                model: screen.model.keypad
            }
        }

        Column {
            id: success
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.horizontalMargin
            spacing: 12
            scale: body.fit(success)
            visible: screen.model.showSuccess

            FramedSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                width: screen.model.successSymbolSize
                height: screen.model.successSymbolSize
                name: screen.model.successSymbol
                color: Theme.color(screen.model.successSymbolColor)
            }

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.model.successTitle
                font: Theme.font("title", Font.Bold)
                color: Theme.label
            }

            Repeater {
                model: [screen.model.successLine1, screen.model.successLine2]
                Label {
                    required property string modelData
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: modelData
                    font: Theme.font("body")
                    color: Theme.color(screen.model.successLinesColor)
                }
            }

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                topPadding: screen.model.successWarningSpacing
                text: screen.model.successWarning
                font: Theme.font("footnote")
                color: Theme.color(screen.model.successWarningColor)
            }
        }
    }
}
