import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../formattedComponents"

// Asked before an export replaces a file that exists already, whatever file
// dialog the system gave (some ask nothing, and the name written may differ
// from the one chosen by the ".json" added to it). Made when first needed.
DialogFrame {
    id: root

    // The file that would be replaced, and the dialog's URL that names it.
    property string path: ""
    property string url: ""

    signal replaceChosen(string url, string path)
    signal keepChosen(string path)

    function ask(chosenUrl, targetPath) {
        url = chosenUrl;
        path = targetPath;
        open();
    }

    objectName: "replaceQuestion"
    title: qsTr("Replace the existing file?")

    contentItem: Label {
        objectName: "replaceQuestionText"
        text: qsTr("The file %1 exists already. Replace its content with the settings shown? What it holds now is lost.").arg(root.path)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
    }

    buttons: [
        FormattedButton {
            objectName: "replaceFile"
            text: qsTr("Replace")
            toolTipText: qsTr("Write the settings shown over the existing file")
            onClicked: {
                root.close();
                root.replaceChosen(root.url, root.path);
            }
        },
        InvertedButton {
            id: keepButton

            objectName: "keepFile"
            text: qsTr("Keep the file")
            toolTipText: qsTr("Leave the existing file as it is; nothing is exported")
            focus: true
            onClicked: {
                root.close();
                root.keepChosen(root.path);
            }
        }
    ]

    onRejected: root.keepChosen(root.path)
    onOpened: keepButton.forceActiveFocus()
}
