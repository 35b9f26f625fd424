pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The plot view's depth mode ("按深度"): each value against the depth of the model 5 segment,
// tracks side by side over one depth axis (deeper is lower). The wheel zooms every track at
// once, a drag pans them, a double click shows the whole profile; the readout gives the values
// at the pointer's depth on the way down and on the way up.
Item {
    id: root
    required property SegmentProfile profile

    ColumnLayout {
        anchors.fill: parent
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Label {
                objectName: "depthSpan"
                Layout.fillWidth: true
                text: root.profile.depthSpanText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            Rectangle { width: 14; height: 3; color: root.profile.downColor }
            Label { objectName: "downLegend"; text: root.profile.downLabel; font.pixelSize: 12 }
            Rectangle { width: 14; height: 3; color: root.profile.upColor }
            Label { objectName: "upLegend"; text: root.profile.upLabel; font.pixelSize: 12 }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            RowLayout {
                anchors.fill: parent
                spacing: 4
                Repeater {
                    model: root.profile.trackLabels
                    DepthTrackChart {
                        required property int index
                        required property string modelData
                        objectName: "track_" + index
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        profile: root.profile
                        track: index
                        label: modelData
                        depthLabels: index === 0
                    }
                }
            }
            // Over the tracks below their label row, where the depths are drawn.
            MouseArea {
                objectName: "depthArea"
                Accessible.name: qsTr("深度轨迹")
                anchors.fill: parent
                anchors.topMargin: root.profile.trackHeader
                hoverEnabled: true
                property real lastY: 0
                onPressed: (mouse) => lastY = mouse.y
                onPositionChanged: (mouse) => {
                    if (pressed) {
                        root.profile.pan((lastY - mouse.y) / height)
                        lastY = mouse.y
                    }
                    root.profile.pointAt(mouse.y / height)
                }
                onExited: root.profile.clearPointer()
                onWheel: (wheel) => root.profile.zoom(wheel.angleDelta.y > 0 ? 0.8 : 1.25, wheel.y / height)
                onDoubleClicked: root.profile.resetView()
            }
            Label {
                objectName: "depthMessage"
                anchors.centerIn: parent
                text: root.profile.message
            }
        }
        Label {
            objectName: "depthNotes"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            visible: text !== ""
            text: root.profile.notesText
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
}
