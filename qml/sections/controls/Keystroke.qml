import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "../../style"

// One keystroke of the remote, drawn as key caps ("Ctrl" + "Shift" + "F5").
// As a button (the default) a click or Space/Enter asks to change it; with
// interactive false it only shows the keystroke.
AbstractButton {
    id: root

    // The keystroke string, as stored.
    property string keystroke: ""
    // What the keystroke is for, such as "Forward, set A".
    property string title: ""
    // Marks a keystroke that another action of the same set sends too.
    property bool duplicate: false
    // Marks a keystroke that differs from the remote's as last read or saved.
    property bool edited: false
    property bool interactive: true
    // Modifiers still held while a keystroke is being recorded: shown after
    // the caps, followed by an open cap.
    property var pendingModifiers: []

    readonly property var caps: pendingModifiers.length > 0
                                ? pendingModifiers.map(part => Keystrokes.label(part)).concat(["…"])
                                : Keystrokes.parts(keystroke).map(part => Keystrokes.label(part))
    readonly property color warningColor: Style.warning(root)

    enabled: true
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: interactive
    implicitWidth: Math.max(168, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10

    // Shown only (in the recording box), it is the box's own text: its caps
    // are read as text, not as a button.
    Accessible.ignored: !interactive
    Accessible.name: title === "" ? Keystrokes.spoken(keystroke)
                                  : qsTr("%1: %2").arg(title).arg(Keystrokes.spoken(keystroke))
    Accessible.description: !interactive ? ""
                          : edited ? qsTr("Changed, not saved yet. Press to record another keystroke")
                          : qsTr("Press to record another keystroke")

    // Enter and Return ask to change it, as a click and Space do.
    Keys.onReturnPressed: event => {
        if (root.interactive)
            root.clicked();
    }
    Keys.onEnterPressed: event => {
        if (root.interactive)
            root.clicked();
    }

    // Made when the pointer first rests on the keystroke, well within the
    // tooltip's own delay.
    onHoveredChanged: {
        if (hovered && interactive && !toolTipLoader.item) {
            toolTipLoader.setSource("../formattedComponents/HoverToolTip.qml", { control: root });
            toolTipLoader.item.wanted = Qt.binding(() => root.interactive);
            toolTipLoader.item.text = Qt.binding(() => root.duplicate ? qsTr("Another action of this set sends the same keystroke")
                                                                       : root.edited ? qsTr("Changed, not saved yet. Click to change")
                                                                       : qsTr("Click to change"));
        }
    }

    Loader {
        id: toolTipLoader
    }

    background: Rectangle {
        radius: 8
        color: root.interactive && (root.hovered || root.down || root.visualFocus)
               ? Qt.rgba(root.Material.accentColor.r, root.Material.accentColor.g, root.Material.accentColor.b, root.down ? 0.16 : 0.08)
               : "transparent"
        border.width: root.visualFocus || root.duplicate ? 2 : 1
        border.color: root.visualFocus ? root.Material.accentColor
                    : root.duplicate ? root.warningColor
                    : root.Material.dividerColor
    }

    // The mark of an edited keystroke: a dot in the corner.
    EditedDot {
        objectName: "editedMark"
        visible: root.edited
        x: root.width - width - 8
        y: 8
        // The button's own description says it.
        Accessible.ignored: true
    }

    contentItem: Flow {
        spacing: 4

        // Laid out in italics only while shown, so that the italic face
        // loads only then. The texts of a keystroke are plain texts in the
        // control's own font and colours: a style label for each would carry
        // a style object of its own, and a keystroke has up to seven.
        Text {
            visible: root.caps.length === 0
            height: 28
            verticalAlignment: Text.AlignVCenter
            text: visible ? qsTr("None") : ""
            font.pixelSize: root.font.pixelSize
            font.italic: visible
            color: Style.secondaryText(root)
        }

        Repeater {
            model: root.caps
            delegate: capDelegate
        }
    }

    // One part of the keystroke, after a plus sign unless it is the first.
    Component {
        id: capDelegate

        Row {
            id: cap

            required property string modelData
            required property int index

            spacing: 4

            Text {
                visible: cap.index > 0
                height: 28
                verticalAlignment: Text.AlignVCenter
                text: "+"
                font.pixelSize: root.font.pixelSize
                color: Style.secondaryText(root)
            }

            // A key cap: a face over a slightly taller, darker edge.
            Rectangle {
                width: Math.max(28, capText.implicitWidth + 16)
                height: 28
                radius: 5
                color: root.Material.frameColor

                Rectangle {
                    width: parent.width
                    height: parent.height - 2
                    radius: 5
                    color: root.Material.dialogColor
                    border.width: 1
                    border.color: root.Material.dividerColor

                    Text {
                        id: capText

                        anchors.centerIn: parent
                        text: cap.modelData
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        font.pixelSize: 13
                        color: root.Material.foreground
                    }
                }
            }
        }
    }
}
