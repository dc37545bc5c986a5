import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../formattedComponents"

// Asked before an export replaces a file that exists already, whatever file
// dialog the system gave (some ask nothing, and the name written may differ
// from the one chosen by the ".json" added to it). Made when first needed.
Dialog {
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

    contentItem: Label {
        objectName: "replaceQuestionText"
        text: qsTr("The file %1 exists already. Replace its content with the settings shown? What it holds now is lost.").arg(root.path)
        wrapMode: Text.Wrap
        font.pixelSize: 15
    }

    footer: DialogButtonBox {
        FormattedButton {
            objectName: "replaceFile"
            text: qsTr("Replace")
            toolTipText: qsTr("Write the settings shown over the existing file")
            onClicked: {
                root.close();
                root.replaceChosen(root.url, root.path);
            }
        }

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
    }

    onRejected: root.keepChosen(root.path)
    onOpened: keepButton.forceActiveFocus()
}
