import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material

// A drop-down list with the window's own arrow and a ring when it has
// keyboard focus. Give it an accessible name.
ComboBox {
    id: root

    Material.elevation: 0
    // The text field inside shows the choice; it goes by the list's name.
    Component.onCompleted: contentItem.Accessible.name = Qt.binding(() => root.Accessible.name)
    focusPolicy: Qt.StrongFocus

    // Set between the press of Enter that opened the list and its release,
    // which would otherwise close the list again.
    property bool openingByEnter: false

    function isEnter(event) {
        return event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
    }

    // Enter and Return open the list, as Space does; with the list open they
    // take the highlighted entry, as always.
    Keys.onPressed: event => {
        if (!isEnter(event) || popup.visible)
            return;
        event.accepted = true;
        openingByEnter = true;
        popup.open();
    }
    Keys.onReleased: event => {
        if (isEnter(event) && openingByEnter) {
            event.accepted = true;
            openingByEnter = false;
        }
    }

    // A flat field: the style's own background draws its shadow through an
    // off-screen layer, which costs a render pass in every frame.
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: root.Material.buttonHeight
        radius: 4
        color: {
            const tint = root.down ? 0.16 : root.hovered ? 0.08 : 0;
            if (tint === 0)
                return root.Material.dialogColor;
            const accent = root.Material.accentColor;
            return Qt.tint(root.Material.dialogColor, Qt.rgba(accent.r, accent.g, accent.b, tint));
        }
        border.width: 1
        border.color: root.Material.dividerColor
    }

    // The chosen entry as plain text: the style's field for it is an input
    // field, which a list that cannot be typed into never uses.
    contentItem: Text {
        leftPadding: root.mirrored ? 0 : 12
        rightPadding: root.mirrored ? 12 : 0
        text: root.displayText
        font: root.font
        color: root.enabled ? root.Material.foreground : root.Material.hintTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: IconImage {
        x: root.mirrored ? root.padding : root.width - width - root.padding
        y: root.topPadding + (root.availableHeight - height) / 2
        width: 24
        height: 24
        source: "../../assets/dropdown-carot.png"
        color: root.enabled ? root.Material.foreground : root.Material.hintTextColor
    }

    Rectangle {
        x: root.leftInset - 3
        y: root.topInset - 3
        width: root.width - root.leftInset - root.rightInset + 6
        height: root.height - root.topInset - root.bottomInset + 6
        radius: 5
        color: "transparent"
        border.width: 2
        border.color: root.Material.accentColor
        visible: root.visualFocus
    }
}
