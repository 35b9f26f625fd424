import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// Asks for the start and end of a subtitle range with twelve pickers. Holds its own copy of
// the values; the page only sees them when OK is accepted.
Dialog {
    id: dialog
    objectName: "rangeDialog"
    required property HomeState homeState
    property var values: ({})
    // The accepted values, handed on once the dialog has faded out, so the progress dialog
    // never opens over it.
    property var accepted: null
    signal chosen(var values)

    function openWithDefaults() {
        values = homeState.rangeDefaults()
        accepted = null
        open()
    }
    function setValue(key, v) {
        let copy = Object.assign({}, values)
        copy[key] = v
        values = copy
    }
    // OK and Enter: an end not after the start does nothing; a range too long keeps the dialog
    // open with its values (the page says why).
    function confirm() {
        if (homeState.checkRange(values) !== HomeState.RangeAccepted)
            return
        accepted = values
        close()
    }
    onClosed: {
        if (accepted === null)
            return
        const v = accepted
        accepted = null
        chosen(v)
    }
    onOpened: firstPicker.forceActiveFocus()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 16, 460)
    modal: true
    focus: true
    title: "选择时间区段"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    component Picker: ComboBox {
        id: picker
        property string key
        property int kind
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        model: dialog.homeState.pickerLabels(kind)
        readonly property int value: dialog.values[key] === undefined ? dialog.homeState.pickerValue(kind, 0)
                                                                       : dialog.values[key]
        currentIndex: dialog.homeState.pickerIndex(kind, value)
        displayText: dialog.homeState.pickerText(kind, value)
        onActivated: (i) => dialog.setValue(key, dialog.homeState.pickerValue(kind, i))
        // Enter on a closed picker confirms the dialog; on an open one it picks the entry.
        Keys.onReturnPressed: (event) => dialog.enterKey(event, picker)
        Keys.onEnterPressed: (event) => dialog.enterKey(event, picker)
    }
    function enterKey(event, picker) {
        event.accepted = !picker.popup.visible
        if (event.accepted)
            confirm()
    }

    contentItem: ColumnLayout {
        RowLayout {
            Picker { id: firstPicker; key: "year1"; kind: HomeState.YearPicker }
            Picker { key: "month1"; kind: HomeState.MonthPicker }
            Picker { key: "day1"; kind: HomeState.DayPicker }
        }
        RowLayout {
            Picker { key: "hour1"; kind: HomeState.HourPicker }
            Picker { key: "minute1"; kind: HomeState.MinutePicker }
            Picker { key: "second1"; kind: HomeState.SecondPicker }
        }
        RowLayout {
            Picker { key: "year2"; kind: HomeState.YearPicker }
            Picker { key: "month2"; kind: HomeState.MonthPicker }
            Picker { key: "day2"; kind: HomeState.DayPicker }
        }
        RowLayout {
            Picker { key: "hour2"; kind: HomeState.HourPicker }
            Picker { key: "minute2"; kind: HomeState.MinutePicker }
            Picker { key: "second2"; kind: HomeState.SecondPicker }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "rangeCancel"
            text: "CANCEL"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "rangeOk"
            text: "OK"
            highlighted: true
            onClicked: dialog.confirm()
        }
    }
}
