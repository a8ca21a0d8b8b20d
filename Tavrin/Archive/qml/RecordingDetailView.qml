import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Archive

// One recording in the detail sheet: export and delete, title and date, the scrubbable progress
// with the time labels, the playback controls and the memo. The export progress and the
// no-sound notice lie over it; the share sheet and the delete confirmation come from it.
Item {
    id: screen

    required property RecordingDetailViewModel viewModel

    implicitWidth: 390
    implicitHeight: 338
    // Everything down to three lines of the memo with its counter: what a sheet shows at least.
    readonly property real naturalHeight: memo.y + Math.ceil(3 * memo.lineHeight + memo.chrome) + 8

    Component.onCompleted: viewModel.appear()

    focus: true
    // The keys of a player, whatever has the focus in the sheet, but the memo editor: Space plays
    // and pauses, Left and Right skip 10 s, Home goes to the start. Not while an alert, the share
    // sheet, the export or the memo's menu is up.
    readonly property bool playerKeys: visible && !memoInput.activeFocus && !memoMenu.visible
                                       && !viewModel.showDeleteAlert && !viewModel.isShareSheetPresented
                                       && !viewModel.isCopying && !viewModel.isNoSoundAlert
    Shortcut {
        sequence: "Space"
        enabled: screen.playerKeys
        autoRepeat: false
        onActivated: screen.viewModel.play()
    }
    Shortcut {
        sequence: "Left"
        enabled: screen.playerKeys
        onActivated: screen.viewModel.skipBackward()
    }
    Shortcut {
        sequence: "Right"
        enabled: screen.playerKeys
        onActivated: screen.viewModel.skipForward()
    }
    Shortcut {
        sequence: "Home"
        enabled: screen.playerKeys
        onActivated: screen.viewModel.seekTo(0)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        opacity: screen.viewModel.isCopying ? 0 : 1
        visible: opacity > 0

        Column {
            id: content
            width: scroller.width
            height: scroller.contentHeight

            Row {
                objectName: "buttonRow"
                spacing: 4
                IconButton {
                    objectName: "exportButton"
                    symbol: "tray.and.arrow.up"
                    symbolSize: Theme.title3 + 4
                    tint: Theme.blue
                    description: qsTr("내보내기")
                    onClicked: screen.viewModel.exportRecording()
                }
                IconButton {
                    objectName: "deleteButton"
                    symbol: "trash"
                    symbolSize: Theme.title3 + 4
                    tint: Theme.red
                    description: qsTr("삭제")
                    onClicked: screen.viewModel.requestDelete()
                }
            }

            Label {
                objectName: "title"
                text: screen.viewModel.title
                font: Theme.font("title", Font.DemiBold)
                color: Theme.label
                topPadding: 40
            }
            Row {
                spacing: 6
                bottomPadding: 8
                Label {
                    objectName: "dateText"
                    text: screen.viewModel.dateText
                    font.pixelSize: Theme.body
                    color: Theme.gray
                }
                Label {
                    objectName: "timeText"
                    text: screen.viewModel.timeText
                    font.pixelSize: Theme.body
                    color: Theme.gray
                }
            }

            WaveformBar {
                id: playbackProgress
                objectName: "playbackProgress"
                waveform: screen.viewModel.waveform
                width: parent.width
                value: screen.viewModel.currentTime
                total: screen.viewModel.duration
                interactive: true
                accessibleName: qsTr("재생 위치")
                onScrubbed: x => screen.viewModel.scrub(x, playbackProgress.width)
                onSeekRequested: seconds => screen.viewModel.seekTo(seconds)
            }
            Item {
                width: parent.width
                height: currentTimeLabel.implicitHeight + 4
                Label {
                    id: currentTimeLabel
                    objectName: "currentTime"
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    text: screen.viewModel.currentTimeText
                    font.pixelSize: Theme.footnote
                    color: Theme.gray
                }
                Label {
                    objectName: "durationTime"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: screen.viewModel.durationText
                    font.pixelSize: Theme.footnote
                    color: Theme.gray
                }
            }

            Row {
                objectName: "controls"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Item {
                    // keeps the play button centred against the speed button
                    width: speedButton.width
                    height: 1
                }
                IconButton {
                    objectName: "skipBackward"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "gobackward.10"
                    symbolSize: Theme.title
                    tint: Theme.gray
                    description: qsTr("10초 뒤로")
                    onClicked: screen.viewModel.skipBackward()
                }
                IconButton {
                    objectName: "playButton"
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 16
                    rightPadding: 16
                    symbol: screen.viewModel.playSymbol
                    symbolSize: Theme.largeTitle + 6
                    tint: Theme.label
                    description: screen.viewModel.isPlaying ? qsTr("일시정지") : qsTr("재생")
                    onClicked: screen.viewModel.play()
                }
                IconButton {
                    objectName: "skipForward"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "goforward.10"
                    symbolSize: Theme.title
                    tint: Theme.gray
                    description: qsTr("10초 앞으로")
                    onClicked: screen.viewModel.skipForward()
                }
                TextButton {
                    id: speedButton
                    objectName: "speedButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60
                    text: screen.viewModel.playbackSpeed.text
                    textSize: Theme.callout
                    prominent: true
                    tint: Theme.gray
                    onClicked: screen.viewModel.playbackSpeed.next()
                    Accessible.name: screen.viewModel.playbackSpeed.accessibleName
                    Accessible.description: screen.viewModel.playbackSpeed.description
                }
            }

            // Grows with its text from three lines up to what the sheet shows, always by whole
            // lines; beyond that it scrolls inside.
            Rectangle {
                id: memo
                objectName: "memoEditor"
                // As laid out: lines of Korean text stand taller than the font's own spacing.
                readonly property real lineHeight: Math.max(memoMetrics.lineSpacing,
                                                            memoInput.contentHeight / Math.max(1, memoInput.lineCount))
                readonly property real chrome: memoInput.topPadding + memoInput.bottomPadding + counterSpace
                readonly property real counterSpace: 24
                readonly property int maximumLines: Math.max(3, Math.floor((scroller.height - 8 - chrome) / lineHeight))
                readonly property int textLines: Math.max(1, memoInput.lineCount)
                readonly property int shownLines: Math.min(Math.max(3, textLines), maximumLines)
                // The room left below the controls, when the whole text fits in it.
                readonly property real room: textLines <= maximumLines ? scroller.height - y - 8 : 0
                width: parent.width
                height: Math.max(70, Math.ceil(shownLines * lineHeight + chrome), room)
                radius: 15
                color: Theme.systemGray6

                function reveal() {
                    const bottom = y + height + 8
                    if (bottom - y > scroller.height)
                        return
                    if (bottom > scroller.contentY + scroller.height)
                        scroller.contentY = bottom - scroller.height
                    else if (y < scroller.contentY)
                        scroller.contentY = y
                }
                onHeightChanged: if (memoInput.activeFocus) reveal()

                FontMetrics {
                    id: memoMetrics
                    font: memoInput.font
                }

                Flickable {
                    id: memoScroller
                    objectName: "memoScroller"
                    anchors.fill: parent
                    anchors.bottomMargin: memo.counterSpace
                    contentWidth: width
                    contentHeight: memoInput.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    // Keeps the caret in sight inside the editor and on the page.
                    function reveal(rect) {
                        if (rect.y < contentY)
                            contentY = rect.y
                        else if (rect.y + rect.height > contentY + height)
                            contentY = rect.y + rect.height - height
                        if (!memoInput.activeFocus)
                            return
                        const top = memo.y + rect.y - contentY
                        const bottom = top + rect.height + memo.counterSpace + 8
                        if (top < scroller.contentY)
                            scroller.contentY = top
                        else if (bottom > scroller.contentY + scroller.height)
                            scroller.contentY = Math.min(bottom - scroller.height, scroller.contentHeight - scroller.height)
                    }

                    TextArea.flickable: TextArea {
                        id: memoInput
                        objectName: "memoInput"
                        // Set from the view model only through the handler below, which keeps the caret.
                        Component.onCompleted: text = screen.viewModel.memoText
                        onTextChanged: if (text !== screen.viewModel.memoText) screen.viewModel.memoText = text
                        padding: 10
                        background: null
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 14
                        color: Theme.label
                        selectByMouse: true
                        persistentSelection: true
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        Accessible.role: Accessible.EditableText
                        Accessible.name: qsTr("메모")
                        onCursorRectangleChanged: memoScroller.reveal(cursorRectangle)
                        // Editing shows the whole box, counter included, where the sheet has room.
                        onActiveFocusChanged: if (activeFocus) memo.reveal()

                        // A memo cut to its limit keeps the caret where the typing or paste left it.
                        Connections {
                            target: screen.viewModel
                            function onMemoTextChanged() {
                                if (memoInput.text === screen.viewModel.memoText)
                                    return
                                const caret = memoInput.cursorPosition
                                memoInput.text = screen.viewModel.memoText
                                memoInput.cursorPosition = Math.min(caret, memoInput.length)
                            }
                        }

                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Menu
                                    || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                                memoMenu.openAtCursor()
                                event.accepted = true
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            cursorShape: Qt.IBeamCursor
                            onPressed: mouse => {
                                memoInput.forceActiveFocus()
                                memoMenu.openAt(mouse.x, mouse.y)
                            }
                        }
                        TextEditMenu {
                            id: memoMenu
                            objectName: "memoMenu"
                            editor: memoInput
                        }
                    }
                }
                Label {
                    objectName: "memoPlaceholder"
                    visible: memoInput.length === 0 && memoInput.preeditText.length === 0
                    x: 15
                    y: 10
                    text: screen.viewModel.memoPlaceholder
                    font.pixelSize: 14
                    color: Theme.systemGray2
                }
                // A paste or typing past the limit was cut: said for a while beside the counter.
                Label {
                    objectName: "memoNotice"
                    anchors.left: parent.left
                    anchors.right: memoCounter.left
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 15
                    anchors.bottomMargin: 8
                    visible: text.length > 0
                    text: screen.viewModel.memoNotice
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Theme.orange
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Label {
                    id: memoCounter
                    objectName: "memoCounter"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.rightMargin: 15
                    anchors.bottomMargin: 8
                    text: screen.viewModel.memoCounterText
                    font.pixelSize: 12
                    color: Theme.systemGray2
                }
            }
        }
    }

    Column {
        id: exportProgress
        objectName: "exportProgress"
        anchors.centerIn: parent
        width: parent.width - 60
        spacing: 12
        opacity: screen.viewModel.isCopying ? 1 : 0
        visible: opacity > 0

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.viewModel.copyingTitle
            font: Theme.font("title2", Font.DemiBold)
            color: Theme.label
        }
        Label {
            objectName: "exportProgressText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.viewModel.copyingProgressText
            font: Theme.font("body", Font.DemiBold)
            color: Theme.label
        }
        LinearProgress {
            width: parent.width
            total: 1
            value: screen.viewModel.copyingProgress
            accessibleName: qsTr("추출 진행률")
            Behavior on value { NumberAnimation { duration: 100; easing.type: Easing.InQuad } }
        }
    }

    Rectangle {
        id: noSound
        objectName: "noSoundNotice"
        anchors.fill: parent
        color: Theme.withOpacity(Theme.black, 0.7)
        opacity: screen.viewModel.isNoSoundAlert ? 1 : 0
        visible: opacity > 0

        MouseArea {
            anchors.fill: parent
            onClicked: screen.viewModel.dismissNoSound()
        }
        Rectangle {
            anchors.centerIn: parent
            width: noSoundText.implicitWidth + 32
            height: noSoundText.implicitHeight + 32
            radius: 8
            color: Theme.white
            Label {
                id: noSoundText
                anchors.centerIn: parent
                text: screen.viewModel.noSoundText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.body
                color: Theme.label
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: screen.viewModel.noSoundText
        Accessible.onPressAction: screen.viewModel.dismissNoSound()
    }

    ShareSheetView {
        detail: screen.viewModel
    }

    AlertDialog {
        objectName: "detailDeleteAlert"
        open: screen.viewModel.showDeleteAlert
        title: screen.viewModel.deleteAlertTitle
        message: screen.viewModel.deleteAlertMessage
        buttons: [{ text: qsTr("삭제"), role: "destructive" }, { text: qsTr("취소"), role: "cancel" }]
        onButtonClicked: (index, role) => role === "destructive" ? screen.viewModel.confirmDelete()
                                                                   : screen.viewModel.cancelDelete()
    }
}
