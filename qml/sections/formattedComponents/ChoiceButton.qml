import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Templates as T

// One choice of a group, drawn as the window's buttons are (filled with the
// accent colour while chosen) but a radio button to a screen reader: it says
// which choice is checked. `chosen` says whether it is the chosen one; a
// click asks for it through `clicked`, and the owner changes `chosen`.
T.RadioButton {
    id: root

    property bool chosen: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topInset: 6
    bottomInset: 6
    padding: 12
    horizontalPadding: padding - 4

    readonly property color accent: Material.accentColor
    readonly property color contentColor: !enabled ? Material.hintTextColor
                                        : checked ? Material.background
                                        : Material.foreground

    // The group's owner decides; a click never unchecks or checks by itself.
    autoExclusive: false
    checked: chosen
    onCheckedChanged: {
        if (checked !== chosen)
            checked = Qt.binding(() => root.chosen);
    }
    onChosenChanged: checked = Qt.binding(() => root.chosen)

    focusPolicy: Qt.StrongFocus
    font.capitalization: Font.MixedCase
    indicator: null

    // Enter and Return choose it, as Space does.
    Keys.onReturnPressed: event => {
        if (root.enabled)
            root.clicked();
    }
    Keys.onEnterPressed: event => {
        if (root.enabled)
            root.clicked();
    }

    contentItem: IconLabel {
        text: root.text
        font: root.font
        color: root.contentColor
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: 6
        color: {
            const pressed = root.down ? 0.16 : root.hovered ? 0.08 : 0;
            if (root.checked)
                return root.enabled ? Qt.darker(root.accent, 1 + pressed) : root.Material.buttonDisabledColor;
            const rest = root.Material.theme === Material.Dark ? 0.2 : 0.1;
            return Qt.rgba(root.accent.r, root.accent.g, root.accent.b, root.enabled ? rest + pressed : rest / 2);
        }
    }

    Rectangle {
        x: root.leftInset - 3
        y: root.topInset - 3
        width: root.width - root.leftInset - root.rightInset + 6
        height: root.height - root.topInset - root.bottomInset + 6
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: root.accent
        visible: root.visualFocus
    }
}
