pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Vesk

// The application frame: app bar, the body of the selected tab, bottom navigation.
ApplicationWindow {
    id: window
    required property HomeState homeState
    // The notice at the bottom, made with the first notice (see below).
    property QtObject noticeToast: null

    // A narrow column, as tall as the screen allows: on a laptop's 768 lines the navigation
    // bar must not start below the screen's edge. The margin leaves room for the window's title.
    readonly property int titleMargin: 40
    width: 480
    height: Math.min(860, Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight - titleMargin : 860)
    visible: true
    title: "VeskProject"

    header: ToolBar {
        objectName: "appBar"
        // Flat: the style's shadow under the bar is drawn through a layer and a shader effect of
        // its own, a good part of the first frame on a display without a GPU.
        Material.elevation: 0
        Label {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            text: window.homeState.title
            font.pixelSize: 20
        }
        // What the application does not say elsewhere: where its data lives, how long it keeps
        // it, which port instruments use; and the language.
        ToolButton {
            id: menuButton
            objectName: "menuButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "more_vert"
            font.family: "Material Icons"
            font.pixelSize: 24
            font.capitalization: Font.MixedCase
            Accessible.name: qsTr("菜单")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("菜单")
            ToolTip.delay: 500
            // Made when first opened, and its file compiled then too: named by file, not by
            // type, so the window's own loading does not load the menu's controls.
            property QtObject menu: null
            onClicked: {
                if (!menu)
                    menu = Qt.createComponent("AppMenu.qml").createObject(menuButton, {
                        homeState: window.homeState,
                        windowWidth: Qt.binding(() => window.width),
                        y: menuButton.height
                    })
                const appMenu = menu as AppMenu
                appMenu.open()
            }
        }
    }

    // The body of the selected tab, made afresh when another is chosen. It is made with the
    // window, so the first frame shows it: a frame of an empty window first would cost a whole
    // frame more before the tab is seen.
    Loader {
        id: body
        objectName: "tabBody"
        anchors.fill: parent
        readonly property string tab: {
            switch (window.homeState.getBody(window.homeState.tabIndex)) {
            case HomePage.FilesTab: return "FilesTab.qml"
            case HomePage.SettingsTab: return "SettingsTab.qml"
            default: return "HomeTab.qml"
            }
        }
        // The tab shown; the same one again is not made afresh (the state given at the start
        // and the completion of the window would each ask for it).
        property string shown: ""
        function show() {
            if (tab === shown)
                return
            shown = tab
            setSource(tab, {homeState: window.homeState})
        }
        onTabChanged: show()
        Component.onCompleted: show()
    }

    // The keyboard's place, drawn round the control that has it, above everything (dialogs too)
    // and in the style's focus colour at full strength: the style's own hint is faint.
    Rectangle {
        id: focusRing
        objectName: "focusRing"
        readonly property Item target: window.activeFocusItem
        // Shown for focus the keyboard moved (a click's focus needs no ring), and for the keys'
        // own targets that are no controls (the plot).
        readonly property T.Control control: target as T.Control
        readonly property bool shown: control !== null && control.visible && control.visualFocus
        // Beside the overlay of the dialogs, above it (the overlay hides while no dialog is open).
        parent: window.contentItem.parent
        z: window.Overlay.overlay.z + 1
        visible: shown
        color: "transparent"
        border.width: 2
        border.color: window.Material.accent
        radius: 4
        function follow() {
            if (!shown)
                return
            const r = target.mapToItem(parent, 0, 0)
            x = r.x - 2
            y = r.y - 2
            width = target.width + 4
            height = target.height + 4
        }
        onShownChanged: follow()
        onTargetChanged: follow()
    }
    // Where the control went since the last frame (a scroll, a dialog's opening).
    Connections {
        target: window
        function onAfterAnimating() { focusRing.follow() }
    }

    // Every notice of the page, once each, above the navigation bar. Made with the first notice,
    // and named by file, not by type, so the window's own loading does not load its controls.
    Connections {
        target: window.homeState
        function onNoticeChanged() {
            if (!window.noticeToast) {
                const made = Qt.createComponent("Toast.qml").createObject(window.contentItem, {
                    duration: 3500,
                    bottomGap: Qt.binding(() => nav.height + 16)
                }) as Toast
                made.actionTriggered.connect(window.homeState.undoDelete)
                window.noticeToast = made
            }
            const toast = window.noticeToast as Toast
            toast.show(window.homeState.noticeText, window.homeState.noticeAction)
        }
    }
    // The texts the page makes are read again in the new language (the views' own follow by
    // themselves).
    Connections {
        target: Language
        function onCodeChanged() { window.homeState.retranslate() }
    }

    // A destination of the bottom navigation: a Material icon by name, no label.
    component NavButton: TabButton {
        id: destination
        property string glyph
        // An icon alone: its name for a screen reader and, on hovering, for the eye.
        property string name
        objectName: "nav_" + glyph
        text: ""
        Accessible.name: name
        ToolTip.visible: hovered
        ToolTip.text: name
        ToolTip.delay: 500
        contentItem: Text {
            text: destination.glyph
            font.family: "Material Icons"
            font.pixelSize: 28
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: destination.checked ? destination.Material.accent : Theme.icon
        }
    }

    footer: TabBar {
        id: nav
        objectName: "bottomNavigation"
        currentIndex: window.homeState.tabIndex
        NavButton {
            glyph: "store_mall_directory"
            name: qsTr("文件")
            onClicked: window.homeState._onBottomTapped(0)
        }
        NavButton { glyph: "home"; name: qsTr("主页"); onClicked: window.homeState._onBottomTapped(1) }
        NavButton { glyph: "settings"; name: qsTr("设置"); onClicked: window.homeState._onBottomTapped(2) }
    }
}
