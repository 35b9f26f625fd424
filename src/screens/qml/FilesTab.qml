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

    // An icon alone on a card: its name goes to the screen reader and, on hovering, a tooltip.
    // A grey card stays focusable and named; it only does nothing.
    component ActionCard: Button {
        id: card
        property string glyph
        property string name
        property bool active: true
        property color activeColor: Theme.active
        signal tapped()
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 56
        Accessible.name: name
        ToolTip.visible: hovered
        ToolTip.text: name
        ToolTip.delay: 500
        background: Rectangle {
            radius: 2
            color: card.active ? card.activeColor : Theme.inactive
        }
        contentItem: Text {
            text: card.glyph
            font.family: "Material Icons"
            font.pixelSize: 28
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.text
        }
        onClicked: if (card.active) card.tapped()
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
        // The file a subtitle run just wrote comes into sight once listed (it sorts anywhere).
        readonly property int newFile: root.s.newFileIndex
        onNewFileChanged: if (newFile >= 0) positionViewAtIndex(newFile, ListView.Contain)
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
            Accessible.role: Accessible.Button
            Accessible.name: name + " " + detail
            activeFocusOnTab: true
            Keys.onReturnPressed: root.s.fetchFileContent(fileCard.name)
            Keys.onSpacePressed: root.s.fetchFileContent(fileCard.name)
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
            Accessible.role: Accessible.Button
            Accessible.name: line
            activeFocusOnTab: true
            Keys.onReturnPressed: segmentRow.openPlot()
            Keys.onSpacePressed: segmentRow.openPlot()
            // Rows are newest first: row i is segment count - i.
            function openPlot() {
                plotView.openSegment(root.s.selectedFile, segmentList.count - segmentRow.index)
            }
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
            MouseArea {
                anchors.fill: parent
                onClicked: segmentRow.openPlot()
            }
        }
    }

    RowLayout {
        objectName: "actionRow"
        Layout.fillWidth: true
        Layout.margins: 4
        ActionCard {
            objectName: "deleteCard"
            glyph: "delete"
            name: qsTr("删除文件")
            active: root.s.deleteActive
            onTapped: root.s.deleteFile()
        }
        ActionCard {
            objectName: "trimCard"
            glyph: "cleaning_services"
            name: qsTr("清理旧数据")
            active: root.s.trimActive
            onTapped: root.s.clearFile()
        }
        ActionCard {
            objectName: "shareCard"
            glyph: "share"
            name: qsTr("分享文件")
            active: root.s.shareActive
            onTapped: root.s.share()
        }
        ActionCard {
            objectName: "subtitleCard"
            glyph: "subtitles"
            name: qsTr("生成字幕")
            activeColor: Theme.subtitleCard
            onTapped: rangeDialog.openWithDefaults()
        }
        ActionCard {
            objectName: "videoCard"
            glyph: "movie"
            name: qsTr("视频对时")
            activeColor: Theme.subtitleCard
            onTapped: videoFileDialog.open()
        }
    }

    FileDialog {
        id: videoFileDialog
        objectName: "filesVideoDialog"
        title: qsTr("选择视频")
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("视频 (*.mp4 *.mov *.mkv *.avi *.m4v *.webm *.MP4 *.MOV)"), qsTr("所有文件 (*)")]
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
