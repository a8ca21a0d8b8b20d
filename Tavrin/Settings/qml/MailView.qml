import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Settings

// The support mail's compose sheet: recipient and subject as given, the body editable, and the
// three ways out. Each way out closes the sheet through the presenter's flag.
Rectangle {
    id: composer

    required property MailViewModel model

    implicitWidth: 390
    implicitHeight: 800
    color: Theme.systemBackground

    // "Label: value" above a separator.
    component HeaderField: Item {
        id: field
        property string label
        property string value
        width: parent.width
        height: Theme.rowHeight
        Row {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Theme.horizontalMargin
            anchors.rightMargin: Theme.horizontalMargin
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Label {
                text: field.label
                font: Theme.font("body")
                color: Theme.gray
            }
            Label {
                text: field.value
                font: Theme.font("body")
                color: Theme.label
                elide: Text.ElideRight
                width: parent.width - x
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            x: Theme.horizontalMargin
            width: parent.width - x
            height: 1
            color: Theme.separator
        }
    }

    NavigationBar {
        id: bar
        width: parent.width
        inlineTitle: true
        leading: TextButton {
            objectName: "mailCancelButton"
            text: composer.model.cancelTitle
            onClicked: composer.model.cancel()
        }
        trailing: [
            TextButton {
                objectName: "mailSendButton"
                text: composer.model.sendTitle
                prominent: true
                enabled: !composer.model.isSending
                onClicked: composer.model.send()
            },
            TextButton {
                objectName: "mailSaveDraftButton"
                text: composer.model.saveDraftTitle
                onClicked: composer.model.saveDraft()
            }
        ]
    }

    Column {
        id: fields
        anchors.top: bar.bottom
        width: parent.width
        HeaderField {
            objectName: "mailRecipients"
            label: composer.model.recipientsLabel
            value: composer.model.recipientsText
        }
        HeaderField {
            objectName: "mailSubject"
            label: composer.model.subjectLabel
            value: composer.model.subject
        }
    }

    // Why the message did not go out; the draft is kept.
    Rectangle {
        id: errorBanner
        objectName: "mailError"
        anchors.top: fields.bottom
        anchors.topMargin: visible ? 8 : 0
        x: Theme.horizontalMargin
        width: parent.width - 2 * Theme.horizontalMargin
        height: visible ? errorText.implicitHeight + 20 : 0
        visible: composer.model.errorMessage.length > 0
        radius: Theme.cornerRadius
        color: Theme.withOpacity(Theme.red, 0.12)
        Label {
            id: errorText
            anchors.centerIn: parent
            width: parent.width - 24
            text: composer.model.errorMessage
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Theme.font("subheadline")
            color: Theme.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    Flickable {
        id: bodyScroller
        anchors.top: errorBanner.bottom
        anchors.topMargin: errorBanner.visible ? 4 : 0
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: bodyArea.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        TextArea.flickable: TextArea {
            id: bodyArea
            objectName: "mailBody"
            text: composer.model.body
            wrapMode: TextEdit.Wrap
            font: Theme.font("body")
            color: Theme.label
            leftPadding: Theme.horizontalMargin
            rightPadding: Theme.horizontalMargin
            topPadding: 12
            background: Item {}
            onTextChanged: if (text !== composer.model.body) composer.model.body = text
            Accessible.name: composer.model.bodyLabel
        }
    }
}
