import QtQuick
import QtQuick.Controls
import QtTest
import Lumenstave

// The remote tester in the whole window (qml/main.qml) on the simulated
// remote: key events as the remote sends them, named after the button that
// sends them with the keystrokes the remote holds; keys typed elsewhere in
// the window never reach it.
TestCase {
    id: test

    name: "RemoteTester"
    when: windowShown

    property var window: null
    property var tester: null

    // A remote whose six keystrokes all differ: PAGEDOWN, PAGEUP, B in set A;
    // CTRL + F5, LEFT, SHIFT + W in set B.
    readonly property string sixKeys: '{"firmwareVersion":"1.0.0","productType":4,"forwardAKey":147,"forwardAModifier":0,"backAKey":146,"backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,"backBKey":149,"backBModifier":0,"blankBKey":87,"blankBModifier":2,"keystrokeDelayTime":0,"lightRepeatA":null,"lightRepeatB":null,"lightCueAnimation":null}'

    function find(name) {
        const found = findChild(window, name);
        verify(found, "no object named " + name);
        return found;
    }

    // The visual child of `parent` named `name`, at any depth; reaches items
    // that a Repeater made.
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

    function init() {
        verify(volume.reset());
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null, { width: 900, height: 900 });
        verify(window);
        window.requestActivate();
        tryCompare(window, "active", true);
        tryCompare(window, "bodyReady", true);
        tester = find("remoteTester");
    }

    function cleanup() {
        if (window)
            window.destroy();
        window = null;
        tester = null;
        wait(0);
    }

    // The remote read again with `config`.
    function plug(config) {
        verify(volume.unplug());
        volume.tick();
        verify(volume.plug(config));
        volume.tick();
        tryCompare(main, "settings_loaded", true);
    }

    function listen() {
        tester.forceActiveFocus(Qt.TabFocusReason);
        tryCompare(tester, "activeFocus", true);
    }

    // A keystroke that ends with `key`, the modifiers held as the remote
    // holds them.
    function send(key, modifiers) {
        keyClick(key, modifiers || Qt.NoModifier);
    }

    function test_each_action_data() {
        return [
            { tag: "forward_a", key: Qt.Key_PageDown, name: "Forward, set A" },
            { tag: "back_a", key: Qt.Key_PageUp, name: "Back, set A" },
            { tag: "blank_a", key: Qt.Key_B, name: "Blank, set A" },
            { tag: "forward_b", key: Qt.Key_F5, modifiers: Qt.ControlModifier, name: "Forward, set B" },
            { tag: "back_b", key: Qt.Key_Left, name: "Back, set B" },
            { tag: "blank_b", key: Qt.Key_W, modifiers: Qt.ShiftModifier, name: "Blank, set B" }
        ];
    }

    function test_each_action(data) {
        plug(sixKeys);
        listen();
        send(data.key, data.modifiers);
        compare(tester.lastAction, data.tag);
        compare(tester.lastActions, [data.tag]);
        verify(tester.result.startsWith(data.name + ":"), tester.result);
        verify(tester.Accessible.name.indexOf(data.name) >= 0, tester.Accessible.name);
        compare(tester.activeFocus, true, "the tester keeps the focus");
    }

    // One keystroke in both sets is both buttons; the first names it.
    function test_a_keystroke_of_both_sets() {
        listen();
        send(Qt.Key_Right);
        compare(tester.lastAction, "forward_a");
        compare(tester.lastActions, ["forward_a", "forward_b"]);
    }

    function test_a_keystroke_that_matches_none_data() {
        return [
            { tag: "a key no button sends", events: [[Qt.Key_F7]], keystroke: "F7", says: "matches none" },
            { tag: "a modifier on its own", press: Qt.Key_Control, keystroke: "CTRL", says: "matches none" },
            { tag: "a key the remote cannot send", events: [[Qt.Key_End]], keystroke: "", says: "cannot send" },
            { tag: "Ctrl+S is a keystroke here, not Save", events: [[Qt.Key_S, Qt.ControlModifier]],
              keystroke: "CTRL + S", says: "matches none" }
        ];
    }

    function test_a_keystroke_that_matches_none(data) {
        settings.delay = 0.5;
        listen();
        send(Qt.Key_B);
        compare(tester.lastAction, "blank_a");
        if (data.press) {
            keyPress(data.press);
            keyRelease(data.press, Qt.ControlModifier);
        }
        for (const [key, modifiers] of (data.events || []))
            send(key, modifiers);
        compare(tester.lastAction, "");
        compare(tester.lastKeystroke, data.keystroke);
        verify(tester.result.indexOf(data.says) >= 0, tester.result);
        verify(EditSession.differs_from_remote, "nothing was saved");
        compare(EditSession.save_outcome, EditSession.NotSaved);
    }

    // Tab comes to it after the delays and leaves it for the light cues.
    function test_reached_by_tab() {
        const delay = findItem(window.contentItem, "delay_0");
        verify(delay);
        delay.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Tab);
        verify(tester.activeFocus, "Tab reaches the tester");
        verify(tester.Accessible.name.startsWith("Test the remote"), tester.Accessible.name);
        keyClick(Qt.Key_Tab);
        verify(!tester.activeFocus, "Tab leaves the tester");
        keyClick(Qt.Key_Backtab);
        verify(tester.activeFocus, "Shift+Tab comes back");
    }

    // Keys typed anywhere else in the window are the window's: the tester
    // hears none of them, and Tab leaves it.
    function test_other_keys_do_not_reach_it() {
        listen();
        send(Qt.Key_B);
        compare(tester.lastAction, "blank_a");
        keyClick(Qt.Key_Tab);
        verify(!tester.activeFocus, "Tab leaves the tester");
        const delay = findItem(window.contentItem, "delay_0");
        verify(delay);
        delay.forceActiveFocus(Qt.TabFocusReason);
        send(Qt.Key_Right);
        tryCompare(settings, "delay", 0.25);
        send(Qt.Key_Left);
        tryCompare(settings, "delay", 0);
        send(Qt.Key_Z, Qt.ControlModifier);
        tryCompare(settings, "delay", 0.25);
        compare(tester.lastAction, "blank_a");
        compare(tester.lastKeystroke, "B");
    }

    // Edits not saved yet do not change what the remote sends: the tester
    // goes by the remote's keystrokes and says so, until a save.
    function test_unsaved_edits_are_noted() {
        const unsaved = find("remoteTesterUnsaved");
        verify(!unsaved.visible);
        settings.forward_a = "PAGEDOWN";
        tryCompare(unsaved, "visible", true);
        listen();
        send(Qt.Key_PageDown);
        compare(tester.lastAction, "");
        compare(tester.onceSaved, ["forward_a"]);
        verify(tester.Accessible.description.indexOf("unsaved changes") >= 0, tester.Accessible.description);
        verify(tester.Accessible.description.indexOf("Forward, set A sends it once you save") >= 0,
               tester.Accessible.description);
        send(Qt.Key_Right);
        compare(tester.lastAction, "forward_a", "the remote still sends RIGHT for forward, set A");
        verify(EditSession.save());
        tryCompare(unsaved, "visible", false);
        send(Qt.Key_PageDown);
        compare(tester.lastAction, "forward_a");
        send(Qt.Key_Right);
        compare(tester.lastAction, "forward_b");
    }
}
