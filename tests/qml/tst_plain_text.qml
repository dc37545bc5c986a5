import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Lumenstave

// Texts from outside the program or typed by the person (layout names, file
// names, a backup's firmware version, the remote's own, a search) reach the
// window as they are: every text item that shows one shows it as plain text,
// never as markup. Each case puts markup into one such text, opens where it
// shows, and looks at every text item of the window and its pop-ups.
TestCase {
    id: test

    name: "PlainText"
    when: windowShown

    property var window: null
    // Markup (with no slash, so that it can name a file too).
    readonly property string marked: "<b>MARKED &amp; <i>x"

    function find(name, parent) {
        const found = findChild(parent || window, name);
        verify(found, "no object named " + name);
        return found;
    }

    function init() {
        verify(volume.reset());
        verify(volume.removeData("layouts"));
        verify(volume.removeData("backups"));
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
        verify(volume.removeData("backups"));
        verify(volume.reset());
    }

    // Every item under `root` with a text format whose text holds the marked
    // text and that is not shown as plain text; and whether any showed it.
    function look(root) {
        const wrong = [];
        let shown = 0;
        const visit = item => {
            if (!item || !item.visible)
                return;
            if (item.textFormat !== undefined && typeof item.text === "string" && item.text.indexOf("<b>MARKED") >= 0) {
                ++shown;
                if (item.textFormat !== Text.PlainText)
                    wrong.push(item + " (" + item.objectName + "): " + item.text);
            }
            for (let i = 0; i < item.children.length; ++i)
                visit(item.children[i]);
        };
        visit(root);
        return { wrong: wrong, shown: shown };
    }

    function checkPlain(where) {
        waitForRendering(window.contentItem);
        const inWindow = look(window.contentItem);
        const inPopups = look(window.popupLayer);
        compare(inWindow.wrong.concat(inPopups.wrong), [], where);
        verify(inWindow.shown + inPopups.shown > 0, "the marked text shows nowhere in " + where);
    }

    function openLayoutsMenu() {
        const button = find("layoutsButton");
        button.openMenu();
        const menu = find("layoutsMenu");
        tryCompare(menu, "opened", true);
        return menu;
    }

    function layoutItem(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i);
            if (item && item.subMenu && item.subMenu.layout.name === name)
                return item;
        }
        return null;
    }

    function test_outside_text_is_plain_data() {
        return [
            { tag: "a layout's name, in the menu, its own menu, the delete question and the rename dialog", what: "layoutName" },
            { tag: "a damaged layout's file name", what: "layoutFile" },
            { tag: "a layout's name in the list of all layouts", what: "layoutList" },
            { tag: "a backup's firmware version", what: "backup" },
            { tag: "a firmware file's name", what: "firmwareFile" },
            { tag: "the name of a file an export would replace", what: "replacedFile" },
            { tag: "a typed key search", what: "keySearch" },
            { tag: "the remote's own firmware version", what: "remoteFirmware" }
        ];
    }

    function test_outside_text_is_plain(data) {
        const button = find("layoutsButton");
        switch (data.what) {
        case "layoutName": {
            verify(profiles.save_layout(marked));
            const menu = openLayoutsMenu();
            checkPlain("the Layouts menu");
            const item = layoutItem(menu, marked);
            verify(item, "no layout item");
            mouseClick(item);
            tryCompare(item.subMenu, "opened", true);
            checkPlain("the layout's menu");
            mouseClick(find("deleteLayout", item.subMenu));
            const question = find("deleteLayoutQuestion");
            tryCompare(question, "opened", true);
            checkPlain("the delete question");
            mouseClick(find("layoutQuestionKeep", question));
            tryCompare(question, "visible", false);
            button.openRename(marked);
            const dialog = find("layoutName");
            tryCompare(dialog, "opened", true);
            checkPlain("the rename dialog");
            dialog.close();
            button.applyLayout(marked);
            tryVerify(() => window.note.text.indexOf(marked) >= 0, 2000, window.note.text);
            checkPlain("the note");
            break;
        }
        case "layoutFile": {
            verify(volume.putData("layouts/" + marked + ".json", "{"));
            const menu = openLayoutsMenu();
            const item = layoutItem(menu, marked + ".json");
            verify(item, "no item for the damaged file");
            mouseClick(item);
            tryCompare(item.subMenu, "opened", true);
            checkPlain("the damaged layout's menu");
            break;
        }
        case "layoutList": {
            for (let i = 0; i < button.menuLayouts; ++i)
                verify(profiles.save_layout("Talk " + i));
            verify(profiles.save_layout(marked));
            const menu = openLayoutsMenu();
            find("allLayouts", menu).triggered();
            const list = find("layoutSearch");
            tryCompare(list, "opened", true);
            find("layoutSearchField", list).text = "MARKED";
            checkPlain("the list of all layouts");
            break;
        }
        case "backup": {
            const record = volume.defaults().replace('"1.0.0"', JSON.stringify(marked));
            verify(record !== volume.defaults());
            verify(volume.putData("backups/20261216T102533.123Z-Lumenstave.json", record));
            find("profilesButton").openRestore();
            const dialog = find("restoreBackup");
            tryCompare(dialog, "opened", true);
            compare(dialog.backups.length, 1);
            checkPlain("the backups");
            break;
        }
        case "firmwareFile": {
            const file = volume.download(marked + ".bin", "0123456789ab");
            verify(file !== "");
            const firmware = find("firmwareSection");
            firmware.confirmUpdate(file);
            tryCompare(firmware.confirmPopup, "opened", true);
            checkPlain("the firmware question");
            firmware.confirmPopup.close();
            break;
        }
        case "replacedFile": {
            const url = volume.download(marked + ".json", "what was there");
            verify(url !== "");
            find("profilesButton").exportChosen(url);
            const question = find("replaceQuestion");
            tryCompare(question, "opened", true);
            checkPlain("the replace question");
            mouseClick(find("keepFile", question));
            break;
        }
        case "keySearch": {
            find("buttonTable").edit("forward_a", "Forward, set A");
            const popup = find("enterKeystroke");
            tryCompare(popup, "opened", true);
            find("keySearch", popup).text = marked;
            checkPlain("the key search");
            popup.close();
            break;
        }
        case "remoteFirmware": {
            verify(volume.unplug());
            volume.tick();
            verify(volume.plug(volume.defaults().replace('"1.0.0"', JSON.stringify(marked))));
            volume.tick();
            tryCompare(main, "firmware_version", marked);
            checkPlain("the window");
            break;
        }
        }
    }
}
