import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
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

    // Save, with the reason while it is off, and the guidance for a settings
    // file that cannot be read follow the remote's state.
    readonly property bool canSave: EditSession.can_save
    readonly property string saveBlockedReason: {
        switch (EditSession.remote_state) {
        case EditSession.Connected:
        case EditSession.Simulated:
            return "";
        case EditSession.Busy:
            return qsTr("Save is off while the firmware is being updated or checked.");
        case EditSession.FileDamaged:
            return qsTr("Save is off: the settings file cannot be read.");
        default:
            return qsTr("Save is off: no remote is connected.");
        }
    }
    readonly property bool damagedFile: EditSession.remote_state === EditSession.FileDamaged

    // Set once the person has chosen to close despite unsaved changes.
    property bool closeConfirmed: false

    readonly property real availableWidth: Math.min(Screen.desktopAvailableWidth, Screen.width)
    readonly property real availableHeight: Math.min(Screen.desktopAvailableHeight, Screen.height)

    // Made when first asked.
    readonly property var closeQuestion: closeQuestionLoader.item
    readonly property var stopQuestion: stopQuestionLoader.item
    readonly property var remoteChangedQuestion: remoteChangedQuestionLoader.item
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

    // Whether a pop-up or menu holds the keyboard focus: one is open, and
    // the window's own tooltips stay away from it.
    readonly property bool popupHasFocus: activeFocusItem !== null && inPopup(activeFocusItem)
    // The control that had the focus before a pop-up or menu took it; it
    // gets the focus back, visibly, when the pop-up closes. Qt gives it back
    // for a reason that hides the focus ring, so a keyboard user would lose
    // their place.
    property Item focusBeforePopup: null
    property bool focusInPopup: false

    function inPopup(item) {
        for (let p = item; p; p = p.parent) {
            if (p === Overlay.overlay)
                return true;
        }
        return false;
    }

    function followFocus(item) {
        if (item && inPopup(item)) {
            focusInPopup = true;
            return;
        }
        if (focusInPopup) {
            focusInPopup = false;
            Qt.callLater(returnFocus);
        } else if (item && item !== contentItem) {
            focusBeforePopup = item;
        }
    }

    function returnFocus() {
        const item = focusBeforePopup;
        if (popupHasFocus || !item || !item.visible || !item.enabled || !item.Window.window)
            return;
        item.forceActiveFocus(Qt.TabFocusReason);
    }

    // Writes the settings to the remote; true when they were written. The
    // note tells the outcome.
    function save() {
        return EditSession.save();
    }

    // Asks whether to write over the settings another program put on the remote.
    function askAboutRemoteChange() {
        if (!remoteChangedQuestion)
            remoteChangedQuestionLoader.setSource("sections/popups/RemoteChangedQuestion.qml", { appWindow: root });
        remoteChangedQuestion.open();
    }

    // Asks whether to stop the firmware update and close.
    function askToStop() {
        if (!stopQuestion)
            stopQuestionLoader.setSource("sections/popups/StopQuestion.qml", { appWindow: root });
        stopQuestion.open();
    }

    // The theme choice as the window's state file keeps it.
    function themeName(choice) {
        return choice === Material.Light ? "light" : choice === Material.Dark ? "dark" : "automatic";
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
    // Where and how the person left it, on the screens there are now.
    Component.onCompleted: {
        const theme = WindowState.place(root);
        themeOverride = theme === "light" ? Material.Light : theme === "dark" ? Material.Dark : -1;
        applyTheme();
    }
    onActiveFocusItemChanged: {
        if (activeFocusItem)
            ensureVisible(activeFocusItem);
        followFocus(activeFocusItem);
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
        if (EditSession.differs_from_remote && !closeConfirmed) {
            close.accepted = false;
            if (!closeQuestion)
                closeQuestionLoader.setSource("sections/popups/CloseQuestion.qml", { appWindow: root });
            closeQuestion.saveFailed = false;
            closeQuestion.open();
            return;
        }
        WindowState.remember(root, themeName(themeOverride));
    }

    // Once, after the first frame.
    Connections {
        target: root
        enabled: !root.bodyWanted

        function onFrameSwapped() {
            root.bodyWanted = true;
            // Arranged at once, the new parts show in the next frame, and
            // no frame after it repeats the same picture.
            WindowState.arrange(root.contentItem);
        }
    }

    // What the edit session has to tell, in the note.
    Connections {
        target: EditSession

        function onEdited() {
            note.dismiss();
        }

        function onEdits_kept() {
            note.show("info", qsTr("The remote was connected and read again. Your unsaved changes are kept on the screen; Revert shows the remote's own settings."));
        }

        function onSave_finished() {
            switch (EditSession.save_outcome) {
            case EditSession.Refused:
                note.show("failure", root.saveBlockedReason);
                break;
            case EditSession.Failed:
                note.show("failure", qsTr("Not saved: %1. Check that the remote is connected, then save again.").arg(EditSession.save_detail));
                break;
            case EditSession.RemoteChanged:
                note.show("failure", qsTr("Not saved: another program changed the remote's settings after they were read."));
                root.askAboutRemoteChange();
                break;
            case EditSession.SavedWithWarning:
                note.show("success", qsTr("Saved to the remote, but %1.").arg(EditSession.save_detail));
                break;
            case EditSession.Saved:
                note.show("success", qsTr("Saved to the remote."));
                break;
            }
        }
    }

    // What the controller notices of other programs writing to the remote.
    Connections {
        target: main

        function onRemote_read_again() {
            note.show("info", qsTr("Another program changed the remote's settings; they were read again."));
        }

        function onRemote_changedChanged() {
            if (main.remote_changed)
                note.show("info", qsTr("Another program changed the remote's settings while you had unsaved changes. Your changes are kept; Save asks before writing over theirs."));
        }
    }

    Shortcut {
        id: saveShortcut

        // "Ctrl+S" reads as Command+S on macOS.
        sequence: "Ctrl+S"
        context: Qt.WindowShortcut
        enabled: !main.busy
        onActivated: root.save()
    }

    // Quits as the window's close button does: asking first when the remote
    // does not have the changes, or while the firmware is being updated.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: root.close()
    }

    Shortcut {
        objectName: "undoShortcut"
        sequence: "Ctrl+Z"
        context: Qt.WindowShortcut
        onActivated: EditSession.undo()
    }

    Shortcut {
        objectName: "redoShortcut"
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        context: Qt.WindowShortcut
        onActivated: EditSession.redo()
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
            Component.onCompleted: {
                ScrollBar.vertical.Accessible.name = qsTr("Scroll the settings up or down");
                ScrollBar.horizontal.Accessible.name = qsTr("Scroll the settings left or right");
            }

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
                            item.snapshot = Qt.binding(() => EditSession.snapshot);
                        }
                    }

                    Loader {
                        id: firmwareSectionLoader

                        Layout.fillWidth: true
                        active: root.bodyWanted
                        source: "sections/FirmwareUpdate.qml"
                        onLoaded: {
                            item.objectName = "firmwareSection";
                            item.remoteConnected = Qt.binding(() => main.settings_loaded || root.damagedFile);
                            item.stopped.connect(root.close);
                        }
                    }
                }
            }
        }

        // The outcome of the last save, or other news about the remote, in a
        // band of its own above the footer: the body gives it room, so it
        // covers nothing. A success goes by itself after a few seconds; a
        // failure stays until the next change or until dismissed.
        Note {
            id: note

            objectName: "note"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(600, root.width - 32)
            Layout.topMargin: 8
            Layout.bottomMargin: 8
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
                onRevertRequested: EditSession.revert()
                onRestoreDefaultsRequested: EditSession.restore_defaults()
            }
        }
    }

    // Asked when the window closes with changes the remote does not have.
    Loader {
        id: closeQuestionLoader
    }

    // Asked when the window closes during a firmware update.
    Loader {
        id: stopQuestionLoader
    }

    // Asked when a save finds the remote's settings changed by another program.
    Loader {
        id: remoteChangedQuestionLoader
    }
}
