pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Lock
import Tavrin.Archive
import Tavrin.Settings
import Tavrin.Import
import Tavrin.App

// The app window: phone-sized portrait, resizable. It shows the root screen: the lock screen or the
// archive's two tabs.
ApplicationWindow {
    id: window

    required property ContentView root
    // The import of audio files from elsewhere (drops, the command line); none leaves it out.
    property ImportViewModel importer: null

    width: 390
    height: 844
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Tavrin"
    color: Theme.systemBackground

    // Ctrl+Q quits; Ctrl+W closes the recording's detail, or the window as its close button does.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }
    Shortcut {
        sequence: "Ctrl+W"
        onActivated: {
            const archive = window.root.showsLockScreen ? null : window.root.recordingsList
            if (archive && archive.detail)
                archive.dismissDetail()
            else
                window.close()
        }
    }

    // While the lock screen shows it owns the window: the archive is not built at all, so none of
    // its controls, sheets or alerts draws, takes input, holds focus or is offered to assistive
    // technology. Its view models stay; they closed their sheets and alerts as the lock came back.
    ViewLoader {
        id: lockScreen
        objectName: "lockScreenLoader"
        anchors.fill: parent
        file: "../Lock/AuthenticationView.qml"
        viewModel: window.root.showsLockScreen ? window.root.lockScreen : null
        visible: window.root.showsLockScreen
        focus: window.root.showsLockScreen
        z: 1
        onLoaded: if (window.root.showsLockScreen) (item as Item).forceActiveFocus()
    }

    // What keeps settings and memos from being saved, and once a damaged settings file that was
    // set aside: over everything, the lock screen too.
    Column {
        objectName: "preferencesBanners"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        z: 2

        Rectangle {
            objectName: "preferencesBanner"
            width: parent.width
            height: visible ? bannerText.implicitHeight + 16 : 0
            visible: PreferencesStatus.message !== ""
            color: Theme.orange

            Text {
                id: bannerText
                anchors { fill: parent; margins: 8 }
                text: PreferencesStatus.message
                color: Theme.onAccent
                font.pixelSize: Theme.footnote
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }

        Rectangle {
            objectName: "preferencesNotice"
            width: parent.width
            height: visible ? Math.max(noticeText.implicitHeight, closeNotice.implicitHeight) + 16 : 0
            visible: PreferencesStatus.notice !== ""
            color: Theme.systemGray5

            Text {
                id: noticeText
                anchors { left: parent.left; right: closeNotice.left; verticalCenter: parent.verticalCenter; margins: 8 }
                text: PreferencesStatus.notice
                color: Theme.label
                font.pixelSize: Theme.footnote
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            TextButton {
                id: closeNotice
                objectName: "dismissPreferencesNotice"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 8 }
                text: qsTr("확인")
                onClicked: PreferencesStatus.dismissNotice()
            }
        }
    }

    Loader {
        id: archiveLoader
        objectName: "archiveLoader"
        anchors.fill: parent
        active: !window.root.showsLockScreen
        visible: active
        enabled: active
        focus: active
        // Built in the window's own context: the tabs get the root screen and the import.
        Component.onCompleted: setSource("ArchiveTabs.qml", { root: window.root, importer: window.importer })
    }
}
