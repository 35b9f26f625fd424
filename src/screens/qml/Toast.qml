import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vesk

// A short message at the bottom of the window.
Popup {
    id: toast
    objectName: "toast"
    property string text
    property int duration: 2500
    // Distance from the window's bottom edge; the frame lifts it above the navigation bar.
    property real bottomGap: 24
    function show(message) {
        text = message
        open()
        timer.restart()
    }
    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: parent.height - height - bottomGap
    closePolicy: Popup.NoAutoClose
    Material.background: Theme.toast
    contentItem: Label { text: toast.text; color: Theme.text }
    Timer { id: timer; interval: toast.duration; onTriggered: toast.close() }
}
