import QtQuick
import QtQuick.Controls.Material

// A one-pixel upright line that separates groups in a row.
Rectangle {
    id: root

    // See HorizontalDivider.
    antialiasing: true
    implicitWidth: 1
    implicitHeight: 24
    color: Material.dividerColor
    Accessible.role: Accessible.Separator
    Accessible.ignored: true
}
