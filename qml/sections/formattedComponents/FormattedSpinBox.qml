import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Templates as T

// A number with a minus and a plus beside it, drawn as the style's spin box
// is: a centred number over a line that turns the accent colour with the
// keyboard focus, and a light tint behind the minus and the plus under the
// pointer, while pressed and while the box has the keyboard focus. The
// style's own box draws that tint with a ripple effect on each side, made
// with every box; here it is a plain rectangle, shown only then.
T.SpinBox {
    id: root

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentItem.implicitWidth + up.implicitIndicatorWidth + down.implicitIndicatorWidth)
    implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding, implicitBackgroundHeight,
                             up.implicitIndicatorHeight, down.implicitIndicatorHeight)

    spacing: 6
    topPadding: 8
    bottomPadding: 16
    leftPadding: mirrored ? up.indicator.width : down.indicator.width
    rightPadding: mirrored ? down.indicator.width : up.indicator.width

    validator: IntValidator {
        bottom: Math.min(root.from, root.to)
        top: Math.max(root.from, root.to)
    }

    contentItem: TextInput {
        text: root.displayText
        font: root.font
        color: enabled ? root.Material.foreground : root.Material.hintTextColor
        selectionColor: root.Material.textSelectionColor
        selectedTextColor: root.Material.foreground
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: Qt.AlignVCenter
        cursorDelegate: CursorDelegate {}
        readOnly: !root.editable
        validator: root.validator
        inputMethodHints: root.inputMethodHints
    }

    // The plus and the minus turn grey when the number reaches its end, as
    // the box disables that side.
    up.indicator: Item {
        x: root.mirrored ? 0 : root.width - width
        implicitWidth: root.Material.touchTarget
        implicitHeight: root.Material.touchTarget
        height: root.height
        width: height

        Rectangle {
            x: root.spacing
            y: root.spacing
            width: parent.width - 2 * root.spacing
            height: parent.height - 2 * root.spacing
            radius: 2
            visible: root.up.pressed || root.up.hovered || root.visualFocus
            color: root.Material.rippleColor
        }

        Rectangle {
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            width: parent.height / 3
            height: 2
            color: enabled ? root.Material.foreground : root.Material.spinBoxDisabledIconColor
        }

        Rectangle {
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            width: 2
            height: parent.height / 3
            color: enabled ? root.Material.foreground : root.Material.spinBoxDisabledIconColor
        }
    }

    down.indicator: Item {
        x: root.mirrored ? root.width - width : 0
        implicitWidth: root.Material.touchTarget
        implicitHeight: root.Material.touchTarget
        height: root.height
        width: height

        Rectangle {
            x: root.spacing
            y: root.spacing
            width: parent.width - 2 * root.spacing
            height: parent.height - 2 * root.spacing
            radius: 2
            visible: root.down.pressed || root.down.hovered || root.visualFocus
            color: root.Material.rippleColor
        }

        Rectangle {
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            width: parent.width / 3
            height: 2
            color: enabled ? root.Material.foreground : root.Material.spinBoxDisabledIconColor
        }
    }

    background: Item {
        implicitWidth: 192
        implicitHeight: root.Material.touchTarget

        Rectangle {
            x: (parent.width - width) / 2
            y: parent.height - height - root.bottomPadding / 2
            width: root.availableWidth
            height: root.activeFocus ? 2 : 1
            color: root.activeFocus ? root.Material.accentColor : root.Material.hintTextColor
        }
    }
}
