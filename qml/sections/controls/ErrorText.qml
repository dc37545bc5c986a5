import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// The newest message about the remote on a tinted band, beside the error
// sign; while there is none, a quiet line saying whether the remote is
// connected. The band is always there, so the body below never jumps when a
// message comes or goes.
Rectangle {
    id: root

    // The remote is connected but its settings file cannot be read.
    property bool damagedFile: false

    readonly property string message: main.error_text
    // The volume of a remote that was just plugged in is being opened: not an error.
    readonly property bool opening: main.volume_note === "opening"
    readonly property bool isError: message !== "" && !opening
    // Backups that can take the place of a settings file that cannot be read.
    readonly property var repairChoices: damagedFile && main.read_problem !== "" && !main.busy ? main.repair_backups() : []
    readonly property string shownText: damagedFile
                                        ? (repairChoices.length > 0
                                           ? qsTr("The remote is connected but its settings file cannot be read (%1): the settings shown are not this remote's, and saving is off. Restore its settings from a backup, or unplug the remote and plug it in again while holding its config button.").arg(main.read_problem)
                                           : qsTr("The remote is connected but its settings file cannot be read (%1): the settings shown are not this remote's, and saving is off. Unplug the remote and plug it in again while holding its config button. If it still cannot be read, see the remote's documentation (the link at the bottom of the window).").arg(main.read_problem))
                                        : opening ? qsTr("Opening the remote's volume…")
                                        : main.volume_note === "service_silent" ? qsTr("The UDisks2 service does not answer, so the remote cannot be found now; it is asked again every few seconds.")
                                        : isError ? message
                                        : main.settings_loaded && main.other_remote !== "" ? qsTr("Another remote is plugged in: %1; this window edits the one it read.").arg(main.other_remote)
                                        : main.settings_loaded ? qsTr("Remote connected. Save writes your changes to it.")
                                        : qsTr("Looking for the remote…")

    implicitWidth: row.implicitWidth + 2 * 16
    implicitHeight: Math.max(40, row.implicitHeight + 2 * 8)
    radius: 8
    color: {
        const tone = isError ? Material.color(Material.Red) : Material.accentColor;
        return Qt.rgba(tone.r, tone.g, tone.b, isError ? (Material.theme === Material.Dark ? 0.22 : 0.1)
                                                       : (Material.theme === Material.Dark ? 0.12 : 0.06));
    }

    Accessible.role: isError ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: shownText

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
            visible: root.isError
            source: "../../assets/error.png"
            fillMode: Image.PreserveAspectFit
            Accessible.ignored: true
        }

        Label {
            objectName: "errorTextLabel"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.shownText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.isError ? root.Material.foreground : Style.secondaryText(root)
        }

        // A folder plays the remote: said plainly, so that nobody takes it
        // for the real one. Made only then.
        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: main.simulated_remote
            visible: active
            sourceComponent: Label {
                objectName: "simulatedMark"
                text: qsTr("Simulated remote")
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Style.accentText(root)
                leftPadding: 8
                rightPadding: 8
                topPadding: 2
                bottomPadding: 2
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: root.Material.accentColor
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Simulated remote: a folder plays the remote, set by LUMENSTAVE_SIMULATED_VOLUME")
            }
        }

        FormattedButton {
            objectName: "repairFromBackup"
            Layout.alignment: Qt.AlignVCenter
            visible: root.repairChoices.length > 0
            text: qsTr("Restore from a backup and save…")
            toolTipText: qsTr("Choose a backup of this remote's settings and write it to the remote")
            onClicked: {
                if (!repairLoader.item)
                    repairLoader.active = true;
                repairLoader.item.choices = root.repairChoices;
                repairLoader.item.open();
            }
        }
    }

    // Made when first asked.
    Loader {
        id: repairLoader

        active: false
        source: "../popups/RepairFromBackup.qml"
    }
}
