import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// The application frame: app bar, the body of the selected tab, bottom navigation.
ApplicationWindow {
    id: window
    required property HomeState homeState
    readonly property alias noticeToast: toast

    width: 480
    height: 860
    visible: true
    title: "VeskProject"

    header: ToolBar {
        objectName: "appBar"
        Label {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            text: window.homeState.title
            font.pixelSize: 20
        }
    }

    Loader {
        id: body
        objectName: "tabBody"
        anchors.fill: parent
        sourceComponent: {
            switch (window.homeState.getBody(window.homeState.tabIndex)) {
            case HomeState.FilesTab: return filesTab
            case HomeState.SettingsTab: return settingsTab
            default: return homeTab
            }
        }
    }

    // Every notice of the page, once each, above the navigation bar.
    Toast {
        id: toast
        duration: 3500
        bottomGap: nav.height + 16
        onActionTriggered: window.homeState.undoDelete()
    }
    Connections {
        target: window.homeState
        function onNoticeChanged() { toast.show(window.homeState.noticeText, window.homeState.noticeAction) }
    }

    Component { id: homeTab; HomeTab { homeState: window.homeState } }
    Component { id: filesTab; FilesTab { homeState: window.homeState } }
    Component { id: settingsTab; SettingsTab { homeState: window.homeState } }

    footer: TabBar {
        id: nav
        objectName: "bottomNavigation"
        currentIndex: window.homeState.tabIndex
        Repeater {
            model: ["store_mall_directory", "home", "settings"]
            TabButton {
                required property string modelData
                required property int index
                objectName: "nav_" + modelData
                text: ""
                onClicked: window.homeState._onBottomTapped(index)
                contentItem: Text {
                    text: modelData
                    font.family: "Material Icons"
                    font.pixelSize: 28
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: nav.currentIndex === index ? Material.accent : Theme.icon
                }
            }
        }
    }
}
