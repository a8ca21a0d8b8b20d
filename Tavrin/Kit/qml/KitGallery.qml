pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// Every control of the kit on one screen, with counters that show what the last action did.
Rectangle {
    id: gallery

    property int textButtonPresses: 0
    property int iconButtonPresses: 0
    property bool switchValue: true
    property string searchText: ""
    property bool sheetOpen: false
    property bool alertOpen: false
    property string lastEvent: "없음"

    width: 390
    height: 844
    color: Theme.groupedBackground

    NavigationBar {
        id: navigationBar
        width: parent.width
        title: "🗃️ Tavrin 보관함"
        leading: TextButton { text: "이전"; onClicked: gallery.lastEvent = "이전" }
        trailing: IconButton {
            symbol: "gearshape"
            description: "설정 열기"
            symbolSize: 24
            onClicked: gallery.lastEvent = "설정 열기"
        }
    }

    Column {
        anchors.top: navigationBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.horizontalMargin
        spacing: 10

        SearchField {
            width: parent.width
            text: gallery.searchText
            onEdited: value => gallery.searchText = value
        }

        Label {
            objectName: "status"
            text: "누른 횟수: " + gallery.textButtonPresses + " · 아이콘: " + gallery.iconButtonPresses
                  + " · 검색: " + gallery.searchText + " · 마지막: " + gallery.lastEvent
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: Theme.footnote
            color: Theme.secondary
        }

        Flow {
            width: parent.width
            spacing: 8
            TextButton {
                objectName: "countButton"
                text: "확인"
                prominent: true
                onClicked: gallery.textButtonPresses += 1
            }
            TextButton { text: "삭제"; destructive: true; onClicked: gallery.alertOpen = true }
            TextButton { text: "가이드 보기"; symbol: "book.pages.fill"; tint: Theme.gray; prominent: true; onClicked: gallery.sheetOpen = true }
            TextButton { text: "완료"; enabled: false }
        }

        Row {
            spacing: 4
            Repeater {
                model: ["gobackward.10", "play.circle.fill", "pause.circle.fill", "goforward.10", "tray.and.arrow.up", "trash"]
                IconButton {
                    required property string modelData
                    symbol: modelData
                    description: modelData
                    symbolSize: 34
                    tint: modelData === "trash" ? Theme.red : Theme.blue
                    onClicked: gallery.iconButtonPresses += 1
                }
            }
        }

        Rectangle {
            width: parent.width
            height: switchRow.height
            radius: Theme.cornerRadius
            color: Theme.systemBackground
            SwitchRow {
                id: switchRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.horizontalMargin
                anchors.rightMargin: Theme.horizontalMargin
                text: "녹음파일 수신 시 알림"
                checked: gallery.switchValue
                onToggled: wanted => gallery.switchValue = wanted
            }
        }

        Rectangle {
            width: parent.width
            height: rows.height
            radius: Theme.cornerRadius
            color: Theme.systemBackground
            clip: true
            Column {
                id: rows
                width: parent.width
                Repeater {
                    model: [{ title: "녹음 12", memo: "" }, { title: "녹음 13", memo: "회의 메모 📝" }]
                    SwipeRow {
                        id: galleryRow
                        required property var modelData
                        width: rows.width
                        accessibleName: modelData.title
                        onTapped: gallery.lastEvent = modelData.title + " 열기"
                        onActionTriggered: gallery.lastEvent = modelData.title + " 삭제"
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Row {
                                spacing: 2
                                SymbolImage { visible: galleryRow.modelData.memo.length > 0; name: "bubble.and.pencil"; color: Theme.gray }
                                Text { text: galleryRow.modelData.memo.length > 0 ? galleryRow.modelData.memo : galleryRow.modelData.title; font.pixelSize: Theme.body }
                            }
                            Row {
                                spacing: 8
                                Text { text: "2024년 5월 3일"; color: Theme.gray; font.pixelSize: Theme.subheadline }
                                Text { text: "01:05"; color: Theme.gray; font.pixelSize: Theme.subheadline }
                            }
                        }
                    }
                }
            }
        }

        LinearProgress {
            width: parent.width
            value: 35
            total: 100
            interactive: true
            accessibleName: "재생 위치"
        }

        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: ["lock.fill", "lock.open.fill", "faceid", "delete.left", "checkmark.circle.fill",
                        "tray.full.fill", "gearshape", "waveform.badge.magnifyingglass", "book.pages.fill",
                        "bubble.and.pencil", "bolt.fill", "arrow.up.right", "magnifyingglass", "xmark"]
                SymbolImage { required property string modelData; name: modelData; size: 28; color: Theme.blue }
            }
        }

        Column {
            spacing: 2
            Text { text: "Large Title 큰 제목"; font: Theme.font("largeTitle", Font.Bold) }
            Text { text: "Title2 비밀번호 입력"; font: Theme.font("title2", Font.Bold) }
            Text { text: "Subheadline 앱 잠금을 해제하려면"; font: Theme.font("subheadline"); color: Theme.gray }
            Text { text: "Footnote 지문 사용을 위해 설정이 필요합니다"; font: Theme.font("footnote"); color: Theme.orange }
            Text { text: "Caption 비밀번호는 로컬 키체인에 안전하게 저장되며"; font: Theme.font("caption"); color: Theme.secondary }
        }
    }

    AppTabBar {
        anchors.bottom: parent.bottom
        width: parent.width
        tabs: [{ symbol: "tray.full.fill", label: "보관함" }, { symbol: "gearshape", label: "설정" }]
        onTabSelected: index => gallery.lastEvent = "탭 " + index
    }

    Sheet {
        open: gallery.sheetOpen
        heightFraction: 0.4
        accessibleName: "가이드"
        onDismissed: gallery.sheetOpen = false
        Text {
            anchors.centerIn: parent
            text: "시트 내용 🎙️"
            font: Theme.font("title3", Font.DemiBold)
        }
    }

    AlertDialog {
        open: gallery.alertOpen
        title: "삭제하시겠습니까?"
        message: "12번 녹음파일\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다."
        buttons: [{ text: "삭제", role: "destructive" }, { text: "취소", role: "cancel" }]
        onButtonClicked: (index, role) => {
            gallery.alertOpen = false
            gallery.lastEvent = "알림 " + role
        }
    }
}
