import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "formattedComponents"
import "../dividers"

// The bottom of the window: the maker's pages on the left; Revert, Restore
// defaults and Save on the right.
Pane {
    id: root

    // How the save shortcut reads on this system ("Ctrl+S").
    property string saveShortcutText: qsTr("Ctrl+S")

    signal saveRequested()
    signal revertRequested()

    leftPadding: 16
    rightPadding: 24
    topPadding: 4
    bottomPadding: 4
    Material.elevation: 0
    background: Rectangle {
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
            text: qsTr("Website")
            flat: true
            highlighted: true
            toolTipText: qsTr("Open the maker's website in your browser")
            onClicked: main.open_website()
        }

        FormattedButton {
            objectName: "documentationLink"
            text: qsTr("Documentation")
            icon.source: "../assets/help.png"
            flat: true
            highlighted: true
            toolTipText: qsTr("Open the remote's documentation in your browser")
            onClicked: main.open_documentation_site()
        }

        Item {
            Layout.fillWidth: true
        }

        FormattedButton {
            objectName: "revertButton"
            text: qsTr("Revert")
            enabled: settings.unsaved_changes
            toolTipText: qsTr("Bring back the settings last read from or saved to the remote")
            onClicked: root.revertRequested()
        }

        FormattedButton {
            objectName: "restoreDefaultsButton"
            text: qsTr("Restore defaults")
            toolTipText: qsTr("Put back the remote's default keystrokes, delay and light cues; nothing is written until you save")
            onClicked: main.restore_defaults()
        }

        VerticalGrayDivider {
            Layout.preferredHeight: 24
        }

        InvertedButton {
            objectName: "saveButton"
            text: qsTr("Save")
            toolTipText: qsTr("Write the settings to the remote (%1)").arg(root.saveShortcutText)
            Accessible.description: settings.unsaved_changes ? qsTr("There are unsaved changes") : ""
            onClicked: root.saveRequested()
        }
    }
}
