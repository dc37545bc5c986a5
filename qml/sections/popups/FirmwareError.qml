import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// Tells that the version check or the firmware update did not succeed, and
// what to try next.
Dialog {
    id: root

    // True when an update failed, false when the check failed.
    property bool duringUpdate: false

    signal downloadRequested()

    objectName: "firmwareError"
    title: duringUpdate ? qsTr("Firmware update failed") : qsTr("Could not check for updates")
    modal: true

    // A dark scrim in the dark theme too, so the pop-up stands out.
    Overlay.modal: Rectangle {
        readonly property color shade: Material.dropShadowColor

        color: Material.theme === Material.Dark ? Qt.rgba(shade.r, shade.g, shade.b, 0.6) : Material.backgroundDimColor
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (Overlay.overlay ? Overlay.overlay.width : 480) - 32)
    padding: 24
    topPadding: 16
    bottomPadding: 8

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
            text: root.duringUpdate
                  ? qsTr("The update did not finish. Check that the remote is plugged in with its config button held and that the firmware file can be read, then try again.")
                  : qsTr("The newest version could not be read from the maker's site. Check your internet connection and try again, or look on the download page.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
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

            Item {
                Layout.fillWidth: true
            }

            FormattedButton {
                objectName: "errorDownload"
                text: qsTr("Download page")
                toolTipText: qsTr("Open the firmware download page in your browser")
                onClicked: root.downloadRequested()
            }

            InvertedButton {
                objectName: "errorClose"
                text: qsTr("Close")
                onClicked: root.reject()
            }
        }
    }
}
