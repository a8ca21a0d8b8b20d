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
    property string lastEvent: qsTr("없음")

    width: 390
    height: 844
    color: Theme.groupedBackground

    NavigationBar {
        id: navigationBar
        width: parent.width
        title: qsTr("🗃️ Tavrin 보관함")
        leading: TextButton { text: qsTr("이전"); onClicked: gallery.lastEvent = text }
        trailing: IconButton {
            symbol: "gearshape"
            description: qsTr("설정 열기")
            symbolSize: 24
            onClicked: gallery.lastEvent = description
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
            text: qsTr("누른 횟수: %1 · 아이콘: %2 · 검색: %3 · 마지막: %4")
                  .arg(gallery.textButtonPresses).arg(gallery.iconButtonPresses).arg(gallery.searchText).arg(gallery.lastEvent)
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
                text: qsTr("확인")
                prominent: true
                onClicked: gallery.textButtonPresses += 1
            }
            TextButton { text: qsTr("삭제"); destructive: true; onClicked: gallery.alertOpen = true }
            TextButton { text: qsTr("가이드 보기"); symbol: "book.pages.fill"; tint: Theme.gray; prominent: true; onClicked: gallery.sheetOpen = true }
            TextButton { text: qsTr("완료"); enabled: false }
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
                text: qsTr("녹음파일 수신 시 알림")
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
                    model: [{ title: qsTr("녹음 %1").arg(12), memo: "" }, { title: qsTr("녹음 %1").arg(13), memo: qsTr("회의 메모 📝") }]
                    SwipeRow {
                        id: galleryRow
                        required property var modelData
                        width: rows.width
                        accessibleName: modelData.title
                        onTapped: gallery.lastEvent = qsTr("%1 열기").arg(modelData.title)
                        onActionTriggered: gallery.lastEvent = qsTr("%1 삭제").arg(modelData.title)
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Row {
                                spacing: 2
                                SymbolImage { visible: galleryRow.modelData.memo.length > 0; name: "bubble.and.pencil"; color: Theme.gray }
                                Text { text: galleryRow.modelData.memo.length > 0 ? galleryRow.modelData.memo : galleryRow.modelData.title; font.pixelSize: Theme.body }
                            }
                            Row {
                                spacing: 8
                                Text { text: qsTr("2024년 5월 3일"); color: Theme.gray; font.pixelSize: Theme.subheadline }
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
            accessibleName: qsTr("재생 위치")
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
            Text { text: qsTr("Large Title 큰 제목"); font: Theme.font("largeTitle", Font.Bold) }
            Text { text: qsTr("Title2 비밀번호 입력"); font: Theme.font("title2", Font.Bold) }
            Text { text: qsTr("Subheadline 앱 잠금을 해제하려면"); font: Theme.font("subheadline"); color: Theme.gray }
            Text { text: qsTr("Footnote 지문 사용을 위해 설정이 필요합니다"); font: Theme.font("footnote"); color: Theme.orange }
            Text { text: qsTr("Caption 비밀번호는 로컬 키체인에 안전하게 저장되며"); font: Theme.font("caption"); color: Theme.secondary }
        }
    }

    AppTabBar {
        anchors.bottom: parent.bottom
        width: parent.width
        tabs: [{ symbol: "tray.full.fill", label: qsTr("보관함") }, { symbol: "gearshape", label: qsTr("설정") }]
        onTabSelected: index => gallery.lastEvent = qsTr("탭 %1").arg(index)
    }

    Sheet {
        open: gallery.sheetOpen
        heightFraction: 0.4
        accessibleName: qsTr("가이드")
        onDismissed: gallery.sheetOpen = false
        Text {
            anchors.centerIn: parent
            text: qsTr("시트 내용 🎙️")
            font: Theme.font("title3", Font.DemiBold)
        }
    }

    AlertDialog {
        open: gallery.alertOpen
        title: qsTr("삭제하시겠습니까?")
        message: qsTr("%1번 녹음파일\n이 작업은 취소할 수 없으며, 삭제된 녹음파일은 복구할 수 없습니다.").arg(12)
        buttons: [{ text: qsTr("삭제"), role: "destructive" }, { text: qsTr("취소"), role: "cancel" }]
        onButtonClicked: (index, role) => {
            gallery.alertOpen = false
            gallery.lastEvent = qsTr("알림 %1").arg(role)
        }
    }
}
