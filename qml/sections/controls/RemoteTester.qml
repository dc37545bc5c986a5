import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "../formattedComponents"
import "../../style"

// Tries the remote: it types like a keyboard, so while the box below has
// the focus, each keystroke that arrives is looked up among the keystrokes
// the remote holds (as last read from or saved to it, not the edits on the
// screen) and named. Keys typed anywhere else in the window never reach it.
FlatPane {
    id: root

    // The box that listens, for the tests and for focus from outside.
    readonly property alias area: area

    // The action names by setting, as the keystroke table names them.
    readonly property var actionNames: ({
        forward_a: qsTr("Forward, set A"),
        back_a: qsTr("Back, set A"),
        blank_a: qsTr("Blank, set A"),
        forward_b: qsTr("Forward, set B"),
        back_b: qsTr("Back, set B"),
        blank_b: qsTr("Blank, set B")
    })
    readonly property var actions: Object.keys(actionNames)

    // The remote keeps sending its old keystrokes until the edits are saved.
    readonly property bool keystrokesEdited: actions.some(name => EditSession.snapshot[name] !== undefined && settings[name] !== EditSession.snapshot[name])

    function names(list) {
        return list.map(name => actionNames[name]).join(qsTr(" or "));
    }

    // A keystroke as the key caps read: "Ctrl + Right →".
    function shown(keystroke) {
        return Keystrokes.parts(keystroke).map(part => Keystrokes.label(part)).join(" + ");
    }

    padding: 24
    topPadding: 16
    background: Rectangle {
        radius: 12
        color: root.Material.dialogColor
        border.color: root.Material.dividerColor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            text: qsTr("Test the remote")
            font.pixelSize: 20
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Plug the remote in as for a talk, click the box (or Tab to it) and press the remote's buttons: each keystroke is named after the button that sends it.")
            wrapMode: Text.Wrap
            color: Style.secondaryText(root)
        }

        FocusScope {
            id: area

            // The action the last keystroke matched ("forward_a" … "blank_b"),
            // or "" for one that matches none.
            property string lastAction: ""
            // Every action it matched, in table order, and the keystroke as
            // the remote's settings write it.
            property var lastActions: []
            property string lastKeystroke: ""
            // Whether a keystroke arrived since the window opened.
            property bool heard: false
            // The last key was one the remote has no keystroke for.
            property bool unsendable: false

            readonly property string result: {
                if (!heard)
                    return activeFocus ? qsTr("Listening: press a button on the remote.") : qsTr("Click here, then press a button on the remote.");
                if (unsendable)
                    return qsTr("The remote cannot send that key.");
                if (lastActions.length > 0)
                    return qsTr("%1: %2").arg(root.names(lastActions)).arg(root.shown(lastKeystroke));
                return qsTr("%1 matches none of the remote's buttons.").arg(root.shown(lastKeystroke));
            }
            // Edits not saved yet that would send the unmatched keystroke.
            readonly property var onceSaved: heard && !unsendable && lastActions.length === 0 ? Keystrokes.actions_of(lastKeystroke, root.keystrokesEdited ? currentKeystrokes() : ({})) : []

            // What the keystroke table shows now.
            function currentKeystrokes() {
                const values = {};
                for (const name of root.actions)
                    values[name] = settings[name];
                return values;
            }

            // A finished keystroke, and the form with its typed character,
            // looked up among the remote's.
            function hear(keystroke, typed) {
                heard = true;
                unsendable = keystroke === "";
                let found = unsendable ? [] : Keystrokes.actions_of(keystroke, EditSession.snapshot);
                if (found.length === 0 && typed !== "") {
                    const byCharacter = Keystrokes.actions_of(typed, EditSession.snapshot);
                    if (byCharacter.length > 0) {
                        found = byCharacter;
                        keystroke = typed;
                    }
                }
                lastKeystroke = keystroke;
                lastActions = found;
                lastAction = found.length > 0 ? found[0] : "";
            }

            objectName: "remoteTester"
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: Math.max(72, box.implicitHeight + 24)
            activeFocusOnTab: true

            Accessible.role: Accessible.Pane
            Accessible.focusable: true
            Accessible.name: qsTr("Test the remote: %1").arg(result)
            // What the notes around it say, for a reader that stays in the box.
            Accessible.description: [onceSavedText, unsavedText, unreadText].filter(label => label.visible).map(label => label.text).join(" ")

            // Every key is the remote's while the box listens, the window's
            // shortcuts (Ctrl+S, Ctrl+Z) too; Tab and Shift+Tab, which the
            // remote cannot send, move on.
            Keys.onShortcutOverride: event => event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                    return;
                event.accepted = true;
                if (event.isAutoRepeat)
                    return;
                const pressed = chord.press(event.key, event.modifiers, event.text);
                if (!pressed.modifier)
                    hear(pressed.keystroke, pressed.typed);
            }
            Keys.onReleased: event => {
                if (event.isAutoRepeat || Keystrokes.modifier_of_key(event.key) === "")
                    return;
                event.accepted = true;
                const alone = chord.release(event.key);
                if (alone !== "")
                    hear(alone, "");
            }
            onActiveFocusChanged: {
                if (!activeFocus)
                    chord.reset();
            }

            KeyChord {
                id: chord
            }

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: root.Material.dividerColor
                border.width: 2
                border.color: area.activeFocus ? root.Material.accentColor : "transparent"
            }

            MouseArea {
                anchors.fill: parent
                onPressed: area.forceActiveFocus(Qt.MouseFocusReason)
            }

            ColumnLayout {
                id: box

                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 32
                spacing: 2

                Label {
                    objectName: "remoteTesterResult"
                    Layout.fillWidth: true
                    text: area.result
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: area.heard ? 18 : 15
                    font.weight: area.heard && area.lastActions.length > 0 ? Font.Medium : Font.Normal
                    color: area.heard && area.lastActions.length === 0 ? Style.warning(root) : root.Material.foreground
                }

                Label {
                    objectName: "remoteTesterIdle"
                    Layout.fillWidth: true
                    visible: area.heard && !area.activeFocus
                    text: qsTr("Not listening now: click the box or Tab to it to go on.")
                    wrapMode: Text.Wrap
                    color: Style.secondaryText(root)
                }

                Label {
                    id: onceSavedText

                    Layout.fillWidth: true
                    visible: area.onceSaved.length > 0
                    text: qsTr("Not on the remote yet: %1 sends it once you save.").arg(root.names(area.onceSaved))
                    wrapMode: Text.Wrap
                    color: Style.secondaryText(root)
                }
            }
        }

        Label {
            id: unsavedText

            objectName: "remoteTesterUnsaved"
            Layout.fillWidth: true
            visible: root.keystrokesEdited
            text: qsTr("You have unsaved changes: until you save, the remote still sends the keystrokes it held when it was last read or saved, and this test goes by those.")
            wrapMode: Text.Wrap
            color: Style.warning(root)
        }

        Label {
            id: unreadText

            objectName: "remoteTesterUnread"
            Layout.fillWidth: true
            visible: main.family_type === "unknown"
            text: qsTr("No remote has been read since the window opened, so this test goes by a new remote's keystrokes.")
            wrapMode: Text.Wrap
            color: Style.secondaryText(root)
        }
    }
}
