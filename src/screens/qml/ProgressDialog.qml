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
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: homeState.generating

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
