pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Vesk

// The plot of one recording segment over the whole window: one chart per value of the model,
// zoom (wheel, buttons) and pan (drag) on the time axis, the readout under the pointer.
Popup {
    id: root
    objectName: "plotView"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 4
    closePolicy: Popup.CloseOnEscape
    readonly property alias plot: segmentPlot
    readonly property alias profile: segmentProfile
    // "按深度": the values against depth instead of time (a model 5 segment only).
    readonly property alias depthMode: segmentProfile.depthMode
    // The charts' colour names, each converted to a colour where a chart takes it.
    readonly property var chartColors: segmentPlot.chartColors
    // The documents folder whose data folder holds the files (the page's).
    property alias documents: segmentPlot.documents

    // Opens the view when the file can be plotted (a data file of a known model).
    function openSegment(fileName, segment) {
        if (segmentPlot.open(fileName, segment)) {
            segmentProfile.depthMode = false
            segmentProfile.open(fileName, segment)
            open()
        }
    }

    SegmentPlot { id: segmentPlot }
    // Statistics, passes and the depth mode of the same segment, on the same clock.
    SegmentProfile {
        id: segmentProfile
        documents: segmentPlot.documents
        computerClock: segmentPlot.computerClock
    }
    // A month's segment holds tens of megabytes: they go with the view.
    onClosed: {
        segmentPlot.close()
        segmentProfile.close()
    }

    background: Rectangle { color: Material.backgroundColor }

    // An icon alone: named for a screen reader and, on hovering, by a tooltip.
    component IconButton: ToolButton {
        property string name
        Accessible.name: name
        ToolTip.visible: hovered
        ToolTip.text: name
        ToolTip.delay: 500
        font.family: "Material Icons"
        font.pixelSize: 22
        // The icon font draws names as ligatures: the style's capitals would break them.
        font.capitalization: Font.MixedCase
        enabled: segmentPlot.ready
    }

    onOpened: contentItem.forceActiveFocus()
    contentItem: ColumnLayout {
        spacing: 4
        // The keys of the buttons: arrows pan, + and − zoom, Home shows it all (Escape closes).
        focus: true
        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Left: segmentPlot.pan(-0.25); break
            case Qt.Key_Right: segmentPlot.pan(0.25); break
            case Qt.Key_Plus:
            case Qt.Key_Equal: segmentPlot.zoom(0.5, 0.5); break
            case Qt.Key_Minus: segmentPlot.zoom(2, 0.5); break
            case Qt.Key_Home: segmentPlot.resetView(); break
            default: return
            }
            event.accepted = true
        }
        RowLayout {
            Layout.fillWidth: true
            IconButton {
                objectName: "plotBack"
                text: "arrow_back"
                name: qsTr("返回")
                enabled: true
                onClicked: root.close()
            }
            Label {
                objectName: "plotTitle"
                Layout.fillWidth: true
                text: segmentPlot.title
                font.bold: true
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            CheckBox {
                objectName: "plotComputerClock"
                text: qsTr("按电脑时钟校正")
                checked: segmentPlot.computerClock
                onToggled: segmentPlot.computerClock = checked
            }
            Button {
                objectName: "exportButton"
                text: segmentPlot.exportTitle
                enabled: segmentPlot.exportEnabled
                onClicked: saveDialog.open()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            TabBar {
                objectName: "plotMode"
                currentIndex: root.depthMode ? 1 : 0
                TabButton {
                    objectName: "modeTime"
                    text: segmentProfile.modeTimeTitle
                    Accessible.name: text
                    width: implicitWidth
                    onClicked: segmentProfile.depthMode = false
                }
                TabButton {
                    objectName: "modeDepth"
                    text: segmentProfile.modeDepthTitle
                    Accessible.name: text
                    width: implicitWidth
                    enabled: segmentProfile.available
                    onClicked: segmentProfile.depthMode = true
                }
            }
            Label {
                objectName: "plotSpan"
                Layout.fillWidth: true
                text: segmentPlot.spanText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            Label { text: segmentPlot.sampleCountText; font.pixelSize: 12 }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.depthMode
            Accessible.role: Accessible.Chart
            Accessible.name: segmentPlot.title
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                PassBand {
                    objectName: "passBand"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 14
                    visible: shownPasses > 0
                    plot: segmentPlot
                    profile: segmentProfile
                }
                Repeater {
                    model: segmentPlot.chartLabels
                    PlotChart {
                        required property int index
                        required property string modelData
                        objectName: "chart_" + index
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        plot: segmentPlot
                        column: index
                        label: modelData
                        color: root.chartColors[index]
                    }
                }
            }
            MouseArea {
                objectName: "plotArea"
                anchors.fill: parent
                hoverEnabled: true
                property real lastX: 0
                onPressed: (mouse) => lastX = mouse.x
                onPositionChanged: (mouse) => {
                    if (pressed) {
                        segmentPlot.pan((lastX - mouse.x) / width)
                        lastX = mouse.x
                    }
                    segmentPlot.pointAt(mouse.x / width)
                }
                onExited: segmentPlot.clearPointer()
                onWheel: (wheel) => segmentPlot.zoom(wheel.angleDelta.y > 0 ? 0.8 : 1.25, wheel.x / width)
                onDoubleClicked: segmentPlot.resetView()
            }
            Label {
                objectName: "plotMessage"
                anchors.centerIn: parent
                text: segmentPlot.message
            }
        }
        DepthView {
            objectName: "depthView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.depthMode
            profile: segmentProfile
        }
        Label {
            objectName: "plotStats"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            visible: !root.depthMode && text !== ""
            text: segmentProfile.statsText
            font.pixelSize: 12
            elide: Text.ElideRight
        }
        Label {
            objectName: "readout"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            text: root.depthMode ? segmentProfile.readout : segmentPlot.readout
            wrapMode: Text.WordWrap
            color: "yellow"
            font.pixelSize: 14
        }
        RowLayout {
            Layout.fillWidth: true
            IconButton {
                objectName: "zoomIn"
                visible: !root.depthMode
                text: "zoom_in"
                name: qsTr("放大")
                onClicked: segmentPlot.zoom(0.5, 0.5)
            }
            IconButton {
                objectName: "zoomOut"
                visible: !root.depthMode
                text: "zoom_out"
                name: qsTr("缩小")
                onClicked: segmentPlot.zoom(2, 0.5)
            }
            IconButton {
                objectName: "panLeft"
                visible: !root.depthMode
                text: "chevron_left"
                name: qsTr("向前")
                onClicked: segmentPlot.pan(-0.25)
            }
            IconButton {
                objectName: "panRight"
                visible: !root.depthMode
                text: "chevron_right"
                name: qsTr("向后")
                onClicked: segmentPlot.pan(0.25)
            }
            IconButton {
                objectName: "zoomReset"
                visible: !root.depthMode
                text: "zoom_out_map"
                name: qsTr("显示全部")
                onClicked: segmentPlot.resetView()
            }
            Label {
                objectName: "exportStatus"
                Layout.fillWidth: true
                text: segmentPlot.exportStatus
                font.pixelSize: 12
                elide: Text.ElideMiddle
            }
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "exportDialog"
        title: segmentPlot.exportTitle
        fileMode: FileDialog.SaveFile
        nameFilters: ["CSV (*.csv)", "NetCDF (*.nc)"]
        defaultSuffix: selectedNameFilter.extensions[0]
        // The dialog's own accept button would read "Open" on a save.
        acceptLabel: qsTr("保存")
        rejectLabel: qsTr("取消")
        currentFolder: segmentPlot.suggestedFolder
        selectedFile: segmentPlot.suggestedFile
        onAccepted: segmentPlot.exportCsv(selectedFile)
    }
}
