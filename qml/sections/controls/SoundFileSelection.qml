import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// The sound cues: the sound of each action as the remote has it, and a file
// dialog whose choice goes to the sound upload, which cannot send it yet.
FlatPane {
    id: root

    readonly property var cues: [
        { name: qsTr("Forward"), sound: "forward_sound", icon: "../../assets/forward.png" },
        { name: qsTr("Back"), sound: "back_sound", icon: "../../assets/reverse.png" },
        { name: qsTr("Blank"), sound: "blank_sound", icon: "../../assets/blank.png" }
    ]
    // The width of the longest action name, for the column of names.
    readonly property real nameColumnWidth: {
        let widest = 0;
        for (let i = 0; i < cueRows.count; ++i) {
            const row = cueRows.objectAt(i);
            if (row)
                widest = Math.max(widest, row.nameWidth);
        }
        return widest;
    }
    // The name of the file chosen last, which could not be sent.
    property string notSent: ""
    property int choosing: -1

    // Hands a chosen file (a file URL) to the sound upload. Sending sounds to
    // the remote is not available, so the cue keeps the remote's sound and
    // the card says so.
    function upload(index, fileUrl) {
        main.upload_sound_file(fileUrl);
        notSent = decodeURIComponent(fileUrl.substring(fileUrl.lastIndexOf("/") + 1));
    }

    function choose(index) {
        choosing = index;
        soundDialog.active = true;
        soundDialog.item.title = qsTr("Sound for %1").arg(cues[index].name.toLowerCase());
        soundDialog.item.open();
    }

    padding: 24
    topPadding: 16
    // The column alone sets the size; the dialog's loader beside it does not.
    contentWidth: content.implicitWidth
    contentHeight: content.implicitHeight
    background: Rectangle {
        radius: 12
        color: root.Material.dialogColor
        border.color: root.Material.dividerColor
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        spacing: 8

        Label {
            text: qsTr("Sound cues")
            font.pixelSize: 20
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("The sound each button plays, as the remote has it.")
            wrapMode: Text.Wrap
            color: Style.secondaryText(root)
        }

        // A row for each cue: its action, the remote's sound and a choice of
        // file; the names take the width of the longest, so the rows line up.
        // An Instantiator rather than a Repeater keeps the rows in the
        // window's object tree, where their fields are found by objectName.
        ColumnLayout {
            id: cueColumn

            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8

            Instantiator {
                id: cueRows

                model: root.cues
                onObjectAdded: (index, row) => row.parent = cueColumn

                RowLayout {
                    id: cueRow

                    required property var modelData
                    required property int index
                    readonly property real nameWidth: nameLabel.implicitWidth

                    Layout.fillWidth: true
                    spacing: 8

                    IconImage {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        source: cueRow.modelData.icon
                        color: root.Material.foreground
                    }

                    Label {
                        id: nameLabel

                        Layout.preferredWidth: root.nameColumnWidth
                        text: cueRow.modelData.name
                    }

                    UneditableTextInput {
                        objectName: "sound_" + cueRow.index
                        Layout.fillWidth: true
                        text: settings[cueRow.modelData.sound]
                        Accessible.name: qsTr("%1 sound").arg(cueRow.modelData.name)
                    }

                    FormattedButton {
                        text: qsTr("Choose…")
                        enabled: !main.busy
                        toolTipText: qsTr("Choose a sound file for %1").arg(cueRow.modelData.name.toLowerCase())
                        Accessible.name: toolTipText
                        onClicked: root.choose(cueRow.index)
                    }
                }
            }
        }

        Label {
            objectName: "soundNotSent"
            Layout.fillWidth: true
            visible: root.notSent !== ""
            text: qsTr("Sending sound files to the remote is not available yet: “%1” was not sent, and the remote keeps its own sounds.").arg(root.notSent)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.warning(root)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    // Made when a sound is first chosen.
    Loader {
        id: soundDialog

        active: false
        source: "../popups/FileChooser.qml"
        onLoaded: {
            item.objectName = "soundDialog";
            item.nameFilters = [qsTr("Sound files (*.wav *.mp3 *.ogg *.flac)"), qsTr("All files (*)")];
            item.accepted.connect(() => root.upload(root.choosing, String(item.selectedFile)));
        }
    }
}
