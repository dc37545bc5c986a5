import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The newest message about the remote, beside the error sign, on a tinted
// band. Hidden while there is no message.
Rectangle {
    id: root

    readonly property string message: main.error_text

    visible: message !== ""
    implicitWidth: row.implicitWidth + 2 * 16
    implicitHeight: row.implicitHeight + 2 * 8
    radius: 8
    color: {
        const red = Material.color(Material.Red);
        return Qt.rgba(red.r, red.g, red.b, Material.theme === Material.Dark ? 0.22 : 0.1);
    }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        Image {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            source: "../../assets/error.png"
            fillMode: Image.PreserveAspectFit
            Accessible.ignored: true
        }

        Label {
            objectName: "errorTextLabel"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
