import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// Picks a start time and power mode for one working slot. Works on its own copy of the
// values; the page state changes only on OK.
Dialog {
    id: dialog
    objectName: "scheduleDialog"
    required property HomeState homeState
    property int slot: 0
    property int hour: 0
    property int minute: 0
    property int power: 3

    function twoDigits(count) {
        let labels = []
        for (let i = 0; i < count; ++i)
            labels.push((i < 10 ? "0" : "") + i)
        return labels
    }
    function openFor(s) {
        const start = homeState.selectTime(s)
        slot = s
        hour = start.hour
        minute = start.minute
        power = start.power
        open()
    }

    // Enter on a closed list confirms the dialog; on an open one it picks the entry.
    function enterKey(event, box) {
        event.accepted = !box.popup.visible
        if (event.accepted)
            accept()
    }
    onOpened: hourBox.forceActiveFocus()

    parent: Overlay.overlay
    anchors.centerIn: parent
    // Wide enough for the longest power mode label, within the window.
    width: Math.min(parent.width - 16, Math.max(440, implicitWidth))
    // Never taller than the window.
    height: Math.min(implicitHeight, parent.height - 16)
    modal: true
    focus: true
    title: qsTr("时间和供电选择")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // The dialog's one child fills it (not its contentItem: an id there cannot be deferred).
    RowLayout {
        anchors.fill: parent
        ComboBox {
            id: hourBox
            objectName: "hourBox"
            Accessible.name: qsTr("时")
            Layout.fillWidth: true
            implicitContentWidthPolicy: ComboBox.WidestText
            Layout.minimumWidth: implicitWidth
            Keys.onReturnPressed: (event) => dialog.enterKey(event, hourBox)
            Keys.onEnterPressed: (event) => dialog.enterKey(event, hourBox)
            model: dialog.twoDigits(24)
            currentIndex: dialog.hour
            onActivated: (i) => dialog.hour = i
        }
        ComboBox {
            id: minuteBox
            objectName: "minuteBox"
            Accessible.name: qsTr("分")
            Layout.fillWidth: true
            implicitContentWidthPolicy: ComboBox.WidestText
            Layout.minimumWidth: implicitWidth
            Keys.onReturnPressed: (event) => dialog.enterKey(event, minuteBox)
            Keys.onEnterPressed: (event) => dialog.enterKey(event, minuteBox)
            model: dialog.twoDigits(60)
            currentIndex: dialog.minute
            onActivated: (i) => dialog.minute = i
        }
        ComboBox {
            id: powerBox
            objectName: "powerBox"
            Accessible.name: qsTr("供电")
            Layout.fillWidth: true
            // Never narrower than its longest label ("5v和12v同时输出").
            implicitContentWidthPolicy: ComboBox.WidestText
            Layout.minimumWidth: implicitWidth
            Keys.onReturnPressed: (event) => dialog.enterKey(event, powerBox)
            Keys.onEnterPressed: (event) => dialog.enterKey(event, powerBox)
            model: dialog.homeState.powerModeLabels
            currentIndex: dialog.power
            onActivated: (i) => dialog.power = i
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "scheduleCancel"
            text: qsTr("CANCEL")
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "scheduleOk"
            text: qsTr("OK")
            highlighted: true
            onClicked: dialog.accept()
        }
    }
    onAccepted: homeState.confirmSelectTime(slot, hour, minute, power)
}
