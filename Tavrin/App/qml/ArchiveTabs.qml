import QtQuick
import QtQuick.Controls.Basic
import Tavrin.Kit
import Tavrin.Archive
import Tavrin.Settings
import Tavrin.Import
import Tavrin.App

// The archive's two tabs (recordings and settings) with the import's drop target and the
// now-playing bar: what the window shows while the lock screen does not.
Item {
    id: tabs
    objectName: "archive"

    required property ContentView root
    property ImportViewModel importer: null
    // Sheets and alerts of the tabs present themselves in here, under the lock screen.
    readonly property bool presentsOverlays: true

    ImportButton {
        id: importButton
        importer: tabs.importer
        visible: tabs.importer !== null
    }

    ViewLoader {
        id: recordingsTab
        objectName: "recordingsTab"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: nowPlaying.top }
        file: "../Archive/RecordingsListView.qml"
        propertyName: "viewModel"
        viewModel: tabs.root.recordingsList
        onLoaded: (item as RecordingsListView).importAction = importButton
        visible: tabs.root.selectedTab === 0
        enabled: visible
    }

    ViewLoader {
        objectName: "settingsTab"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: tabBar.top }
        file: "../Settings/SettingsView.qml"
        viewModel: tabs.root.settings
        visible: tabs.root.selectedTab === 1
        enabled: visible
    }

    ImportOverlay {
        objectName: "importOverlay"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: tabBar.top }
        importer: tabs.importer
    }

    // What plays goes on while the archive is browsed; the bar shows it above the tabs.
    NowPlayingBar {
        id: nowPlaying
        anchors { left: parent.left; right: parent.right; bottom: tabBar.top }
        height: visible ? implicitHeight : 0
        visible: recordingsTab.visible
        model: tabs.root.recordingsList ? tabs.root.recordingsList.nowPlaying : null
        covered: recordingsTab.item !== null && (recordingsTab.item as RecordingsListView).covered === true
    }

    AppTabBar {
        id: tabBar
        objectName: "tabBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        tabs: tabs.root.tabs
        currentIndex: tabs.root.selectedTab
        onTabSelected: (index) => tabs.root.selectedTab = index
        // Behind the archive's sheets and alert it takes no key.
        enabled: !(recordingsTab.visible && recordingsTab.item && (recordingsTab.item as RecordingsListView).covered)
    }
}
    
