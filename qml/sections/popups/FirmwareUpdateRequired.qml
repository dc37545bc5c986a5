import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// Tells that newer firmware is out, and how to put it on the remote.
Dialog {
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
    modal: true

    // A dark scrim in the dark theme too, so the pop-up stands out.
    Overlay.modal: Rectangle {
        readonly property color shade: Material.dropShadowColor

        color: Material.theme === Material.Dark ? Qt.rgba(shade.r, shade.g, shade.b, 0.6) : Material.backgroundDimColor
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(512, (Overlay.overlay ? Overlay.overlay.width : 512) - 32)
    padding: 24
    topPadding: 16
    bottomPadding: 8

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
            color: root.Material.secondaryTextColor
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
                text: qsTr("Later")
                toolTipText: qsTr("Close and keep the current firmware")
                onClicked: root.reject()
            }

            Item {
                Layout.fillWidth: true
            }

            FormattedButton {
                objectName: "requiredDownload"
                text: qsTr("Download page")
                toolTipText: qsTr("Open the firmware download page in your browser")
                onClicked: root.downloadRequested()
            }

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
        }
    }
}
