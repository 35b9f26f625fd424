import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// Asks for a depth value and writes it with the set-depth command.
Dialog {
    id: dialog
    objectName: "writeDepthDialog"
    required property HomeState homeState

    function openFresh() {
        depthField.text = "0.0"
        open()
    }
    // A text that is not a number keeps the dialog open; the page says so.
    function confirm() {
        if (homeState.confirmWriteDepth(depthField.text) !== HomeState.DepthNotANumber)
            close()
    }
    onOpened: {
        depthField.forceActiveFocus()
        depthField.selectAll()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 440)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: LabelledField {
        id: depthField
        objectName: "depthField"
        label: "请输入深度值"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        onAccepted: dialog.confirm()
    }

    footer: DialogButtonBox {
        Button {
            text: "取消"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "depthConfirm"
            text: "确认"
            highlighted: true
            onClicked: dialog.confirm()
        }
    }
}
