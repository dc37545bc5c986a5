import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "sections"
import "sections/controls"

// The window: header, the settings in a scrolling body, and the footer with
// Save. Closing with unsaved changes asks first.
ApplicationWindow {
    id: root

    // -1 keeps the theme the program started with: the system's, or the one
    // QT_QUICK_CONTROLS_MATERIAL_THEME names. Material.Light, Material.Dark or
    // Material.System is the person's own choice.
    property int themeOverride: -1

    readonly property var editableSettings: ["forward_a", "back_a", "blank_a", "forward_b", "back_b", "blank_b",
                                             "delay", "multiplier_a", "multiplier_b", "speed"]
    // What Restore defaults puts back.
    readonly property var defaults: ({ forward_a: "RIGHT", back_a: "LEFT", blank_a: "B", forward_b: "RIGHT",
                                       back_b: "LEFT", blank_b: "B", delay: 0, multiplier_a: 1, multiplier_b: 1,
                                       speed: "Slow" })
    // The editable settings as last read from or saved to the remote: what
    // Revert brings back, and what edited values are marked against.
    property var snapshot: ({})
    // The values as the window last saw them, kept by the notifications.
    property var shown: ({})
    // Changes seen since the last commit, by setting ({from, to}), in order;
    // one commit makes one step to undo.
    property var pendingChanges: null
    property var pendingOrder: []
    property var undoStack: []
    property var redoStack: []
    // Set while undo or redo writes, which records nothing new.
    property bool replaying: false
    // Set during a save, and whether it reported a failure.
    property bool saving: false
    property bool saveFailed: false

    // The remote is there but its settings file cannot be read.
    readonly property bool damagedFile: main.read_problem !== ""
    readonly property bool remoteConnected: main.settings_loaded || damagedFile
    // Nothing else of the controller may run while a firmware update or a
    // version check does (main.busy).
    readonly property bool canSave: main.settings_loaded && !main.busy
    readonly property string saveBlockedReason: canSave ? ""
                                              : main.busy ? qsTr("Save is off while the firmware is being updated or checked.")
                                              : damagedFile ? qsTr("Save is off: the settings file cannot be read.")
                                              : qsTr("Save is off: no remote is connected.")

    // Set once the person has chosen to close despite unsaved changes.
    property bool closeConfirmed: false

    readonly property real availableWidth: Math.min(Screen.desktopAvailableWidth, Screen.width)
    readonly property real availableHeight: Math.min(Screen.desktopAvailableHeight, Screen.height)

    // Made when first asked.
    readonly property var closeQuestion: closeQuestionLoader.item
    readonly property var stopQuestion: stopQuestionLoader.item
    // The first frame shows the header: which remote, its firmware, and
    // the newest message. The settings, the firmware card and the footer,
    // whose buttons act on the settings, are made just after it and show
    // in the next frame, with the remote's settings already in them.
    property bool bodyWanted: false
    readonly property var pageFooter: footerLoader.item
    readonly property var mainSection: mainSectionLoader.item
    readonly property var firmwareSection: firmwareSectionLoader.item
    readonly property bool bodyReady: mainSection !== null && firmwareSection !== null && pageFooter !== null
    readonly property alias scrollView: scroll
    readonly property alias note: note
    // The layer the pop-ups open in, made with the window: made by the first
    // pop-up after the settings show, it would cost a frame of its own.
    readonly property Item popupLayer: Overlay.overlay

    function currentValues() {
        const values = {};
        for (const name of editableSettings)
            values[name] = settings[name];
        return values;
    }

    function differsFromSnapshot() {
        return editableSettings.some(name => settings[name] !== snapshot[name]);
    }

    // A notification of `settings`: remembers the change for undo. Changes
    // made in one go (a preset, Restore defaults) become one step.
    function noteChange(name) {
        const value = settings[name];
        const before = shown[name];
        shown[name] = value;
        if (replaying)
            return;
        if (before !== value) {
            if (!pendingChanges) {
                pendingChanges = {};
                pendingOrder = [];
            }
            if (pendingChanges[name]) {
                pendingChanges[name].to = value;
            } else {
                pendingChanges[name] = { from: before, to: value };
                pendingOrder.push(name);
            }
        }
        Qt.callLater(root.commitChanges);
    }

    // Ends the step that the changes seen so far make, and sets the marker by
    // whether anything differs from the remote's settings as last read or
    // saved: a write of an equal value leaves no marker.
    function commitChanges() {
        if (pendingChanges) {
            const step = { changes: pendingChanges, order: pendingOrder };
            pendingChanges = null;
            pendingOrder = [];
            if (step.order.some(name => step.changes[name].from !== step.changes[name].to)) {
                undoStack = undoStack.concat([step]);
                redoStack = [];
                note.dismiss();
            }
        }
        if (settings.unsaved_changes !== differsFromSnapshot())
            settings.unsaved_changes = !settings.unsaved_changes;
    }

    function replay(step, end) {
        const order = end === "from" ? step.order.slice().reverse() : step.order;
        replaying = true;
        for (const name of order)
            settings[name] = step.changes[name][end];
        replaying = false;
    }

    function undo() {
        commitChanges();
        if (undoStack.length === 0)
            return;
        const step = undoStack[undoStack.length - 1];
        undoStack = undoStack.slice(0, -1);
        replay(step, "from");
        redoStack = redoStack.concat([step]);
        note.dismiss();
        commitChanges();
    }

    function redo() {
        commitChanges();
        if (redoStack.length === 0)
            return;
        const step = redoStack[redoStack.length - 1];
        redoStack = redoStack.slice(0, -1);
        replay(step, "to");
        undoStack = undoStack.concat([step]);
        note.dismiss();
        commitChanges();
    }

    // Starts afresh from what the remote holds now: the marker and the undo
    // history count from here.
    function takeSnapshot() {
        snapshot = currentValues();
        shown = currentValues();
        undoStack = [];
        redoStack = [];
    }

    // The controller has just read the remote and shown its settings. Values
    // the person had changed and not saved go back on the screen, still
    // unsaved; Revert (or undo) shows the remote's own.
    function absorbRead() {
        const readChanges = pendingChanges || {};
        pendingChanges = null;
        pendingOrder = [];
        const previous = snapshot;
        const fresh = currentValues();
        const kept = [];
        for (const name of editableSettings) {
            const before = readChanges[name] ? readChanges[name].from : fresh[name];
            if (before !== previous[name] && before !== fresh[name])
                kept.push({ name: name, value: before });
        }
        snapshot = fresh;
        shown = currentValues();
        undoStack = [];
        redoStack = [];
        for (const edit of kept)
            settings[edit.name] = edit.value;
        if (kept.length > 0) {
            commitChanges();
            note.show("info", qsTr("The remote was connected and read again. Your unsaved changes are kept on the screen; Revert shows the remote's own settings."));
        }
    }

    function revert() {
        commitChanges();
        for (const name of editableSettings) {
            if (settings[name] !== snapshot[name])
                settings[name] = snapshot[name];
        }
        settings.unsaved_changes = false;
    }

    function restoreDefaults() {
        if (main.busy)
            return;
        commitChanges();
        if (editableSettings.every(name => settings[name] === defaults[name]))
            return;
        main.restore_defaults();
    }

    // Writes the settings to the remote; true when they were written.
    function save() {
        commitChanges();
        if (!canSave) {
            note.show("failure", saveBlockedReason);
            return false;
        }
        saveFailed = false;
        saving = true;
        main.save_settings_to_file();
        saving = false;
        if (saveFailed) {
            note.show("failure", qsTr("Not saved: %1. Check that the remote is connected, then save again.").arg(main.save_detail !== "" ? main.save_detail : main.error_text));
            return false;
        }
        snapshot = currentValues();
        undoStack = [];
        redoStack = [];
        if (settings.unsaved_changes)
            settings.unsaved_changes = false;
        if (main.save_detail !== "")
            note.show("success", qsTr("Saved to the remote, but %1.").arg(main.save_detail));
        else
            note.show("success", qsTr("Saved to the remote."));
        return true;
    }

    // Asks whether to stop the firmware update and close.
    function askToStop() {
        if (!stopQuestion)
            stopQuestionLoader.setSource("sections/popups/StopQuestion.qml", { appWindow: root });
        stopQuestion.open();
    }

    function applyTheme() {
        if (themeOverride < 0)
            Material.theme = undefined;
        else
            Material.theme = themeOverride;
    }

    // Scrolls the body so that the item with the keyboard focus is in view.
    function ensureVisible(item) {
        let inBody = false;
        for (let p = item; p; p = p.parent) {
            if (p === body) {
                inBody = true;
                break;
            }
        }
        if (!inBody)
            return;
        const view = scroll.contentItem;
        const top = item.mapToItem(body, 0, 0).y + body.y;
        const bottom = top + item.height;
        if (top < view.contentY + 8)
            view.contentY = Math.max(0, top - 16);
        else if (bottom > view.contentY + view.height - 8)
            view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, bottom - view.height + 16));
    }

    title: qsTr("Lumenstave Configuration")
    // Within the screen's free area at any scale, leaving room for the frame.
    width: availableWidth > 0 ? Math.min(880, availableWidth - 32) : 880
    height: availableHeight > 0 ? Math.min(820, availableHeight - 64) : 820
    minimumWidth: {
        const wanted = Math.max(footerLoader.implicitWidth, pageHeader.implicitWidth, 600);
        return availableWidth > 0 ? Math.min(wanted, availableWidth - 32) : wanted;
    }
    minimumHeight: availableHeight > 0 ? Math.min(560, availableHeight - 64) : 560
    visible: true

    Material.accent: Material.DeepPurple
    Material.primary: Material.DeepPurple
    // Clipping the whole window to itself changes nothing on the screen. The
    // scrolling body is clipped anyway; clipped the same way, the header,
    // footer and note draw in the same states as the body, rather than in a
    // second set that the graphics driver would prepare as well.
    contentItem.clip: true

    onThemeOverrideChanged: applyTheme()
    Component.onCompleted: {
        applyTheme();
        takeSnapshot();
    }
    onActiveFocusItemChanged: {
        if (activeFocusItem)
            ensureVisible(activeFocusItem);
    }

    onClosing: close => {
        // A firmware update asks first; a version check just stops. The
        // window closes once the controller has returned.
        if (firmwareSection && firmwareSection.inProgress) {
            close.accepted = false;
            if (firmwareSection.operation === "update")
                askToStop();
            else
                firmwareSection.stop();
            return;
        }
        if (settings.unsaved_changes && !closeConfirmed) {
            close.accepted = false;
            if (!closeQuestion)
                closeQuestionLoader.setSource("sections/popups/CloseQuestion.qml", { appWindow: root });
            closeQuestion.saveFailed = false;
            closeQuestion.open();
        }
    }

    // Once, after the first frame.
    Connections {
        target: root
        enabled: !root.bodyWanted

        function onFrameSwapped() {
            root.bodyWanted = true;
        }
    }

    Connections {
        target: main

        // A read of the remote starts with this: what was changed before it
        // is one step of its own.
        function onError_text_changed() {
            if (root.saving && main.error_text !== "")
                root.saveFailed = true;
            else if (!root.saving)
                root.commitChanges();
        }

        function onSettings_read() {
            root.absorbRead();
        }
    }

    Connections {
        target: settings

        function onForward_a_changed() { root.noteChange("forward_a"); }
        function onBack_a_changed() { root.noteChange("back_a"); }
        function onBlank_a_changed() { root.noteChange("blank_a"); }
        function onForward_b_changed() { root.noteChange("forward_b"); }
        function onBack_b_changed() { root.noteChange("back_b"); }
        function onBlank_b_changed() { root.noteChange("blank_b"); }
        function onDelay_changed() { root.noteChange("delay"); }
        function onMultiplier_a_changed() { root.noteChange("multiplier_a"); }
        function onMultiplier_b_changed() { root.noteChange("multiplier_b"); }
        function onSpeed_changed() { root.noteChange("speed"); }
    }

    Shortcut {
        id: saveShortcut

        // "Ctrl+S" reads as Command+S on macOS.
        sequence: "Ctrl+S"
        context: Qt.WindowShortcut
        enabled: !main.busy
        onActivated: root.save()
    }

    Shortcut {
        objectName: "undoShortcut"
        sequence: "Ctrl+Z"
        context: Qt.WindowShortcut
        onActivated: root.undo()
    }

    Shortcut {
        objectName: "redoShortcut"
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        context: Qt.WindowShortcut
        onActivated: root.redo()
    }

    // Header, body and footer in one column, so that Tab visits them in
    // reading order.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Header {
            id: pageHeader

            objectName: "header"
            Layout.fillWidth: true
            damagedFile: root.damagedFile
            themeChoice: root.themeOverride
            onThemeChosen: choice => root.themeOverride = choice
        }

        ScrollView {
            id: scroll

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            Item {
                implicitWidth: scroll.availableWidth
                implicitHeight: body.implicitHeight + 48

                ColumnLayout {
                    id: body

                    x: (parent.width - width) / 2
                    y: 24
                    width: Math.min(parent.width - 48, 1040)
                    spacing: 16

                    // By address, so that their documents and the types
                    // they use load only then.
                    Loader {
                        id: mainSectionLoader

                        Layout.fillWidth: true
                        active: root.bodyWanted
                        source: "sections/MainSection.qml"
                        onLoaded: {
                            item.objectName = "mainSection";
                            item.snapshot = Qt.binding(() => root.snapshot);
                        }
                    }

                    Loader {
                        id: firmwareSectionLoader

                        Layout.fillWidth: true
                        active: root.bodyWanted
                        source: "sections/FirmwareUpdate.qml"
                        onLoaded: {
                            item.objectName = "firmwareSection";
                            item.remoteConnected = Qt.binding(() => root.remoteConnected);
                            item.stopped.connect(root.close);
                        }
                    }
                }
            }
        }

        Loader {
            id: footerLoader

            Layout.fillWidth: true
            active: root.bodyWanted

            sourceComponent: Footer {
                objectName: "footer"
                saveShortcutText: saveShortcut.nativeText
                canSave: root.canSave
                saveBlockedReason: root.saveBlockedReason
                onSaveRequested: root.save()
                onRevertRequested: root.revert()
                onRestoreDefaultsRequested: root.restoreDefaults()
            }
        }
    }

    // The outcome of the last save, or other news about the remote, over the
    // bottom of the body; it stays until the next change or until dismissed.
    Note {
        id: note

        objectName: "note"
        anchors.horizontalCenter: parent.horizontalCenter
        y: footerLoader.y - height - 12
        width: Math.min(600, parent.width - 32)
    }

    // Asked when the window closes with changes the remote does not have.
    Loader {
        id: closeQuestionLoader
    }

    // Asked when the window closes during a firmware update.
    Loader {
        id: stopQuestionLoader
    }
}
