import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Lumenstave

// The whole window (qml/main.qml) on the simulated remote: keystrokes set by
// pressing keys, the delay, Ctrl+S, presets, Revert, undo, the clash warning,
// the close question, edits kept across a new read of the remote, the save
// note and the firmware pop-ups.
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
        // Each test's window opens at the size it asks for, not where the
        // last one closed.
        verify(volume.removeData("window-state.json"));
        compare(settings.unsaved_changes, false);
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null, { width: 900, height: 900 });
        verify(window);
        window.requestActivate();
        tryCompare(window, "active", true);
        // The settings and the footer come in the frame after the first.
        tryCompare(window, "bodyReady", true);
        waitForRendering(window.contentItem);
    }

    function cleanup() {
        driver.stop();
        driver.steps = [];
        volume.restoreWaits();
        if (window)
            window.destroy();
        window = null;
        // Gone before the next test reads the remote, so that it keeps no
        // edits of its own.
        wait(0);
    }

    // Runs `steps` while a slot of the controller runs, where the test
    // function itself cannot (it waits below the slot): each step waits for
    // its `until`, then runs its `then`. A timer and the controller's
    // notifications drive them.
    function drive(steps) {
        driver.failure = "";
        driver.steps = steps;
        driver.start();
    }

    // Every save the window asks for, refused ones too.
    SignalSpy {
        id: saveTries

        target: EditSession
        signalName: "save_finished"
    }

    Timer {
        id: driver

        property var steps: []

        // The first failure of a step, which also cancels the controller's
        // work so that the test ends soon.
        property string failure: ""

        function advance() {
            try {
                while (steps.length > 0 && steps[0].until()) {
                    const step = steps.shift();
                    step.then();
                }
            } catch (error) {
                failure = String(error);
                steps = [];
                main.cancel_firmware_operation();
            }
            if (steps.length === 0)
                stop();
        }

        interval: 10
        repeat: true
        onTriggered: advance()
    }

    Connections {
        target: main
        enabled: driver.running

        // Later, so that the window's own bindings have followed first.
        function onFirmware_step_changed() { Qt.callLater(driver.advance); }
        function onFirmware_elapsed_changed() { Qt.callLater(driver.advance); }
        function onFirmware_copied_changed() { Qt.callLater(driver.advance); }
    }

    // Takes the remote away and lets the poll notice.
    function unplug() {
        verify(volume.unplug());
        volume.tick();
        verify(!main.settings_loaded);
    }

    // Plugs the remote in with `config` (its defaults when empty) and lets the
    // poll read it.
    function plug(config) {
        verify(volume.plug(config || ""));
        volume.tick();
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
        for (const name of ["themeButton", "presetButton", "keystroke_forward_a", "keystroke_back_b",
                            "keystroke_blank_b", "delay_0", "multiplierA", "multiplierB", "speed", "checkForUpdate",
                            "updateFromFile", "downloadPage", "websiteLink", "documentationLink",
                            "restoreDefaultsButton", "saveButton"])
            verify(seen.indexOf(name) >= 0, name + " is reached by Tab; reached: " + seen.join(", "));
        // The delays are one group: Tab stops at the chosen one only.
        verify(seen.indexOf("delay_0.25") < 0, "one stop for the delays: " + seen.join(", "));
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
        verify(button.checked);
        verify(!findItem(choices, "delay_0").checked);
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

    // Ctrl+S with nothing edited writes back what the window does not own as
    // it was read: the remote's light values and a newer firmware's member.
    function test_ctrl_s_keeps_what_the_window_does_not_own() {
        const held = volume.defaults().replace('"lightRepeatA":null', '"lightRepeatA":3')
            .replace('"lightCueAnimation":null}', '"lightCueAnimation":1,"extra":{"n": 3.50, "t": "\\u00e9"}}');
        verify(volume.unplug());
        volume.tick();
        verify(volume.plug(held));
        volume.tick();
        verify(main.settings_loaded);
        keyClick(Qt.Key_S, Qt.ControlModifier);
        compare(main.error_text, "");
        compare(volume.read("config.json"), held);
    }

    // A save that fails on the held record (a delay that is no whole number
    // of milliseconds, though the delay reads 0) leaves the changes unsaved.
    function test_failed_save_keeps_the_unsaved_flag() {
        settings.delay = 1 / 3;
        verify(settings.unsaved_changes);
        keyClick(Qt.Key_S, Qt.ControlModifier);
        verify(main.error_text !== "");
        verify(settings.unsaved_changes);
        compare(volume.read("config.json"), volume.defaults());
    }

    // Another program rewrites the remote's file while edits are unsaved: the
    // edits stay, and Ctrl+S asks before writing over it, by keyboard alone.
    function test_remote_changed_under_edits_data() {
        return [
            { tag: "overwrite", button: "remoteChangedOverwrite", key: Qt.Key_Space, forwardA: 148, unsaved: false },
            { tag: "read theirs", button: "remoteChangedReadTheirs", key: Qt.Key_Return, forwardA: 128, unsaved: false },
            { tag: "escape", button: "", key: Qt.Key_Escape, forwardA: 128, unsaved: true }
        ];
    }

    function test_remote_changed_under_edits(data) {
        settings.forward_b = "F6";
        const theirs = volume.defaults().replace('"forwardAKey":148', '"forwardAKey":128');
        verify(volume.put("config.json", theirs));
        volume.tick();
        verify(main.remote_changed);
        compare(settings.forward_b, "F6");
        compare(settings.forward_a, "RIGHT");
        keyClick(Qt.Key_S, Qt.ControlModifier);
        const question = window.remoteChangedQuestion;
        verify(question);
        tryCompare(question, "opened", true);
        compare(volume.read("config.json"), theirs);
        // Cancel has the focus: Enter or Escape writes nothing.
        tryVerify(() => findChild(question.footer, "remoteChangedCancel").activeFocus);
        if (data.button !== "")
            findChild(question.footer, data.button).forceActiveFocus();
        keyClick(data.key);
        tryCompare(question, "visible", false);
        const written = volume.read("config.json");
        verify(written.indexOf('"forwardAKey":' + data.forwardA + ",") >= 0, written);
        compare(settings.unsaved_changes, data.unsaved);
        compare(main.remote_changed, data.unsaved);
    }

    // With nothing edited the window reads the changed file again at once.
    function test_remote_changed_with_nothing_edited_is_read_again() {
        verify(volume.put("config.json", volume.defaults().replace('"forwardAKey":148', '"forwardAKey":128')));
        volume.tick();
        compare(settings.forward_a, "F1");
        compare(settings.unsaved_changes, false);
        verify(find("note").visible);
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
    // A folder plays the remote here: the band says so, in words a screen
    // reader reads too.
    function test_simulated_remote_is_marked() {
        verify(main.simulated_remote);
        const mark = find("simulatedMark");
        verify(mark.visible);
        compare(mark.text, "Simulated remote");
        verify(mark.Accessible.name.indexOf("LUMENSTAVE_SIMULATED_VOLUME") > 0);
    }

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
        // The light cues are not the remote's: Revert leaves them.
        compare(settings.multiplier_a, 4);
        compare(settings.speed, "Fast");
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
        // Made only when asked.
        verify(!window.closeQuestion || !window.closeQuestion.visible);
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
        return [
            { tag: "firmware", name: "firmwareDialog", open: () => find("firmwareSection").chooseFile() },
            { tag: "sound", name: "soundDialog", open: () => find("soundCues").choose(0) }
        ];
    }

    // The settings file dialogs are made on first use, from the Backups menu.
    function test_settings_file_dialogs_open_data() {
        return [{ tag: "import", open: "openImport", name: "importDialog" },
                { tag: "export", open: "openExport", name: "exportDialog" }];
    }
    function test_settings_file_dialogs_open(data) {
        find("profilesButton")[data.open]();
        const dialog = find(data.name);
        tryCompare(dialog, "visible", true);
        compare(dialog.nameFilters[0], "Remote settings (*.json)");
        dialog.reject();
        tryCompare(dialog, "visible", false);
    }

    // Where Qt draws its own file dialog, Import opens with a field where a
    // file is typed by its path; Enter imports it.
    function test_import_by_a_typed_path() {
        const url = volume.download("typed.json", volume.defaults().replace('"forwardAKey":148', '"forwardAKey":133'));
        verify(url !== "");
        find("profilesButton").openImport();
        const dialog = find("importDialog");
        tryCompare(dialog, "visible", true);
        tryVerify(() => window.activeFocusItem && window.activeFocusItem.Accessible.name.indexOf("as a path") >= 0,
                  2000, "the path field has the focus");
        const field = window.activeFocusItem;
        field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const c of decodeURIComponent(url.replace(/^file:\/\//, "")))
            keyClick(c);
        keyClick(Qt.Key_Return);
        tryCompare(dialog, "visible", false);
        tryCompare(settings, "forward_a", "F6");
        verify(settings.unsaved_changes);
    }

    // The export dialog's own text field and accept button (the dialog that
    // Qt Quick draws in the window where the system offers none).
    function exportDialogParts(dialog) {
        const field = findChild(window, "fileNameTextField");
        verify(field, "the export dialog has a name field");
        let accept = null;
        const box = findChild(window, "fileDialogListView") ? field.parent : null;
        for (let i = 0; box && i < box.children.length; ++i) {
            const buttons = box.children[i];
            if (buttons.standardButton === undefined)
                continue;
            for (let k = 0; k < buttons.contentChildren.length; ++k)
                accept = accept || (buttons.contentChildren[k].text === "Save" ? buttons.contentChildren[k] : null);
        }
        return { field: field, accept: accept };
    }

    // Types `name` into the export dialog and takes it with its accept button.
    function exportTo(name) {
        find("profilesButton").openExport();
        const dialog = find("exportDialog");
        tryCompare(dialog, "visible", true);
        dialog.currentFolder = volume.downloads();
        const parts = exportDialogParts(dialog);
        verify(parts.accept, "the accept button reads Save");
        parts.field.forceActiveFocus();
        parts.field.selectAll();
        keyClick(Qt.Key_Delete);
        for (const c of name)
            keyClick(c);
        // Enabled as soon as a name is typed, without Enter.
        tryCompare(parts.accept, "enabled", true);
        mouseClick(parts.accept);
        tryCompare(dialog, "visible", false);
    }

    // Export makes a new file under the name typed (".json" added only to a
    // name without an extension) and the note says where it went.
    function test_export_to_a_new_name_data() {
        return [{ tag: "without an extension", typed: "talk", written: "talk.json" },
                { tag: "with .json", typed: "slides.json", written: "slides.json" },
                { tag: "with another extension", typed: "notes.txt", written: "notes.txt" }];
    }
    function test_export_to_a_new_name(data) {
        settings.forward_a = "HOME";
        exportTo(data.typed);
        tryVerify(() => volume.downloaded(data.written).indexOf('"forwardAKey":145') >= 0, 2000,
                  "written: " + volume.downloaded(data.written));
        // A name with an extension is taken as it is.
        if (data.typed.indexOf(".") > 0)
            compare(volume.downloaded(data.typed + ".json"), "");
        tryCompare(window.note, "kind", "info");
        verify(window.note.text.indexOf(data.written) >= 0, window.note.text);
        verify(window.note.text.indexOf("Exported the settings shown to ") === 0, window.note.text);
    }

    // An existing file is replaced only after the window asked.
    function test_export_over_an_existing_file_asks_first_data() {
        return [{ tag: "kept", button: "keepFile", replaced: false },
                { tag: "replaced", button: "replaceFile", replaced: true }];
    }
    function test_export_over_an_existing_file_asks_first(data) {
        verify(volume.download("mine.json", "what was there") !== "");
        settings.forward_a = "HOME";
        exportTo("mine");
        const question = find("replaceQuestion");
        tryCompare(question, "opened", true);
        verify(find("replaceQuestionText").text.indexOf("mine.json") >= 0);
        compare(volume.downloaded("mine.json"), "what was there");
        mouseClick(find(data.button));
        tryCompare(question, "visible", false);
        compare(volume.downloaded("mine.json").indexOf('"forwardAKey":145') >= 0, data.replaced);
        if (!data.replaced)
            compare(volume.downloaded("mine.json"), "what was there");
        tryVerify(() => window.note.text.indexOf("mine.json") >= 0, 2000, window.note.text);
    }

    function test_file_dialogs_open(data) {
        data.open();
        const dialog = find(data.name);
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
        // Nothing listens at the version source: the page did not answer.
        compare(main.firmware_check_failure, "no_answer");
        const said = findChild(firmware.errorPopup, "firmwareErrorText").text;
        verify(said.indexOf("did not answer") >= 0, said);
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

    // The working pop-up tells each step as it happens, and Cancel (or
    // Escape) ends the wait for the remote, the copy and the version check as
    // failed, saying what that left on the remote. Nothing else takes input
    // meanwhile, and keys meant for the window are not kept for later.
    function test_progress_and_cancel_data() {
        return [
            { tag: "update, waiting for the remote, Cancel", flow: "update", boot: false, stopAt: "waiting",
              how: "button", restarted: false },
            { tag: "update, waiting for the remote, Escape", flow: "update", boot: false, stopAt: "waiting",
              how: "escape", restarted: false },
            { tag: "update, copying", flow: "update", boot: true, stopAt: "copying", how: "button", restarted: true },
            { tag: "version check", flow: "check", stopAt: "checking", how: "button", restarted: false }
        ];
    }

    function test_progress_and_cancel(data) {
        const firmware = find("firmwareSection");
        firmware.preparePopups();
        const popup = firmware.workingPopup;
        const cancel = findChild(popup.contentItem, "workingCancel");
        verify(cancel);
        const seen = {};
        settings.forward_a = "F5";
        tryCompare(settings, "unsaved_changes", true);
        saveTries.clear();

        let file = "";
        if (data.flow === "update") {
            volume.bootWait(60000, 20);
            // 1 MiB: the copy reports every 64 KiB.
            file = volume.download("big.bin", "x".repeat(1024 * 1024));
            verify(file !== "");
            if (data.boot)
                verify(volume.put("BOOT.TXT", ""));
        } else {
            verify(volume.stallVersionSource());
        }

        drive([
            { until: () => popup.step === data.stopAt && (data.stopAt !== "waiting" || main.firmware_elapsed > 0)
                           && (data.stopAt !== "copying" || main.firmware_copied > 0),
              then: () => {
                  seen.title = findChild(popup.contentItem, "workingTitle").text;
                  seen.step = findChild(popup.contentItem, "workingStep").text;
                  seen.elapsed = findChild(popup.contentItem, "workingElapsed");
                  seen.elapsedText = seen.elapsed.text;
                  seen.elapsedVisible = seen.elapsed.visible;
                  const bar = findChild(popup.contentItem, "workingProgress");
                  seen.barVisible = bar.visible;
                  seen.barValue = bar.value;
                  seen.barTo = bar.to;
                  seen.copied = main.firmware_copied;
                  seen.size = main.firmware_size;
                  seen.newest = find("newestVersion").text;
                  seen.cancelEnabled = cancel.enabled;
                  seen.saveEnabled = find("saveButton").enabled;
                  seen.checkEnabled = find("checkForUpdate").enabled;
                  // Meant for the window: taken by no one, kept for no one.
                  keyClick(Qt.Key_S, Qt.ControlModifier);
                  if (data.how === "escape")
                      keyClick(Qt.Key_Escape);
                  else
                      mouseClick(cancel);
                  seen.cancelAfter = cancel.enabled;
                  seen.stepAfter = findChild(popup.contentItem, "workingStep").text;
              } }
        ]);
        if (data.flow === "update")
            firmware.updateFromFile(file);
        else
            firmware.checkForUpdate();

        tryVerify(() => !driver.running && !firmware.inProgress, 15000, "the work ended");
        compare(driver.failure, "");
        compare(driver.steps.length, 0, "every step ran");
        const failure = firmware.errorPopup;
        tryCompare(failure, "opened", true);
        verify(!popup.visible);
        verify(!main.busy);

        compare(seen.title, data.flow === "update" ? "Updating the firmware" : "Checking for updates");
        verify(seen.cancelEnabled, "Cancel is on while " + data.stopAt);
        verify(!seen.cancelAfter, "Cancel is off once chosen");
        compare(seen.stepAfter, "Cancelling…");
        verify(!seen.saveEnabled);
        verify(!seen.checkEnabled);
        compare(seen.elapsedVisible, data.stopAt === "waiting");
        compare(seen.barVisible, data.stopAt === "copying");
        if (data.stopAt === "waiting")
            verify(/^0:0\d of at most 1:00$/.test(seen.elapsedText), seen.elapsedText);
        if (data.stopAt === "copying") {
            verify(seen.step.indexOf("big.bin") >= 0, seen.step);
            compare(seen.size, 1024 * 1024);
            verify(seen.copied > 0 && seen.copied < seen.size, seen.copied);
            compare(seen.barValue, seen.copied);
            compare(seen.barTo, seen.size);
        }
        if (data.flow === "check")
            compare(seen.newest, "checking…");

        compare(failure.duringUpdate, data.flow === "update");
        verify(failure.cancelled);
        compare(failure.remoteRestarted, data.restarted);
        verify(failure.title.indexOf("ancelled") >= 0, failure.title);
        const text = findChild(failure.contentItem, "firmwareErrorText").text;
        verify(text.indexOf("cancelled") >= 0, text);
        // The window says plainly whether the remote may still restart into
        // its update mode: a wait cancelled before the remote took the
        // request takes it back.
        if (data.restarted)
            verify(text.indexOf("unplug it and plug it in again") >= 0, text);
        else if (data.flow === "update")
            verify(text.indexOf("request to restart was taken back") >= 0, text);

        compare(main.firmware_version, "1.0.0");
        verify(!volume.exists("big.bin"), "no partial image");
        compare(volume.exists("REBOOT.TXT"), data.flow === "update" && data.stopAt !== "waiting");
        if (data.flow === "check")
            compare(find("newestVersion").text, "could not be read");
        // Ctrl+S during the work saved nothing, then or now: the work's
        // end ran the event loop past anything a press could have queued.
        compare(saveTries.count, 0);
        verify(settings.unsaved_changes);
        verify(volume.read("config.json").indexOf('"forwardAKey":148') >= 0);
    }

    // Closing the window during an update asks first. Stop and close ends
    // the update and then the window (after the unsaved-changes question, if
    // any); Keep updating (or Escape) goes on; an update that ends by itself
    // meanwhile takes the question away. A version check just stops.
    function test_closing_during_an_update_data() {
        return [
            { tag: "Stop and close", flow: "update", answer: "stopAndClose", edited: false, closes: true },
            { tag: "Stop and close with unsaved changes", flow: "update", answer: "stopAndClose", edited: true,
              closes: false },
            { tag: "Keep updating, then Cancel", flow: "update", answer: "keepUpdating", edited: false, closes: false },
            { tag: "Escape keeps updating", flow: "update", answer: "escape", edited: false, closes: false },
            { tag: "the update ends meanwhile", flow: "update", answer: "bootArrives", edited: false, closes: false },
            { tag: "version check", flow: "check", answer: "", edited: false, closes: true }
        ];
    }

    function test_closing_during_an_update(data) {
        const firmware = find("firmwareSection");
        firmware.preparePopups();
        const popup = firmware.workingPopup;
        // Made when first asked.
        let question = null;
        const seen = {};
        if (data.edited) {
            settings.forward_a = "F5";
            tryCompare(settings, "unsaved_changes", true);
        }
        volume.bootWait(60000, 20);
        if (data.flow === "check")
            verify(volume.stallVersionSource());
        const file = volume.download("firmware.bin", "new firmware");

        const steps = [
            { until: () => popup.step === (data.flow === "update" ? "waiting" : "checking"),
              then: () => window.close() }
        ];
        if (data.flow === "update") {
            steps.push({
                until: () => window.stopQuestion && window.stopQuestion.opened,
                then: () => {
                    question = window.stopQuestion;
                    seen.text = question.contentItem.text;
                    seen.windowVisible = window.visible;
                    if (data.answer === "escape")
                        keyClick(Qt.Key_Escape);
                    else if (data.answer === "bootArrives")
                        volume.put("BOOT.TXT", "");
                    else
                        mouseClick(findChild(question.footer, data.answer));
                } });
        }
        if (data.answer === "keepUpdating" || data.answer === "escape") {
            steps.push({
                until: () => !question.visible,
                then: () => {
                    seen.runningAfterAnswer = main.busy && popup.visible && !popup.cancelling;
                    if (data.answer === "escape")
                        volume.put("BOOT.TXT", "");
                    else
                        mouseClick(findChild(popup.contentItem, "workingCancel"));
                } });
        }
        drive(steps);
        if (data.flow === "update")
            firmware.updateFromFile(file);
        else
            firmware.checkForUpdate();

        tryVerify(() => !driver.running && !firmware.inProgress, 15000, "the work ended");
        compare(driver.failure, "");
        if (data.closes) {
            tryCompare(window, "visible", false, 10000);
        } else if (data.edited) {
            tryVerify(() => window.closeQuestion && window.closeQuestion.opened, 10000);
        } else {
            const outcome = data.answer === "keepUpdating" ? firmware.errorPopup : firmware.noUpdatePopup;
            tryCompare(outcome, "opened", true, 10000);
        }
        compare(driver.steps.length, 0, "every step ran");
        verify(!main.busy);
        verify(!question || !question.opened);
        verify(!popup.visible);
        if (data.flow === "update") {
            verify(seen.windowVisible, "the window stays open while it asks");
            verify(seen.text.indexOf("update mode") >= 0, seen.text);
            verify(seen.text.indexOf("unplug it and plug it in again") >= 0, seen.text);
        }
        if (data.answer === "keepUpdating" || data.answer === "escape")
            verify(seen.runningAfterAnswer, "the update went on");
        if (data.answer === "stopAndClose" || data.flow === "check") {
            verify(main.firmware_cancelled);
            verify(!firmware.errorPopup.visible, "no outcome pop-up for a stop");
            verify(!volume.exists("firmware.bin"));
        }
        if (data.edited)
            verify(window.visible);
        if (data.answer === "bootArrives" || data.answer === "escape")
            verify(volume.exists("firmware.bin"));
    }

    // Unsaved edits stay on the screen, and unsaved, when the remote is read
    // again; what the person did not touch follows the remote, and Revert
    // shows the remote's own settings.
    function test_edits_survive_a_new_read_data() {
        return [
            { tag: "unplugged and plugged in again", editWhile: "plugged" },
            { tag: "edited before the remote was found", editWhile: "unplugged" }
        ];
    }

    function test_edits_survive_a_new_read(data) {
        const status = find("unsavedStatus");
        if (data.editWhile === "unplugged")
            unplug();
        settings.forward_a = "F5";
        settings.delay = 0.5;
        settings.multiplier_b = 3;
        tryCompare(settings, "unsaved_changes", true);
        if (data.editWhile === "plugged")
            unplug();
        // Meanwhile set B's back was changed on the remote by other means.
        const changed = volume.defaults().replace('"backBKey":149', '"backBKey":150');
        verify(changed !== volume.defaults());
        plug(changed);
        verify(main.settings_loaded);
        compare(settings.forward_a, "F5");
        compare(settings.delay, 0.5);
        compare(settings.multiplier_b, 3);
        compare(settings.back_b, "DOWN");
        tryCompare(settings, "unsaved_changes", true);
        verify(status.Accessible.name.indexOf("Unsaved") >= 0, status.Accessible.name);
        verify(window.note.visible);
        compare(window.note.kind, "info");
        verify(window.note.text.indexOf("connected") >= 0, window.note.text);
        verify(find("keystroke_forward_a").edited);
        verify(!find("keystroke_back_b").edited, "the remote's own value is no edit");
        verify(find("revertButton").enabled);

        mouseClick(find("revertButton"));
        compare(keystrokes(), ["RIGHT", "LEFT", "B", "RIGHT", "DOWN", "B"]);
        compare(settings.delay, 0);
        compare(settings.multiplier_b, 3);
        tryCompare(settings, "unsaved_changes", false);
    }

    // Edits made while the remote was away stay one undo step each once it
    // is read again, and undoing them all ends at the remote's settings.
    function test_undo_across_a_new_read() {
        unplug();
        settings.forward_a = "F5";
        tryCompare(find("revertButton"), "enabled", true);
        wait(0);
        mouseClick(findItem(find("delayChoices"), "delay_0.5"));
        wait(0);
        plug(volume.defaults().replace('"backBKey":149', '"backBKey":150'));
        verify(main.settings_loaded);
        compare(settings.back_b, "DOWN");
        const undo = () => keyClick(Qt.Key_Z, Qt.ControlModifier);
        undo();
        compare(settings.delay, 0);
        compare(settings.forward_a, "F5");
        verify(find("revertButton").enabled);
        undo();
        compare(settings.forward_a, "RIGHT");
        compare(settings.back_b, "DOWN");
        verify(!find("revertButton").enabled);
        tryCompare(settings, "unsaved_changes", false);
        keyClick(Qt.Key_Y, Qt.ControlModifier);
        compare(settings.forward_a, "F5");
        compare(settings.delay, 0);
    }

    // The light cues live in the window only: changing them marks nothing
    // unsaved, and the window closes without asking.
    function test_light_cues_mark_nothing_data() {
        return [
            { tag: "multiplier, set A", act: () => {
                  find("multiplierA").forceActiveFocus(Qt.TabFocusReason);
                  keyClick(Qt.Key_Up);
              }, check: () => settings.multiplier_a === 2 },
            { tag: "multiplier, set B", act: () => {
                  find("multiplierB").forceActiveFocus(Qt.TabFocusReason);
                  keyClick(Qt.Key_Up);
              }, check: () => settings.multiplier_b === 2 },
            { tag: "speed", act: () => { settings.speed = "Fast"; }, check: () => settings.speed === "Fast" }
        ];
    }

    function test_light_cues_mark_nothing(data) {
        const status = find("unsavedStatus");
        data.act();
        verify(data.check());
        // The step has ended once it can be undone; then nothing is unsaved.
        tryVerify(() => EditSession.can_undo);
        EditSession.undo();
        verify(!data.check(), "the change is one undo step");
        EditSession.redo();
        verify(data.check());
        compare(settings.unsaved_changes, false);
        compare(status.Accessible.name, "No unsaved changes");
        verify(!find("revertButton").enabled);
        window.close();
        tryCompare(window, "visible", false);
        verify(!window.closeQuestion || !window.closeQuestion.visible);
    }

    // Without edits a new read simply shows the remote, and says nothing.
    function test_a_new_read_without_edits() {
        unplug();
        plug(volume.defaults().replace('"forwardAKey":148', '"forwardAKey":147'));
        compare(settings.forward_a, "PAGEDOWN");
        EditSession.commit();
        compare(settings.unsaved_changes, false);
        verify(!EditSession.can_undo);
        verify(!window.note.visible);
    }

    // Save, Ctrl+S and the close question's Save are off, with the reason,
    // while no remote's settings were read; a damaged settings file has its
    // own guidance, and nothing is written.
    function test_save_is_off_until_the_remote_is_read_data() {
        return [
            { tag: "no remote", config: null },
            { tag: "damaged settings file", config: '{"firmwareVersion": "1.0.0", ' }
        ];
    }

    function test_save_is_off_until_the_remote_is_read(data) {
        unplug();
        if (data.config !== null) {
            plug(data.config);
            compare(main.error_text, "Could not read settings from device");
            verify(!main.settings_loaded);
        }
        settings.forward_a = "F5";
        tryCompare(settings, "unsaved_changes", true);
        const save = find("saveButton");
        verify(!save.enabled);
        const reason = find("saveBlockedReason");
        verify(reason.visible);
        verify(reason.text !== "");
        compare(save.Accessible.description, reason.text);

        const band = find("errorTextLabel");
        const version = find("versionLabel");
        if (data.config !== null) {
            verify(band.text.indexOf("settings file cannot be read") >= 0, band.text);
            verify(version.text.indexOf("Plug it in") < 0, version.text);
            verify(reason.text.indexOf("cannot be read") >= 0, reason.text);
        } else {
            verify(band.text.indexOf("not detected") >= 0, band.text);
        }

        keyClick(Qt.Key_S, Qt.ControlModifier);
        compare(window.note.kind, "failure");
        compare(window.note.text, reason.text);
        verify(settings.unsaved_changes);
        compare(volume.read("config.json"), data.config === null ? "" : data.config);

        window.close();
        const question = find("closeQuestion");
        tryCompare(question, "opened", true);
        verify(!findChild(question.footer, "closeSave").enabled);
        verify(find("closeSaveBlocked").visible);
        question.reject();
        tryCompare(question, "visible", false);

        // A readable remote turns Save on again, and the edit is kept.
        if (data.config !== null)
            verify(volume.unplug());
        plug();
        verify(save.enabled);
        verify(!reason.visible);
        compare(settings.forward_a, "F5");
        mouseClick(save);
        verify(volume.read("config.json").indexOf('"forwardAKey":132') >= 0);
    }

    // The outcome of a save stays until the next change or dismissal; the
    // poll does not wipe it.
    // What finding the remote says of its volume is put in the window's own
    // words: a mount that runs is news, not an error; a silent service is one.
    function test_band_says_how_the_volume_is_found_data() {
        return [
            { tag: "a mount that runs", message: "Opening the remote's volume\u2026",
              shown: "Opening the remote's volume\u2026", error: false },
            { tag: "a silent service",
              message: "The UDisks2 service does not answer, so the remote cannot be found now; it is asked again every few seconds.",
              shown: "The UDisks2 service does not answer", error: true },
        ];
    }

    function test_band_says_how_the_volume_is_found(data) {
        main.error_text = data.message;
        const band = find("errorTextLabel");
        verify(band.text.indexOf(data.shown) === 0, band.text);
        // The label sits in the band's row, in the band.
        compare(band.parent.parent.isError, data.error);
        compare(band.parent.parent.Accessible.name, band.text);
    }

    function test_save_note_lasts_data() {
        return [
            { tag: "failed: the remote was pulled out just before", unplug: true, kind: "failure" },
            { tag: "succeeded", unplug: false, kind: "success" }
        ];
    }

    function test_save_note_lasts(data) {
        settings.forward_b = "F6";
        if (data.unplug)
            verify(volume.unplug());
        mouseClick(find("saveButton"));
        const note = window.note;
        verify(note.visible);
        compare(note.kind, data.kind);
        const text = note.text;
        if (data.unplug)
            verify(text.indexOf("no remote is connected") >= 0, text);
        volume.tick();
        volume.tick();
        if (data.unplug)
            verify(main.error_text.indexOf("not detected") >= 0, main.error_text);
        verify(note.visible);
        compare(note.text, text);
        compare(settings.unsaved_changes, data.unplug);
        compare(volume.read("config.json").indexOf('"forwardBKey":133') >= 0, !data.unplug);

        // The next change takes it away; so does Dismiss.
        settings.back_a = "UP";
        tryCompare(note, "visible", false);
        note.show("success", "x");
        mouseClick(findChild(note, "noteDismiss"));
        verify(!note.visible);
    }

    // The keystroke pop-up is not made with the window, but as soon as the
    // pointer or the keyboard focus comes to the keystrokes: ready before the
    // click or key that opens it.
    function test_keystroke_popup_made_on_approach_data() {
        return [{ tag: "pointer" }, { tag: "focus" }];
    }

    function test_keystroke_popup_made_on_approach(data) {
        // init waited for the whole window to be drawn.
        mouseMove(find("header"), 4, 4);
        compare(findChild(window, "enterKeystroke"), null, "made with the window");
        const keystroke = find("keystroke_back_b");
        if (data.tag === "pointer")
            mouseMove(keystroke, keystroke.width / 2, keystroke.height / 2);
        else
            keystroke.forceActiveFocus(Qt.TabFocusReason);
        tryVerify(() => findChild(window, "enterKeystroke") !== null);
        const editor = find("enterKeystroke");
        verify(!editor.visible);
        mouseClick(keystroke);
        tryCompare(editor, "opened", true);
    }

    // A control's tooltip shows once the pointer rests on it.
    function test_tooltip_on_hover_data() {
        return [
            { tag: "keystroke", control: "keystroke_forward_a", text: "Click to change" },
            { tag: "button", control: "themeButton", text: "Light, dark, or automatic; now automatic" }
        ];
    }

    function test_tooltip_on_hover(data) {
        const control = find(data.control);
        // As on a desktop; the test platform reports no hover effects.
        control.hoverEnabled = true;
        mouseMove(control, control.width / 2, control.height / 2);
        tryVerify(() => {
            for (let i = 0; i < control.children.length; ++i) {
                const child = control.children[i];
                if (child.item && child.item.visible)
                    return child.item.text === data.text;
            }
            return false;
        }, 3000, "no tooltip");
    }

    // Enter and Return work as Space does on a keystroke and on Set.
    function test_enter_on_a_keystroke_and_on_set_data() {
        return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter }];
    }

    function test_enter_on_a_keystroke_and_on_set(data) {
        find("keystroke_blank_a").forceActiveFocus(Qt.TabFocusReason);
        keyClick(data.key);
        const editor = find("enterKeystroke");
        tryCompare(editor, "opened", true);
        keyClick(Qt.Key_F7);
        const set = findChild(editor.footer, "setKeystroke");
        set.forceActiveFocus(Qt.TabFocusReason);
        keyClick(data.key);
        tryCompare(editor, "visible", false);
        compare(settings.blank_a, "F7");
    }

    // Enter presses the other button-like controls too: menus open, the
    // drop-down list opens, Save saves.
    function test_enter_presses_buttons_data() {
        return [
            { tag: "Presets", control: "presetButton", opens: "presetMenu" },
            { tag: "Theme", control: "themeButton", opens: "themeMenu" },
            { tag: "Speed", control: "speed", opens: "" },
            { tag: "Save", control: "saveButton", opens: null }
        ];
    }

    function test_enter_presses_buttons(data) {
        settings.blank_b = "F9";
        const control = find(data.control);
        control.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Return);
        if (data.opens === null) {
            verify(volume.read("config.json").indexOf('"blankBKey":136') >= 0);
            return;
        }
        const popup = data.opens === "" ? control.popup : find(data.opens);
        tryCompare(popup, "opened", true);
        popup.close();
        tryCompare(popup, "visible", false);
    }

    // Enter on a preset in its menu applies it.
    function test_enter_on_a_preset() {
        find("presetButton").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Return);
        const menu = find("presetMenu");
        tryCompare(menu, "opened", true);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Return);
        tryCompare(menu, "visible", false);
        compare(keystrokes(), ["PAGEDOWN", "PAGEUP", "B", "DOWN", "UP", "B"]);
    }

    // Every save keeps what the remote held before; the list shows them newest
    // first and brings the chosen one back as unsaved changes, by keyboard.
    function test_restore_a_backup() {
        settings.forward_a = "F5";
        keyClick(Qt.Key_S, Qt.ControlModifier);
        settings.forward_a = "F6";
        keyClick(Qt.Key_S, Qt.ControlModifier);
        compare(settings.unsaved_changes, false);

        find("profilesButton").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Return);
        const menu = find("profilesMenu");
        tryCompare(menu, "opened", true);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Return);
        tryCompare(menu, "visible", false);
        const dialog = find("restoreBackup");
        tryCompare(dialog, "opened", true);
        verify(dialog.backups.length >= 2);
        // In the words of the window: key caps, and the delay as its choice gives it.
        compare(dialog.backups[0].summary, "Set A: forward F5, back ← Left, blank B · Set B: forward Right →, back ← Left, blank B · Keystroke delay: None");
        verify(dialog.backups[0].readable);
        compare(dialog.backups[0].family, "Lumenstave");
        const list = find("backupList");
        tryCompare(list, "activeFocus", true);
        keyClick(Qt.Key_Return);
        tryCompare(dialog, "visible", false);
        compare(settings.forward_a, "F5");
        verify(settings.unsaved_changes);
        tryCompare(window.note, "kind", "info");
        // Nothing reached the remote, which holds F6 from the last save.
        verify(volume.read("config.json").indexOf('"forwardAKey":133') >= 0);
        // One undo step takes it back.
        keyClick(Qt.Key_Z, Qt.ControlModifier);
        compare(settings.forward_a, "F6");
        compare(settings.unsaved_changes, false);
    }

    // A control that leaves the value as it was leaves no marker, and the
    // window closes without a question.
    function test_no_marker_without_a_change_data() {
        return [
            { tag: "the chosen delay clicked",
              act: () => mouseClick(findItem(find("delayChoices"), "delay_0")) },
            { tag: "Restore defaults with the defaults shown",
              act: () => mouseClick(find("restoreDefaultsButton")) },
            { tag: "a keystroke changed and changed back",
              act: () => {
                  settings.forward_a = "F5";
                  EditSession.commit();
                  settings.forward_a = "RIGHT";
              } },
            { tag: "a keystroke set to what it was",
              act: () => {
                  mouseClick(find("keystroke_back_a"));
                  tryCompare(find("enterKeystroke"), "opened", true);
                  keyClick(Qt.Key_Left);
                  keyClick(Qt.Key_Return);
                  tryCompare(find("enterKeystroke"), "visible", false);
              } }
        ];
    }

    function test_no_marker_without_a_change(data) {
        data.act();
        EditSession.commit();
        compare(settings.unsaved_changes, false);
        verify(!find("revertButton").enabled);
        window.close();
        tryCompare(window, "visible", false);
        // Made only when asked.
        verify(!window.closeQuestion || !window.closeQuestion.visible);
    }

    // The remote's delay between the five steps shows as none; Revert after
    // another edit leaves it as the remote has it.
    function test_revert_leaves_an_off_step_delay_alone() {
        unplug();
        plug(volume.defaults().replace('"keystrokeDelayTime":0', '"keystrokeDelayTime":300'));
        compare(settings.delay, 0);
        settings.forward_a = "F5";
        tryCompare(settings, "unsaved_changes", true);
        mouseClick(find("revertButton"));
        compare(settings.forward_a, "RIGHT");
        mouseClick(find("saveButton"));
        const written = volume.read("config.json");
        verify(written.indexOf('"keystrokeDelayTime":300') >= 0, written);
    }

    // Ctrl+Z undoes one change at a time (a preset is one), back to the last
    // read or save; Ctrl+Shift+Z and Ctrl+Y redo.
    function test_undo_and_redo() {
        settings.forward_a = "F5";
        wait(0);
        window.mainSection.buttonTable.applyPreset(1);
        wait(0);
        mouseClick(findItem(find("delayChoices"), "delay_0.5"));
        wait(0);
        const undo = () => keyClick(Qt.Key_Z, Qt.ControlModifier);
        undo();
        compare(settings.delay, 0);
        compare(keystrokes(), ["PAGEDOWN", "PAGEUP", "B", "DOWN", "UP", "B"]);
        undo();
        compare(keystrokes(), ["F5", "LEFT", "B", "RIGHT", "LEFT", "B"]);
        verify(settings.unsaved_changes);
        undo();
        compare(settings.forward_a, "RIGHT");
        compare(settings.unsaved_changes, false);
        undo();
        compare(settings.forward_a, "RIGHT");

        keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier);
        compare(settings.forward_a, "F5");
        verify(settings.unsaved_changes);
        keyClick(Qt.Key_Y, Qt.ControlModifier);
        compare(keystrokes(), ["PAGEDOWN", "PAGEUP", "B", "DOWN", "UP", "B"]);

        // A new change drops what could be redone.
        settings.back_a = "UP";
        wait(0);
        keyClick(Qt.Key_Y, Qt.ControlModifier);
        compare(settings.delay, 0);

        // Nothing before a save can be undone.
        keyClick(Qt.Key_S, Qt.ControlModifier);
        undo();
        compare(settings.back_a, "UP");
        compare(settings.unsaved_changes, false);
    }

    function test_delay_choices_are_one_group() {
        const choices = find("delayChoices");
        findItem(choices, "delay_0").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Right);
        compare(settings.delay, 0.25);
        verify(findItem(choices, "delay_0.25").activeFocus);
        keyClick(Qt.Key_Right);
        keyClick(Qt.Key_Left);
        compare(settings.delay, 0.25);
        keyClick(Qt.Key_Left);
        keyClick(Qt.Key_Left);
        compare(settings.delay, 0);
        verify(findItem(choices, "delay_0").activeFocus);
    }

    // A chosen sound file is not shown as if the remote had it.
    function test_a_chosen_sound_is_not_pretended() {
        const cues = find("soundCues");
        cues.upload(1, "file:///tmp/bell%20one.wav");
        const note = find("soundNotSent");
        verify(note.visible);
        verify(note.text.indexOf("bell one.wav") >= 0, note.text);
        compare(find("sound_1").text, settings.back_sound);
        EditSession.commit();
        compare(settings.unsaved_changes, false);
        verify(!EditSession.can_undo);
    }

    // The update asks first, naming the file, its size and the installed
    // version; nothing reaches the remote before the person agrees.
    function test_firmware_update_asks_first_data() {
        return [{ tag: "cancelled", confirm: false }, { tag: "confirmed", confirm: true }];
    }

    function test_firmware_update_asks_first(data) {
        const file = volume.download("lumenstave-1.2.0.bin", "0123456789ab");
        verify(file !== "");
        verify(volume.put("BOOT.TXT", ""));
        const firmware = find("firmwareSection");
        firmware.chooseFile();
        verify(firmware.firmwareDialog.nameFilters[0].indexOf("*.bin") >= 0);
        compare(firmware.firmwareDialog.nameFilters[1], "All files (*)");
        firmware.firmwareDialog.reject();
        firmware.confirmUpdate(file);
        const confirm = firmware.confirmPopup;
        verify(confirm);
        tryCompare(confirm, "opened", true);
        compare(findChild(confirm.contentItem, "confirmFileName").text, "lumenstave-1.2.0.bin");
        tryCompare(findChild(confirm.contentItem, "confirmFileSize"), "text", "12 bytes", 3000);
        compare(findChild(confirm.contentItem, "confirmInstalledVersion").text, "1.0.0");
        verify(!findChild(confirm.contentItem, "confirmNotFirmware").visible);
        verify(!volume.exists("REBOOT.TXT"));
        mouseClick(findChild(confirm.footer, data.confirm ? "confirmUpdate" : "confirmCancel"));
        tryCompare(confirm, "visible", false);
        if (!data.confirm) {
            // Nothing waits to run after the next frame: no update is on its way.
            compare(firmware.pendingWork, null);
            verify(!main.busy);
            verify(!volume.exists("REBOOT.TXT"));
            verify(!firmware.workingPopup || !firmware.workingPopup.visible);
            return;
        }
        tryCompare(firmware.noUpdatePopup, "opened", true, 5000);
        verify(volume.exists("lumenstave-1.2.0.bin"));
    }

    function test_firmware_update_needs_the_remote() {
        const update = find("updateFromFile");
        verify(update.enabled);
        unplug();
        verify(!update.enabled);
        verify(find("updateNeedsRemote").visible);
        plug();
        verify(update.enabled);
    }

    function test_theme_choice() {
        const header = find("header");
        const start = window.Material.theme;
        mouseClick(find("themeButton"));
        const menu = find("themeMenu");
        tryCompare(menu, "opened", true);
        mouseClick(find("theme_" + Material.Dark));
        tryCompare(menu, "visible", false);
        compare(window.Material.theme, Material.Dark);
        compare(header.themeChoice, Material.Dark);
        window.themeOverride = Material.Light;
        compare(window.Material.theme, Material.Light);
        window.themeOverride = -1;
        compare(window.Material.theme, start);
    }

    // The control that opened a pop-up or menu has the focus again, with
    // its focus ring, once it closes: by Escape, by a choice, or after a
    // click opened it.
    function test_focus_returns_after_a_popup_data() {
        return [
            { tag: "keystroke pop-up, Escape", opener: "keystroke_back_b", popup: "enterKeystroke", close: "escape" },
            { tag: "keystroke pop-up, Set", opener: "keystroke_back_b", popup: "enterKeystroke", close: "setKeystroke" },
            { tag: "keystroke pop-up opened by a click", opener: "keystroke_forward_a", popup: "enterKeystroke", close: "escape", click: true },
            { tag: "theme menu, Escape", opener: "themeButton", popup: "themeMenu", close: "escape" },
            { tag: "theme menu, a choice", opener: "themeButton", popup: "themeMenu", close: "theme_-1" },
            { tag: "theme menu opened by a click", opener: "themeButton", popup: "themeMenu", close: "escape", click: true },
            { tag: "presets menu", opener: "presetButton", popup: "presetMenu", close: "preset_0" },
            { tag: "backups menu", opener: "profilesButton", popup: "profilesMenu", close: "escape" },
            { tag: "restore pop-up from the backups menu", opener: "profilesButton", popup: "profilesMenu",
              close: "restoreBackupItem", then: "restoreBackup" },
            { tag: "drop-down list", opener: "speed", popup: "", close: "escape" }
        ];
    }

    function test_focus_returns_after_a_popup(data) {
        const opener = find(data.opener);
        if (data.click) {
            mouseClick(opener);
        } else {
            opener.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Return);
        }
        const popup = data.popup === "" ? opener.popup : find(data.popup);
        tryCompare(popup, "opened", true);
        if (data.close === "escape")
            keyClick(Qt.Key_Escape);
        else
            mouseClick(find(data.close));
        tryCompare(popup, "visible", false);
        if (data.then) {
            const next = find(data.then);
            tryCompare(next, "opened", true);
            keyClick(Qt.Key_Escape);
            tryCompare(next, "visible", false);
        }
        tryVerify(() => opener.activeFocus && opener.visualFocus, 2000,
                  "focus at " + window.activeFocusItem + ", not visibly at " + data.opener);
    }

    // Ctrl+Q closes the window as its close button does: at once without
    // changes, through the question with them.
    function test_ctrl_q_data() {
        return [
            { tag: "no changes", edit: false },
            { tag: "unsaved changes", edit: true }
        ];
    }

    function test_ctrl_q(data) {
        if (data.edit)
            settings.forward_b = "F6";
        find("saveButton").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Q, Qt.ControlModifier);
        if (!data.edit) {
            tryCompare(window, "visible", false);
            return;
        }
        const question = find("closeQuestion");
        tryCompare(question, "opened", true);
        verify(window.visible);
        mouseClick(findChild(question.footer, "closeDiscard"));
        tryCompare(window, "visible", false);
    }

    // The note has a band of its own between the settings and the footer:
    // it covers no control. A success goes by itself, a failure stays.
    function test_note_place_and_timing_data() {
        return [
            { tag: "success", kind: "success", hides: true },
            { tag: "news", kind: "info", hides: true },
            { tag: "failure", kind: "failure", hides: false }
        ];
    }

    function test_note_place_and_timing(data) {
        const note = window.note;
        const scroll = window.scrollView;
        const footer = window.pageFooter;
        const heightBefore = scroll.height;
        note.hideAfter = 300;
        note.show(data.kind, "A note long enough to wrap at a narrower window than this one, so that its band grows.");
        verify(note.visible);
        // The body gives way; the note sits between it and the footer.
        tryVerify(() => scroll.height < heightBefore);
        const top = note.mapToItem(window.contentItem, 0, 0).y;
        verify(top >= scroll.mapToItem(window.contentItem, 0, 0).y + scroll.height, "over the body");
        verify(top + note.height <= footer.mapToItem(window.contentItem, 0, 0).y, "over the footer");
        compare(note.autoHiding, data.hides);
        if (data.hides) {
            tryCompare(note, "visible", false, 3000);
            compare(scroll.height, heightBefore);
        } else {
            // It goes with Dismiss, and the focus goes on to the footer.
            const dismiss = findChild(note, "noteDismiss");
            dismiss.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            verify(!note.visible);
            verify(window.activeFocusItem !== null && window.activeFocusItem.visible);
        }
    }

    // No tooltip of the window shows while a menu is open: it would cover
    // the menu's first item.
    function test_no_tooltip_with_a_menu_open_data() {
        return [
            { tag: "Theme", control: "themeButton", menu: "themeMenu" },
            { tag: "Presets", control: "presetButton", menu: "presetMenu" },
            { tag: "Backups", control: "profilesButton", menu: "profilesMenu" }
        ];
    }

    function test_no_tooltip_with_a_menu_open(data) {
        const control = find(data.control);
        control.hoverEnabled = true;
        mouseMove(control, control.width / 2, control.height / 2);
        const tip = () => findChild(control, "toolTipLoader").item;
        tryVerify(() => tip() && tip().visible, 3000, "no tooltip before the menu opens");
        mouseClick(control);
        const menu = find(data.menu);
        tryCompare(menu, "opened", true);
        verify(control.hovered);
        tryCompare(tip(), "visible", false);
        keyClick(Qt.Key_Escape);
        tryCompare(menu, "visible", false);
        // Back with the pointer still resting there.
        tryCompare(tip(), "visible", true, 3000);
    }

    // The window asks for no more than the screen's free area.
    function test_size_fits_the_screen() {
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        const fresh = component.createObject(null);
        verify(fresh);
        verify(fresh.availableWidth > 0 && fresh.availableHeight > 0);
        verify(fresh.width <= fresh.availableWidth, fresh.width + " wide");
        verify(fresh.height <= fresh.availableHeight, fresh.height + " high");
        verify(fresh.minimumWidth <= fresh.width);
        verify(fresh.minimumHeight <= fresh.height);
        fresh.destroy();
        wait(0);
    }
}
