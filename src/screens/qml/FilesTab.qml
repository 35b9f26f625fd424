import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Files tab: the data and subtitle files, the segments of the selected one, and the actions.
ColumnLayout {
    id: root
    required property var homeState
    readonly property var s: homeState
    // The name of the selected file, as the file list marks it.
    readonly property string selectedName: {
        for (const card of s.fileCards)
            if (card.selected)
                return card.name
        return ""
    }
    spacing: 4

    component ActionCard: Pane {
        id: card
        property string icon
        property bool active: true
        property color activeColor: Material.color(Material.Green)
        signal tapped()
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 56
        Material.elevation: 2
        Material.background: active ? activeColor : Material.color(Material.Grey)
        Text {
            anchors.centerIn: parent
            text: card.icon
            font.family: "Material Icons"
            font.pixelSize: 28
            color: "white"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (card.active) card.tapped()
        }
    }

    Column {
        objectName: "fileList"
        Layout.fillWidth: true
        Layout.margins: 4
        spacing: 4
        Repeater {
            model: root.s.fileCards
            Pane {
                required property var modelData
                required property int index
                objectName: "file_" + index
                width: parent.width
                padding: 8
                contentHeight: fileText.implicitHeight
                Material.elevation: 1
                Material.background: modelData.selected ? Material.color(Material.Green) : Material.color(Material.Grey, Material.Shade700)
                Column {
                    id: fileText
                    width: parent.width
                    Label {
                        text: modelData.name
                        font.bold: true
                        color: modelData.selected ? "yellow" : "white"
                    }
                    Label { text: modelData.detail; color: "white" }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.s.fetchFileContent(modelData.name)
                }
            }
        }
    }

    ListView {
        id: segmentList
        objectName: "segmentList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        clip: true
        spacing: 2
        verticalLayoutDirection: ListView.BottomToTop
        model: root.s.segmentRows
        delegate: Pane {
            required property var modelData
            required property int index
            objectName: "segment_" + index
            width: segmentList.width
            padding: 6
            contentHeight: segmentText.implicitHeight
            Material.elevation: 1
            Column {
                id: segmentText
                width: parent.width
                spacing: 4
                Row {
                    spacing: 6
                    width: parent.width
                    Text {
                        text: "access_time"
                        font.family: "Material Icons"
                        font.pixelSize: 14
                        color: "#9e9e9e"
                    }
                    Label {
                        width: parent.width - 24
                        text: modelData.line
                        font.pixelSize: 14
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 4
                    color: "transparent"
                    Rectangle {
                        objectName: "segmentBar"
                        height: parent.height
                        width: parent.width * modelData.fraction
                        color: Material.color(Material.Blue, Material.ShadeA200)
                    }
                }
            }
            // Rows are newest first: row i is segment count - i.
            MouseArea {
                anchors.fill: parent
                onClicked: plotView.openSegment(root.selectedName, segmentList.count - index)
            }
        }
    }

    RowLayout {
        objectName: "actionRow"
        Layout.fillWidth: true
        Layout.margins: 4
        ActionCard {
            objectName: "deleteCard"
            icon: "delete"
            active: root.s.deleteActive
            onTapped: root.s.deleteFile()
        }
        ActionCard {
            objectName: "trimCard"
            icon: "cleaning_services"
            active: root.s.trimActive
            onTapped: root.s.clearFile()
        }
        ActionCard {
            objectName: "shareCard"
            icon: "share"
            active: root.s.shareActive
            onTapped: root.s.share()
        }
        ActionCard {
            objectName: "subtitleCard"
            icon: "subtitles"
            activeColor: Material.color(Material.Purple)
            onTapped: rangeDialog.openWithDefaults()
        }
    }

    RangeDialog {
        id: rangeDialog
        homeState: root.s
        onChosen: (values) => root.s.generateSub(values)
    }
    ProgressDialog { homeState: root.s }
    PlotView { id: plotView }
    // Why the last subtitle run wrote no file, until the page drops the notice.
    Popup {
        id: noticePopup
        objectName: "generateNotice"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: parent.height - height - 24
        closePolicy: Popup.NoAutoClose
        visible: root.s.generateNotice !== ""
        Material.background: "#323232"
        contentItem: Label { text: root.s.generateNotice; color: "white" }
        Timer { running: noticePopup.visible; interval: 4000; onTriggered: root.s.dismissGenerateNotice() }
    }
}
