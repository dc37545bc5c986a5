import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../formattedComponents"

// Beside the presets: the backups taken before every save, and settings
// exported to or imported from a file in the remote's own format. The pop-up
// and the file dialogs are made when first needed.
FormattedButton {
    id: root

    // The outcome of an import or export, in the window's note, with what
    // the import changed on the way in (a delay rounded to a step).
    function report(done, okText) {
        const window = ApplicationWindow.window;
        if (!window || !window.note)
            return;
        // After the window has taken an import's changes as one step (which
        // clears older notes).
        const kind = done ? "info" : "failure";
        const text = !done ? profiles.error_text : profiles.notice !== "" ? okText + " " + profiles.notice : okText;
        Qt.callLater(() => window.note.show(kind, text));
    }

    // The file the export dialog gave: written at once when it is new, after
    // a question when something has that name already.
    function exportChosen(url) {
        const path = profiles.export_target(url);
        if (path === "") {
            report(false, "");
        } else if (profiles.exists(path)) {
            replaceLoader.active = true;
            replaceLoader.item.ask(url, path);
        } else {
            finishExport(url, path, false);
        }
    }

    function finishExport(url, path, replace) {
        report(profiles.export_to(url, replace), qsTr("Exported the settings shown to %1.").arg(path));
    }

    function openRestore() {
        restoreLoader.active = true;
        restoreLoader.item.show();
    }

    function openImport() {
        importLoader.active = true;
        importLoader.item.open();
    }

    function openExport() {
        // The kind of dialog is given when it is made, not changed after.
        if (!exportLoader.item)
            exportLoader.setSource("../popups/SettingsFileDialog.qml", { exporting: true });
        exportLoader.item.open();
    }

    objectName: "profilesButton"
    text: qsTr("Backups")
    icon.source: "../../assets/dropdown-carot.png"
    LayoutMirroring.enabled: true
    toolTipText: qsTr("Restore the settings a remote held before a save, or keep settings in a file")
    Accessible.role: Accessible.ButtonMenu
    onClicked: {
        menuLoader.active = true;
        menuLoader.item.open();
    }

    // Made when first opened.
    Loader {
        id: menuLoader

        active: false
        sourceComponent: WindowMenu {
            id: menu

            objectName: "profilesMenu"
            title: qsTr("Backups")
            parent: root
            y: root.height
            x: root.width - width

            MenuItem {
                objectName: "restoreBackupItem"
                text: qsTr("Restore a backup…")
                onTriggered: root.openRestore()
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }

            MenuItem {
                objectName: "importItem"
                text: qsTr("Import from a file…")
                onTriggered: root.openImport()
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }

            MenuItem {
                objectName: "exportItem"
                text: qsTr("Export to a file…")
                enabled: main.family_type !== "unknown"
                onTriggered: root.openExport()
                Keys.onReturnPressed: triggered()
                Keys.onEnterPressed: triggered()
            }
        }
    }

    // Made from their files only when first needed, so that neither the
    // pop-up nor the file dialogs' module costs anything at start.
    Loader {
        id: restoreLoader

        active: false
        source: "../popups/RestoreBackup.qml"
    }

    Loader {
        id: importLoader

        active: false
        source: "../popups/SettingsFileDialog.qml"
        onLoaded: item.chosen.connect(url => root.report(profiles.import_from(url),
            qsTr("Imported the keystrokes and delay as unsaved changes. Save to send them to the remote.")))
    }

    Loader {
        id: exportLoader

        onLoaded: item.chosen.connect(url => root.exportChosen(url))
    }

    Loader {
        id: replaceLoader

        active: false
        source: "../popups/ReplaceQuestion.qml"
        onLoaded: {
            item.replaceChosen.connect((url, path) => root.finishExport(url, path, true));
            item.keepChosen.connect(path => {
                const window = ApplicationWindow.window;
                if (window && window.note)
                    window.note.show("info", qsTr("Nothing was exported; %1 is as it was.").arg(path));
            });
        }
    }
}
