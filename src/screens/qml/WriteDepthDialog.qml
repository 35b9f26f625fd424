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

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 440)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    contentItem: TextField {
        id: depthField
        objectName: "depthField"
        placeholderText: "请输入深度值"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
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
            onClicked: {
                const result = dialog.homeState.confirmWriteDepth(depthField.text)
                if (result === HomeState.DepthNotANumber)
                    toast.show("请输入有效的浮点数字")
                else
                    dialog.close()
            }
        }
    }

    Toast { id: toast }
}
