import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Settings

// "다른 컴퓨터와 동기화": the archive folder's path with a copy button, what to share, and what the
// synchronizer on this computer says about the folder.
Rectangle {
    id: page

    required property SyncSetupViewModel model

    implicitWidth: 390
    implicitHeight: 600
    color: Theme.groupedBackground

    NavigationBar {
        id: bar
        width: parent.width
        inlineTitle: true
        color: Theme.groupedBackground
        title: page.model.title
        trailing: TextButton {
            objectName: "syncDoneButton"
            text: page.model.doneTitle
            prominent: true
            onClicked: page.model.isShowing = false
        }
    }

    Column {
        anchors.top: bar.bottom
        anchors.topMargin: 12
        x: Theme.horizontalMargin
        width: parent.width - 2 * Theme.horizontalMargin
        spacing: 14

        Rectangle {
            width: parent.width
            height: pathColumn.implicitHeight + 24
            radius: Theme.cornerRadius
            color: Theme.systemBackground
            Column {
                id: pathColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                Label {
                    text: page.model.folderLabel
                    font: Theme.font("footnote")
                    color: Theme.gray
                }
                Label {
                    objectName: "syncFolderPath"
                    width: parent.width
                    text: page.model.folderPath
                    wrapMode: Text.WrapAnywhere
                    font: Theme.font("body")
                    color: Theme.label
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TextButton {
                    objectName: "syncCopyButton"
                    text: page.model.copyTitle
                    enabled: page.model.folderPath.length > 0
                    onClicked: page.model.copyPath()
                }
            }
        }

        Label {
            objectName: "syncShareText"
            width: parent.width
            text: page.model.shareText
            wrapMode: Text.Wrap
            font: Theme.font("subheadline")
            color: Theme.label
        }

        Label {
            objectName: "syncStatus"
            width: parent.width
            text: page.model.statusText
            wrapMode: Text.Wrap
            font: Theme.font("subheadline")
            color: Theme.gray
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
