import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// Tells that the version check or the firmware update did not succeed (or
// was cancelled), what that left on the remote, and what to try next.
DialogFrame {
    id: root

    // True when an update failed, false when the check failed.
    property bool duringUpdate: false
    // The person cancelled it.
    property bool cancelled: false
    // The update had asked the remote to restart into its update mode, where
    // it may still wait for firmware.
    property bool remoteRestarted: false
    // A file the update left on the remote and could not remove ("" for none).
    property string leftover: ""
    // What the version check failed of (main.firmware_check_failure).
    property string checkFailure: ""

    readonly property string message: {
        if (!duringUpdate) {
            if (cancelled)
                return qsTr("The check was cancelled, so the newest version is not known. Check again, or look on the download page.");
            switch (checkFailure) {
            case "no_network":
                return qsTr("The maker's site could not be reached: this computer seems to have no connection to the internet. Connect, then check again.");
            case "no_answer":
                return qsTr("The maker's page did not answer as it should. Try again later, or look on the download page.");
            case "no_version":
                return qsTr("The maker's page answered, but it did not hold a version number. Try again later, or look on the download page.");
            case "unavailable":
                return qsTr("This computer could not ask the maker's page: the program's web access is missing. Look on the download page instead.");
            default:
                return qsTr("The newest version could not be read from the maker's page. Try again, or look on the download page.");
            }
        }
        const left = leftover === "" ? qsTr("No part of the new firmware was left on the remote.")
                   : leftover === "REBOOT.TXT" ? qsTr("The request to restart (REBOOT.TXT) could not be removed from the remote.")
                   : qsTr("A partial copy of the firmware (%1) is still on the remote and could not be removed; delete it when the remote shows up again.").arg(leftover);
        if (cancelled && remoteRestarted)
            return qsTr("The update was cancelled. %1 The remote may already be restarting into its update mode, or be waiting there: unplug it and plug it in again to leave that mode with its old firmware, or run the update again.").arg(left);
        if (cancelled)
            return qsTr("The update was cancelled before the remote restarted, and the request to restart was taken back: the remote stays as it was.");
        if (remoteRestarted)
            return qsTr("The update did not finish. %1 The remote had already been asked to restart into its update mode and may still be waiting there: unplug it and plug it in again to leave that mode with its old firmware, check that the firmware file can be read, then run the update again.").arg(left);
        return qsTr("The update did not finish; nothing on the remote was changed. Check that the remote is plugged in with its config button held and that the firmware file can be read, then try again.");
    }

    signal downloadRequested()

    objectName: "firmwareError"
    title: duringUpdate ? (cancelled ? qsTr("Firmware update cancelled") : qsTr("Firmware update failed"))
                        : (cancelled ? qsTr("Check cancelled") : qsTr("Could not check for updates"))

    contentItem: RowLayout {
        spacing: 16

        Image {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            source: "../../assets/error.png"
            Accessible.ignored: true
        }

        Label {
            objectName: "firmwareErrorText"
            Layout.fillWidth: true
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }
    }

    buttons: [
        FormattedButton {
            objectName: "errorDownload"
            text: qsTr("Download page")
            toolTipText: qsTr("Open the firmware download page in your browser")
            onClicked: root.downloadRequested()
        },
        InvertedButton {
            objectName: "errorClose"
            text: qsTr("Close")
            onClicked: root.reject()
        }
    ]
}
