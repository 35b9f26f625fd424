import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// Fixed settings and the version; nothing here can be changed.
ScrollView {
    id: root
    required property HomeState homeState
    clip: true

    component Heading: Label {
        font.bold: true
        font.pixelSize: 18
        leftPadding: 16
        topPadding: 16
        bottomPadding: 8
    }
    component Entry: ItemDelegate {
        id: entry
        property string iconName
        property string subtitle
        property bool arrow: true
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 16
            Text {
                text: entry.iconName
                font.family: "Material Icons"
                font.pixelSize: 24
                color: Theme.text
            }
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: entry.text; Layout.fillWidth: true }
                Label {
                    text: entry.subtitle
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Text {
                visible: entry.arrow
                text: "chevron_right"
                font.family: "Material Icons"
                font.pixelSize: 24
                color: Theme.secondaryText
            }
        }
    }

    ColumnLayout {
        width: root.availableWidth
        spacing: 0
        Heading { text: qsTr("常用设置") }
        Entry {
            objectName: "retentionEntry"
            iconName: "access_time"
            text: qsTr("数据自动删除期限")
            subtitle: qsTr("本设备内保存的数据超过时间将自动删除，用于节省存储空间。")
            onClicked: {}
        }
        Entry {
            objectName: "portEntry"
            iconName: "numbers"
            text: qsTr("设备端口号")
            subtitle: qsTr("仪器通过tcp连接这个端口进来")
            onClicked: {}
        }
        Heading { text: qsTr("关于") }
        Entry {
            iconName: "info"
            text: root.homeState.versionText
            subtitle: root.homeState.buildText
            arrow: false
            hoverEnabled: false
            down: false
        }
    }
}
