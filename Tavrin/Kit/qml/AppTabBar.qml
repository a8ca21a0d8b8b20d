pragma ComponentBehavior: Bound
import QtQuick

// The bottom tab bar: one tab per entry of `tabs` ({ symbol, label }); tabSelected(index) follows
// every choice, by tap, by accessibility press, or by Space or Enter on a tab that has the keyboard
// (Left and Right move between tabs). On a wide window the tabs keep together in the middle.
Rectangle {
    id: bar

    property var tabs: []
    property int currentIndex: 0
    signal tabSelected(int index)

    function select(index) {
        currentIndex = index
        tabSelected(index)
    }

    implicitWidth: 390
    implicitHeight: 50
    color: Theme.barBackground
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("탭 막대")

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.separator
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height
        Repeater {
            id: repeater
            model: bar.tabs
            // A plain item rather than a button: Qt Quick Controls would replace the tab role.
            delegate: Item {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.currentIndex
                readonly property color tint: selected ? Theme.blue : Theme.gray

                objectName: "tab" + index
                width: Math.min(bar.width / Math.max(1, bar.tabs.length), Theme.tabMaxWidth)
                height: bar.height
                activeFocusOnTab: true

                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        bar.select(tab.index)
                    } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                        const next = tab.index + (event.key === Qt.Key_Left ? -1 : 1)
                        const target = repeater.itemAt(next)
                        if (!target)
                            return
                        target.forceActiveFocus(Qt.TabFocusReason)
                    } else {
                        return
                    }
                    event.accepted = true
                }

                TapHandler {
                    onTapped: bar.select(tab.index)
                }
                HoverHandler {
                    id: tabHover
                    cursorShape: Qt.PointingHandCursor
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 8
                    color: tabHover.hovered ? Theme.hoverFill : "transparent"
                }
                FocusRing { target: tab; inset: 3; targetRadius: 11 }

                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 1
                    topPadding: 5
                    SymbolImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tab.modelData.symbol
                        size: 26
                        color: tab.tint
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.modelData.label
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: tab.tint
                        Accessible.ignored: true
                    }
                }

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.onPressAction: bar.select(index)
            }
        }
    }
}
