import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "../formattedComponents"
import "../../style"

// Says what the firmware update or the version check does right now: the
// remote restarting into its update mode, the wait for it with the time spent
// and the most it waits, the copy with its progress, the sync, the version
// request. Cancel (or Escape) stops the steps that can be stopped; nothing
// else closes it.
Popup {
    id: root

    // "update" or "check".
    property string operation: "update"
    // The firmware file's name, for the update.
    property string fileName: ""
    // Set once Cancel was chosen; the controller ends the step soon after.
    property bool cancelling: false

    // What the controller reports; the screenshot program sets them directly.
    property string step: main.firmware_step
    property real elapsed: main.firmware_elapsed
    property real waitLimit: main.firmware_wait_limit
    property real copied: main.firmware_copied
    property real size: main.firmware_size

    readonly property bool cancellable: !cancelling && (step === "waiting" || step === "copying" || step === "checking")
    readonly property string stepText: {
        if (cancelling)
            return qsTr("Cancelling…");
        switch (step) {
        case "restarting":
            return qsTr("Asking the remote to restart into its update mode…");
        case "waiting":
            return qsTr("Waiting for the remote to restart into its update mode. Keep it plugged in.");
        case "copying":
            return qsTr("Copying %1 to the remote…").arg(fileName);
        case "syncing":
            return qsTr("Making sure the firmware is completely written on the remote…");
        case "checking":
            return operation === "update"
                   ? qsTr("The firmware is on the remote. Asking the maker's site for the newest version number…")
                   : qsTr("Asking the maker's site for the newest firmware version…");
        default:
            return operation === "update" ? qsTr("Getting ready to update the remote with %1…").arg(fileName)
                                          : qsTr("Asking the maker's site for the newest firmware version…");
        }
    }

    // "0:12", "12:05" or "1:23:20".
    function durationText(seconds) {
        const whole = Math.max(0, Math.floor(seconds));
        const h = Math.floor(whole / 3600);
        const m = Math.floor(whole / 60) % 60;
        const s = whole % 60;
        const two = n => (n < 10 ? "0" : "") + n;
        return h > 0 ? h + ":" + two(m) + ":" + two(s) : m + ":" + two(s);
    }

    // In binary units, as the file dialog gives them.
    function sizeText(bytes) {
        return Words.size(bytes);
    }

    function cancel() {
        if (!cancellable)
            return;
        cancelling = true;
        main.cancel_firmware_operation();
    }

    objectName: "firmwareWorking"
    modal: true
    focus: true

    Overlay.modal: DimBackground {}

    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (Overlay.overlay ? Overlay.overlay.width : 480) - 32)
    padding: 24
    bottomPadding: 16
    // Shown at once, so that the first frame already carries it.
    enter: null
    exit: null

    onAboutToShow: cancelling = false
    // A screen reader names the pop-up by its heading.
    Component.onCompleted: background.parent.Accessible.name = Qt.binding(() => workingTitle.text)

    contentItem: ColumnLayout {
        spacing: 12

        // Escape does what Cancel does, and nothing while Cancel is off.
        Keys.onEscapePressed: event => {
            event.accepted = true;
            root.cancel();
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 24

            // Made anew at each opening (a reused one may not spin again),
            // and gone while the pop-up is closed.
            Loader {
                Layout.alignment: Qt.AlignTop
                active: root.visible
                sourceComponent: BusyIndicator {
                    running: true
                    Accessible.ignored: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    id: workingTitle

                    objectName: "workingTitle"
                    Layout.fillWidth: true
                    text: root.operation === "update" ? qsTr("Updating the firmware") : qsTr("Checking for updates")
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Label {
                    objectName: "workingStep"
                    Layout.fillWidth: true
                    text: root.stepText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Label {
                    objectName: "workingElapsed"
                    Layout.fillWidth: true
                    visible: root.step === "waiting"
                    text: qsTr("%1 of at most %2").arg(root.durationText(root.elapsed)).arg(root.durationText(root.waitLimit))
                    color: Style.secondaryText(root)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("Waited %1 of at most %2").arg(root.durationText(root.elapsed)).arg(root.durationText(root.waitLimit))
                }

                ProgressBar {
                    objectName: "workingProgress"
                    Layout.fillWidth: true
                    visible: root.step === "copying" || root.step === "syncing"
                    from: 0
                    to: Math.max(1, root.size)
                    value: root.step === "syncing" ? to : Math.min(root.copied, to)
                    Accessible.name: qsTr("Firmware copied")
                }

                Label {
                    objectName: "workingCopied"
                    Layout.fillWidth: true
                    visible: root.step === "copying" || root.step === "syncing"
                    text: qsTr("%1 of %2").arg(root.sizeText(root.copied)).arg(root.sizeText(root.size))
                    color: Style.secondaryText(root)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }

            FormattedButton {
                objectName: "workingCancel"
                focus: true
                text: qsTr("Cancel")
                enabled: root.cancellable
                toolTipText: root.step === "waiting"
                             ? qsTr("Stop waiting; the remote stays in its update mode until you unplug it")
                             : root.step === "copying" ? qsTr("Stop the copy; what was copied is removed from the remote")
                             : root.step === "checking" ? qsTr("Stop asking the maker's site")
                             : qsTr("This step cannot be stopped")
                onClicked: root.cancel()
            }
        }
    }
}
