pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vesk

// The application bar's menu: where the data lives, how long it is kept, which port instruments
// use, the language and reading on connect.
Menu {
    id: appMenu
    objectName: "appMenu"
    required property HomeState homeState
    // The window's width: a long path wraps within it.
    property real windowWidth: 480
    width: Math.min(windowWidth - 16, Math.max(320, implicitWidth))
    // A long path wraps: it is read, not chosen.
    MenuItem {
        id: dataFolderItem
        objectName: "dataFolderItem"
        text: appMenu.homeState.dataFolderText
        enabled: false
        contentItem: Label {
            text: dataFolderItem.text
            wrapMode: Text.WrapAnywhere
            color: Theme.secondaryText
        }
    }
    MenuItem {
        objectName: "openDataFolder"
        text: qsTr("打开数据文件夹")
        onTriggered: appMenu.homeState.openDataFolder()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "retentionItem"
        text: appMenu.homeState.retentionText
        enabled: false
    }
    MenuItem {
        objectName: "portItem"
        text: appMenu.homeState.portText
        enabled: false
    }
    MenuSeparator {}
    // Changes the language at once; not kept for the next start.
    MenuItem {
        objectName: "languageSwitch"
        text: Language.switchText
        onTriggered: Language.toggle()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "readOnConnectSwitch"
        text: qsTr("连接后自动读取")
        Accessible.name: text
        checkable: true
        checked: appMenu.homeState.readOnConnect
        onTriggered: appMenu.homeState.setReadOnConnect(checked)
    }
}
