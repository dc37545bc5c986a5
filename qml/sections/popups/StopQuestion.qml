import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// Asked when the window closes during a firmware update. Made when first
// needed; `appWindow` is the window (main.qml).
DialogFrame {
    id: stopQuestion

    required property var appWindow

    objectName: "stopQuestion"
    title: qsTr("Stop the firmware update?")

    // The update ended by itself meanwhile: its outcome shows instead.
    Connections {
        target: stopQuestion.appWindow.firmwareSection

        function onInProgressChanged() {
            if (!stopQuestion.appWindow.firmwareSection.inProgress)
                stopQuestion.reject();
        }
    }

    contentItem: Label {
        objectName: "stopQuestionText"
        text: {
            switch (main.firmware_step) {
            case "waiting":
                return qsTr("The remote has been asked to restart into its update mode and may already wait there for its firmware. If you stop now, it keeps its old firmware but stays in that mode until you unplug it and plug it in again. You can run the update again later.");
            case "copying":
                return qsTr("The firmware is being copied to the remote. If you stop now, the part already copied is removed, the remote keeps its old firmware and stays in its update mode until you unplug it and plug it in again.");
            case "syncing":
            case "checking":
                return qsTr("The firmware is already written to the remote; only the last step is left. The window closes as soon as it is done.");
            default:
                return qsTr("If you stop now, the remote keeps its old firmware. If it has already restarted into its update mode, unplug it and plug it in again to leave that mode.");
            }
        }
        wrapMode: Text.Wrap
        font.pixelSize: 15
    }

    leadingButtons: [
        FormattedButton {
            objectName: "stopAndClose"
            text: qsTr("Stop and close")
            toolTipText: qsTr("Stop the update and close the window once it has stopped")
            onClicked: {
                stopQuestion.close();
                stopQuestion.appWindow.firmwareSection.stop();
            }
        }
    ]

    buttons: [
        InvertedButton {
            objectName: "keepUpdating"
            text: qsTr("Keep updating")
            toolTipText: qsTr("Go on with the update and keep the window open")
            focus: true
            onClicked: stopQuestion.reject()
        }
    ]
}
