import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// The program's version and where it keeps its files (the `folders` object).
DialogFrame {
    id: root

    objectName: "aboutBox"
    title: qsTr("About Lumenstave Configuration")

    preferredWidth: 560

    contentItem: ColumnLayout {
        spacing: 10

        Label {
            Layout.fillWidth: true
            text: folders.program_version === "" ? qsTr("Version unknown") : qsTr("Version %1").arg(folders.program_version)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        Label {
            Layout.fillWidth: true
            text: folders.legacy
                  ? qsTr("Your files are kept where earlier versions kept them:")
                  : qsTr("Your files are kept here:")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 6

            Repeater {
                model: [
                    { what: qsTr("Settings (config.json)"), where: folders.config_folder },
                    { what: qsTr("Layouts and backups"), where: folders.data_folder },
                    { what: qsTr("Window state"), where: folders.state_folder },
                    { what: qsTr("Logs"), where: folders.log_folder }
                ]

                delegate: Item {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.columnSpan: 2
                    implicitHeight: row.implicitHeight

                    RowLayout {
                        id: row
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 12

                        Label {
                            Layout.preferredWidth: 170
                            text: modelData.what
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            opacity: 0.8
                        }
                        // Selectable, so that the path can be copied.
                        TextEdit {
                            objectName: "aboutFolder" + index
                            Layout.fillWidth: true
                            text: modelData.where
                            textFormat: Text.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: Text.WrapAnywhere
                            color: root.Material.foreground
                            selectionColor: root.Material.accent
                            font.pixelSize: 14
                            activeFocusOnTab: true
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.what + ": " + modelData.where
                        }
                    }
                }
            }
        }
    }

    buttons: [
        InvertedButton {
            objectName: "aboutOk"
            text: qsTr("OK")
            onClicked: root.accept()
        }
    ]
}
