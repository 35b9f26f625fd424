pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtMultimedia
import Vesk

// A video over the whole window with the readings of the moment drawn over the picture as its
// subtitle file lays them out, the offset moved by steps and keys, and a plot of one value
// around the moment for lining up a frame with the data. It opens and closes with the page's
// video view state; everything it shows comes from there.
Popup {
    id: view
    objectName: "videoView"
    required property HomeState homeState
    readonly property VideoSync sync: homeState.videoSync
    // The player, for the view test.
    readonly property alias player: player

    parent: Overlay.overlay
    x: 0
    y: 0
    z: 10
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 4
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: Material.backgroundColor }

    onClosed: {
        player.stop()
        player.source = ""
        sync.close()
    }
    onOpened: keys.forceActiveFocus()
    Component.onCompleted: {
        sync.followPlayer(player)
        // The files tab is made when it is chosen: a view asked for before then opens now.
        if (sync.isOpen)
            showVideo()
    }

    function showVideo() {
        open()
        player.source = sync.source
        // A paused player shows the first frame; a stopped one shows nothing.
        player.pause()
    }

    Connections {
        target: view.sync
        function onOpenedChanged() {
            if (view.sync.isOpen) {
                view.showVideo()
            } else if (view.visible) {
                view.close()
            }
        }
        function onPlayToggleRequested() { view.togglePlay() }
    }

    function togglePlay() {
        if (player.playbackState === MediaPlayer.PlayingState)
            player.pause()
        else
            player.play()
    }

    MediaPlayer {
        id: player
        videoOutput: videoOutput
        onErrorOccurred: (error, errorString) => view.sync.playerFailed(errorString)
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.InvalidMedia) {
                view.sync.playerFailed(errorString)
            } else if (mediaStatus === MediaPlayer.LoadedMedia) {
                view.sync.playerWorks()
            }
        }
    }

    component IconButton: ToolButton {
        font.family: "Material Icons"
        font.pixelSize: 22
        // The icon font draws names as ligatures: the style's capitals would break them.
        font.capitalization: Font.MixedCase
        focusPolicy: Qt.NoFocus
    }

    // The popup's one child fills it (not its contentItem: an id there cannot be deferred).
    Item {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { event.accepted = view.sync.key(event.key, event.modifiers) }

        GridLayout {
            anchors.fill: parent
            // Wide windows put the plot beside the video, tall ones below it.
            columns: view.width > view.height * 1.2 ? 2 : 1
            columnSpacing: 8
            rowSpacing: 4

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The two columns share the width as their preferred widths say, whatever the
                // texts inside them would like.
                Layout.preferredWidth: view.width > view.height * 1.2 ? view.width * 0.65 : -1
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    IconButton {
                        objectName: "videoViewBack"
                        text: "arrow_back"
                        Accessible.name: qsTr("返回")
                        onClicked: view.close()
                    }
                    Label {
                        objectName: "videoTitle"
                        Layout.fillWidth: true
                        text: view.sync.title
                        font.bold: true
                        elide: Text.ElideMiddle
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 120
                    color: "black"
                    VideoOutput {
                        id: videoOutput
                        objectName: "videoOutput"
                        anchors.fill: parent
                        fillMode: VideoOutput.PreserveAspectFit
                    }
                    // The readings where the subtitle file puts them, scaled from its frame to the
                    // picture as shown.
                    Item {
                        id: overlay
                        objectName: "readingsOverlay"
                        readonly property real scale: view.sync.playWidth > 0 ? width / view.sync.playWidth : 1
                        x: videoOutput.contentRect.width > 0 ? videoOutput.contentRect.x : 0
                        y: videoOutput.contentRect.height > 0 ? videoOutput.contentRect.y : 0
                        width: videoOutput.contentRect.width > 0 ? videoOutput.contentRect.width : parent.width
                        height: videoOutput.contentRect.height > 0 ? videoOutput.contentRect.height
                                                                   : parent.width * view.sync.playHeight / Math.max(1, view.sync.playWidth)
                        clip: true
                        component Reading: Text {
                            property int margin
                            x: view.sync.marginH * overlay.scale
                            y: view.sync.atBottom ? overlay.height - margin * overlay.scale - height
                                                  : margin * overlay.scale
                            font.family: "WenQuanYi Micro Hei"
                            font.pixelSize: Math.max(1, view.sync.fontSize * overlay.scale)
                            color: "white"
                            style: Text.Outline
                            styleColor: "#101010"
                        }
                        Reading {
                            objectName: "readingFirst"
                            margin: view.sync.marginFirst
                            visible: view.sync.firstShown
                            text: view.sync.firstLine
                            Accessible.name: text
                        }
                        Reading {
                            objectName: "readingSecond"
                            margin: view.sync.marginSecond
                            visible: view.sync.secondShown
                            text: view.sync.secondLine
                            Accessible.name: text
                        }
                    }
                    Label {
                        objectName: "mediaMessage"
                        anchors.centerIn: parent
                        width: parent.width - 32
                        visible: text !== ""
                        text: view.sync.mediaMessage
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.warning
                    }
                    Label {
                        objectName: "readingsNote"
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.margins: 6
                        visible: text !== ""
                        text: view.sync.readingsNote
                        color: Theme.warning
                    }
                }
                Slider {
                    objectName: "scrubber"
                    Layout.fillWidth: true
                    from: 0
                    to: Math.max(1, view.sync.durationMs)
                    value: view.sync.positionMs
                    focusPolicy: Qt.NoFocus
                    Accessible.name: qsTr("播放位置")
                    onMoved: view.sync.seek(value)
                }
                RowLayout {
                    Layout.fillWidth: true
                    IconButton {
                        objectName: "previousFrame"
                        text: "skip_previous"
                        Accessible.name: qsTr("上一帧")
                        onClicked: view.sync.stepFrames(-1)
                    }
                    IconButton {
                        objectName: "playPause"
                        text: player.playbackState === MediaPlayer.PlayingState ? "pause" : "play_arrow"
                        Accessible.name: player.playbackState === MediaPlayer.PlayingState ? qsTr("暂停") : qsTr("播放")
                        onClicked: view.togglePlay()
                    }
                    IconButton {
                        objectName: "nextFrame"
                        text: "skip_next"
                        Accessible.name: qsTr("下一帧")
                        onClicked: view.sync.stepFrames(1)
                    }
                    Label {
                        objectName: "positionText"
                        Layout.fillWidth: true
                        text: view.sync.positionText
                        font.pixelSize: 13
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("时差") }
                    Label {
                        objectName: "offsetText"
                        Layout.fillWidth: true
                        text: view.sync.offsetText
                        font.bold: true
                        Accessible.name: qsTr("时差 ") + text
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 2
                    Repeater {
                        model: view.sync.offsetSteps
                        Button {
                            required property var modelData
                            required property int index
                            objectName: "offset_" + modelData.name
                            text: modelData.label
                            flat: true
                            focusPolicy: Qt.NoFocus
                            padding: 4
                            Accessible.name: qsTr("时差 ") + modelData.label
                            onClicked: view.sync.applyOffsetStep(index)
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: view.width > view.height * 1.2 ? view.width * 0.35 : -1
                Layout.fillHeight: view.width > view.height * 1.2
                spacing: 4
                // Wraps in a narrow window rather than running past its edge.
                Flow {
                    Layout.fillWidth: true
                    spacing: 4
                    ComboBox {
                        objectName: "plotChoice"
                        model: view.sync.plotChoices
                        currentIndex: view.sync.plotChoice
                        focusPolicy: Qt.NoFocus
                        Accessible.name: qsTr("曲线的值")
                        onActivated: (i) => view.sync.plotChoice = i
                    }
                    IconButton {
                        objectName: "plotZoomIn"
                        text: "zoom_in"
                        Accessible.name: qsTr("曲线放大")
                        onClicked: view.sync.zoomPlot(0.5)
                    }
                    IconButton {
                        objectName: "plotZoomOut"
                        text: "zoom_out"
                        Accessible.name: qsTr("曲线缩小")
                        onClicked: view.sync.zoomPlot(2)
                    }
                    Button {
                        objectName: "markMoment"
                        text: qsTr("标记视频时刻")
                        highlighted: view.sync.marking
                        focusPolicy: Qt.NoFocus
                        Accessible.name: text
                        onClicked: view.sync.markVideoMoment()
                    }
                }
                SyncPlot {
                    id: plot
                    objectName: "syncPlot"
                    Layout.fillWidth: true
                    Layout.fillHeight: view.width > view.height * 1.2
                    Layout.preferredHeight: 140
                    sync: view.sync
                    Accessible.name: qsTr("曲线")
                    Accessible.role: Accessible.Chart
                    MouseArea {
                        objectName: "plotArea"
                        anchors.fill: parent
                        onClicked: (mouse) => view.sync.plotClicked(mouse.x / width)
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: text !== ""
                        text: view.sync.plotNote
                        color: Theme.secondaryText
                    }
                }
                Label {
                    objectName: "syncText"
                    Layout.fillWidth: true
                    text: view.sync.syncText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                }
                Button {
                    objectName: "videoViewDone"
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("完成")
                    highlighted: true
                    focusPolicy: Qt.NoFocus
                    Accessible.name: text
                    onClicked: view.close()
                }
            }
        }
    }
}
