import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// Tells that newer firmware is out, and how to put it on the remote.
DialogFrame {
    id: root

    property string installedVersion: ""
    property string newestVersion: ""
    // Off while no remote is connected.
    property bool canUpdate: true
    readonly property bool installedKnown: installedVersion !== "" && installedVersion !== "unknown"

    signal downloadRequested()
    signal updateRequested()

    objectName: "firmwareUpdateRequired"
    title: qsTr("Firmware update available")

    preferredWidth: 512

    contentItem: ColumnLayout {
        spacing: 16

        Label {
            Layout.fillWidth: true
            text: root.installedKnown
                  ? qsTr("Version %1 is out; your remote runs %2.").arg(root.newestVersion).arg(root.installedVersion)
                  : qsTr("Version %1 is out. Connect the remote to see which version it runs.").arg(root.newestVersion)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("1. Download the firmware file from the download page.\n"
                       + "2. Plug in the remote while holding its config button.\n"
                       + "3. Choose Update from file and pick the downloaded file. Keep the remote plugged in until the update has finished.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.2
            color: Style.secondaryText(root)
        }
    }

    leadingButtons: [
        FormattedButton {
            text: qsTr("Later")
            toolTipText: qsTr("Close and keep the current firmware")
            onClicked: root.reject()
        }
    ]

    buttons: [
        FormattedButton {
            objectName: "requiredDownload"
            text: qsTr("Download page")
            toolTipText: qsTr("Open the firmware download page in your browser")
            onClicked: root.downloadRequested()
        },
        InvertedButton {
            objectName: "requiredUpdate"
            text: qsTr("Update from file…")
            enabled: root.canUpdate
            toolTipText: qsTr("Choose the downloaded firmware file and put it on the remote")
            onClicked: {
                root.close();
                root.updateRequested();
            }
        }
    ]
}
