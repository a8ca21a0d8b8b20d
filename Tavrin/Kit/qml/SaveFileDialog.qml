pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Qt.labs.folderlistmodel

// The app's own save dialog, for desktops without a file chooser of their own: the folder it
// names, its folders and files with their dates, a name field as wide as the window, and save and
// cancel. Its interface follows Qt's FileDialog (currentFolder, selectedFile, open(), reject(),
// accepted()).
Popup {
    id: dialog

    property string title
    property url currentFolder
    property url selectedFile
    property var nameFilters: []
    signal accepted()
    signal rejected()

    function reject() {
        close()
        rejected()
    }
    function accept() {
        if (nameField.text.length === 0)
            return
        selectedFile = String(currentFolder).replace(/\/$/, "") + "/" + encodeURIComponent(nameField.text)
        close()
        accepted()
    }

    onAboutToShow: {
        const file = String(selectedFile)
        nameField.text = file.length > 0 ? decodeURIComponent(file.substring(file.lastIndexOf("/") + 1)) : ""
        nameField.forceActiveFocus()
        nameField.selectAll()
    }

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 390
    height: parent ? parent.height : 844
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    background: Rectangle { color: Theme.systemBackground }

    Column {
        anchors.fill: parent
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        Item {
            width: parent.width
            height: 52
            TextButton {
                objectName: "saveDialogCancel"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("취소")
                onClicked: dialog.reject()
            }
            Label {
                anchors.centerIn: parent
                width: parent.width - 180
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: dialog.title
                font: Theme.font("headline")
                color: Theme.label
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextButton {
                objectName: "saveDialogSave"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("저장")
                prominent: true
                enabled: nameField.text.length > 0
                onClicked: dialog.accept()
            }
        }

        Row {
            x: Theme.horizontalMargin
            width: parent.width - 2 * Theme.horizontalMargin
            height: 48
            spacing: 8
            Label {
                id: nameLabel
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("이름")
                font: Theme.font("body")
                color: Theme.label
            }
            TextField {
                id: nameField
                objectName: "saveDialogName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - nameLabel.width - parent.spacing
                font: Theme.font("body")
                color: Theme.label
                placeholderText: qsTr("파일 이름")
                placeholderTextColor: Theme.gray
                selectByMouse: true
                background: Rectangle { radius: 8; color: Theme.searchFieldFill }
                Accessible.name: qsTr("파일 이름")
                Keys.onReturnPressed: dialog.accept()
                Keys.onEnterPressed: dialog.accept()
            }
        }

        Item {
            width: parent.width
            height: 40
            TextButton {
                id: upButton
                objectName: "saveDialogUp"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.up"
                text: qsTr("상위 폴더")
                textSize: Theme.subheadline
                enabled: String(dialog.currentFolder).replace(/\/$/, "") !== "file://"
                onClicked: dialog.currentFolder = folderModel.parentFolder
            }
            Label {
                objectName: "saveDialogFolder"
                anchors.left: upButton.right
                anchors.right: parent.right
                anchors.rightMargin: Theme.horizontalMargin
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideMiddle
                text: decodeURIComponent(String(dialog.currentFolder).replace(/^file:\/\//, ""))
                font: Theme.font("footnote")
                color: Theme.gray
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.separator }

        ListView {
            id: list
            objectName: "saveDialogList"
            width: parent.width
            height: dialog.height - 52 - 48 - 40 - 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: FolderListModel {
                id: folderModel
                folder: dialog.currentFolder
                showDirsFirst: true
                nameFilters: dialog.nameFilters
                sortCaseSensitive: false
            }
            delegate: ItemDelegate {
                id: entry
                required property string fileName
                required property url fileUrl
                required property bool fileIsDir
                required property date fileModified
                width: ListView.view.width
                height: Theme.rowHeight
                leftPadding: Theme.horizontalMargin
                rightPadding: Theme.horizontalMargin
                text: fileName
                contentItem: RowLayout {
                    spacing: 8
                    SymbolImage {
                        Layout.alignment: Qt.AlignVCenter
                        name: entry.fileIsDir ? "folder" : "waveform"
                        size: Theme.body
                        color: entry.fileIsDir ? Theme.blue : Theme.gray
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: entry.fileName
                        elide: Text.ElideMiddle
                        font: Theme.font("body")
                        color: Theme.label
                    }
                    Label {
                        Layout.alignment: Qt.AlignVCenter
                        text: Qt.formatDateTime(entry.fileModified, "yyyy-MM-dd HH:mm")
                        font: Theme.font("footnote")
                        color: Theme.gray
                    }
                }
                background: Rectangle { color: entry.down || entry.hovered ? Theme.rowHover : "transparent" }
                onClicked: {
                    if (fileIsDir)
                        dialog.currentFolder = fileUrl
                    else
                        nameField.text = fileName
                }
                Accessible.role: Accessible.ListItem
                Accessible.name: fileName
                Accessible.onPressAction: clicked()
            }
        }
    }
}
