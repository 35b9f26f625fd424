import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Home tab: connected instruments, the selected instrument's record and the log.
ColumnLayout {
    id: root
    required property var homeState
    spacing: 0

    GridLayout {
        objectName: "instrumentGrid"
        Layout.fillWidth: true
        Layout.margins: 8
        columns: root.homeState.instrumentButtons.length === 1 ? 1 : 2
        Repeater {
            model: root.homeState.instrumentButtons
            Button {
                required property var modelData
                required property int index
                objectName: "instrument_" + index
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                text: modelData.label
                Material.foreground: "white"
                Material.background: modelData.selected ? Material.Green : Material.Grey
                onClicked: root.homeState.selectInstrument(index)
            }
        }
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: "#424242" }

    Label {
        objectName: "infoBlock"
        Layout.fillWidth: true
        Layout.margins: 8
        text: root.homeState.infoText
        color: root.homeState.clockWarning ? "yellow" : "white"
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: "#424242" }

    ListView {
        id: logList
        objectName: "logList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        model: root.homeState.logLines
        delegate: Rectangle {
            required property string modelData
            width: logList.width
            height: 25
            color: "#212121"
            border.color: "#303030"
            Text {
                anchors.fill: parent
                anchors.leftMargin: 8
                verticalAlignment: Text.AlignVCenter
                text: modelData
                color: "white"
                elide: Text.ElideRight
            }
        }
    }
}
