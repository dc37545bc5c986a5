import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "controls"
import "formattedComponents"
import "../dividers"
import "../style"

// The top of the window: the logo, which remote is connected with its
// firmware, whether there are unsaved changes, and the newest message.
FlatPane {
    id: root

    readonly property bool remoteRead: main.family_type !== "unknown"
    // The remote is connected but its settings file cannot be read.
    property bool damagedFile: false
    // -1 for the theme the program started with, else a Material theme.
    property int themeChoice: -1

    readonly property var themes: [
        { value: -1, text: qsTr("Automatic"), detail: qsTr("The system's theme, or the one the Material style is told to use") },
        { value: Material.Light, text: qsTr("Light"), detail: "" },
        { value: Material.Dark, text: qsTr("Dark"), detail: "" }
    ]

    signal themeChosen(int choice)

    leftPadding: 24
    rightPadding: 24
    topPadding: 12
    bottomPadding: 12
    background: Rectangle {
        // Drawn as the rounded rectangles are (see HorizontalDivider).
        antialiasing: true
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
                // Elided when narrow; its long texts do not widen the window.
                Layout.preferredWidth: 110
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
                    text: {
                        if (root.damagedFile)
                            return qsTr("Connected; its settings file cannot be read");
                        if (!root.remoteRead)
                            return qsTr("Plug it in while holding its config button");
                        const version = qsTr("Firmware %1").arg(main.firmware_version === "" ? qsTr("unknown") : main.firmware_version);
                        return main.settings_loaded ? version : qsTr("%1 (not connected)").arg(version);
                    }
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Style.secondaryText(root)
                }
            }

            // Whether the window holds changes the remote does not have yet.
            Rectangle {
                id: status

                readonly property color tone: EditSession.differs_from_remote ? root.Material.accentColor : root.Material.hintTextColor

                objectName: "unsavedStatus"
                // As wide as its widest text, so that the window's least
                // width does not change with it.
                implicitWidth: Math.max(statusRow.implicitWidth, widestStatus.width + 16) + 24
                implicitHeight: 32
                radius: 16
                color: Qt.rgba(tone.r, tone.g, tone.b, EditSession.differs_from_remote ? 0.14 : 0.08)
                Accessible.role: Accessible.StaticText
                Accessible.name: statusText.text

                TextMetrics {
                    id: widestStatus

                    font.family: statusText.font.family
                    font.pixelSize: statusText.font.pixelSize
                    font.weight: Font.DemiBold
                    text: qsTr("No unsaved changes")
                }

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

                        // One pair of words whether or not a remote is connected.
                        text: EditSession.differs_from_remote ? qsTr("Unsaved changes") : qsTr("No unsaved changes")
                        color: EditSession.differs_from_remote ? Style.accentText(root) : root.Material.foreground
                        font.weight: EditSession.differs_from_remote ? Font.DemiBold : Font.Normal
                    }
                }
            }

            FormattedButton {
                id: themeButton

                objectName: "themeButton"
                text: qsTr("Theme")
                icon.source: "../assets/dropdown-carot.png"
                LayoutMirroring.enabled: true
                flat: true
                toolTipText: qsTr("Light, dark, or automatic; now %1").arg(root.themes.find(theme => theme.value === root.themeChoice).text.toLowerCase())
                Accessible.role: Accessible.ButtonMenu
                onClicked: {
                    if (!themeMenuLoader.item)
                        themeMenuLoader.setSource("controls/ThemeMenu.qml", { header: root, button: themeButton });
                    themeMenuLoader.item.open();
                }

                // Made when first opened.
                Loader {
                    id: themeMenuLoader
                }
            }
        }

        ErrorText {
            objectName: "statusBand"
            Layout.fillWidth: true
            // Wraps to the width there is; a long message does not widen the window.
            Layout.preferredWidth: 0
            damagedFile: root.damagedFile
        }
    }
}
