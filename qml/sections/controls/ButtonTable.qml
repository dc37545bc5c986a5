import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave

// The six keystrokes of the remote: the actions forward, back and blank by
// the sets A and B. A click on one opens the pop-up that records a new one;
// a warning names actions of one set that send the same keystroke.
ColumnLayout {
    id: root

    // Names of the actions, in table order, and the settings that hold them.
    readonly property var actions: [
        { name: qsTr("Forward"), a: "forward_a", b: "forward_b" },
        { name: qsTr("Back"), a: "back_a", b: "back_b" },
        { name: qsTr("Blank"), a: "blank_a", b: "blank_b" }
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

    GridLayout {
        id: keystrokeGrid

        Layout.fillWidth: true
        columns: 3
        columnSpacing: 16
        rowSpacing: 8

        HoverHandler {
            enabled: !editor.active
            onHoveredChanged: {
                if (hovered)
                    editor.active = true;
            }
        }

        Item {
            Layout.preferredWidth: 112
        }

        Label {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: qsTr("Set A")
            font.weight: Font.DemiBold
            color: root.Material.secondaryTextColor
        }

        Label {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: qsTr("Set B")
            font.weight: Font.DemiBold
            color: root.Material.secondaryTextColor
        }

        RowLayout {
            Layout.fillWidth: false
            Layout.preferredWidth: 112
            spacing: 8

            IconImage {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: "../../assets/forward.png"
                color: root.Material.foreground
            }

            Label {
                Layout.fillWidth: true
                text: root.actions[0].name
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }

        Keystroke {
            objectName: "keystroke_forward_a"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 160
            title: qsTr("%1, set %2").arg(root.actions[0].name).arg("A")
            keystroke: settings.forward_a
            edited: root.isEdited("forward_a")
            duplicate: root.clashesWith(root.clashesA, 0)
            onClicked: root.edit("forward_a", title)
        }

        Keystroke {
            objectName: "keystroke_forward_b"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 160
            title: qsTr("%1, set %2").arg(root.actions[0].name).arg("B")
            keystroke: settings.forward_b
            edited: root.isEdited("forward_b")
            duplicate: root.clashesWith(root.clashesB, 0)
            onClicked: root.edit("forward_b", title)
        }

        RowLayout {
            Layout.fillWidth: false
            Layout.preferredWidth: 112
            spacing: 8

            IconImage {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: "../../assets/reverse.png"
                color: root.Material.foreground
            }

            Label {
                Layout.fillWidth: true
                text: root.actions[1].name
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }

        Keystroke {
            objectName: "keystroke_back_a"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 160
            title: qsTr("%1, set %2").arg(root.actions[1].name).arg("A")
            keystroke: settings.back_a
            edited: root.isEdited("back_a")
            duplicate: root.clashesWith(root.clashesA, 1)
            onClicked: root.edit("back_a", title)
        }

        Keystroke {
            objectName: "keystroke_back_b"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 160
            title: qsTr("%1, set %2").arg(root.actions[1].name).arg("B")
            keystroke: settings.back_b
            edited: root.isEdited("back_b")
            duplicate: root.clashesWith(root.clashesB, 1)
            onClicked: root.edit("back_b", title)
        }

        RowLayout {
            Layout.fillWidth: false
            Layout.preferredWidth: 112
            spacing: 8

            IconImage {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: "../../assets/blank.png"
                color: root.Material.foreground
            }

            Label {
                Layout.fillWidth: true
                text: root.actions[2].name
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }

        Keystroke {
            objectName: "keystroke_blank_a"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 160
            title: qsTr("%1, set %2").arg(root.actions[2].name).arg("A")
            keystroke: settings.blank_a
            edited: root.isEdited("blank_a")
            duplicate: root.clashesWith(root.clashesA, 2)
            onClicked: root.edit("blank_a", title)
        }

        Keystroke {
            objectName: "keystroke_blank_b"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 160
            title: qsTr("%1, set %2").arg(root.actions[2].name).arg("B")
            keystroke: settings.blank_b
            edited: root.isEdited("blank_b")
            duplicate: root.clashesWith(root.clashesB, 2)
            onClicked: root.edit("blank_b", title)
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
        color: root.Material.color(Material.Orange, root.Material.theme === Material.Dark ? Material.Shade300 : Material.Shade800)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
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
