import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk

// A one-line text box with an outlined border and a label that stays visible above the text,
// also while the box holds text (a placeholder would vanish).
TextField {
    id: field
    property string label
    objectName: "labelledField"
    placeholderText: ""
    Accessible.name: label
    leftPadding: 12
    rightPadding: 12
    topPadding: 26
    bottomPadding: 8
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 56
        color: "transparent"
        radius: 4
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? field.Material.accent : Theme.outline
        Label {
            objectName: "fieldLabel"
            x: 12
            y: 6
            text: field.label
            font.pixelSize: 12
            color: field.activeFocus ? field.Material.accent : Theme.secondaryText
        }
    }
}
