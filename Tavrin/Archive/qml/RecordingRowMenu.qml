import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Tavrin.Kit
import Tavrin.Archive

// The context menu of a row of the archive: 재생, 내보내기, 파일 관리자에서 보기 and 삭제 for one
// recording; 내보내기 and 삭제 of all of them when the row is one of several selected.
Menu {
    id: menu

    required property RecordingsListViewModel viewModel
    property int row: -1
    // How many recordings the menu acts on.
    property int actsOn: 1

    // Opens for `row` at (x, y) of `item`. A row outside the selection becomes the selection.
    function openFor(item, row, x, y) {
        const rows = viewModel.rows
        if (!rows.isSelected(row))
            viewModel.selectOnly(row)
        menu.row = row
        menu.actsOn = Math.max(1, rows.selectedCount)
        popup(item, x, y)
    }

    objectName: "rowMenu"
    padding: 6
    background: Rectangle {
        implicitWidth: 220
        radius: 12
        color: Theme.systemBackground
        border.color: Theme.separator
    }

    component Entry: MenuItem {
        id: entry
        property string symbol
        property color tint: Theme.label
        height: visible ? implicitHeight : 0
        contentItem: Row {
            spacing: 8
            SymbolImage { name: entry.symbol; size: Theme.body; color: entry.tint; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: entry.text
                font.pixelSize: Theme.body
                color: entry.tint
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 8
            color: entry.highlighted || entry.hovered ? Theme.hoverFill : "transparent"
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        Accessible.onPressAction: triggered()
    }

    Entry {
        objectName: "rowMenuPlay"
        visible: menu.actsOn === 1
        text: qsTr("재생")
        symbol: "play.circle.fill"
        onTriggered: menu.viewModel.playRow(menu.row)
    }
    Entry {
        objectName: "rowMenuExport"
        text: qsTr("내보내기")
        symbol: "tray.and.arrow.up"
        onTriggered: menu.actsOn === 1 ? menu.viewModel.exportRow(menu.row) : folderChooser.open()
    }
    Entry {
        objectName: "rowMenuShowInFolder"
        visible: menu.actsOn === 1
        text: qsTr("파일 관리자에서 보기")
        symbol: "folder"
        onTriggered: menu.viewModel.showRowInFileManager(menu.row)
    }
    Entry {
        objectName: "rowMenuDelete"
        text: qsTr("삭제")
        symbol: "trash"
        tint: Theme.red
        onTriggered: menu.actsOn === 1 ? menu.viewModel.requestDelete(menu.row) : menu.viewModel.requestDeleteSelection()
    }

    FolderDialog {
        id: folderChooser
        objectName: "exportFolderChooser"
        title: qsTr("내보낼 폴더")
        onAccepted: menu.viewModel.exportSelection(selectedFolder)
    }
}
