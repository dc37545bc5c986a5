import QtQuick
import QtQuick.Controls
import QtTest
import "../../qml/sections/popups"

// The keystroke pop-up on its own: what pressing keys, the modifier buttons,
// the list of keys, Clear, Enter and Escape make of a keystroke.
Item {
    id: scene

    width: 800
    height: 900

    EnterKeystroke {
        id: editor
    }

    SignalSpy {
        id: chosen

        target: editor
        signalName: "keystrokeChosen"
    }

    TestCase {
        name: "EnterKeystroke"
        when: windowShown

        function init() {
            chosen.clear();
            editor.edit("Forward, set A", "RIGHT");
            tryCompare(editor, "opened", true);
            tryVerify(() => findChild(editor.contentItem, "keystrokeCapture").activeFocus);
        }

        function cleanup() {
            editor.close();
            tryCompare(editor, "visible", false);
        }

        // Each row: key events as [action, key, modifiers], the keystroke
        // they leave.
        function test_pressing_keys_data() {
            const press = (key, modifiers) => ["press", key, modifiers || Qt.NoModifier];
            const release = (key, modifiers) => ["release", key, modifiers || Qt.NoModifier];
            const click = (key, modifiers) => ["click", key, modifiers || Qt.NoModifier];
            return [
                { tag: "Shift+A", events: [click(Qt.Key_A, Qt.ShiftModifier)], expected: "SHIFT + A" },
                { tag: "F5", events: [click(Qt.Key_F5)], expected: "F5" },
                { tag: "Right", events: [click(Qt.Key_Right)], expected: "RIGHT" },
                { tag: "Ctrl+Shift+F5", events: [click(Qt.Key_F5, Qt.ControlModifier | Qt.ShiftModifier)],
                  expected: "CTRL + SHIFT + F5" },
                { tag: "Ctrl alone", events: [press(Qt.Key_Control), release(Qt.Key_Control, Qt.ControlModifier)],
                  expected: "CTRL" },
                { tag: "Shift and Ctrl alone, in table order",
                  events: [press(Qt.Key_Shift), press(Qt.Key_Control, Qt.ShiftModifier),
                           release(Qt.Key_Control, Qt.ShiftModifier | Qt.ControlModifier),
                           release(Qt.Key_Shift, Qt.ShiftModifier)],
                  expected: "CTRL + SHIFT" },
                { tag: "a modifier released after a key adds nothing",
                  events: [press(Qt.Key_Control), press(Qt.Key_F5, Qt.ControlModifier),
                           release(Qt.Key_F5, Qt.ControlModifier), release(Qt.Key_Control, Qt.ControlModifier)],
                  expected: "CTRL + F5" },
                { tag: "the b key gives a capital", events: [click(Qt.Key_B)], expected: "B" },
                { tag: "Alt+F4", events: [click(Qt.Key_F4, Qt.AltModifier)], expected: "ALT + F4" },
                { tag: "a digit", events: [click(Qt.Key_1)], expected: "1" },
                { tag: "a sign", events: [click(Qt.Key_Period)], expected: "." },
                { tag: "Space", events: [click(Qt.Key_Space)], expected: " " },
                { tag: "Page Down", events: [click(Qt.Key_PageDown)], expected: "PAGEDOWN" },
                { tag: "Print Screen", events: [click(Qt.Key_Print)], expected: "PRINTSCREEN" },
                { tag: "the last keystroke counts", events: [click(Qt.Key_F1), click(Qt.Key_Up)], expected: "UP" },
                { tag: "a key the remote lacks changes nothing", events: [click(Qt.Key_End)], expected: "RIGHT" }
            ];
        }

        function test_pressing_keys(data) {
            for (const [action, key, modifiers] of data.events) {
                if (action === "press")
                    keyPress(key, modifiers);
                else if (action === "release")
                    keyRelease(key, modifiers);
                else
                    keyClick(key, modifiers);
            }
            compare(editor.keystroke, data.expected);
            compare(editor.visible, true, "no key closes the pop-up");
        }

        function test_a_key_the_remote_lacks_says_so() {
            keyClick(Qt.Key_End);
            verify(editor.message !== "");
            keyClick(Qt.Key_F5);
            compare(editor.message, "");
        }

        function test_enter_sets_the_keystroke() {
            keyClick(Qt.Key_F5, Qt.ControlModifier);
            keyClick(Qt.Key_Return);
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], "CTRL + F5");
            tryCompare(editor, "visible", false);
        }

        function test_escape_cancels() {
            keyClick(Qt.Key_F5);
            keyClick(Qt.Key_Escape);
            tryCompare(editor, "visible", false);
            compare(chosen.count, 0);
        }

        function test_clear_empties() {
            mouseClick(findChild(editor.footer, "clearKeystroke"));
            compare(editor.keystroke, "");
            mouseClick(findChild(editor.footer, "setKeystroke"));
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], "");
        }

        // The buttons write modifiers in table order, whatever the order of
        // the clicks, and keep the key.
        function test_modifier_buttons() {
            mouseClick(findChild(editor.contentItem, "modifier_RLOGO"));
            mouseClick(findChild(editor.contentItem, "modifier_SHIFT"));
            compare(editor.keystroke, "SHIFT + RLOGO + RIGHT");
            verify(findChild(editor.contentItem, "modifier_RLOGO").highlighted);
            mouseClick(findChild(editor.contentItem, "modifier_SHIFT"));
            compare(editor.keystroke, "RLOGO + RIGHT");
            verify(!findChild(editor.contentItem, "modifier_SHIFT").highlighted);
        }

        // A typed letter offers first the key that pressing it records (the
        // capital), then the character as typed; Enter in the search sets
        // the first, Enter in the list the one it points at.
        function test_search_offers_the_key_then_the_character_data() {
            return [
                { tag: "Enter in the search", downs: 0, expected: "B" },
                { tag: "Enter in the list on the second", downs: 2, expected: "b" }
            ];
        }

        function test_search_offers_the_key_then_the_character(data) {
            const search = findChild(editor.contentItem, "keySearch");
            const list = findChild(editor.contentItem, "keyList");
            mouseClick(search);
            keyClick(Qt.Key_B);
            compare(search.text, "b");
            compare(list.model[0].key, "B");
            compare(list.model[1].key, "b");
            for (let i = 0; i < data.downs; ++i)
                keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Return);
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], data.expected);
            tryCompare(editor, "visible", false);
        }

        // Ctrl+F goes from the recording to the search; typing "f5" there
        // finds F5, and Enter sets it with the modifiers already chosen.
        function test_ctrl_f_reaches_the_search() {
            const search = findChild(editor.contentItem, "keySearch");
            mouseClick(findChild(editor.contentItem, "modifier_CTRL"));
            findChild(editor.contentItem, "keystrokeCapture").forceActiveFocus();
            keyClick(Qt.Key_F, Qt.ControlModifier);
            verify(search.activeFocus);
            compare(editor.keystroke, "CTRL + RIGHT");
            keyClick(Qt.Key_F);
            keyClick(Qt.Key_5);
            compare(search.text, "f5");
            keyClick(Qt.Key_Return);
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], "CTRL + F5");
        }

        // In a low window the list shrinks and never runs under the buttons.
        function test_list_stays_above_the_buttons_in_a_low_window() {
            const view = scene.Window.window;
            const height = view.height;
            view.height = 460;
            scene.height = 460;
            const list = findChild(editor.contentItem, "keyList");
            const footer = editor.footer;
            const flick = list.parent.parent.parent;
            const footerTop = () => footer.mapToItem(null, 0, 0).y;
            const visibleBottom = () => flick.mapToItem(null, 0, flick.height).y;
            // The pop-up has fitted itself into the lower window...
            tryVerify(() => editor.y + editor.height <= view.height + 1, 5000, "the pop-up fits the window");
            // ...and its layout has followed, before anything is measured.
            waitForRendering(scene);
            verify(visibleBottom() <= footerTop() + 1, visibleBottom() + " over the buttons at " + footerTop());
            const listBottom = list.mapToItem(null, 0, list.height).y;
            verify(listBottom <= footerTop() + 1 || flick.interactive, "the list ends at " + listBottom);
            view.height = height;
            scene.height = 900;
        }

        function test_list_search_and_click() {
            const search = findChild(editor.contentItem, "keySearch");
            const list = findChild(editor.contentItem, "keyList");
            search.text = "print";
            compare(list.count, 1);
            compare(list.model[0].key, "PRINTSCREEN");
            list.positionViewAtBeginning();
            mouseClick(list, 40, 20);
            compare(editor.keystroke, "PRINTSCREEN");
            search.text = "right logo";
            compare(list.model[0].key, "RLOGO");
            list.positionViewAtBeginning();
            mouseClick(list, 40, 20);
            compare(editor.keystroke, "RLOGO + PRINTSCREEN");
        }

        // The search says plainly when the remote cannot send a key, and
        // finds Space and keys by what they are used for; Enter sets the first.
        function test_search_answers_data() {
            return [
                { tag: "esc", query: "esc", note: "Escape", count: 0 },
                { tag: "enter", query: "enter", note: "Enter", count: 0 },
                { tag: "return", query: "return", note: "Enter", count: 0 },
                { tag: "tab", query: "tab", note: "Tab", count: 0 },
                { tag: "space", query: "space", note: "", count: 1, sets: " " },
                { tag: "black", query: "black", note: "", count: 1, sets: "B" },
                { tag: "mute", query: "mute", note: "", count: 1, sets: "M" },
                { tag: "nothing", query: "qqq", note: "No key", count: 0 }
            ];
        }

        function test_search_answers(data) {
            const search = findChild(editor.contentItem, "keySearch");
            const list = findChild(editor.contentItem, "keyList");
            const note = findChild(editor.contentItem, "keySearchNote");
            mouseClick(search);
            search.text = data.query;
            compare(list.count, data.count);
            compare(note.visible, data.note !== "");
            if (data.note !== "") {
                verify(note.text.indexOf(data.note) >= 0, note.text);
                compare(search.Accessible.description, note.text);
            }
            keyClick(Qt.Key_Return);
            if (data.sets === undefined) {
                verify(editor.opened, "nothing to set");
                compare(chosen.count, 0);
                return;
            }
            compare(chosen.count, 1);
            compare(chosen.signalArguments[0][0], data.sets);
        }

        function test_opens_with_the_current_keystroke() {
            editor.close();
            tryCompare(editor, "visible", false);
            editor.edit("Blank, set B", "CTRL + ALT + B");
            tryCompare(editor, "opened", true);
            compare(editor.keystroke, "CTRL + ALT + B");
            verify(findChild(editor.contentItem, "modifier_ALT").highlighted);
            verify(editor.title.indexOf("Blank, set B") >= 0);
        }
    }
}
