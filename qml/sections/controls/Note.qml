import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// A short note that floats over the bottom of the window in the inverted
// theme, as a snackbar does: the outcome of a save, or news about the remote.
// It stays until it is dismissed or replaced; nothing moves for it.
Rectangle {
    id: root

    // "success", "failure" or "info"; empty while no note is shown.
    property string kind: ""
    property string text: ""

    function show(newKind, newText) {
        kind = newKind;
        text = newText;
    }

    function dismiss() {
        kind = "";
        text = "";
    }

    visible: text !== ""
    implicitHeight: row.implicitHeight + 16
    height: implicitHeight
    radius: 8
    z: 2
    Material.theme: parent && parent.Material.theme === Material.Dark ? Material.Light : Material.Dark
    color: Material.dialogColor
    border.width: kind === "failure" ? 2 : 0
    border.color: Style.error(root)

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12

        Image {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            visible: root.kind === "failure"
            source: "../../assets/error.png"
            fillMode: Image.PreserveAspectFit
            Accessible.ignored: true
        }

        Rectangle {
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            Layout.leftMargin: 7
            Layout.rightMargin: 7
            visible: root.kind !== "failure"
            radius: 5
            color: root.Material.accentColor
        }

        Label {
            objectName: "noteText"
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        FormattedButton {
            objectName: "noteDismiss"
            Layout.alignment: Qt.AlignVCenter
            text: qsTr("Dismiss")
            flat: true
            highlighted: true
            toolTipText: qsTr("Hide this note")
            onClicked: root.dismiss()
        }
    }
}
