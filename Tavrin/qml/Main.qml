import QtQuick
import QtQuick.Controls.Basic

// The app window: phone-sized portrait, resizable. Its content is the archive's two tabs.
ApplicationWindow {
    id: window

    width: 390
    height: 844
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Tavrin"
    color: Theme.systemBackground

    readonly property var archiveTabs: [
        { symbol: "tray.full.fill", label: "보관함", title: "🗃️ Tavrin 보관함" },
        { symbol: "gearshape", label: "설정", title: "⚙️ Tavrin 설정" }
    ]

    NavigationBar {
        id: navigationBar
        objectName: "navigationBar"
        width: parent.width
        title: window.archiveTabs[tabBar.currentIndex].title
    }

    footer: AppTabBar {
        id: tabBar
        objectName: "tabBar"
        tabs: window.archiveTabs
    }
}
