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
    signal chosen(var values)

    function openWithDefaults() {
        values = homeState.rangeDefaults()
        open()
    }
    function setValue(key, v) {
        let copy = Object.assign({}, values)
        copy[key] = v
        values = copy
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 16, 460)
    modal: true
    title: "选择时间区段"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    component Picker: ComboBox {
        id: picker
        property string key
        property int first: 0
        property int entries: 0
        property bool twoDigits: false
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        model: {
            let labels = []
            for (let i = 0; i < entries; ++i) {
                const v = first + i
                labels.push(twoDigits && v < 10 ? "0" + v : "" + v)
            }
            return labels
        }
        readonly property int value: dialog.values[key] === undefined ? first : dialog.values[key]
        currentIndex: value - first
        // A value outside the entries (a default year before 2025) is shown as it is.
        displayText: currentIndex >= 0 && currentIndex < entries ? currentText : "" + value
        onActivated: (i) => dialog.setValue(key, first + i)
    }

    contentItem: ColumnLayout {
        RowLayout {
            Picker { key: "year1"; first: 2025; entries: 10 }
            Picker { key: "month1"; first: 1; entries: 12 }
            Picker { key: "day1"; first: 1; entries: 31 }
        }
        RowLayout {
            Picker { key: "hour1"; entries: 24; twoDigits: true }
            Picker { key: "minute1"; entries: 60; twoDigits: true }
            Picker { key: "second1"; entries: 60; twoDigits: true }
        }
        RowLayout {
            Picker { key: "year2"; first: 2025; entries: 10 }
            Picker { key: "month2"; first: 1; entries: 12 }
            Picker { key: "day2"; first: 1; entries: 31 }
        }
        RowLayout {
            Picker { key: "hour2"; entries: 24; twoDigits: true }
            Picker { key: "minute2"; entries: 60; twoDigits: true }
            Picker { key: "second2"; entries: 60; twoDigits: true }
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "CANCEL"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "rangeOk"
            text: "OK"
            highlighted: true
            onClicked: {
                if (dialog.homeState.rangeAcceptable(dialog.values)) {
                    dialog.close()
                    dialog.chosen(dialog.values)
                }
            }
        }
    }
}
