import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// Asked before a backup replaces a settings file of the remote that cannot be
// read: which backup, and whether to write it. The backup brings the product
// number the damaged file no longer gives; the damaged file is kept as a
// backup first.
Dialog {
    id: root

    // From main.repair_backups(): maps of id, time, family and firmware.
    property var choices: []
    // Why the last attempt failed; empty before one.
    property string failure: ""

    readonly property var chosen: choices.length > 0 && picker.currentIndex >= 0 ? choices[picker.currentIndex] : null

    function choiceText(choice) {
        return qsTr("%1 (%2 remote, firmware %3)").arg(choice.time).arg(choice.family).arg(choice.firmware);
    }

    objectName: "repairFromBackup"
    title: qsTr("Restore the remote's settings from a backup?")
    modal: true

    // A dark scrim in the dark theme too, so the pop-up stands out.
    Overlay.modal: Rectangle {
        readonly property color shade: Material.dropShadowColor

        color: Material.theme === Material.Dark ? Qt.rgba(shade.r, shade.g, shade.b, 0.6) : Material.backgroundDimColor
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(520, (Overlay.overlay ? Overlay.overlay.width : 520) - 32)
    padding: 24
    topPadding: 16
    bottomPadding: 8

    onAboutToShow: {
        failure = "";
        picker.currentIndex = 0;
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: qsTr("The remote's settings file cannot be read. The backup you choose is written to the remote in its place, and the unreadable file is kept among the backups.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        ComboBox {
            id: picker

            objectName: "repairChoice"
            Layout.fillWidth: true
            model: root.choices.map(choice => root.choiceText(choice))
            Accessible.name: qsTr("Backup to restore")
        }

        Label {
            objectName: "repairFailure"
            Layout.fillWidth: true
            visible: root.failure !== ""
            text: qsTr("Nothing was restored: %1").arg(root.failure)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.Material.color(Material.Red, root.Material.theme === Material.Dark ? Material.Shade300 : Material.Shade700)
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
                objectName: "repairCancel"
                text: qsTr("Cancel")
                onClicked: root.reject()
            }

            InvertedButton {
                objectName: "repairConfirm"
                text: qsTr("Restore and save")
                enabled: root.chosen !== null && !main.busy
                onClicked: {
                    if (main.repair_from_backup(root.chosen.id))
                        root.accept();
                    else
                        root.failure = main.save_detail !== "" ? main.save_detail : main.error_text;
                }
            }
        }
    }
}
