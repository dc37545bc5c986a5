import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The frame that every dialog of the window shares: modal over a dim
// background, centred in the window, `preferredWidth` wide where the window
// has room (16 pixels clear of its edges otherwise), the same padding, and a
// footer row with `leadingButtons` at its left end and `buttons` at its right.
// The title is shown as plain text: it may hold a name of the person's own or
// a file's name, which the style's heading would take for markup.
Dialog {
    id: frame

    property int preferredWidth: 480
    property alias leadingButtons: leading.data
    property alias buttons: trailing.data

    modal: true
    Overlay.modal: DimBackground {}

    anchors.centerIn: Overlay.overlay
    width: Math.min(preferredWidth, (Overlay.overlay ? Overlay.overlay.width : preferredWidth) - 32)
    padding: 24
    topPadding: 16
    bottomPadding: 8

    header: Label {
        objectName: "dialogTitle"
        text: frame.title
        textFormat: Text.PlainText
        visible: frame.title !== ""
        elide: Text.ElideRight
        maximumLineCount: 1
        padding: 24
        bottomPadding: 0
        font.bold: true
        font.pixelSize: 16
    }

    footer: Pane {
        padding: 16
        leftPadding: 24
        rightPadding: 24
        background: null

        RowLayout {
            anchors.fill: parent
            spacing: 8

            RowLayout {
                id: leading

                spacing: 8
            }

            Item {
                Layout.fillWidth: true
            }

            RowLayout {
                id: trailing

                spacing: 8
            }
        }
    }
}
