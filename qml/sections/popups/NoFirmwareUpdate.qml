import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// Tells that the remote runs the newest firmware: after a check, or after an
// update that has finished.
Dialog {
    id: root

    // The version the remote runs now.
    property string version: ""
    // True after an update, false after a check.
    property bool updated: false

    objectName: "noFirmwareUpdate"
    title: updated ? qsTr("Firmware updated") : qsTr("Firmware is up to date")
    modal: true

    // A dark scrim in the dark theme too, so the pop-up stands out.
    Overlay.modal: Rectangle {
        readonly property color shade: Material.dropShadowColor

        color: Material.theme === Material.Dark ? Qt.rgba(shade.r, shade.g, shade.b, 0.6) : Material.backgroundDimColor
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(448, (Overlay.overlay ? Overlay.overlay.width : 448) - 32)
    padding: 24
    topPadding: 16
    bottomPadding: 8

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

    footer: Pane {
        padding: 16
        leftPadding: 24
        rightPadding: 24
        background: null

        RowLayout {
            anchors.fill: parent

            Item {
                Layout.fillWidth: true
            }

            InvertedButton {
                objectName: "noUpdateOk"
                text: qsTr("OK")
                onClicked: root.accept()
            }
        }
    }
}
