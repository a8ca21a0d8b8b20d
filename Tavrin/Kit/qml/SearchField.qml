import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit

// A rounded search field with a magnifying glass and a clear button. `text` follows the owner;
// every change of the text (typing, clearing, Escape, a screen reader's edit) is reported by
// edited(text). focusInput() puts the keyboard into it (Ctrl+F).
Rectangle {
    id: field

    property alias text: input.text
    property string placeholder: qsTr("검색")
    signal edited(string text)
    // Enter or Down: the keyboard goes on to what the search found.
    signal moveToResults()

    function focusInput() {
        input.forceActiveFocus(Qt.ShortcutFocusReason)
        input.selectAll()
    }

    implicitWidth: 358
    implicitHeight: 36
    radius: 10
    color: Theme.searchFieldFill

    SymbolImage {
        id: glass
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: 20
        color: Theme.gray
    }

    TextField {
        id: input
        objectName: "searchInput"
        anchors.left: glass.right
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: clearButton.visible ? 0 : 8
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        background: null
        placeholderText: field.placeholder
        placeholderTextColor: Theme.gray
        font.pixelSize: Theme.body
        color: Theme.label
        selectByMouse: true
        inputMethodHints: Qt.ImhNoPredictiveText
        onTextChanged: field.edited(text)
        // Escape clears the text; on an empty field it is left to the screen.
        Keys.onEscapePressed: event => {
            if (text.length > 0)
                clear()
            else
                event.accepted = false
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Down) {
                field.moveToResults()
                event.accepted = true
            }
        }
        HoverHandler { cursorShape: Qt.IBeamCursor }
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
    }

    FocusRing { target: field; targetRadius: field.radius; visible: input.activeFocus && InputMode.keyboard }

    IconButton {
        id: clearButton
        objectName: "searchClear"
        visible: input.text.length > 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: field.height
        implicitWidth: 32
        symbol: "xmark"
        symbolSize: 18
        tint: Theme.gray
        description: qsTr("검색어 지우기")
        onClicked: input.clear()
    }
}
