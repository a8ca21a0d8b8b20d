import QtQuick
import QtQuick.Controls.Basic

// A labelled switch that shows `checked` and reports the user's flips through toggled(wanted);
// the owner decides what becomes of the value, so a refused flip springs back.
Item {
    id: row

    property string text
    property bool checked
    signal toggled(bool wanted)

    implicitWidth: label.implicitWidth + toggle.implicitWidth + 24
    implicitHeight: Theme.rowHeight

    function flip() {
        if (!enabled)
            return
        const wanted = !row.checked
        toggle.checked = Qt.binding(() => row.checked)
        row.toggled(wanted)
    }

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        font.pixelSize: Theme.body
        color: row.enabled ? Theme.label : Theme.gray
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    Switch {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        implicitWidth: 51
        implicitHeight: 31
        checked: row.checked
        enabled: row.enabled
        onToggled: row.flip()

        indicator: Rectangle {
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            implicitWidth: 51
            implicitHeight: 31
            radius: height / 2
            color: toggle.checked ? Theme.green : Theme.systemGray5
            opacity: toggle.enabled ? 1 : 0.5
            Behavior on color { ColorAnimation { duration: 120 } }
            Rectangle {
                width: 27
                height: 27
                radius: height / 2
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: Theme.white
                border.color: Theme.withOpacity(Theme.black, 0.06)
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
        contentItem: Item {}

        Accessible.role: Accessible.CheckBox
        Accessible.name: row.text
        Accessible.checkable: true
        Accessible.checked: row.checked
        Accessible.onToggleAction: row.flip()
        Accessible.onPressAction: row.flip()
    }
}
