import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk
import QtQuick.Layouts

// The subtitle run's progress: open exactly while the page state says a run lasts. The user
// cannot close it; the run does.
Dialog {
    id: dialog
    objectName: "progressDialog"
    required property HomeState homeState

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 440)
    // Never taller than the window.
    height: Math.min(implicitHeight, parent.height - 16)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: homeState.generating
    // No title on screen; a screen reader still says what the dialog is for.
    title: qsTr("生成字幕")
    header: Item {}

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            objectName: "progressMessage"
            Layout.fillWidth: true
            text: dialog.homeState.generateMessage
            elide: Text.ElideRight
        }
        ProgressBar {
            Layout.fillWidth: true
            value: dialog.homeState.generateProgress
        }
    }
}
