import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk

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
        if (homeState.confirmWriteDepth(depthField.text) !== HomePage.DepthNotANumber)
            close()
    }
    onOpened: {
        depthField.forceActiveFocus()
        depthField.selectAll()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 440)
    // Never taller than the window.
    height: Math.min(implicitHeight, parent.height - 16)
    modal: true
    focus: true
    // No title on screen; a screen reader still says what the dialog is for.
    title: qsTr("写深度")
    header: Item {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // The dialog's one child fills it (not its contentItem: an id there cannot be deferred).
    LabelledField {
        id: depthField
        objectName: "depthField"
        anchors.fill: parent
        label: qsTr("请输入深度值")
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        onAccepted: dialog.confirm()
    }

    footer: DialogButtonBox {
        Button {
            objectName: "depthCancel"
            text: qsTr("取消")
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "depthConfirm"
            text: qsTr("确认")
            highlighted: true
            onClicked: dialog.confirm()
        }
    }
}
