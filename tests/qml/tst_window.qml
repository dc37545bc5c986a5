import QtQuick
import QtQuick.Controls
import QtTest

// The whole window (qml/main.qml) on the simulated remote: keystrokes set by
// pressing keys, the delay, Ctrl+S, presets, Revert, the clash warning, the
// close question and the firmware pop-ups.
TestCase {
    id: test

    name: "Window"
    when: windowShown

    property var window: null
    readonly property var keystrokeNames: ["forward_a", "back_a", "blank_a", "forward_b", "back_b", "blank_b"]

    function find(name) {
        const found = findChild(window, name);
        verify(found, "no object named " + name);
        return found;
    }

    // The visual child of `parent` whose objectName is `name`, at any depth;
    // reaches items that a Repeater made.
    function findItem(parent, name) {
        for (let i = 0; i < parent.children.length; ++i) {
            const child = parent.children[i];
            if (child.objectName === name)
                return child;
            const found = findItem(child, name);
            if (found)
                return found;
        }
        return null;
    }

    function keystrokes() {
        return keystrokeNames.map(name => settings[name]);
    }

    function init() {
        verify(volume.reset());
        compare(settings.unsaved_changes, false);
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null, { width: 900, height: 900 });
        verify(window);
        window.requestActivate();
        tryCompare(window, "active", true);
    }

    function cleanup() {
        if (window)
            window.destroy();
        window = null;
    }

    // Tab reaches every control once around, each with a visible focus and a
    // name for screen readers.
    function test_tab_reaches_every_control() {
        const named = item => {
            for (let p = item; p && p !== window.contentItem; p = p.parent) {
                if (p.Accessible.name !== "")
                    return p;
            }
            return null;
        };
        const seen = [];
        let first = null;
        for (let i = 0; i < 80; ++i) {
            keyClick(Qt.Key_Tab);
            const item = window.activeFocusItem;
            verify(item, "something has the focus after " + i + " tabs");
            if (item === first)
                break;
            if (!first)
                first = item;
            const control = named(item);
            verify(control, "the focused item has an accessible name: " + item);
            seen.push(control.objectName !== "" ? control.objectName : control.Accessible.name);
            verify(item.visualFocus !== false && (item.activeFocus), "focus shows on " + seen[seen.length - 1]);
        }
        verify(seen.length < 80, "Tab comes around");
        for (const name of ["presetButton", "keystroke_forward_a", "keystroke_back_b", "keystroke_blank_b", "delay_0",
                            "delay_1", "multiplierA", "multiplierB", "speed", "checkForUpdate", "updateFromFile",
                            "downloadPage", "websiteLink", "documentationLink", "restoreDefaultsButton",
                            "saveButton"])
            verify(seen.indexOf(name) >= 0, name + " is reached by Tab; reached: " + seen.join(", "));
        compare(new Set(seen).size, seen.length, "each control once: " + seen.join(", "));
    }

    // Clicking a keystroke opens the pop-up; a pressed keystroke and Enter
    // write it in the grammar.
    function test_setting_a_keystroke_by_pressing_it() {
        mouseClick(find("keystroke_back_b"));
        const editor = find("enterKeystroke");
        tryCompare(editor, "opened", true);
        keyClick(Qt.Key_PageUp, Qt.ShiftModifier);
        keyClick(Qt.Key_Return);
        tryCompare(editor, "visible", false);
        compare(settings.back_b, "SHIFT + PAGEUP");
        compare(settings.back_a, "LEFT");
        verify(settings.unsaved_changes);
    }

    function test_delay_choice_data() {
        return [0.25, 0.5, 0.75, 1].map(value => ({ tag: String(value), value: value }));
    }

    function test_delay_choice(data) {
        const choices = find("delayChoices");
        const button = findItem(choices, "delay_" + data.value);
        verify(button);
        mouseClick(button);
        compare(settings.delay, data.value);
        verify(settings.unsaved_changes);
        verify(button.highlighted);
        verify(!findItem(choices, "delay_0").highlighted);
        mouseClick(findItem(choices, "delay_0"));
        compare(settings.delay, 0);
    }

    // Ctrl+S from anywhere writes the remote's file.
    function test_ctrl_s_saves() {
        settings.forward_a = "F5";
        settings.delay = 0.5;
        verify(settings.unsaved_changes);
        verify(volume.read("config.json").indexOf('"forwardAKey":148') >= 0);
        keyClick(Qt.Key_S, Qt.ControlModifier);
        compare(settings.unsaved_changes, false);
        const written = volume.read("config.json");
        verify(written.indexOf('"forwardAKey":132') >= 0, written);
        verify(written.indexOf('"keystrokeDelayTime":500') >= 0, written);
    }

    function test_save_button_saves() {
        settings.blank_b = "CTRL + B";
        mouseClick(find("saveButton"));
        compare(settings.unsaved_changes, false);
        verify(volume.read("config.json").indexOf('"blankBKey":66,"blankBModifier":1') >= 0);
    }

    // Forward, back and blank of set A, then of set B.
    function test_preset_fills_all_six_data() {
        return [
            { tag: "slide shows", index: 0, expected: ["RIGHT", "LEFT", "B", "PAGEDOWN", "PAGEUP", "W"] },
            { tag: "documents", index: 1, expected: ["PAGEDOWN", "PAGEUP", "B", "DOWN", "UP", "B"] },
            { tag: "videos", index: 2, expected: ["RIGHT", "LEFT", " ", "UP", "DOWN", "M"] }
        ];
    }

    function test_preset_fills_all_six(data) {
        const button = find("presetButton");
        mouseClick(button);
        const menu = find("presetMenu");
        tryCompare(menu, "opened", true);
        mouseClick(find("preset_" + data.index));
        tryCompare(menu, "visible", false);
        compare(keystrokes(), data.expected);
        verify(settings.unsaved_changes);
    }

    // Revert brings back what was read from the remote, and after a save
    // what was saved.
    function test_revert() {
        const read = keystrokes();
        settings.forward_a = "F5";
        settings.blank_b = "CTRL + W";
        settings.delay = 0.75;
        settings.multiplier_a = 4;
        settings.speed = "Fast";
        const revert = find("revertButton");
        verify(revert.enabled);
        mouseClick(revert);
        compare(keystrokes(), read);
        compare(settings.delay, 0);
        compare(settings.multiplier_a, 1);
        compare(settings.speed, "Slow");
        compare(settings.unsaved_changes, false);
        verify(!revert.enabled);

        settings.back_a = "PAGEUP";
        window.save();
        settings.back_a = "UP";
        mouseClick(revert);
        compare(settings.back_a, "PAGEUP");
        compare(settings.unsaved_changes, false);
    }

    function test_clash_warning() {
        const warning = find("duplicateWarning");
        verify(!warning.visible);
        settings.blank_b = "RIGHT";
        verify(warning.visible);
        verify(warning.text.indexOf("set B") >= 0, warning.text);
        verify(find("keystroke_forward_b").duplicate);
        verify(find("keystroke_blank_b").duplicate);
        verify(!find("keystroke_forward_a").duplicate);
        settings.blank_b = "B";
        verify(!warning.visible);
        settings.blank_a = "";
        settings.back_a = "";
        verify(!warning.visible, "two empty keystrokes are no clash");
    }

    function test_close_without_changes_closes() {
        window.close();
        tryCompare(window, "visible", false);
        verify(!find("closeQuestion").visible);
    }

    function test_close_with_changes_asks_data() {
        return [
            { tag: "cancel", button: "closeCancel", closes: false, saved: false },
            { tag: "discard", button: "closeDiscard", closes: true, saved: false },
            { tag: "save", button: "closeSave", closes: true, saved: true }
        ];
    }

    function test_close_with_changes_asks(data) {
        settings.forward_b = "F6";
        window.close();
        const question = find("closeQuestion");
        tryCompare(question, "opened", true);
        verify(window.visible);
        mouseClick(findChild(question.footer, data.button));
        tryCompare(question, "visible", false);
        tryCompare(window, "visible", !data.closes);
        compare(volume.read("config.json").indexOf('"forwardBKey":133') >= 0, data.saved);
        compare(settings.unsaved_changes, !data.saved);
    }

    // A save that fails (no remote) keeps the question and the window open.
    function test_failed_save_keeps_the_window_open() {
        settings.forward_b = "F6";
        verify(volume.unplug());
        window.close();
        const question = find("closeQuestion");
        tryCompare(question, "opened", true);
        mouseClick(findChild(question.footer, "closeSave"));
        verify(settings.unsaved_changes);
        verify(question.visible);
        verify(question.saveFailed);
        verify(window.visible);
    }

    // The file dialogs open inside the window where the system offers none.
    function test_file_dialogs_open_data() {
        return [{ tag: "firmware", name: "firmwareDialog" }, { tag: "sound", name: "soundDialog" }];
    }

    function test_file_dialogs_open(data) {
        const dialog = find(data.name);
        dialog.open();
        tryCompare(dialog, "visible", true);
        dialog.reject();
        tryCompare(dialog, "visible", false);
    }

    function test_firmware_check_failure_shows_the_error() {
        const firmware = find("firmwareSection");
        // From the keyboard: the focus scrolls the button into view.
        const check = find("checkForUpdate");
        check.forceActiveFocus(Qt.TabFocusReason);
        const view = window.scrollView.contentItem;
        const top = check.mapToItem(view, 0, 0).y;
        verify(top >= 0 && top + check.height <= view.height, "the focused button is in view");
        keyClick(Qt.Key_Space);
        tryCompare(firmware.errorPopup, "opened", true, 5000);
        compare(firmware.errorPopup.duringUpdate, false);
        verify(!firmware.workingPopup.visible);
        compare(find("newestVersion").text, "could not be read");
    }

    function test_firmware_update_data() {
        return [
            { tag: "remote restarts, firmware copied", boot: true, succeeds: true },
            { tag: "remote never restarts", boot: false, succeeds: false }
        ];
    }

    // The update reports nothing back: success shows only as a new version.
    function test_firmware_update(data) {
        const file = volume.download("firmware.bin", "new firmware");
        verify(file !== "");
        if (data.boot)
            verify(volume.put("BOOT.TXT", ""));
        const firmware = find("firmwareSection");
        firmware.updateFromFile(file);
        verify(firmware.workingPopup.visible, "the working pop-up opens before the update starts");
        verify(volume.exists("REBOOT.TXT") === false, "the update waits for the pop-up to be painted");
        const result = data.succeeds ? firmware.noUpdatePopup : firmware.errorPopup;
        tryCompare(result, "opened", true, 5000);
        verify(!firmware.workingPopup.visible);
        if (data.succeeds)
            verify(firmware.noUpdatePopup.updated);
        else
            verify(firmware.errorPopup.duringUpdate);
        verify(volume.exists("REBOOT.TXT"));
        compare(volume.exists("firmware.bin"), data.succeeds);
    }
}
