import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../popups"
import "../../style"

// Beside the presets: the built-in presets and the layouts the person keeps
// under names of their own, each applied as unsaved changes (one Ctrl+Z
// takes it back); "Save layout as…" (also Ctrl+Shift+S) keeps the keystrokes
// and delay shown. Each layout of their own has a menu of its own: apply,
// rename, export its file, delete (after a question). The menu and the dialogs are made when
// first needed. The menu holds the first layouts only, so that it opens at
// once however many there are; "All layouts…" opens a list of every one,
// searched by typing, with the same actions.
FormattedButton {
    id: root

    // The keystroke table, whose presets the menu offers.
    required property var buttonTable
    // The first of the person's layouts as last listed (see
    // ProfilesInterface::layouts), and how many there are in all.
    property var layouts: []
    property int layoutCount: 0
    // How many layouts the menu itself shows.
    readonly property int menuLayouts: 15
    // The layout being exported.
    property string exporting: ""

    function refresh() {
        layouts = profiles.layouts(menuLayouts);
        layoutCount = profiles.layout_count;
    }

    // The outcome in the window's note, after the window has taken an
    // applied layout's changes as one step (which clears older notes).
    function report(done, okText) {
        const window = ApplicationWindow.window;
        if (!window || !window.note)
            return;
        const kind = done ? "info" : "failure";
        const text = !done ? profiles.error_text : profiles.notice !== "" ? okText + " " + profiles.notice : okText;
        Qt.callLater(() => window.note.show(kind, text));
    }

    function openMenu() {
        refresh();
        menuLoader.active = true;
        menuLoader.item.fill();
        menuLoader.item.open();
    }

    function openSaveAs() {
        nameLoader.active = true;
        nameLoader.item.ask("", "");
    }

    function openRename(name) {
        nameLoader.active = true;
        nameLoader.item.ask(name, name);
    }

    function question() {
        questionLoader.active = true;
        return questionLoader.item;
    }

    // A name from the dialog: saved at once when it is new, after a question
    // when a layout has it already.
    function nameChosen(name, oldName) {
        if (oldName !== "") {
            if (profiles.rename_layout(oldName, name)) {
                nameLoader.item.close();
                report(true, qsTr("Renamed the layout “%1” to “%2”.").arg(oldName).arg(name));
            } else {
                nameLoader.item.refuse(profiles.error_text);
            }
            return;
        }
        if (profiles.layout_exists(name)) {
            nameLoader.item.close();
            ask("replaceLayoutQuestion", qsTr("Replace the layout “%1”?").arg(name),
                qsTr("A layout named “%1” exists already. Replace its keystrokes and delay with the ones shown? What it holds now is lost.").arg(name),
                qsTr("Replace"), qsTr("Keep the keystrokes and delay shown under this name instead"),
                () => report(profiles.save_layout(name, true),
                             qsTr("Replaced the layout “%1” with the keystrokes and delay shown.").arg(name)));
            return;
        }
        if (profiles.save_layout(name, false)) {
            nameLoader.item.close();
            report(true, qsTr("Saved the keystrokes and delay shown as the layout “%1”.").arg(name));
        } else {
            nameLoader.item.refuse(profiles.error_text);
        }
    }

    // `layout` is an entry of the list: its file goes, by the entry's id,
    // whatever the file is called.
    function askDelete(layout) {
        const name = layout.name;
        const id = layout.id;
        ask("deleteLayoutQuestion", qsTr("Delete the layout “%1”?").arg(name),
            qsTr("The layout “%1” is removed from this computer. The keystrokes shown and the remote stay as they are.").arg(name),
            qsTr("Delete"), qsTr("Remove the layout"),
            () => report(profiles.delete_layout(id), qsTr("Deleted the layout “%1”.").arg(name)));
    }

    // Every layout, in a list searched by typing.
    function openAllLayouts() {
        searchLoader.active = true;
        searchLoader.item.show();
    }

    // The menu of `layout`'s own actions, in `at` (the list) at `y`.
    function openActions(layout, at, y) {
        const menu = layoutMenu.createObject(at, { layout: layout, parent: at, y: y });
        menu.objectName = "layoutActions";
        menu.closed.connect(() => Qt.callLater(() => menu.destroy()));
        menu.open();
    }

    // Asks `heading` and `body`; `action` runs when `confirm` is chosen.
    function ask(name, heading, body, confirm, tip, action) {
        questionLoader.active = true;
        const question = questionLoader.item;
        question.objectName = name;
        question.action = action;
        question.ask(heading, body, confirm, tip);
    }

    // A layout's own file, written where the person chooses.
    function openExport(name) {
        exporting = name;
        if (!exportLoader.item)
            exportLoader.setSource("../popups/SettingsFileDialog.qml", { exporting: true });
        exportLoader.item.open();
    }

    function exportChosen(url) {
        const name = exporting;
        const path = profiles.export_target(url);
        const finish = replace => report(profiles.export_layout(name, url, replace),
                                         qsTr("Exported the layout “%1” to %2.").arg(name).arg(path));
        if (path === "")
            report(false, "");
        else if (profiles.exists(path))
            ask("replaceFileQuestion", qsTr("Replace the existing file?"),
                qsTr("The file %1 exists already. Replace its content with the layout “%2”? What it holds now is lost.").arg(path).arg(name),
                qsTr("Replace"), qsTr("Write the layout over the existing file"), () => finish(true));
        else
            finish(false);
    }

    function applyLayout(name) {
        if (searchLoader.item)
            searchLoader.item.close();
        report(profiles.apply_layout(name),
               qsTr("Applied the layout “%1” as unsaved changes. Save to send it to the remote.").arg(name));
    }

    objectName: "layoutsButton"
    text: qsTr("Layouts")
    icon.source: "../../assets/dropdown-carot.png"
    LayoutMirroring.enabled: true
    toolTipText: qsTr("Apply a preset or a layout of your own, or keep the keystrokes shown as a layout")
    Accessible.role: Accessible.ButtonMenu
    onClicked: openMenu()

    Shortcut {
        objectName: "saveLayoutShortcut"
        sequence: "Ctrl+Shift+S"
        context: Qt.WindowShortcut
        enabled: !main.busy
        onActivated: root.openSaveAs()
    }

    Connections {
        target: profiles

        function onLayouts_changed() {
            root.refresh();
        }
    }

    // One preset, applied at once.
    Component {
        id: presetItem

        PlainMenuItem {
            id: item

            property int index: 0
            property var preset: ({})

            objectName: "layoutsPreset_" + index
            text: preset.name
            Accessible.description: preset.detail
            implicitHeight: contentItem.implicitHeight + 16
            onTriggered: root.buttonTable.applyPreset(index)
            Keys.onReturnPressed: triggered()
            Keys.onEnterPressed: triggered()

            contentItem: ColumnLayout {
                spacing: 0

                Label {
                    Layout.fillWidth: true
                    text: item.text
                    font.weight: Font.Medium
                }

                Label {
                    Layout.fillWidth: true
                    text: item.preset.detail
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Style.secondaryText(item)
                }
            }
        }
    }

    // A layout of the person's own, with what can be done with it.
    Component {
        id: layoutMenu

        WindowMenu {
            id: menu

            property int index: 0
            property var layout: ({})

            objectName: "layoutMenu_" + index
            title: layout.readable ? layout.name : qsTr("%1 (cannot be read)").arg(layout.name)
            width: 360

            // What it holds, or why it cannot be read; read, not chosen.
            PlainMenuItem {
                objectName: "layoutSummary"
                enabled: false
                text: menu.layout.summary
                implicitHeight: contentItem.implicitHeight + 16

                contentItem: Label {
                    text: menu.layout.summary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Style.secondaryText(menu)
                }
            }

            MenuItem {
                objectName: "applyLayout"
                text: qsTr("Apply")
                enabled: menu.layout.readable
                Accessible.description: qsTr("Put its keystrokes and delay into the window as unsaved changes")
                onTriggered: root.applyLayout(menu.layout.name)
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }

            MenuItem {
                objectName: "renameLayout"
                text: qsTr("Rename…")
                enabled: menu.layout.readable
                onTriggered: root.openRename(menu.layout.name)
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }

            MenuItem {
                objectName: "exportLayout"
                text: qsTr("Export to a file…")
                enabled: menu.layout.readable
                Accessible.description: qsTr("Write the layout's file elsewhere, for another computer or an import")
                onTriggered: root.openExport(menu.layout.name)
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }

            MenuItem {
                objectName: "deleteLayout"
                text: qsTr("Delete…")
                onTriggered: root.askDelete(menu.layout)
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }
        }
    }

    // A heading over a part of the menu; read, not chosen.
    component MenuHeading: Label {
        id: heading

        leftPadding: 16
        topPadding: 8
        bottomPadding: 2
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Style.secondaryText(heading)
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Loader {
        id: menuLoader

        active: false
        sourceComponent: WindowMenu {
            id: menu

            objectName: "layoutsMenu"
            title: qsTr("Layouts")
            parent: root
            y: root.height
            x: root.width - width
            width: 360

            // The entries made from the presets and the layouts.
            property var made: []

            // Save as, the presets, then the person's own layouts as they
            // are now.
            function fill() {
                made.forEach(entry => entry.menu ? menu.removeMenu(entry.menu) : menu.removeItem(entry.item));
                const entries = [];
                let at = 3;
                root.buttonTable.presets.forEach((preset, index) => {
                    const item = presetItem.createObject(menu.contentItem, { index: index, preset: preset });
                    menu.insertItem(at++, item);
                    entries.push({ item: item });
                });
                // After the heading and "All layouts…".
                at += 3;
                root.layouts.forEach((layout, index) => {
                    const sub = layoutMenu.createObject(menu, { index: index, layout: layout });
                    menu.insertMenu(at++, sub);
                    entries.push({ menu: sub });
                });
                made = entries;
            }

            MenuItem {
                objectName: "saveLayoutItem"
                text: qsTr("Save layout as…")
                Accessible.description: qsTr("Keep the keystrokes and delay shown under a name of your own (Ctrl+Shift+S)")
                onTriggered: root.openSaveAs()
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }

            MenuSeparator {}

            MenuHeading {
                text: qsTr("Presets")
            }

            MenuSeparator {}

            MenuHeading {
                text: qsTr("Your layouts")
            }

            // Every layout, where there are more than the menu shows: first,
            // so that the keyboard reaches it at once.
            PlainMenuItem {
                objectName: "allLayouts"
                visible: root.layoutCount > root.layouts.length
                height: visible ? implicitHeight : 0
                text: qsTr("All %1 layouts…").arg(root.layoutCount)
                Accessible.description: qsTr("Find a layout of your own by a part of its name")
                onTriggered: root.openAllLayouts()
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }

            MenuItem {
                objectName: "noLayouts"
                visible: root.layoutCount === 0
                height: visible ? implicitHeight : 0
                enabled: false
                text: qsTr("No layouts of your own yet")
            }

        }
    }

    Loader {
        id: nameLoader

        active: false
        source: "../popups/LayoutName.qml"
        onLoaded: item.nameChosen.connect(root.nameChosen)
    }

    Loader {
        id: questionLoader

        active: false
        sourceComponent: LayoutQuestion {
            property var action: null

            onConfirmed: {
                if (action)
                    action();
            }
        }
    }

    Loader {
        id: searchLoader

        active: false
        sourceComponent: LayoutSearch {
            onApplyChosen: layout => {
                close();
                root.applyLayout(layout.name);
            }
            onActionsChosen: (layout, at, y) => root.openActions(layout, at, y)
            onDeleteChosen: layout => root.askDelete(layout)
        }
    }

    Loader {
        id: exportLoader

        onLoaded: item.chosen.connect(url => root.exportChosen(url))
    }
}
