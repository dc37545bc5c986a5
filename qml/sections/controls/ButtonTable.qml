import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "../../style"

// The six keystrokes of the remote: the actions forward, back and blank by
// the sets A and B. A click on one opens the pop-up that records a new one;
// a warning names actions of one set that send the same keystroke.
ColumnLayout {
    id: root

    // Names of the actions, in table order, and the settings that hold them.
    readonly property var actions: [
        { name: qsTr("Forward"), a: "forward_a", b: "forward_b", icon: "../../assets/forward.png" },
        { name: qsTr("Back"), a: "back_a", b: "back_b", icon: "../../assets/reverse.png" },
        { name: qsTr("Blank"), a: "blank_a", b: "blank_b", icon: "../../assets/blank.png" }
    ]

    // Pairs of actions in one set that send the same keystroke, as indexes
    // into `actions`.
    readonly property var clashesA: clashes([settings.forward_a, settings.back_a, settings.blank_a])
    readonly property var clashesB: clashes([settings.forward_b, settings.back_b, settings.blank_b])

    // Keystrokes for common programs: forward, back and blank in set A, then
    // in set B.
    readonly property var presets: [
        { name: qsTr("Slide shows"), a: ["RIGHT", "LEFT", "B"], b: ["PAGEDOWN", "PAGEUP", "W"],
          detail: qsTr("Arrows, and B for a black screen; set B: Page Down, Page Up, and W for white") },
        { name: qsTr("Documents and PDF readers"), a: ["PAGEDOWN", "PAGEUP", "B"], b: ["DOWN", "UP", "B"],
          detail: qsTr("Page Down and Page Up; set B scrolls with the arrows") },
        { name: qsTr("Videos and music"), a: ["RIGHT", "LEFT", " "], b: ["UP", "DOWN", "M"],
          detail: qsTr("Skip with the arrows, Space pauses; set B: volume, and M mutes") }
    ]

    // The property of `settings` that the pop-up edits now.
    property string editing: ""
    // The settings as last read from or saved to the remote, for the marks
    // of edited keystrokes.
    property var snapshot: ({})

    function isEdited(name) {
        return snapshot[name] !== undefined && settings[name] !== snapshot[name];
    }

    function clashes(keystrokes) {
        const found = [];
        for (let i = 0; i < keystrokes.length; ++i) {
            for (let j = i + 1; j < keystrokes.length; ++j) {
                if (keystrokes[i] !== "" && keystrokes[i] === keystrokes[j])
                    found.push([i, j]);
            }
        }
        return found;
    }

    function clashesWith(list, index) {
        return list.some(pair => pair[0] === index || pair[1] === index);
    }

    function clashText(setName, list) {
        return list.map(pair => qsTr("In set %1, %2 and %3 both send %4.")
                                .arg(setName)
                                .arg(actions[pair[0]].name)
                                .arg(actions[pair[1]].name.toLowerCase())
                                .arg(Keystrokes.spoken(settings[actions[pair[0]][setName === "A" ? "a" : "b"]])))
                   .join(" ");
    }

    // Fills all six keystrokes from presets[index].
    function applyPreset(index) {
        const preset = presets[index];
        for (let row = 0; row < actions.length; ++row) {
            if (settings[actions[row].a] !== preset.a[row])
                settings[actions[row].a] = preset.a[row];
            if (settings[actions[row].b] !== preset.b[row])
                settings[actions[row].b] = preset.b[row];
        }
    }

    // Opens the pop-up for the keystroke in `settings[property]`.
    function edit(property, what) {
        editing = property;
        editor.active = true;
        editor.item.edit(what, settings[property]);
    }

    spacing: 8

    // The pop-up is made once the pointer comes over the keystrokes or the
    // keyboard focus reaches one of them, well before the click or key that
    // opens it, so that its first opening is as quick as any later one. A
    // window that is only looked at never makes it.
    Connections {
        target: root.Window.window
        enabled: !editor.active

        function onActiveFocusItemChanged() {
            for (let item = root.Window.activeFocusItem; item; item = item.parent) {
                if (item === keystrokeGrid) {
                    editor.active = true;
                    return;
                }
            }
        }
    }

    // A row for each action: its name, then its keystroke in set A and in
    // set B, the columns lined up by equal widths.
    ColumnLayout {
        id: keystrokeGrid

        Layout.fillWidth: true
        spacing: 8

        HoverHandler {
            enabled: !editor.active
            onHoveredChanged: {
                if (hovered)
                    editor.active = true;
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Item {
                Layout.preferredWidth: 112
            }

            Repeater {
                model: ["A", "B"]

                Label {
                    required property string modelData

                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: qsTr("Set %1").arg(modelData)
                    font.weight: Font.DemiBold
                    color: Style.secondaryText(root)
                }
            }
        }

        // The rows, made from `actions`. An Instantiator rather than a
        // Repeater keeps each keystroke in the window's object tree, where
        // it is found by its objectName (keystroke_forward_a, ...).
        Instantiator {
            model: root.actions
            onObjectAdded: (index, row) => row.parent = keystrokeGrid

            RowLayout {
                id: actionRow

                required property var modelData
                required property int index

                Layout.fillWidth: true
                spacing: 16

                RowLayout {
                    Layout.fillWidth: false
                    Layout.preferredWidth: 112
                    spacing: 8

                    IconImage {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        source: actionRow.modelData.icon
                        color: root.Material.foreground
                    }

                    Label {
                        Layout.fillWidth: true
                        text: actionRow.modelData.name
                        font.pixelSize: 15
                        font.weight: Font.Medium
                    }
                }

                // Its keystroke in set A, then in set B.
                Instantiator {
                    model: ["A", "B"]
                    onObjectAdded: (index, cell) => cell.parent = actionRow

                    Keystroke {
                        id: cell

                        // The set, and the property of `settings` that holds this keystroke.
                        required property string modelData
                        readonly property string setting: actionRow.modelData[cell.modelData.toLowerCase()]

                        objectName: "keystroke_" + cell.setting
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.minimumWidth: 160
                        title: qsTr("%1, set %2").arg(actionRow.modelData.name).arg(cell.modelData)
                        keystroke: settings[cell.setting]
                        edited: root.isEdited(cell.setting)
                        duplicate: root.clashesWith(cell.modelData === "A" ? root.clashesA : root.clashesB, actionRow.index)
                        onClicked: root.edit(cell.setting, cell.title)
                    }
                }
            }
        }
    }

    Label {
        objectName: "duplicateWarning"
        Layout.fillWidth: true
        visible: text !== ""
        text: {
            const clashA = root.clashText("A", root.clashesA);
            const clashB = root.clashText("B", root.clashesB);
            if (clashA === "" && clashB === "")
                return "";
            const parts = [];
            if (clashA !== "")
                parts.push(clashA);
            if (clashB !== "")
                parts.push(clashB);
            parts.push(qsTr("The remote can't tell those buttons apart."));
            return parts.join(" ");
        }
        wrapMode: Text.Wrap
        color: Style.warning(root)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Accessible.ignored: text === ""
    }

    // The pop-up and its list of keys (see the hover and focus above).
    Loader {
        id: editor

        active: false
        // Not part of the column's layout.
        visible: false
        source: "../popups/EnterKeystroke.qml"
        onLoaded: {
            item.parent = root;
            item.keystrokeChosen.connect(keystroke => {
            if (settings[root.editing] !== keystroke)
                settings[root.editing] = keystroke;
            });
        }
    }
}
