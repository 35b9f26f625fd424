import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// A button of the home tab's commands: the style's own colours, states and ripple, drawn
// straight into the window. The style's raised button renders its background into a layer of
// its own, with a shadow effect over it, for every button made, shown or not: on a display
// without a GPU that layer and its shader are a good part of the first frame.
Button {
    id: control
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: 2
        color: !control.enabled ? control.Material.buttonDisabledColor
                                : control.highlighted ? control.Material.highlightedButtonColor
                                                      : control.Material.buttonColor
        Ripple {
            clipRadius: 2
            width: parent.width
            height: parent.height
            pressed: control.pressed
            anchor: control
            active: control.enabled && (control.down || control.visualFocus || control.hovered)
            color: control.Material.rippleColor
        }
    }
}
