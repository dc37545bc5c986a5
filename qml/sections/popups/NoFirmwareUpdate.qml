import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// Tells that the remote runs the newest firmware: after a check, or after an
// update that has finished.
DialogFrame {
    id: root

    // The version the remote runs now.
    property string version: ""
    // True after an update, false after a check.
    property bool updated: false

    objectName: "noFirmwareUpdate"
    title: updated ? qsTr("Firmware updated") : qsTr("Firmware is up to date")

    preferredWidth: 448

    contentItem: Label {
        text: {
            if (!root.updated)
                return qsTr("Your remote runs version %1, the newest there is.").arg(root.version);
            return qsTr("The new firmware is on the remote, which restarts with it now. Its version shows at the top of the window once the remote is read again (it ran %1 before).").arg(root.version === "" ? qsTr("an unknown version") : root.version);
        }
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
    }

    buttons: [
        InvertedButton {
            objectName: "noUpdateOk"
            text: qsTr("OK")
            onClicked: root.accept()
        }
    ]
}
