import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material

// The style's scroll bar, shown and hidden at once. The style's own fades out after a pause of
// two and a half seconds, run as an animation: all that time the window draws a frame every
// 16 ms, which on a display without a GPU takes the processor from the work under way (a read
// that made the column grow, an instrument that came). Its policy says when it is seen.
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    readonly property bool shown: control.policy === T.ScrollBar.AlwaysOn || (control.active && control.size < 1.0)
    padding: control.interactive ? 1 : 2
    visible: control.policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 13 : 4
        implicitHeight: control.interactive ? 13 : 4
        color: control.pressed ? control.Material.scrollBarPressedColor
                               : control.interactive && control.hovered ? control.Material.scrollBarHoveredColor
                                                                        : control.Material.scrollBarColor
        opacity: control.shown ? 1 : 0
    }

    background: Rectangle {
        implicitWidth: control.interactive ? 16 : 4
        implicitHeight: control.interactive ? 16 : 4
        color: "#0e000000"
        opacity: control.shown ? 1 : 0
        visible: control.interactive
    }
}
