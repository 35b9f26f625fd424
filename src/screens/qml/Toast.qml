import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A short message at the bottom of the window.
Popup {
    id: toast
    objectName: "toast"
    property alias text: label.text
    function show(message) {
        label.text = message
        open()
        timer.restart()
    }
    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: parent.height - height - 24
    closePolicy: Popup.NoAutoClose
    Material.background: "#323232"
    contentItem: Label { id: label; color: "white" }
    Timer { id: timer; interval: 2500; onTriggered: toast.close() }
}
