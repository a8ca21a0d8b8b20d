pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Archive

// The archive: the empty-state card with the guide, or the searchable list of recordings whose
// rows open the detail sheet and offer deletion by a trailing swipe, a context menu (right click,
// the Menu key, Shift+F10) or the Delete key; Ctrl and Shift clicks select several. From about
// 900 px the selected recording shows in a pane beside the list instead of a sheet; below that the
// content keeps to a centred column. While a sheet or the alert is up, nothing behind it takes a
// key or a click.
Rectangle {
    id: screen

    required property RecordingsListViewModel viewModel
    // The import of files from elsewhere; none leaves its button out.
    // The toolbar's import action, given by the window when the app imports files.
    property Item importAction: null
    // From about 900 px the selected recording shows beside the list instead of in a sheet (the
    // empty archive keeps its card in the middle).
    readonly property bool wide: width >= 900 && !viewModel.isEmpty
    // A sheet or the delete alert lies over the screen.
    readonly property bool covered: (viewModel.detail !== null && !wide) || viewModel.callGuide || viewModel.showDeleteAlert

    implicitWidth: 390
    implicitHeight: 844
    color: Theme.systemBackground

    Component.onCompleted: viewModel.appear()
    // Every appearance (back from another tab, after unlocking) reloads the archive too.
    onVisibleChanged: if (visible) viewModel.appear()

    // When a sheet or the alert goes, the keyboard comes back to the list (once it takes keys again).
    function returnKeyboard() {
        const focused = screen.Window.activeFocusItem
        if (focused && focused.objectName === "searchInput")
            return // the search field took the keyboard meanwhile
        if (!covered && InputMode.keyboard && list.visible && list.count > 0)
            list.forceActiveFocus()
    }
    onCoveredChanged: if (!covered) keyboardReturn.restart()
    // Once the closing sheet or alert has handed focus back.
    Timer { id: keyboardReturn; interval: 0; onTriggered: screen.returnKeyboard() }

    Shortcut {
        sequence: "Ctrl+F" // the desktop's Find key
        enabled: !screen.covered && !screen.viewModel.isEmpty && screen.visible
        onActivated: search.focusInput()
    }

    Item {
        id: column
        width: screen.wide ? Math.min(Theme.readableWidth, Math.max(380, Math.round(parent.width * 0.4)))
                           : Math.min(parent.width, Theme.readableWidth)
        height: parent.height
        x: screen.wide ? 0 : Math.round((parent.width - width) / 2)
        enabled: !screen.covered

        NavigationBar {
            id: navigationBar
            objectName: "navigationBar"
            width: parent.width
            title: screen.viewModel.navigationTitle
            trailing: screen.importAction ? [screen.importAction] : []
        }

        Item {
            id: emptyState
            objectName: "emptyState"
            visible: screen.viewModel.isEmpty
            anchors.top: navigationBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width

            Rectangle {
                objectName: "emptyCard"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -navigationBar.height / 2
                width: parent.width - 2 * 16
                height: card.implicitHeight
                radius: 10
                color: Theme.grayOpacity(0.2)

                Column {
                    id: card
                    width: parent.width
                    padding: 16
                    spacing: 4

                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 60
                        height: 56
                        SymbolImage {
                            anchors.centerIn: parent
                            name: "waveform.badge.magnifyingglass"
                            size: 24
                            scale: 2.0
                            color: Theme.gray
                        }
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        padding: 5
                        text: qsTr("표시할 녹음 파일이 없습니다.")
                        font: Theme.font("title3", Font.DemiBold)
                        color: Theme.label
                    }
                    Label {
                        id: invitation
                        //: The same words as the styled line below, without its markup.
                        readonly property string plain: qsTr("워치 'Tavrin' 앱에서\n저장한 녹음파일을 내보내기하여 관리해보세요.")
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, card.width - 2 * card.padding)
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        //: %1 is the app's name, styled and with a space on each side; <br> breaks the line.
                        text: qsTr("워치%1앱에서<br>저장한 녹음파일을 내보내기하여 관리해보세요.")
                              .arg("<font color=\"" + Theme.orange + "\"><b> 'Tavrin' </b></font>")
                        font.pixelSize: Theme.body
                        color: Theme.label
                        Accessible.name: plain
                    }
                    Label {
                        objectName: "dropHint"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, card.width - 2 * card.padding)
                        topPadding: 4
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        text: screen.viewModel.dropHint
                        font.pixelSize: Theme.footnote
                        color: Theme.gray
                    }
                    TextButton {
                        objectName: "guideButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("가이드 보기")
                        symbol: "book.pages.fill"
                        tint: Theme.gray
                        prominent: true
                        spacing: 3
                        padding: 5
                        onClicked: screen.viewModel.toggleGuide()
                    }
                }
            }
        }

        Item {
            id: archive
            visible: !screen.viewModel.isEmpty && !screen.viewModel.isLoading
            anchors.top: navigationBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width

            Label {
                id: archiveNotice
                objectName: "archiveNotice"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.horizontalMargin
                anchors.rightMargin: Theme.horizontalMargin
                visible: text.length > 0
                height: visible ? implicitHeight + 6 : 0
                text: screen.viewModel.archiveNotice
                elide: Text.ElideRight
                font.pixelSize: Theme.footnote
                color: Theme.gray
            }

            SearchField {
                id: search
                objectName: "searchField"
                anchors.top: archiveNotice.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.horizontalMargin
                anchors.rightMargin: Theme.horizontalMargin
                text: screen.viewModel.searchText
                onEdited: value => screen.viewModel.searchText = value
                onMoveToResults: {
                    if (list.count === 0)
                        return
                    list.currentIndex = 0
                    list.positionViewAtBeginning()
                    list.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            Label {
                id: actionStatus
                objectName: "actionStatus"
                anchors.top: search.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.horizontalMargin
                anchors.rightMargin: Theme.horizontalMargin
                visible: text.length > 0
                height: visible ? implicitHeight + 6 : 0
                topPadding: 6
                text: screen.viewModel.actionStatus
                elide: Text.ElideRight
                font.pixelSize: Theme.footnote
                color: Theme.gray
                Accessible.role: Accessible.StatusBar
                Accessible.name: text
            }

            ListView {
                id: list
                objectName: "recordingList"
                anchors.top: actionStatus.bottom
                anchors.topMargin: 8
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                model: screen.viewModel.rows
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                // One stop in the Tab order; Up and Down move the current row, which has the keyboard.
                activeFocusOnTab: count > 0
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                // A tap makes its row current without scrolling; the keyboard keeps the current row in view.
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: if (InputMode.keyboard && currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                ScrollIndicator.vertical: ScrollIndicator {}
                // Two lines: the memo (with its symbol) or "녹음 N", then the date and the duration.
                delegate: SwipeRow {
                    id: row
                    required property int index
                    required property string title
                    required property bool showsMemo
                    required property bool hasDuration
                    required property string dateText
                    required property string durationText
                    required selected // the model's selection role drives the row's look

                    width: list.width
                    height: 64
                    focus: ListView.isCurrentItem
                    accessibleName: title
                    // A pooled row is only culled by the list: hide it from the accessibility tree too.
                    ListView.onPooled: visible = false
                    ListView.onReused: visible = true
                    onTapped: {
                        list.currentIndex = index
                        // Beside the pane the list keeps the keyboard (Delete, the arrows).
                        if (screen.wide)
                            list.forceActiveFocus(Qt.MouseFocusReason)
                        screen.viewModel.selectRow(index)
                    }
                    onModifiedTap: modifiers => {
                        list.currentIndex = index
                        list.forceActiveFocus(Qt.MouseFocusReason)
                        screen.viewModel.clickRow(index, modifiers)
                    }
                    // Delete and the swipe act on the whole selection when the row is part of one.
                    onActionTriggered: row.selected && screen.viewModel.rows.selectedCount > 1
                                       ? screen.viewModel.requestDeleteSelection() : screen.viewModel.requestDelete(index)
                    onContextMenuRequested: (x, y) => {
                        list.currentIndex = index
                        rowMenu.openFor(row, index, x, y)
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        Item {
                            width: parent.width
                            height: titleLabel.implicitHeight
                            SymbolImage {
                                id: memoSymbol
                                visible: row.showsMemo
                                width: row.showsMemo ? size + 0.7 : 0 // icon glyphs are one em wide
                                anchors.verticalCenter: parent.verticalCenter
                                name: "bubble.and.pencil"
                                size: Theme.body
                                color: Theme.gray
                            }
                            // One line inside the row: line breaks read as spaces, a long memo loses its middle.
                            Label {
                                id: titleLabel
                                objectName: "rowTitle"
                                anchors.left: memoSymbol.right
                                anchors.right: parent.right
                                text: row.title.replace(/\r\n|[\n\r\u2028\u2029]/g, " ")
                                textFormat: Text.PlainText
                                wrapMode: Text.NoWrap
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                clip: true
                                font.pixelSize: Theme.body
                                color: Theme.label
                            }
                        }
                        Row {
                            visible: row.hasDuration
                            spacing: 8
                            Label { text: row.dateText; font.pixelSize: Theme.subheadline; color: Theme.gray }
                            Label { text: row.durationText; font.pixelSize: Theme.subheadline; color: Theme.gray }
                        }
                    }
                }
            }

            Label {
                objectName: "noSearchResults"
                anchors.centerIn: list
                visible: screen.viewModel.showsNoResults
                text: qsTr("검색 결과가 없습니다")
                font.pixelSize: Theme.body
                color: Theme.gray
            }
        }
    }

    RecordingRowMenu {
        id: rowMenu
        viewModel: screen.viewModel
    }

    RecordingDetailPane {
        objectName: "detailPane"
        visible: screen.wide
        anchors.left: column.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        viewModel: screen.viewModel
        enabled: !screen.viewModel.callGuide && !screen.viewModel.showDeleteAlert
    }

    Sheet {
        objectName: "guideSheet"
        accessibleName: qsTr("가이드")
        open: screen.viewModel.callGuide
        heightFraction: 0.75
        onDismissed: screen.viewModel.dismissGuide()
        Loader {
            id: guideLoader
            focus: true
            // Keeps the last guide while the sheet slides away, so the screen never sees none.
            property GuideViewModel shown: screen.viewModel.guide
            Connections {
                target: screen.viewModel
                function onCallGuideChanged() {
                    if (screen.viewModel.guide)
                        guideLoader.shown = screen.viewModel.guide
                }
            }
            anchors.fill: parent
            // Stays until the sheet has slid away.
            active: shown !== null && (screen.viewModel.guide !== null || visible)
            onActiveChanged: if (!active) screen.viewModel.guideSheetClosed()
            // Built in this file's context with the guide it shows.
            function build() { if (shown) setSource("GuideView.qml", { viewModel: shown }) }
            onShownChanged: build()
            Component.onCompleted: build()
        }
    }

    Sheet {
        objectName: "detailSheet"
        accessibleName: qsTr("녹음")
        open: screen.viewModel.detail !== null && !screen.wide
        heightFraction: 0.4
        contentHeight: detailLoader.item ? (detailLoader.item as RecordingDetailView).naturalHeight : 0
        onDismissed: screen.viewModel.dismissDetail()
        Loader {
            id: detailLoader
            focus: true
            // Keeps the last detail while the sheet slides away, so the screen never sees none.
            property RecordingDetailViewModel shown
            Binding on shown { value: screen.viewModel.detail; when: screen.viewModel.detail !== null; restoreMode: Binding.RestoreNone }
            anchors.fill: parent
            active: screen.viewModel.detail !== null && shown !== null && !screen.wide
            // Built in this file's context with the detail it shows.
            function build() { if (shown) setSource("RecordingDetailView.qml", { viewModel: shown }) }
            onShownChanged: build()
            Component.onCompleted: build()
        }
    }

    AlertDialog {
        objectName: "deleteAlert"
        open: screen.viewModel.showDeleteAlert
        title: screen.viewModel.deleteAlertTitle
        message: screen.viewModel.deleteAlertMessage
        buttons: [{ text: qsTr("삭제"), role: "destructive" }, { text: qsTr("취소"), role: "cancel" }]
        onButtonClicked: (index, role) => role === "destructive" ? screen.viewModel.confirmDelete()
                                                                   : screen.viewModel.cancelDelete()
    }
}
