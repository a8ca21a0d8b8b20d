import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Tavrin.Kit
import Tavrin.Archive

// The share sheet of an exported copy: the file and the share text, then saving it elsewhere,
// showing it in the file manager or copying it. Every way of closing it ends the sharing in the
// detail view model, which removes the copy.
Sheet {
    id: sheet

    required property RecordingDetailViewModel detail
    readonly property ShareSheetModel share: detail.shareSheet

    objectName: "shareSheet"
    accessibleName: qsTr("공유")
    open: detail.isShareSheetPresented
    heightFraction: 0.5
    onDismissed: detail.dismissShareSheet()
    // The file dialog is a window of its own: it closes with the sheet, and when the lock screen
    // comes back and the archive (this sheet included) goes away.
    onOpenChanged: if (!open) saveDialog.close()
    Component.onDestruction: saveDialog.close()

    Column {
        anchors.fill: parent
        anchors.leftMargin: Theme.horizontalMargin
        anchors.rightMargin: Theme.horizontalMargin
        spacing: 12

        Rectangle {
            width: parent.width
            height: item.implicitHeight + 24
            radius: Theme.cornerRadius
            color: Theme.systemGray6

            Row {
                id: item
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                width: parent.width - 24
                spacing: 12
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "waveform"
                    size: 40
                    color: Theme.orange
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 52
                    spacing: 2
                    Label {
                        objectName: "shareFileName"
                        width: parent.width
                        text: sheet.share ? sheet.share.fileName : ""
                        elide: Text.ElideMiddle
                        font: Theme.font("headline")
                        color: Theme.label
                    }
                    Label {
                        objectName: "shareText"
                        width: parent.width
                        text: sheet.share ? sheet.share.text : ""
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.subheadline
                        color: Theme.secondary
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: actions.implicitHeight
            radius: Theme.cornerRadius
            color: Theme.systemGray6

            Column {
                id: actions
                width: parent.width
                TextButton {
                    objectName: "saveToFile"
                    width: parent.width
                    text: qsTr("파일로 저장")
                    symbol: "square.and.arrow.down"
                    onClicked: sheet.share.chooseSaveLocation(sheet.Window.window)
                }
                Rectangle { x: 12; width: parent.width - 12; height: 1; color: Theme.separator }
                TextButton {
                    objectName: "showInFileManager"
                    width: parent.width
                    text: qsTr("파일 관리자에서 보기")
                    symbol: "folder"
                    onClicked: sheet.share.showInFileManager()
                }
                Rectangle { x: 12; width: parent.width - 12; height: 1; color: Theme.separator }
                TextButton {
                    objectName: "copyToClipboard"
                    width: parent.width
                    text: qsTr("클립보드에 복사")
                    symbol: "doc.on.doc"
                    onClicked: sheet.share.copyToClipboard()
                }
            }
        }

        Label {
            objectName: "shareStatus"
            width: parent.width
            visible: text.length > 0
            text: sheet.share ? sheet.share.status : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.footnote
            color: sheet.share && sheet.share.statusIsError ? Theme.red : Theme.secondary
        }

        TextButton {
            objectName: "closeShareSheet"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("닫기")
            prominent: true
            onClicked: sheet.detail.dismissShareSheet()
        }
    }

    // Without the desktop's file chooser, the app's own, in the folder it names.
    Connections {
        target: sheet.share
        function onFallbackDialogRequested(folder, location) {
            saveDialog.currentFolder = folder
            saveDialog.selectedFile = location
            saveDialog.open()
            // A dialog that could not be made stays hidden; say so.
            if (!saveDialog.visible)
                sheet.share.reportSaveDialogFailure("the file dialog did not open")
        }
    }

    SaveFileDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: qsTr("파일로 저장")
        nameFilters: ["*.m4a", "*.wav"]
        onAccepted: if (sheet.share) sheet.share.saveCopyTo(selectedFile)
    }
}
