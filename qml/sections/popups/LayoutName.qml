import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// Asks for a layout's name: to keep the keystrokes shown under it, or to
// rename a layout. Enter takes the name, Escape cancels. A name the layouts
// cannot take keeps the dialog open with the reason under the field.
DialogFrame {
    id: root

    // The layout being renamed; empty when saving a new one.
    property string oldName: ""
    readonly property bool renaming: oldName !== ""
    readonly property string typed: nameField.text.trim()

    signal nameChosen(string name, string oldName)

    // Opens it, with `name` in the field.
    function ask(name, renamed) {
        oldName = renamed;
        nameField.text = name;
        problem.text = "";
        open();
    }

    // Shows why the name was not taken; the dialog stays open.
    function refuse(reason) {
        problem.text = reason;
        nameField.forceActiveFocus();
        nameField.selectAll();
    }

    function accept() {
        if (root.typed !== "")
            root.nameChosen(root.typed, root.oldName);
    }

    objectName: "layoutName"
    title: renaming ? qsTr("Rename the layout “%1”").arg(oldName) : qsTr("Save layout as")

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: root.renaming ? qsTr("The layout's new name:")
                                : qsTr("Keeps the six keystrokes and the delay shown under a name of your own. Nothing is sent to the remote.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        Label {
            Layout.topMargin: 4
            text: qsTr("Name")
            font.weight: Font.Medium
            color: Style.secondaryText(root)
        }

        TextField {
            id: nameField

            objectName: "layoutNameField"
            Layout.fillWidth: true
            placeholderText: qsTr("For example: Keynote talk")
            selectByMouse: true
            maximumLength: 1000
            Accessible.name: qsTr("Layout name")
            Accessible.description: problem.text
            onAccepted: root.accept()
            onTextEdited: problem.text = ""
        }

        Label {
            id: problem

            objectName: "layoutNameProblem"
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.error(root)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    buttons: [
        FormattedButton {
            objectName: "layoutNameCancel"
            text: qsTr("Cancel")
            toolTipText: root.renaming ? qsTr("Keep the layout's name") : qsTr("Keep nothing")
            onClicked: root.reject()
        },
        InvertedButton {
            objectName: "layoutNameAccept"
            text: root.renaming ? qsTr("Rename") : qsTr("Save layout")
            toolTipText: root.renaming ? qsTr("Give the layout this name") : qsTr("Keep the keystrokes and delay shown under this name")
            enabled: root.typed !== ""
            onClicked: root.accept()
        }
    ]

    onOpened: {
        nameField.forceActiveFocus();
        nameField.selectAll();
    }
}
