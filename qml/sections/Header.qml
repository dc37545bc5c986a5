import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "controls"
import "../dividers"

// The top of the window: the logo, which remote is connected with its
// firmware, whether there are unsaved changes, and the newest message.
Pane {
    id: root

    readonly property bool remoteRead: main.family_type !== "unknown"

    leftPadding: 24
    rightPadding: 24
    topPadding: 12
    bottomPadding: 12
    Material.elevation: 0
    background: Rectangle {
        color: root.Material.dialogColor

        HorizontalDivider {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Image {
                Layout.preferredWidth: 208
                Layout.preferredHeight: 40
                source: root.Material.theme === Material.Dark ? "../assets/logo-dark.png" : "../assets/logo.png"
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Lumenstave")
            }

            VerticalGrayDivider {
                Layout.preferredHeight: 40
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0

                Label {
                    objectName: "familyLabel"
                    Layout.fillWidth: true
                    text: root.remoteRead ? qsTr("%1 remote").arg(main.family_type) : qsTr("No remote read yet")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.Medium
                }

                Label {
                    objectName: "versionLabel"
                    Layout.fillWidth: true
                    text: root.remoteRead ? qsTr("Firmware %1").arg(main.firmware_version === "" ? qsTr("unknown") : main.firmware_version)
                                          : qsTr("Plug it in while holding its config button")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.Material.secondaryTextColor
                }
            }

            // Whether the window holds changes the remote does not have yet.
            Rectangle {
                id: status

                readonly property color tone: settings.unsaved_changes ? root.Material.accentColor : root.Material.hintTextColor

                objectName: "unsavedStatus"
                implicitWidth: statusRow.implicitWidth + 24
                implicitHeight: 32
                radius: 16
                color: Qt.rgba(tone.r, tone.g, tone.b, settings.unsaved_changes ? 0.14 : 0.08)
                Accessible.role: Accessible.StaticText
                Accessible.name: statusText.text

                RowLayout {
                    id: statusRow

                    anchors.centerIn: parent
                    spacing: 8

                    Rectangle {
                        Layout.preferredWidth: 8
                        Layout.preferredHeight: 8
                        radius: 4
                        color: status.tone
                    }

                    Label {
                        id: statusText

                        text: settings.unsaved_changes ? qsTr("Unsaved changes")
                                                       : root.remoteRead && main.error_text === "" ? qsTr("Same as on the remote")
                                                                         : qsTr("No changes")
                        color: settings.unsaved_changes ? root.Material.accentColor : root.Material.foreground
                        font.weight: settings.unsaved_changes ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }

        ErrorText {
            Layout.fillWidth: true
        }
    }
}
