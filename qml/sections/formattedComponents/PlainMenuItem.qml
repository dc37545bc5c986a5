import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A menu item whose text is shown as it is, never read as markup: its text
// may be a name the person typed or a file's name (a layout named
// "<img src=x>"), which the style's own label would take for rich text. Laid
// out as the Material style's item, without an icon, which no item of ours
// has.
MenuItem {
    id: control

    contentItem: Label {
        readonly property real arrowPadding: control.subMenu && control.arrow ? control.arrow.width + control.spacing : 0
        readonly property real indicatorPadding: control.checkable && control.indicator ? control.indicator.width + control.spacing : 0

        leftPadding: !control.mirrored ? indicatorPadding : arrowPadding
        rightPadding: control.mirrored ? indicatorPadding : arrowPadding
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
    }
}
