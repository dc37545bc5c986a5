import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "formattedComponents"
import "../dividers"
import "../style"

// The bottom of the window: the maker's pages on the left;
// Revert, Restore defaults and Save on the right, with the reason when Save is
// off.
FlatPane {
    id: root

    // How the save shortcut reads on this system ("Ctrl+S").
    property string saveShortcutText: qsTr("Ctrl+S")
    property bool canSave: true
    property string saveBlockedReason: ""

    signal saveRequested()

    // Opens the About box.
    function openAbout() {
        aboutLoader.active = true;
        aboutLoader.item.open();
    }
    signal revertRequested()
    signal restoreDefaultsRequested()

    leftPadding: 16
    rightPadding: 24
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        // Drawn as the rounded rectangles are (see HorizontalDivider).
        antialiasing: true
        color: root.Material.dialogColor

        HorizontalDivider {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8

        FormattedButton {
            objectName: "websiteLink"
            enabled: !main.busy
            text: qsTr("Website")
            flat: true
            highlighted: true
            toolTipAbove: true
            toolTipText: qsTr("Open the maker's website in your browser")
            onClicked: main.open_website()
        }

        FormattedButton {
            objectName: "documentationLink"
            enabled: !main.busy
            text: qsTr("Documentation")
            icon.source: "../assets/help.png"
            flat: true
            highlighted: true
            toolTipAbove: true
            toolTipText: qsTr("Open the remote's documentation in your browser")
            onClicked: main.open_documentation_site()
        }

        FormattedButton {
            objectName: "aboutButton"
            text: qsTr("About")
            flat: true
            highlighted: true
            toolTipAbove: true
            toolTipText: qsTr("The version, and where your settings, layouts, backups and logs are kept")
            onClicked: root.openAbout()

            // Inside the button, so that the footer's pane keeps its one
            // row as its content.
            Loader {
                id: aboutLoader

                active: false
                source: "popups/About.qml"
            }
        }

        // Why Save is off, where the person looks for Save.
        Label {
            objectName: "saveBlockedReason"
            Layout.fillWidth: true
            // Takes what room there is, elided; it never widens the window.
            Layout.preferredWidth: 0
            horizontalAlignment: Text.AlignRight
            visible: !root.canSave
            Accessible.ignored: !visible
            text: root.saveBlockedReason
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Style.secondaryText(root)
        }

        Item {
            Layout.fillWidth: true
            visible: root.canSave
        }

        FormattedButton {
            objectName: "revertButton"
            text: qsTr("Revert")
            enabled: EditSession.differs_from_remote
            toolTipAbove: true
            toolTipText: qsTr("Bring back the settings last read from or saved to the remote (Ctrl+Z undoes one change)")
            onClicked: root.revertRequested()
        }

        FormattedButton {
            objectName: "restoreDefaultsButton"
            enabled: !main.busy
            text: qsTr("Restore defaults")
            toolTipAbove: true
            toolTipText: qsTr("Put back the remote's default keystrokes, delay and light cues; nothing is written until you save")
            onClicked: root.restoreDefaultsRequested()
        }

        VerticalGrayDivider {
            Layout.preferredHeight: 24
        }

        InvertedButton {
            objectName: "saveButton"
            text: qsTr("Save")
            enabled: root.canSave
            toolTipAbove: true
            toolTipText: qsTr("Write the settings to the remote (%1)").arg(root.saveShortcutText)
            Accessible.description: !root.canSave ? root.saveBlockedReason
                                    : EditSession.differs_from_remote ? qsTr("There are unsaved changes") : ""
            onClicked: root.saveRequested()
        }
    }
}
