import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../formattedComponents"

// A yes-or-no question about a layout: replace one of the same name, or
// delete one. The safe answer has the focus, so that Enter or Escape keeps
// everything as it is.
DialogFrame {
    id: root

    property alias text: question.text
    property string confirmText: ""
    property string confirmToolTip: ""
    property string keepText: qsTr("Keep it")

    signal confirmed()

    // Asks with `heading` and `body`; `confirm` is the button that acts.
    function ask(heading, body, confirm, tip) {
        title = heading;
        text = body;
        confirmText = confirm;
        confirmToolTip = tip;
        open();
    }

    objectName: "layoutQuestion"

    contentItem: Label {
        id: question

        objectName: "layoutQuestionText"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
    }

    buttons: [
        FormattedButton {
            objectName: "layoutQuestionConfirm"
            text: root.confirmText
            toolTipText: root.confirmToolTip
            onClicked: {
                root.close();
                root.confirmed();
            }
        },
        InvertedButton {
            id: keepButton

            objectName: "layoutQuestionKeep"
            text: root.keepText
            toolTipText: qsTr("Change nothing")
            onClicked: root.reject()
        }
    ]

    onOpened: keepButton.forceActiveFocus()
}
