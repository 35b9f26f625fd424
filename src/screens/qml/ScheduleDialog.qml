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

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 440)
    modal: true
    title: "时间和供电选择"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: RowLayout {
        ComboBox {
            objectName: "hourBox"
            Layout.fillWidth: true
            model: dialog.twoDigits(24)
            currentIndex: dialog.hour
            onActivated: (i) => dialog.hour = i
        }
        ComboBox {
            objectName: "minuteBox"
            Layout.fillWidth: true
            model: dialog.twoDigits(60)
            currentIndex: dialog.minute
            onActivated: (i) => dialog.minute = i
        }
        ComboBox {
            objectName: "powerBox"
            Layout.fillWidth: true
            Layout.preferredWidth: 160
            model: dialog.homeState.powerModeLabels
            currentIndex: dialog.power
            onActivated: (i) => dialog.power = i
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "scheduleCancel"
            text: "CANCEL"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "scheduleOk"
            text: "OK"
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: homeState.confirmSelectTime(slot, hour, minute, power)
}
