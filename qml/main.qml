import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "sections"
import "sections/formattedComponents"

// The window: header, the settings in a scrolling body, and the footer with
// Save. Closing with unsaved changes asks first.
ApplicationWindow {
    id: root

    // -1 follows the system; Material.Light or Material.Dark force a theme.
    property int themeOverride: -1

    // The editable settings as last read from or saved to the remote, for
    // Revert.
    readonly property var editableSettings: ["forward_a", "back_a", "blank_a", "forward_b", "back_b", "blank_b",
                                             "delay", "multiplier_a", "multiplier_b", "speed"]
    property var snapshot: ({})

    // Set once the person has chosen to close despite unsaved changes.
    property bool closeConfirmed: false

    readonly property alias closeQuestion: closeQuestion
    readonly property alias mainSection: mainSection
    readonly property alias firmwareSection: firmwareSection
    readonly property alias scrollView: scroll

    function takeSnapshot() {
        const values = {};
        for (const name of editableSettings)
            values[name] = settings[name];
        snapshot = values;
    }

    function revert() {
        for (const name of editableSettings)
            settings[name] = snapshot[name];
        settings.unsaved_changes = false;
    }

    function save() {
        main.save_settings_to_file();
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
    width: 880
    height: 820
    minimumWidth: Math.max(pageFooter.implicitWidth, pageHeader.implicitWidth, 600)
    minimumHeight: 560
    visible: true

    Material.theme: themeOverride < 0 ? Material.System : themeOverride
    Material.accent: Material.DeepPurple
    Material.primary: Material.DeepPurple

    Component.onCompleted: takeSnapshot()
    onActiveFocusItemChanged: {
        if (activeFocusItem)
            ensureVisible(activeFocusItem);
    }

    onClosing: close => {
        if (settings.unsaved_changes && !closeConfirmed) {
            close.accepted = false;
            closeQuestion.saveFailed = false;
            closeQuestion.open();
        }
    }

    Connections {
        target: settings

        function onUnsaved_changes_signal() {
            if (!settings.unsaved_changes)
                root.takeSnapshot();
        }
    }

    Shortcut {
        id: saveShortcut

        // "Ctrl+S" reads as Command+S on macOS.
        sequence: "Ctrl+S"
        context: Qt.WindowShortcut
        onActivated: root.save()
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
        }

        ScrollView {
            id: scroll

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            Item {
                implicitWidth: scroll.availableWidth
                implicitHeight: body.implicitHeight + 48

                ColumnLayout {
                    id: body

                    x: (parent.width - width) / 2
                    y: 24
                    width: Math.min(parent.width - 48, 1040)
                    spacing: 16

                    MainSection {
                        id: mainSection

                        objectName: "mainSection"
                        Layout.fillWidth: true
                    }

                    FirmwareUpdate {
                        id: firmwareSection

                        objectName: "firmwareSection"
                        Layout.fillWidth: true
                    }
                }
            }
        }

        Footer {
            id: pageFooter

            objectName: "footer"
            Layout.fillWidth: true
            saveShortcutText: saveShortcut.nativeText
            onSaveRequested: root.save()
            onRevertRequested: root.revert()
        }
    }

    // Asked when the window closes with changes the remote does not have.
    Dialog {
        id: closeQuestion

        property bool saveFailed: false

        objectName: "closeQuestion"
        title: qsTr("Save changes before closing?")
        modal: true

        // A dark scrim in the dark theme too, so the pop-up stands out.
        Overlay.modal: Rectangle {
            readonly property color shade: Material.dropShadowColor

            color: Material.theme === Material.Dark ? Qt.rgba(shade.r, shade.g, shade.b, 0.6) : Material.backgroundDimColor
        }

        anchors.centerIn: Overlay.overlay
        width: Math.min(480, root.width - 32)
        padding: 24
        topPadding: 16
        bottomPadding: 8

        contentItem: ColumnLayout {
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: qsTr("The remote does not have your latest changes yet.")
                wrapMode: Text.Wrap
                font.pixelSize: 15
            }

            Label {
                Layout.fillWidth: true
                visible: closeQuestion.saveFailed
                text: qsTr("Saving did not work: %1").arg(main.error_text)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: closeQuestion.Material.color(Material.Red, closeQuestion.Material.theme === Material.Dark ? Material.Shade300 : Material.Shade700)
            }
        }

        footer: Pane {
            padding: 16
            leftPadding: 24
            rightPadding: 24
            background: null

            RowLayout {
                anchors.fill: parent
                spacing: 8

                FormattedButton {
                    objectName: "closeDiscard"
                    text: qsTr("Discard")
                    toolTipText: qsTr("Close without saving")
                    onClicked: {
                        closeQuestion.close();
                        root.closeConfirmed = true;
                        root.close();
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                FormattedButton {
                    objectName: "closeCancel"
                    text: qsTr("Cancel")
                    toolTipText: qsTr("Keep the window open")
                    onClicked: closeQuestion.reject()
                }

                InvertedButton {
                    objectName: "closeSave"
                    text: qsTr("Save")
                    toolTipText: qsTr("Write the changes to the remote, then close")
                    onClicked: {
                        root.save();
                        if (settings.unsaved_changes) {
                            closeQuestion.saveFailed = true;
                            return;
                        }
                        closeQuestion.close();
                        root.closeConfirmed = true;
                        root.close();
                    }
                }
            }
        }
    }
}
