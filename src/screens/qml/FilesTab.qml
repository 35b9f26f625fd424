import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Files tab: the local data and subtitle files. The segment list and action cards follow
// with the file work.
ColumnLayout {
    id: root
    required property var homeState
    spacing: 4

    Label {
        Layout.margins: 8
        text: "Files"
        color: "#bdbdbd"
    }
}
