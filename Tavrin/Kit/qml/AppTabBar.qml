import QtQuick

// The bottom tab bar: one tab per entry of `tabs` ({ symbol, label }); tabSelected(index) follows
// every choice, by tap or by accessibility press.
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
    Accessible.name: "탭 막대"

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.separator
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.tabs
            // A plain item rather than a button: Qt Quick Controls would replace the tab role.
            delegate: Item {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.currentIndex
                readonly property color tint: selected ? Theme.blue : Theme.gray

                objectName: "tab" + index
                width: bar.width / Math.max(1, bar.tabs.length)
                height: bar.height

                TapHandler {
                    onTapped: bar.select(tab.index)
                }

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
