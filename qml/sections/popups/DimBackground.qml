import QtQuick
import QtQuick.Controls.Material

// What lies behind a modal pop-up: the theme's dim colour, and in the dark
// theme a darker shade, so that the pop-up stands out there too.
Rectangle {
    readonly property color shade: Material.dropShadowColor

    color: Material.theme === Material.Dark ? Qt.rgba(shade.r, shade.g, shade.b, 0.6) : Material.backgroundDimColor
}
