import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// A short note in the inverted theme, as a snackbar: the outcome of a save,
// or news about the remote. A failure stays until it is dismissed or
// replaced; other notes go by themselves after `hideAfter` milliseconds,
// though not while the pointer rests on them or their Dismiss button has the
// focus.
Rectangle {
    id: root

    // "success", "failure" or "info"; empty while no note is shown.
    property string kind: ""
    property string text: ""
    property int hideAfter: 8000
    // Whether it is on its way out by itself.
    readonly property alias autoHiding: hideTimer.running

    function show(newKind, newText) {
        kind = newKind;
        text = newText;
        if (newKind === "failure")
            hideTimer.stop();
        else
            hideTimer.restart();
    }

    function dismiss() {
        // The focus moves on rather than vanish with the button.
        if (dismissButton.activeFocus) {
            const next = dismissButton.nextItemInFocusChain(true);
            if (next && next !== dismissButton)
                next.forceActiveFocus(Qt.TabFocusReason);
        }
        kind = "";
        text = "";
    }

    Timer {
        id: hideTimer

        interval: root.hideAfter
        onTriggered: {
            if (root.kind === "failure" || !root.visible)
                return;
            if (hover.hovered || dismissButton.activeFocus)
                restart();
            else
                root.dismiss();
        }
    }

    HoverHandler {
        id: hover
    }

    visible: text !== ""
    implicitHeight: row.implicitHeight + 16
    radius: 8
    Material.theme: parent && parent.Material.theme === Material.Dark ? Material.Light : Material.Dark
    color: Material.dialogColor
    border.width: kind === "failure" ? 2 : 0
    border.color: Style.error(root)

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    // While no note is shown there is nothing to read.
    Accessible.ignored: text === ""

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
            id: dismissButton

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
