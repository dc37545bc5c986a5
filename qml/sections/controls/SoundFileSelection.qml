import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"

// The sound cues: the sound of each action as the remote has it, and a file
// dialog whose choice goes to the sound upload, which cannot send it yet.
FlatPane {
    id: root

    readonly property var cues: [
        { name: qsTr("Forward") },
        { name: qsTr("Back") },
        { name: qsTr("Blank") }
    ]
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
            color: root.Material.secondaryTextColor
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            columns: 4
            columnSpacing: 8
            rowSpacing: 8

            IconImage {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: "../../assets/forward.png"
                color: root.Material.foreground
            }

            Label {
                text: root.cues[0].name
            }

            UneditableTextInput {
                objectName: "sound_0"
                Layout.fillWidth: true
                text: settings.forward_sound
                Accessible.name: qsTr("%1 sound").arg(root.cues[0].name)
            }

            FormattedButton {
                text: qsTr("Choose…")
                enabled: !main.busy
                toolTipText: qsTr("Choose a sound file for %1").arg(root.cues[0].name.toLowerCase())
                Accessible.name: toolTipText
                onClicked: root.choose(0)
            }

            IconImage {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: "../../assets/reverse.png"
                color: root.Material.foreground
            }

            Label {
                text: root.cues[1].name
            }

            UneditableTextInput {
                objectName: "sound_1"
                Layout.fillWidth: true
                text: settings.back_sound
                Accessible.name: qsTr("%1 sound").arg(root.cues[1].name)
            }

            FormattedButton {
                text: qsTr("Choose…")
                enabled: !main.busy
                toolTipText: qsTr("Choose a sound file for %1").arg(root.cues[1].name.toLowerCase())
                Accessible.name: toolTipText
                onClicked: root.choose(1)
            }

            IconImage {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: "../../assets/blank.png"
                color: root.Material.foreground
            }

            Label {
                text: root.cues[2].name
            }

            UneditableTextInput {
                objectName: "sound_2"
                Layout.fillWidth: true
                text: settings.blank_sound
                Accessible.name: qsTr("%1 sound").arg(root.cues[2].name)
            }

            FormattedButton {
                text: qsTr("Choose…")
                enabled: !main.busy
                toolTipText: qsTr("Choose a sound file for %1").arg(root.cues[2].name.toLowerCase())
                Accessible.name: toolTipText
                onClicked: root.choose(2)
            }
        }

        Label {
            objectName: "soundNotSent"
            Layout.fillWidth: true
            visible: root.notSent !== ""
            text: qsTr("Sending sound files to the remote is not available yet: “%1” was not sent, and the remote keeps its own sounds.").arg(root.notSent)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.Material.color(Material.Orange, root.Material.theme === Material.Dark ? Material.Shade300 : Material.Shade800)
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
