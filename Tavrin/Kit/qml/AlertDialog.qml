pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A centred alert shown exactly while `open`. buttons: [{ text, role }] with role "cancel",
// "destructive" or "default"; a choice emits buttonClicked(index into buttons, role) and the
// owner then clears `open`. With two buttons the cancel one sits on the leading side, with more
// it comes last. Escape chooses the cancel button.
Item {
    id: alert

    property bool open: false
    property string title
    property string message
    property var buttons: []
    signal buttonClicked(int index, string role)

    readonly property bool sideBySide: buttons.length === 2
    readonly property int cancelIndex: buttons.findIndex(button => button.role === "cancel")
    readonly property var displayOrder: {
        const order = buttons.map((button, index) => index).filter(index => index !== cancelIndex)
        if (cancelIndex < 0)
            return order
        return sideBySide ? [cancelIndex].concat(order) : order.concat([cancelIndex])
    }

    // Where the overlay is drawn: the nearest enclosing item that presents overlays (the app's
    // content layer, which the lock screen covers), else the window's content.
    function overlayHost() {
        for (let item = alert.parent; item; item = item.parent) {
            if (item.presentsOverlays === true)
                return item
        }
        return alert.Window.contentItem
    }

    function choose(index) {
        const button = buttons[index]
        if (button)
            buttonClicked(index, button.role ? button.role : "default")
    }

    // What had the keyboard when the alert opened gets it back when it closes.
    property Item opener: null
    function holds(item) {
        for (let inside = item; inside; inside = inside.parent) {
            if (inside === layer)
                return true
        }
        return false
    }
    function returnFocus() {
        if (opener && opener.visible && opener.enabled && !alert.open)
            opener.forceActiveFocus()
        opener = null
    }

    onOpenChanged: {
        if (open) {
            const focused = alert.Window.activeFocusItem
            opener = focused && !holds(focused) ? focused : null
            layer.forceActiveFocus()
        } else if (opener) {
            Qt.callLater(returnFocus)
        }
    }

    FocusScope {
        id: layer
        parent: alert.overlayHost()
        anchors.fill: parent
        z: 200
        enabled: alert.open
        visible: opacity > 0
        opacity: alert.open ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Keys.onEscapePressed: if (alert.cancelIndex >= 0) alert.choose(alert.cancelIndex)

        Rectangle {
            anchors.fill: parent
            color: Theme.dimming
            MouseArea { anchors.fill: parent }
        }

        Rectangle {
            id: card
            objectName: "alertCard"
            width: 270
            height: content.height
            anchors.centerIn: parent
            radius: 14
            color: Theme.alertBackground
            Accessible.role: Accessible.Dialog
            Accessible.name: alert.title
            Accessible.description: alert.message

            Column {
                id: content
                width: parent.width

                Column {
                    width: parent.width
                    padding: 16
                    topPadding: 19
                    spacing: 2
                    Text {
                        width: parent.width - 32
                        text: alert.title
                        visible: text.length > 0
                        font: Theme.font("headline")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: Theme.label
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width - 32
                        text: alert.message
                        visible: text.length > 0
                        font.pixelSize: Theme.footnote
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: Theme.label
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Grid {
                    columns: alert.sideBySide ? 2 : 1
                    width: parent.width
                    Repeater {
                        model: alert.displayOrder
                        delegate: AbstractButton {
                            id: choice
                            required property int modelData
                            readonly property var button: alert.buttons[modelData]
                            readonly property string role: button && button.role ? button.role : "default"

                            objectName: "alertButton" + modelData
                            width: alert.sideBySide ? card.width / 2 : card.width
                            height: 44
                            onClicked: alert.choose(modelData)

                            background: Rectangle {
                                color: choice.down ? Theme.withOpacity(Theme.label, 0.08) : "transparent"
                                Rectangle { width: parent.width; height: 1; color: Theme.separator }
                                Rectangle {
                                    visible: alert.sideBySide && choice.x > 0
                                    width: 1
                                    height: parent.height
                                    color: Theme.separator
                                }
                            }
                            contentItem: Text {
                                text: choice.button ? choice.button.text : ""
                                font.pixelSize: Theme.body
                                font.weight: choice.role === "cancel" ? Font.DemiBold : Font.Normal
                                color: choice.role === "destructive" ? Theme.red : Theme.blue
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }

                            Accessible.role: Accessible.Button
                            Accessible.name: button ? button.text : ""
                            Accessible.onPressAction: alert.choose(modelData)
                        }
                    }
                }
            }
        }
    }
}
