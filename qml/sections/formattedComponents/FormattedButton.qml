import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Templates as T
import "../../style"

// The window's ordinary button: a light tint of the accent colour (filled
// with it when highlighted, bare when flat), a ring when it has keyboard
// focus, and one text for its tooltip and, on icon-only buttons, its name.
// Built on the template with the Material button's sizes, since it draws
// everything itself: the style's button would load its shadow effect too.
T.Button {
    id: root

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topInset: 6
    bottomInset: 6
    padding: 12
    horizontalPadding: padding - 4
    spacing: 6
    icon.width: 24
    icon.height: 24

    // Shown on hover; also the accessible description, or the name when the
    // button shows no text.
    property string toolTipText: ""

    readonly property bool dark: Material.theme === Material.Dark
    readonly property color accent: Material.accentColor
    // Text on the accent fill: the window's background reads well on the
    // accent in both themes.
    readonly property color contentColor: !enabled ? Material.hintTextColor
                                        : highlighted && !flat ? Material.background
                                        : flat && highlighted ? Style.accentText(root)
                                        : Material.foreground

    // A button that is on or off (checkable) tells a screen reader so,
    // following `highlighted`, which its owner sets: a click only asks.
    checked: checkable && highlighted
    onToggled: checked = Qt.binding(() => root.checkable && root.highlighted)

    focusPolicy: Qt.StrongFocus
    font.capitalization: Font.MixedCase
    icon.color: contentColor

    // Where the tooltip shows: below the button, so that it covers nothing the
    // person reads above it, or above it at the bottom of the window.
    property bool toolTipAbove: false

    // Enter and Return press the button, as Space does.
    Keys.onReturnPressed: event => {
        if (root.enabled)
            root.clicked();
    }
    Keys.onEnterPressed: event => {
        if (root.enabled)
            root.clicked();
    }

    Accessible.name: display === AbstractButton.IconOnly || text === "" ? toolTipText : text
    Accessible.description: display === AbstractButton.IconOnly ? "" : toolTipText

    // Made when the pointer first rests on the button, well within the
    // tooltip's own delay, and kept from then on.
    onHoveredChanged: {
        if (hovered && toolTipText !== "" && !toolTipLoader.item) {
            toolTipLoader.setSource("HoverToolTip.qml", { control: root });
            toolTipLoader.item.text = Qt.binding(() => root.toolTipText);
            toolTipLoader.item.wanted = Qt.binding(() => root.toolTipText !== "");
            toolTipLoader.item.above = Qt.binding(() => root.toolTipAbove);
        }
    }

    Loader {
        id: toolTipLoader

        objectName: "toolTipLoader"
    }

    contentItem: IconLabel {
        spacing: root.spacing
        mirrored: root.mirrored
        display: root.display
        icon: root.icon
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
            if (root.highlighted && !root.flat) {
                if (!root.enabled)
                    return root.Material.buttonDisabledColor;
                return Qt.darker(root.accent, 1 + pressed);
            }
            const rest = root.flat ? 0 : root.dark ? 0.2 : 0.1;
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
