import QtQuick
import QtQuick.Controls.Basic

// The edit menu of a text editor: 잘라내기, 복사, 붙여넣기, 모두 선택. The editor opens it on a right
// click or the Menu key (openAtCursor); keep its selection persistent so that the menu can act on it.
Menu {
    id: menu

    required property TextEdit editor // a TextEdit or a TextArea

    function openAt(x, y) { popup(editor, x, y) }
    // Typing goes on where it was.
    onClosed: editor.forceActiveFocus()
    function openAtCursor() {
        const caret = editor.cursorRectangle
        popup(editor, caret.x, caret.y + caret.height)
    }

    component EditItem: MenuItem {
        id: item
        objectName: "edit:" + text
        font.pixelSize: Theme.body
        Accessible.name: text
        Accessible.onPressAction: if (enabled) { item.triggered(); menu.dismiss() }
    }

    EditItem {
        text: qsTr("잘라내기")
        enabled: !menu.editor.readOnly && menu.editor.selectedText.length > 0
        onTriggered: menu.editor.cut()
    }
    EditItem {
        text: qsTr("복사")
        enabled: menu.editor.selectedText.length > 0
        onTriggered: menu.editor.copy()
    }
    EditItem {
        text: qsTr("붙여넣기")
        enabled: !menu.editor.readOnly && menu.editor.canPaste
        onTriggered: menu.editor.paste()
    }
    EditItem {
        text: qsTr("모두 선택")
        enabled: menu.editor.length > 0
        onTriggered: menu.editor.selectAll()
    }
}
