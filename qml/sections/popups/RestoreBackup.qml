import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// The backups taken before every save, newest first: when, which family and
// firmware, and the six keystrokes and the delay they hold. The chosen one
// goes into the window as unsaved edits; nothing is written to the remote
// until the person saves.
DialogFrame {
    id: root

    property var backups: []

    // Fills the list afresh and opens.
    function show() {
        backups = profiles.backups();
        list.currentIndex = backups.length > 0 ? 0 : -1;
        open();
    }

    function restoreCurrent() {
        if (list.currentIndex < 0 || !backups[list.currentIndex].readable)
            return;
        const chosen = backups[list.currentIndex];
        const window = ApplicationWindow.window;
        if (profiles.restore_backup(chosen.id)) {
            close();
            // After the window has taken the changes as one step (which
            // clears older notes).
            const notice = profiles.notice;
            if (window && window.note)
                Qt.callLater(() => window.note.show("info", qsTr("The backup of %1 is in the window as unsaved changes. Save to send it to the remote.").arg(chosen.time) + (notice !== "" ? " " + notice : "")));
        } else if (window && window.note) {
            window.note.show("failure", profiles.error_text);
        }
    }

    objectName: "restoreBackup"
    title: qsTr("Restore a backup")
    focus: true

    preferredWidth: 640
    height: Math.min(560, (Overlay.overlay ? Overlay.overlay.height : 560) - 32)

    onOpened: list.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Style.secondaryText(root)
            text: root.backups.length > 0
                  ? qsTr("Before every save, the settings that were on the remote are kept here (the newest 50). Choose one to bring back into the window.")
                  : qsTr("No backups yet. One is made each time you save to the remote.")
        }

        ListView {
            id: list

            objectName: "backupList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: root.backups
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            activeFocusOnTab: true
            ScrollBar.vertical: ScrollBar {
                Accessible.name: qsTr("Scroll the backups")
            }

            Keys.onReturnPressed: root.restoreCurrent()
            Keys.onEnterPressed: root.restoreCurrent()

            Accessible.role: Accessible.List
            Accessible.name: qsTr("Backups")

            delegate: ItemDelegate {
                id: entry

                required property var modelData
                required property int index

                width: ListView.view.width
                highlighted: ListView.isCurrentItem
                onClicked: list.currentIndex = index
                onDoubleClicked: root.restoreCurrent()
                Accessible.name: modelData.time + ", " + modelData.summary

                contentItem: ColumnLayout {
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: entry.modelData.readable
                              ? qsTr("%1 · %2, firmware %3").arg(entry.modelData.time).arg(entry.modelData.family).arg(entry.modelData.firmware)
                              : qsTr("%1 · %2").arg(entry.modelData.time).arg(entry.modelData.family)
                    }

                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        text: entry.modelData.summary
                        textFormat: Text.PlainText
                        color: entry.modelData.readable ? Style.secondaryText(entry)
                                                        : Style.error(entry)
                    }
                }
            }
        }
    }

    buttons: [
        FormattedButton {
            objectName: "restoreBackupButton"
            text: qsTr("Restore into the window")
            highlighted: true
            enabled: list.currentIndex >= 0 && root.backups[list.currentIndex].readable
            toolTipText: qsTr("Put the chosen backup's keystrokes and delay into the window as unsaved changes")
            onClicked: root.restoreCurrent()
        },
        FormattedButton {
            objectName: "restoreBackupClose"
            text: qsTr("Close")
            flat: true
            onClicked: root.close()
        }
    ]
}
