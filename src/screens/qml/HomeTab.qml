pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// Home tab: connected instruments, the selected instrument's record, its controls and the log.
// Every text, colour and visibility comes from the state; the tab keeps nothing of its own.
// One column; when the window is too short for it and a few log rows, the column scrolls.
Flickable {
    id: root
    objectName: "homeScroll"
    required property HomeState homeState
    readonly property HomeState s: homeState
    // The log never shrinks below these rows; the rest of the column scrolls instead.
    readonly property int logMinimumRows: 4
    clip: true
    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    // Shown for as long as part of the column lies outside, so the user sees that it scrolls.
    ScrollBar.vertical: SteadyScrollBar {
        objectName: "homeScrollBar"
        policy: root.contentHeight > root.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    component Divider: Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

    ColumnLayout {
        id: column
        width: root.width
        height: Math.max(root.height, implicitHeight)
        spacing: 0

        // Four rows of instruments at most; more scroll inside, and only the buttons in sight
        // exist: hundreds of connections must not mean hundreds of buttons.
        GridView {
            id: instrumentGrid
            objectName: "instrumentGrid"
            readonly property int columns: root.s.instrumentColumns
            readonly property int rowsShown: 4
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.preferredHeight: Math.min(contentHeight, rowsShown * cellHeight)
            visible: count > 0
            clip: true
            interactive: contentHeight > height + 0.5
            boundsBehavior: Flickable.StopAtBounds
            cellWidth: width / columns
            cellHeight: 54
            // Buttons are made as they come into sight, none ahead: one made ahead, off the
            // main path, for a connection that goes before it is done is work thrown away.
            cacheBuffer: 0
            model: root.s.instruments
            ScrollBar.vertical: SteadyScrollBar {
                objectName: "instrumentScrollBar"
                policy: instrumentGrid.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            delegate: Item {
                id: cell
                required property string label
                required property bool selected
                required property string tooltip
                required property string detail
                required property string mark
                required property int index
                width: instrumentGrid.cellWidth
                height: instrumentGrid.cellHeight
                Button {
                    id: instrumentButton
                    objectName: "instrument_" + cell.index
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    anchors.topMargin: 2
                    anchors.bottomMargin: 2
                    topPadding: 2
                    bottomPadding: 2
                    // The style's raised background would draw each button into a layer of
                    // its own, off screen.
                    background: Rectangle { radius: 2; color: instrumentButton.Material.background }
                    text: cell.label
                    Accessible.name: cell.detail === "" ? cell.label : cell.label + " " + cell.detail
                    Accessible.description: cell.tooltip
                    Material.foreground: Theme.text
                    Material.background: cell.selected ? Theme.active : Theme.inactive
                    onClicked: root.s.selectInstrument(cell.index)
                    // The address, and below it, smaller, which instrument it is and whether
                    // it records or streams.
                    contentItem: Item {
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            spacing: 0
                            Label {
                                objectName: "instrumentLabel"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: cell.label
                                color: Theme.text
                                font.pixelSize: 14
                                elide: Text.ElideRight
                            }
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 4
                                visible: cell.detail !== "" || cell.mark !== ""
                                Rectangle {
                                    objectName: "instrumentMark"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: cell.mark !== ""
                                    width: 8
                                    height: 8
                                    radius: 4
                                    color: cell.mark === "recording" ? Theme.recording : Theme.warning
                                }
                                Label {
                                    objectName: "instrumentDetail"
                                    text: cell.detail
                                    color: Theme.secondaryText
                                    font.pixelSize: 11
                                }
                            }
                        }
                    }
                    // Over its own button only: a tip above or below would hide the
                    // neighbouring instruments.
                    ToolTip {
                        objectName: "instrumentTip"
                        parent: instrumentButton
                        x: 0
                        y: 0
                        width: instrumentButton.width
                        height: instrumentButton.height
                        margins: 0
                        padding: 0
                        visible: instrumentButton.hovered && cell.tooltip !== ""
                        delay: 500
                        text: cell.tooltip
                        background: Rectangle { radius: 2; color: Theme.toast }
                        contentItem: Label {
                            text: cell.tooltip
                            color: Theme.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }
        Divider {}

        // Every connected instrument read one after another, and how far that is.
        RowLayout {
            objectName: "readAllRow"
            Layout.fillWidth: true
            Layout.margins: 4
            visible: root.s.readAllVisible
            CommandButton {
                objectName: "readAllButton"
                text: root.s.readAllTitle
                Accessible.name: root.s.readAllTitle
                enabled: root.s.readAllEnabled
                Material.background: Theme.command
                Material.foreground: Theme.text
                onClicked: root.s.readAll()
            }
            Label {
                objectName: "readAllProgress"
                Layout.fillWidth: true
                text: root.s.readAllProgressText
                Accessible.name: text
                color: Theme.text
                elide: Text.ElideRight
            }
        }
        Divider {}

        Label {
            objectName: "infoBlock"
            Layout.fillWidth: true
            Layout.margins: 8
            text: root.s.infoText
            color: root.s.clockWarning ? Theme.warning : Theme.text
        }
        Divider {}

        Label {
            objectName: "clockLine"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: text !== ""
            text: root.s.clockText
            color: Theme.text
        }
        Divider {}

        Frame {
            objectName: "liveBox"
            Layout.fillWidth: true
            Layout.margins: 4
            visible: root.s.liveVisible
            Label {
                anchors.centerIn: parent
                text: root.s.readout
                color: Theme.warning
                font.bold: true
                font.pixelSize: 20
            }
            implicitHeight: 48
        }
        Divider {}

        Image {
            objectName: "recordingImage"
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            visible: root.s.recordingImageVisible
            // Loaded when first shown: decoding it at start would pull in the image plugins
            // before the first frame, and most sessions never record.
            source: visible ? "qrc:/Vesk/assets/timer.png" : ""
            fillMode: Image.PreserveAspectFit
        }
        Divider {}

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 4
            Repeater {
                model: [root.s.countDown0, root.s.countDown1]
                CommandButton {
                    required property string modelData
                    required property int index
                    objectName: "scheduleButton" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 64
                    text: modelData
                    font.family: "monospace"
                    Material.background: Theme.active
                    Material.foreground: Theme.text
                    onClicked: scheduleDialog.openFor(index)
                }
            }
        }
        Divider {}

        RowLayout {
            objectName: "commandRow"
            Layout.fillWidth: true
            Layout.margins: 4
            visible: root.s.commandRowVisible
            CommandButton {
                objectName: "startStopButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: root.s.startStopTitle
                enabled: root.s.startStopEnabled
                Material.background: Theme.command
                Material.foreground: Theme.text
                onClicked: root.s.startStop()
            }
            CommandButton {
                objectName: "readButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: root.s.readTitle
                enabled: root.s.readEnabled
                Material.background: Theme.command
                Material.foreground: Theme.text
                onClicked: root.s.readData()
            }
        }

        // How far the running read is; the notice at the bottom says how it ended. Its texts
        // change every frame while the read runs: they are anchored in a box of fixed height,
        // so a new text never lays the column out again.
        Item {
            objectName: "readProgress"
            Layout.fillWidth: true
            Layout.preferredHeight: readProgressText.implicitHeight + readProgressBar.implicitHeight
                                    + readPaceText.implicitHeight + 12
            visible: root.s.readProgressVisible
            Label {
                id: readProgressText
                objectName: "readProgressText"
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8; topMargin: 2 }
                text: root.s.readProgressText
                elide: Text.ElideRight
            }
            ProgressBar {
                id: readProgressBar
                objectName: "readProgressBar"
                Accessible.name: root.s.readProgressText
                anchors { left: parent.left; right: parent.right; top: readProgressText.bottom; margins: 8
                          topMargin: 2 }
                value: root.s.readProgressFraction
            }
            Label {
                id: readPaceText
                objectName: "readPaceText"
                anchors { left: parent.left; right: parent.right; top: readProgressBar.bottom; margins: 8
                          topMargin: 2 }
                text: root.s.readPaceText
                color: Theme.secondaryText
                elide: Text.ElideRight
            }
        }
        Divider {}

        CommandButton {
            objectName: "writeDepthButton"
            Layout.fillWidth: true
            Layout.margins: 4
            visible: root.s.writeDepthVisible
            text: qsTr("写深度")
            Material.background: Theme.command
            Material.foreground: Theme.text
            onClicked: depthDialog.openFresh()
        }
        Divider {}

        RowLayout {
            objectName: "consoleRow"
            Layout.fillWidth: true
            Layout.margins: 4
            visible: root.s.consoleVisible
            LabelledField {
                objectName: "commandInput"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: qsTr("Enter some text")
                text: root.s.commandText
                onTextEdited: root.s.setCommandInput(text)
                // Enter sends, as the button does.
                onAccepted: if (root.s.sendEnabled) root.s.sendEditText()
            }
            CommandButton {
                objectName: "sendButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: qsTr("send")
                // The style capitalises button texts; this one reads as written.
                font.capitalization: Font.MixedCase
                enabled: root.s.sendEnabled
                onClicked: root.s.sendEditText()
            }
        }
        Divider {}

        ListView {
            id: logList
            objectName: "logList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: root.logMinimumRows * 25
            Layout.preferredHeight: root.logMinimumRows * 25
            clip: true
            verticalLayoutDirection: ListView.BottomToTop
            model: root.s.log
            // No current row: the list would follow it with an animation of its own, restarted
            // by every line that comes in, and the window would draw frame after frame for as
            // long as lines come (a read).
            currentIndex: -1
            highlightFollowsCurrentItem: false
            // While a read runs, every frame brings new lines: only the rows on screen are
            // made, none in a cache beyond them, and their text is plain.
            cacheBuffer: 0
            delegate: Rectangle {
                id: logRow
                required property string line
                width: logList.width
                height: 25
                color: Theme.logRow
                border.color: Theme.logBorder
                Text {
                    objectName: "logText"
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    verticalAlignment: Text.AlignVCenter
                    text: logRow.line
                    textFormat: Text.PlainText
                    color: Theme.text
                    elide: Text.ElideRight
                }
            }
        }
    }

    // The dialogs are made when first opened: the first frame waits for none of their controls
    // (the drop-down list alone loads every image format there is, to draw its arrow). They are
    // named by file, not by type, so their files are compiled then too, not with the tab.
    QtObject {
        id: scheduleDialog
        property QtObject dialog: null
        function openFor(slot: int) {
            if (!dialog)
                dialog = Qt.createComponent("ScheduleDialog.qml").createObject(root, {homeState: root.s})
            const schedule = dialog as ScheduleDialog
            schedule.openFor(slot)
        }
    }
    QtObject {
        id: depthDialog
        property QtObject dialog: null
        function openFresh() {
            if (!dialog)
                dialog = Qt.createComponent("WriteDepthDialog.qml").createObject(root, {homeState: root.s})
            const depth = dialog as WriteDepthDialog
            depth.openFresh()
        }
    }
}
