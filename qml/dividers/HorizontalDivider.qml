import QtQuick
import QtQuick.Controls.Material

// A one-pixel line across the width it is given, in the theme's divider colour.
Rectangle {
    id: root

    implicitWidth: 64
    implicitHeight: 1
    color: Material.dividerColor
    Accessible.role: Accessible.Separator
    Accessible.ignored: true
}
