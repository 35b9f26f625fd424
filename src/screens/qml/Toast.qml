import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vesk

// A short message at the bottom of the window, with one button when the message offers one.
Popup {
    id: toast
    objectName: "toast"
    property string text
    // The button's label ("" for none) and its press.
    property string actionText: ""
    signal actionTriggered()
    property int duration: 2500
    // Distance from the window's bottom edge; the frame lifts it above the navigation bar.
    property real bottomGap: 24
    function show(message, action) {
        text = message
        actionText = action
        open()
        timer.restart()
    }
    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: parent.height - height - bottomGap
    closePolicy: Popup.NoAutoClose
    Material.background: Theme.toast
    contentItem: RowLayout {
        spacing: 12
        Label { text: toast.text; color: Theme.text }
        Button {
            objectName: "toastAction"
            visible: toast.actionText !== ""
            text: toast.actionText
            flat: true
            Accessible.name: toast.actionText
            onClicked: {
                toast.close()
                toast.actionTriggered()
            }
        }
    }
    Timer { id: timer; interval: toast.duration; onTriggered: toast.close() }
}
