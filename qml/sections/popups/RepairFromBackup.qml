import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// Asked before a backup replaces a settings file of the remote that cannot be
// read: which backup, and whether to write it. The backup brings the product
// number the damaged file no longer gives; the damaged file is kept as a
// backup first.
DialogFrame {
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

    preferredWidth: 520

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
            Component.onCompleted: contentItem.Accessible.name = Qt.binding(() => picker.Accessible.name)
        }

        Label {
            objectName: "repairFailure"
            Layout.fillWidth: true
            visible: root.failure !== ""
            text: qsTr("Nothing was restored: %1").arg(root.failure)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.error(root)
        }
    }

    buttons: [
        FormattedButton {
            objectName: "repairCancel"
            text: qsTr("Cancel")
            onClicked: root.reject()
        },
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
    ]
}
