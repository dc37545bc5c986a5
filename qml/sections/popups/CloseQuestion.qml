import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// Asked when the window closes with changes the remote does not have.
// Made when first needed; `appWindow` is the window (main.qml).
DialogFrame {
    id: closeQuestion

    required property var appWindow

    property bool saveFailed: false

    objectName: "closeQuestion"
    title: qsTr("Save changes before closing?")

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: qsTr("The remote does not have your latest changes yet.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        Label {
            objectName: "closeSaveBlocked"
            Layout.fillWidth: true
            visible: !closeQuestion.appWindow.canSave
            text: qsTr("%1 Close without saving, or keep the window open and connect the remote.").arg(closeQuestion.appWindow.saveBlockedReason)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.secondaryText(closeQuestion)
        }

        Label {
            Layout.fillWidth: true
            visible: closeQuestion.saveFailed
            text: qsTr("Saving did not work: %1").arg(main.error_text)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.error(closeQuestion)
        }
    }

    leadingButtons: [
        FormattedButton {
            objectName: "closeDiscard"
            text: qsTr("Discard")
            toolTipText: qsTr("Close without saving")
            onClicked: {
                closeQuestion.close();
                closeQuestion.appWindow.closeConfirmed = true;
                closeQuestion.appWindow.close();
            }
        }
    ]

    buttons: [
        FormattedButton {
            objectName: "closeCancel"
            text: qsTr("Cancel")
            toolTipText: qsTr("Keep the window open")
            onClicked: closeQuestion.reject()
        },
        InvertedButton {
            objectName: "closeSave"
            text: qsTr("Save")
            toolTipText: qsTr("Write the changes to the remote, then close")
            enabled: closeQuestion.appWindow.canSave
            onClicked: {
                if (!closeQuestion.appWindow.save()) {
                    closeQuestion.saveFailed = true;
                    return;
                }
                closeQuestion.close();
                closeQuestion.appWindow.closeConfirmed = true;
                closeQuestion.appWindow.close();
            }
        }
    ]
}
