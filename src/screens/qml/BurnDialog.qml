import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// The burn-in's progress, after the subtitle run: open exactly while ffmpeg draws them into
// the copy of the video. Cancelling stops ffmpeg and leaves no half video.
Dialog {
    id: dialog
    objectName: "burnDialog"
    required property HomeState homeState

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 440)
    // Never taller than the window.
    height: Math.min(implicitHeight, parent.height - 16)
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: homeState.burning
    // No title on screen; a screen reader still says what the dialog is for.
    title: qsTr("烧录到视频")
    header: Item {}

    onOpened: contentItem.forceActiveFocus()
    contentItem: ColumnLayout {
        spacing: 12
        // Escape cancels as the button does; the dialog itself never closes but by the run.
        focus: true
        Keys.onEscapePressed: dialog.homeState.cancelBurn()
        Label {
            objectName: "burnMessage"
            Layout.fillWidth: true
            text: dialog.homeState.burnMessage
            elide: Text.ElideMiddle
        }
        ProgressBar {
            objectName: "burnProgress"
            Layout.fillWidth: true
            value: dialog.homeState.burnProgress
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "burnCancel"
            text: qsTr("取消")
            flat: true
            onClicked: dialog.homeState.cancelBurn()
        }
    }
}
