import QtQuick
import QtQuick.Controls.Material

// A one-pixel line across the width it is given, in the theme's divider colour.
Rectangle {
    id: root

    // On whole pixels this looks the same either way; drawn as the window's
    // rounded rectangles are, the first frame needs one kind of drawing less,
    // which a software renderer compiles before it can show anything.
    antialiasing: true
    implicitWidth: 64
    implicitHeight: 1
    color: Material.dividerColor
    Accessible.role: Accessible.Separator
    Accessible.ignored: true
}
