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
    property bool firstFrameShown: false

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
        // Made once the window has shown its first frame: the window comes up as fast as a bare
        // one would, and the tab follows in the next frame.
        active: window.firstFrameShown
        sourceComponent: {
            switch (window.homeState.getBody(window.homeState.tabIndex)) {
            case HomeState.FilesTab: return filesTab
            case HomeState.SettingsTab: return settingsTab
            default: return homeTab
            }
        }
    }

    // Set once the first frame is on screen, a turn of the event loop after it, so that what
    // waits for that frame goes first.
    Connections {
        target: window
        enabled: !window.firstFrameShown
        function onFrameSwapped() { afterFirstFrame.start() }
    }
    Timer {
        id: afterFirstFrame
        interval: 0
        onTriggered: window.firstFrameShown = true
    }

    // Every notice of the page, once each, above the navigation bar.
    Toast {
        id: toast
        duration: 3500
        bottomGap: nav.height + 16
    }
    Connections {
        target: window.homeState
        function onNoticeChanged() { toast.show(window.homeState.noticeText) }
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
