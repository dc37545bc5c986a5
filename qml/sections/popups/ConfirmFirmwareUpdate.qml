import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import Qt.labs.folderlistmodel
import "../formattedComponents"
import "../../style"

// Asks before a firmware update starts: which file goes to the remote, how
// large it is, and which version the remote runs now.
DialogFrame {
    id: root

    // The chosen file, as a file URL ("file:///…").
    property string fileUrl: ""
    property string installedVersion: ""
    property bool remoteConnected: true

    readonly property string fileName: decodeURIComponent(fileUrl.substring(fileUrl.lastIndexOf("/") + 1))
    readonly property bool looksLikeFirmware: /\.(bin|uf2)$/i.test(fileName)
    // The file's size in bytes, or -1 while it is not known.
    readonly property real fileSize: {
        if (files.status !== FolderListModel.Ready)
            return -1;
        for (let i = 0; i < files.count; ++i) {
            if (files.get(i, "fileName") === fileName)
                return files.get(i, "fileSize");
        }
        return -1;
    }

    signal confirmed(string fileUrl)

    // In binary units, as the file dialog gives them.
    function sizeText(bytes) {
        return Words.size(bytes);
    }

    objectName: "confirmFirmwareUpdate"
    title: qsTr("Update the remote's firmware?")

    preferredWidth: 512

    // Lists the chosen file's folder, to learn the file's size.
    FolderListModel {
        id: files

        folder: root.fileUrl.substring(0, root.fileUrl.lastIndexOf("/"))
        showDirs: false
        showHidden: true
    }

    contentItem: ColumnLayout {
        spacing: 12

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 16
            rowSpacing: 4

            Label {
                text: qsTr("File")
                color: Style.secondaryText(root)
            }

            Label {
                objectName: "confirmFileName"
                Layout.fillWidth: true
                text: root.fileName
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.weight: Font.Medium
            }

            Label {
                text: qsTr("Size")
                color: Style.secondaryText(root)
            }

            Label {
                objectName: "confirmFileSize"
                Layout.fillWidth: true
                text: root.sizeText(root.fileSize)
            }

            Label {
                text: qsTr("Installed now")
                color: Style.secondaryText(root)
            }

            Label {
                objectName: "confirmInstalledVersion"
                Layout.fillWidth: true
                text: root.installedVersion === "" || root.installedVersion === "unknown" ? qsTr("unknown")
                                                                                        : root.installedVersion
                textFormat: Text.PlainText
            }
        }

        Label {
            objectName: "confirmNotFirmware"
            Layout.fillWidth: true
            visible: !root.looksLikeFirmware
            text: qsTr("This file does not look like a firmware image (.bin or .uf2). Use only a file from the maker's download page.")
            wrapMode: Text.Wrap
            color: Style.warning(root)
        }

        Label {
            Layout.fillWidth: true
            text: root.remoteConnected
                  ? qsTr("The remote restarts into its update mode and then gets this file. This can take a few minutes: keep the remote plugged in until the update has finished.")
                  : qsTr("The remote is not connected. Plug it in while holding its config button, then update.")
            wrapMode: Text.Wrap
            color: Style.secondaryText(root)
        }
    }

    buttons: [
        FormattedButton {
            objectName: "confirmCancel"
            text: qsTr("Cancel")
            toolTipText: qsTr("Keep the firmware the remote has")
            onClicked: root.reject()
        },
        InvertedButton {
            objectName: "confirmUpdate"
            text: qsTr("Update")
            enabled: root.remoteConnected
            toolTipText: qsTr("Put this file on the remote as its firmware")
            onClicked: {
                root.close();
                root.confirmed(root.fileUrl);
            }
        }
    ]
}
