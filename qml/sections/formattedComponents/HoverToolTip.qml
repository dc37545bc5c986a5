import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T

// The tooltip of a control, shown after the pointer has rested on it: below
// the control, or above it where the control sits at the bottom of the
// window. Controls make it when the pointer first comes over them (see
// FormattedButton.qml), so that a window full of controls starts without one.
ToolTip {
    id: tip

    // The control the tooltip belongs to: any control, the window's own
    // buttons and keystrokes included (they are built on the templates).
    required property T.Control control
    // Whether there is anything to say now.
    property bool wanted: true
    property bool above: false

    // A menu or pop-up that is open keeps the tooltips of the controls
    // behind it away: they would cover its first items.
    readonly property var appWindow: control.ApplicationWindow.window
    readonly property bool blocked: appWindow !== null && appWindow.popupHasFocus === true
                                    && !appWindow.inPopup(control)

    parent: control
    visible: control.hovered && wanted && !blocked
    delay: 600
    y: above ? -implicitHeight - 8 : control.height + 8

    // As the style's, but plain text: a tooltip may name a file or a layout.
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
    }
}
