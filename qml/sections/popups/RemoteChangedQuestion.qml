import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "../formattedComponents"
import "../../style"

// Asked when a save finds that another program changed the remote's settings
// file since the window read it: the person's edits would write over that
// program's settings. Made when first needed; `appWindow` is the window
// (main.qml).
DialogFrame {
    id: remoteChangedQuestion

    required property var appWindow

    objectName: "remoteChangedQuestion"
    title: qsTr("The remote's settings were changed")
    preferredWidth: 520

    onOpened: cancelButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            objectName: "remoteChangedText"
            Layout.fillWidth: true
            text: qsTr("Another program changed the remote's settings after this window read them. Saving now writes your changes over that program's settings.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Read theirs shows the remote's settings as they are now and drops your unsaved changes.")
            wrapMode: Text.Wrap
            color: Style.secondaryText(remoteChangedQuestion)
        }
    }

    leadingButtons: [
        FormattedButton {
            objectName: "remoteChangedReadTheirs"
            text: qsTr("Read theirs")
            toolTipText: qsTr("Show the remote's settings as they are now; your unsaved changes are dropped")
            onClicked: {
                remoteChangedQuestion.close();
                EditSession.take_remote();
            }
        }
    ]

    buttons: [
        FormattedButton {
            id: cancelButton

            objectName: "remoteChangedCancel"
            text: qsTr("Cancel")
            toolTipText: qsTr("Write nothing; keep your changes on the screen")
            onClicked: remoteChangedQuestion.reject()
        },
        InvertedButton {
            objectName: "remoteChangedOverwrite"
            text: qsTr("Overwrite")
            toolTipText: qsTr("Write your changes to the remote over the other program's settings")
            onClicked: {
                remoteChangedQuestion.close();
                EditSession.save_over_remote_change();
            }
        }
    ]
}
