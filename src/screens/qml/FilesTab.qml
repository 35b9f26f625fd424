pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Vesk
import QtQuick.Layouts

// Files tab: the data and subtitle files, the segments of the selected one, and the actions.
ColumnLayout {
    id: root
    required property HomeState homeState
    readonly property HomeState s: homeState
    spacing: 4

    component ActionCard: Pane {
        id: card
        property string icon
        property bool active: true
        property color activeColor: Theme.active
        signal tapped()
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 56
        Material.elevation: 2
        Material.background: active ? activeColor : Theme.inactive
        Text {
            anchors.centerIn: parent
            text: card.icon
            font.family: "Material Icons"
            font.pixelSize: 28
            color: Theme.text
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (card.active) card.tapped()
        }
    }

    // The file list takes at most this share of the tab and scrolls beyond it, so the segment
    // list and the action cards stay on screen however many files there are.
    readonly property real fileListShare: 0.4

    ListView {
        id: fileList
        objectName: "fileList"
        Layout.fillWidth: true
        Layout.margins: 4
        Layout.preferredHeight: Math.min(contentHeight, root.height * root.fileListShare)
        clip: true
        spacing: 4
        boundsBehavior: Flickable.StopAtBounds
        model: root.s.files
        ScrollBar.vertical: ScrollBar {
            objectName: "fileScrollBar"
            policy: fileList.contentHeight > fileList.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        delegate: Pane {
            id: fileCard
            required property string name
            required property string detail
            required property bool selected
            required property int index
            objectName: "file_" + index
            width: fileList.width
            padding: 8
            contentHeight: fileText.implicitHeight
            Material.elevation: 1
            Material.background: selected ? Theme.active : Theme.fileCard
            Column {
                id: fileText
                width: parent.width
                Label {
                    text: fileCard.name
                    font.bold: true
                    color: fileCard.selected ? Theme.warning : Theme.text
                }
                Label { text: fileCard.detail; color: Theme.text }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.s.fetchFileContent(fileCard.name)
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
        model: root.s.segments
        delegate: Pane {
            id: segmentRow
            required property string line
            required property real fraction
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
                        color: Theme.icon
                    }
                    Label {
                        width: parent.width - 24
                        text: segmentRow.line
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
                        width: parent.width * segmentRow.fraction
                        color: Theme.segmentBar
                    }
                }
            }
            // Rows are newest first: row i is segment count - i.
            MouseArea {
                anchors.fill: parent
                onClicked: plotView.openSegment(root.s.selectedFile, segmentList.count - segmentRow.index)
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
            activeColor: Theme.subtitleCard
            onTapped: rangeDialog.openWithDefaults()
        }
        ActionCard {
            objectName: "videoCard"
            icon: "movie"
            activeColor: Theme.subtitleCard
            Accessible.name: "视频对时"
            onTapped: videoFileDialog.open()
        }
    }

    FileDialog {
        id: videoFileDialog
        objectName: "filesVideoDialog"
        title: "选择视频"
        fileMode: FileDialog.OpenFiles
        nameFilters: ["视频 (*.mp4 *.mov *.mkv *.avi *.m4v *.webm *.MP4 *.MOV)", "所有文件 (*)"]
        onAccepted: root.s.openVideos(selectedFiles)
    }
    VideoView { homeState: root.s }

    RangeDialog {
        id: rangeDialog
        homeState: root.s
        onChosen: (values) => root.s.generateSub(values)
    }
    ProgressDialog { homeState: root.s }
    BurnDialog { homeState: root.s }
    PlotView { id: plotView; documents: root.s.documents }
}
