import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Lumenstave

// Layouts in the window: "Save layout as…" by keyboard, the question before
// a layout of the same name is replaced, the Layouts menu with the presets
// and the person's layouts, applying one as a step that one undo takes back,
// renaming, and deleting after a question.
TestCase {
    id: test

    name: "Layouts"
    when: windowShown

    property var window: null
    readonly property var keystrokeNames: ["forward_a", "back_a", "blank_a", "forward_b", "back_b", "blank_b"]

    function find(name, parent) {
        const found = findChild(parent || window, name);
        verify(found, "no object named " + name);
        return found;
    }

    function keystrokes() {
        return keystrokeNames.map(name => settings[name]);
    }

    function layoutNames() {
        return profiles.layouts().map(layout => layout.name);
    }

    function init() {
        verify(volume.reset());
        verify(volume.removeData("layouts"));
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null, { width: 900, height: 900 });
        verify(window);
        window.requestActivate();
        tryCompare(window, "active", true);
        tryCompare(window, "bodyReady", true);
        waitForRendering(window.contentItem);
    }

    function cleanup() {
        if (window)
            window.destroy();
        window = null;
        wait(0);
        verify(volume.removeData("layouts"));
    }

    // Keys for the letters a keyboard has; the others as an input method
    // gives them.
    function type(text) {
        for (const character of text) {
            if (character.charCodeAt(0) < 128) {
                keyClick(character);
            } else {
                const field = window.activeFocusItem;
                field.insert(field.cursorPosition, character);
            }
        }
    }

    // Ctrl+Shift+S, a name typed, Enter.
    function saveAs(name) {
        keyClick(Qt.Key_S, Qt.ControlModifier | Qt.ShiftModifier);
        const dialog = find("layoutName");
        tryCompare(dialog, "opened", true);
        verify(find("layoutNameField", dialog).activeFocus);
        type(name);
        keyClick(Qt.Key_Return);
        return dialog;
    }

    function openLayoutsMenu() {
        mouseClick(find("layoutsButton"));
        const menu = find("layoutsMenu");
        tryCompare(menu, "opened", true);
        return menu;
    }

    // The menu item that opens the menu of the person's layout `name`.
    function layoutItem(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i);
            if (item && item.subMenu && item.subMenu.layout.name === name)
                return item;
        }
        return null;
    }

    function openLayout(name, menu) {
        menu = menu || openLayoutsMenu();
        const item = layoutItem(menu, name);
        verify(item, "no layout " + name + " in the menu");
        mouseClick(item);
        tryCompare(item.subMenu, "opened", true);
        return item.subMenu;
    }

    function test_save_as_by_keyboard_data() {
        return [
            { tag: "a plain name", typed: "Keynote", kept: "Keynote" },
            { tag: "a slash and dots", typed: "../talks/2027", kept: "../talks/2027" },
            { tag: "Unicode", typed: "Grüße 講演", kept: "Grüße 講演" },
            { tag: "spaces around it", typed: "  Lecture ", kept: "Lecture" }
        ];
    }

    function test_save_as_by_keyboard(data) {
        settings.forward_a = "F5";
        settings.delay = 0.5;
        const dialog = saveAs(data.typed);
        tryCompare(dialog, "visible", false);
        compare(layoutNames(), [data.kept]);
        tryVerify(() => find("note").text.indexOf(data.kept) >= 0, 2000, find("note").text);
        // The remote and the unsaved edits are as they were.
        verify(EditSession.differs_from_remote);
        compare(volume.read("config.json"), volume.defaults());
    }

    function test_an_empty_name_saves_nothing() {
        keyClick(Qt.Key_S, Qt.ControlModifier | Qt.ShiftModifier);
        const dialog = find("layoutName");
        tryCompare(dialog, "opened", true);
        type("   ");
        verify(!find("layoutNameAccept", dialog).enabled);
        keyClick(Qt.Key_Return);
        verify(dialog.opened);
        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
        compare(layoutNames(), []);
    }

    function test_an_existing_name_asks_data() {
        return [
            { tag: "replace", button: "layoutQuestionConfirm", kept: "F6" },
            { tag: "keep", button: "layoutQuestionKeep", kept: "F5" },
            { tag: "escape", button: "", kept: "F5" }
        ];
    }

    function test_an_existing_name_asks(data) {
        settings.forward_a = "F5";
        tryCompare(saveAs("Talk"), "visible", false);
        settings.forward_a = "F6";
        saveAs("Talk");
        const question = find("replaceLayoutQuestion");
        tryCompare(question, "opened", true);
        verify(question.text.indexOf("Talk") >= 0, question.text);
        // The safe answer has the focus.
        verify(find("layoutQuestionKeep", question).activeFocus);
        if (data.button !== "")
            mouseClick(find(data.button, question));
        else
            keyClick(Qt.Key_Escape);
        tryCompare(question, "visible", false);
        compare(layoutNames(), ["Talk"]);
        settings.forward_a = "RIGHT";
        verify(profiles.apply_layout("Talk"));
        compare(settings.forward_a, data.kept);
    }

    // The menu holds the presets and the person's layouts; one applied is
    // one step that one undo takes back.
    function test_apply_from_the_menu_is_one_step() {
        settings.forward_a = "F5";
        settings.back_b = "HOME";
        settings.delay = 0.75;
        tryCompare(saveAs("Talk"), "visible", false);
        verify(volume.reset());
        const before = keystrokes();
        const menu = openLayoutsMenu();
        verify(find("layoutsPreset_0", menu));
        verify(find("layoutsPreset_2", menu));
        verify(!find("noLayouts", menu).visible);
        const sub = openLayout("Talk", menu);
        verify(find("layoutSummary", sub).text.indexOf("Set A: forward F5") >= 0, find("layoutSummary", sub).text);
        mouseClick(find("applyLayout", sub));
        tryCompare(sub, "visible", false);
        compare(settings.forward_a, "F5");
        compare(settings.back_b, "HOME");
        compare(settings.delay, 0.75);
        tryCompare(EditSession, "can_undo", true);
        verify(EditSession.differs_from_remote);
        keyClick(Qt.Key_Z, Qt.ControlModifier);
        compare(keystrokes(), before);
        compare(settings.delay, 0);
        verify(!EditSession.can_undo);
    }

    function test_a_preset_from_the_layouts_menu() {
        const menu = openLayoutsMenu();
        verify(find("noLayouts", menu).visible);
        mouseClick(find("layoutsPreset_1", menu));
        tryCompare(menu, "visible", false);
        compare(settings.forward_a, "PAGEDOWN");
        compare(settings.forward_b, "DOWN");
    }

    function test_rename() {
        verify(profiles.save_layout("Talk"));
        verify(profiles.save_layout("Other"));
        mouseClick(find("renameLayout", openLayout("Talk")));
        const dialog = find("layoutName");
        tryCompare(dialog, "opened", true);
        compare(find("layoutNameField", dialog).text, "Talk");
        // The name of another layout keeps the dialog open with the reason.
        type("Other");
        keyClick(Qt.Key_Return);
        verify(dialog.visible);
        tryVerify(() => find("layoutNameProblem", dialog).visible);
        verify(find("layoutNameProblem", dialog).text.indexOf("exists already") >= 0);
        keyClick(Qt.Key_A, Qt.ControlModifier);
        type("Talk 2");
        keyClick(Qt.Key_Return);
        tryCompare(dialog, "visible", false);
        compare(layoutNames(), ["Other", "Talk 2"]);
    }

    function test_delete_asks_data() {
        return [
            { tag: "delete", confirm: true },
            { tag: "keep", confirm: false }
        ];
    }

    function test_delete_asks(data) {
        verify(profiles.save_layout("Talk"));
        mouseClick(find("deleteLayout", openLayout("Talk")));
        const question = find("deleteLayoutQuestion");
        tryCompare(question, "opened", true);
        verify(find("layoutQuestionKeep", question).activeFocus);
        if (data.confirm)
            mouseClick(find("layoutQuestionConfirm", question));
        else
            keyClick(Qt.Key_Return);
        tryCompare(question, "visible", false);
        compare(layoutNames(), data.confirm ? [] : ["Talk"]);
    }

    // A file that cannot be read is in the menu, marked, and can go.
    function test_an_unreadable_layout_is_listed() {
        verify(profiles.save_layout("Talk"));
        verify(volume.putData("layouts/broken.json", '{"format": "lumenstave-layout", "vers'));
        const sub = openLayout("broken.json");
        verify(sub.title.indexOf("cannot be read") >= 0, sub.title);
        verify(find("layoutSummary", sub).text.indexOf("its text is damaged") >= 0, find("layoutSummary", sub).text);
        verify(!find("applyLayout", sub).enabled);
        verify(!find("renameLayout", sub).enabled);
        mouseClick(find("deleteLayout", sub));
        const question = find("deleteLayoutQuestion");
        tryCompare(question, "opened", true);
        mouseClick(find("layoutQuestionConfirm", question));
        tryCompare(question, "visible", false);
        compare(layoutNames(), ["Talk"]);
    }

    // A layout's own file where the person chooses; a file there already is
    // replaced only after a question.
    function test_export_a_layout_data() {
        return [
            { tag: "a new file", before: "", confirm: false, written: true },
            { tag: "an existing file, replaced", before: "old", confirm: true, written: true },
            { tag: "an existing file, kept", before: "old", confirm: false, written: false }
        ];
    }

    function test_export_a_layout(data) {
        settings.forward_a = "F7";
        verify(profiles.save_layout("Talk"));
        const name = "talk-" + data.tag.replace(/[^a-z]/g, "");
        const url = data.before === "" ? volume.downloads() + "/" + name : volume.download(name + ".json", data.before);
        verify(url !== "");
        const button = find("layoutsButton");
        mouseClick(find("exportLayout", openLayout("Talk")));
        tryVerify(() => button.exporting === "Talk");
        const dialog = findChild(window, "exportDialog");
        if (dialog)
            dialog.close();
        button.exportChosen(url);
        if (data.before !== "") {
            const question = find("replaceFileQuestion");
            tryCompare(question, "opened", true);
            mouseClick(find(data.confirm ? "layoutQuestionConfirm" : "layoutQuestionKeep", question));
            tryCompare(question, "visible", false);
        }
        const written = volume.downloaded(name + ".json");
        compare(written.indexOf('"name": "Talk"') >= 0, data.written, written);
        if (data.written)
            verify(written.indexOf('"forward_a": "F7"') >= 0, written);
        else
            compare(written, data.before);
    }

    // A name that reads as markup with an image, typed or in a file (as the
    // layout's name or as the file's): the menu opens, shows it as typed, and
    // the layout can go.
    function test_a_name_with_markup_data() {
        return [
            { tag: "typed into Save layout as", typed: "<img src=x>", file: "", listed: "<img src=x>" },
            { tag: "inside a file", typed: "", file: "talk.json", listed: "<img src=x>" },
            { tag: "a damaged file's name", typed: "", file: "<img src=x>.json", listed: "<img src=x>.json" }
        ];
    }

    function test_a_name_with_markup(data) {
        if (data.typed !== "")
            tryCompare(saveAs(data.typed), "visible", false);
        else
            verify(volume.putData("layouts/" + data.file, data.file === "talk.json"
                ? '{"format": "lumenstave-layout", "version": 1, "name": "<img src=x>", "forward_a": "F5", "back_a": "LEFT", "blank_a": "B", "forward_b": "RIGHT", "back_b": "LEFT", "blank_b": "B", "delay_ms": 0}'
                : "{"));
        for (let round = 0; round < 2; ++round) {
            const menu = openLayoutsMenu();
            const item = layoutItem(menu, data.listed);
            verify(item, "no layout " + data.listed);
            compare(item.contentItem.text, item.text);
            verify(item.text.indexOf(data.listed) === 0, item.text);
            compare(item.contentItem.textFormat, Text.PlainText);
            waitForRendering(window.contentItem);
            menu.close();
            tryCompare(menu, "visible", false);
        }
        const sub = openLayout(data.listed);
        mouseClick(find("deleteLayout", sub));
        const question = find("deleteLayoutQuestion");
        tryCompare(question, "opened", true);
        compare(find("dialogTitle", question).textFormat, Text.PlainText);
        mouseClick(find("layoutQuestionConfirm", question));
        tryCompare(question, "visible", false);
        compare(layoutNames(), []);
    }

    // A file in the layouts folder goes from the menu whatever its name.
    function test_delete_whatever_the_file_name_data() {
        return [
            { tag: "spaces around it", file: " bad.json" },
            { tag: "decomposed Unicode", file: "cafe\u0301.json" },
            { tag: "a percent sign", file: "100%.json" }
        ];
    }

    function test_delete_whatever_the_file_name(data) {
        verify(profiles.save_layout("Talk"));
        verify(volume.putData("layouts/" + data.file, "{"));
        compare(layoutNames().length, 2);
        const sub = openLayout(data.file);
        mouseClick(find("deleteLayout", sub));
        const question = find("deleteLayoutQuestion");
        tryCompare(question, "opened", true);
        mouseClick(find("layoutQuestionConfirm", question));
        tryCompare(question, "visible", false);
        compare(layoutNames(), ["Talk"]);
        tryVerify(() => find("note").text.indexOf("Deleted the layout") === 0, 2000, find("note").text);
    }

    // Many layouts: the menu holds the first ones and "All … layouts…"; the
    // list finds any by typing, and works by keyboard alone.
    function test_all_layouts_by_keyboard() {
        const button = find("layoutsButton");
        const count = button.menuLayouts + 25;
        for (let i = 0; i < count; ++i) {
            settings.forward_a = i % 2 === 0 ? "F5" : "F6";
            verify(profiles.save_layout("Talk " + (100 + i)));
        }
        settings.forward_a = "RIGHT";
        verify(volume.reset());
        find("layoutsButton").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Return);
        const menu = find("layoutsMenu");
        tryCompare(menu, "opened", true);
        let shown = 0;
        for (let i = 0; i < menu.count; ++i)
            if (menu.itemAt(i) && menu.itemAt(i).subMenu)
                ++shown;
        compare(shown, button.menuLayouts);
        const all = find("allLayouts", menu);
        verify(all.visible);
        compare(all.text, "All " + count + " layouts…");
        // Down past Save layout as and the presets.
        for (let i = 0; i < 10 && menu.itemAt(menu.currentIndex) !== all; ++i)
            keyClick(Qt.Key_Down);
        verify(menu.itemAt(menu.currentIndex) === all, "the keyboard does not reach " + all.text);
        keyClick(Qt.Key_Return);
        const list = find("layoutSearch");
        tryCompare(list, "opened", true);
        const field = find("layoutSearchField", list);
        tryCompare(field, "activeFocus", true);
        compare(list.layouts.count, count);
        type("13");
        // Talk 113 and Talk 130..139.
        tryCompare(list.layouts, "count", 11);
        compare(list.chosen.name, "Talk 113");
        keyClick(Qt.Key_Down);
        compare(list.chosen.name, "Talk 130");
        keyClick(Qt.Key_Return);
        tryCompare(list, "visible", false);
        compare(settings.forward_a, "F5");
        tryCompare(EditSession, "can_undo", true);
        keyClick(Qt.Key_Z, Qt.ControlModifier);
        compare(settings.forward_a, "RIGHT");

        // Delete from the list, after the question; the list keeps its search.
        button.openAllLayouts();
        tryCompare(list, "opened", true);
        type("Talk 139");
        tryCompare(list.layouts, "count", 1);
        keyClick(Qt.Key_Tab);
        tryCompare(find("layoutSearchList", list), "activeFocus", true);
        keyClick(Qt.Key_Delete);
        const question = find("deleteLayoutQuestion");
        tryCompare(question, "opened", true);
        mouseClick(find("layoutQuestionConfirm", question));
        tryCompare(question, "visible", false);
        tryCompare(list.layouts, "count", 0);
        verify(layoutNames().indexOf("Talk 139") < 0);
        compare(layoutNames().length, count - 1);

        // The layout's own menu from the list: rename.
        field.forceActiveFocus();
        field.selectAll();
        type("Talk 138");
        tryCompare(list.layouts, "count", 1);
        keyClick(Qt.Key_Menu);
        const actions = find("layoutActions");
        tryCompare(actions, "opened", true);
        mouseClick(find("renameLayout", actions));
        const dialog = find("layoutName");
        tryCompare(dialog, "opened", true);
        keyClick(Qt.Key_A, Qt.ControlModifier);
        type("Renamed");
        keyClick(Qt.Key_Return);
        tryCompare(dialog, "visible", false);
        verify(layoutNames().indexOf("Renamed") >= 0);
        verify(layoutNames().indexOf("Talk 138") < 0);
        keyClick(Qt.Key_Escape);
        tryCompare(list, "visible", false);
    }
}
