import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import "formattedComponents"
import "popups"

// The remote's firmware: the installed version beside the newest one, the
// check, the update from a chosen file and the download page.
//
// The check and the update return only when they are done, but the window
// keeps drawing meanwhile. Each first opens the working pop-up, which says
// what is happening and offers Cancel; the work starts once that pop-up is on
// the screen and no other work of the controller runs.
Pane {
    id: root

    // The newest version the last check found; empty before a check or
    // after a failed one.
    property string newestVersion: ""
    property bool checked: false

    // Work waiting for the working pop-up to be painted.
    property var pendingWork: null
    // Set while an update runs: whether the controller announced a new
    // firmware version, which it does only after a finished update.
    property bool updating: false
    property bool versionArrived: false
    // Set when the window asked to stop: the work ends without its outcome
    // pop-up, and `stopped` follows.
    property bool stopping: false
    // Whether a remote is there to update; the update controls are off
    // without one.
    property bool remoteConnected: true

    // True from the moment the check or the update is asked for until its
    // outcome is known.
    readonly property bool inProgress: pendingWork !== null || main.busy || workingPopup.visible
    // "update" or "check": what runs now, or ran last.
    readonly property string operation: working.operation

    readonly property alias workingPopup: working
    readonly property alias updateRequiredPopup: updateRequired
    readonly property alias noUpdatePopup: noUpdate
    readonly property alias errorPopup: firmwareError
    readonly property alias firmwareDialog: firmwareDialog
    // Made when first needed.
    readonly property var confirmPopup: confirmLoader.item

    // The work has ended after stop(): the window may close now.
    signal stopped()

    // Compares dotted version numbers; > 0 when a is newer than b. A version
    // without numbers counts as older than any other.
    function compareVersions(a, b) {
        const numbers = v => (v.match(/\d+/g) || []).map(Number);
        const x = numbers(a);
        const y = numbers(b);
        if (y.length === 0)
            return x.length === 0 ? 0 : 1;
        for (let i = 0; i < Math.max(x.length, y.length); ++i) {
            const d = (x[i] || 0) - (y[i] || 0);
            if (d !== 0)
                return d;
        }
        return 0;
    }

    // Runs `work` once the window has shown what is open now: after the next
    // swapped frame and a short pause, or after a fallback delay if no frame
    // comes; and not while other work of the controller runs.
    function afterPaint(work) {
        pendingWork = work;
        paintFallback.restart();
        if (root.Window.window)
            root.Window.window.update();
    }

    function runPending() {
        paintFallback.stop();
        settle.stop();
        if (main.busy)
            return;  // tried again when the controller is free
        const work = pendingWork;
        pendingWork = null;
        if (work)
            work();
    }

    function showWorking(operation, fileName) {
        working.operation = operation;
        working.fileName = fileName || "";
        working.open();
    }

    // Ends the running check or update as soon as it can be (work not yet
    // started is dropped), without its outcome pop-up; `stopped` follows.
    function stop() {
        if (pendingWork !== null && !main.busy) {
            pendingWork = null;
            paintFallback.stop();
            settle.stop();
            working.close();
            Qt.callLater(root.stopped);
            return;
        }
        stopping = true;
        main.cancel_firmware_operation();
    }

    // After the work: true when the window asked to stop, and then says so.
    function endedByStop() {
        working.close();
        if (!stopping)
            return false;
        stopping = false;
        Qt.callLater(root.stopped);
        return true;
    }

    function checkForUpdate() {
        showWorking("check");
        afterPaint(() => {
            const newest = main.check_for_firmware_update();
            if (endedByStop())
                return;
            newestVersion = newest;
            checked = true;
            if (newest === "") {
                firmwareError.duringUpdate = false;
                firmwareError.cancelled = main.firmware_cancelled;
                firmwareError.remoteRestarted = false;
                firmwareError.open();
            } else if (compareVersions(newest, main.firmware_version) > 0) {
                updateRequired.installedVersion = main.firmware_version;
                updateRequired.newestVersion = newest;
                updateRequired.open();
            } else {
                noUpdate.updated = false;
                noUpdate.version = main.firmware_version;
                noUpdate.open();
            }
        });
    }

    // Asks whether to update from the chosen file at `fileUrl`, naming it,
    // its size and the version installed now.
    function confirmUpdate(fileUrl) {
        confirmLoader.active = true;
        confirmLoader.item.fileUrl = fileUrl;
        confirmLoader.item.open();
    }

    // Updates the remote from the firmware file at `fileUrl` ("file:///…").
    function updateFromFile(fileUrl) {
        showWorking("update", decodeURIComponent(fileUrl.substring(fileUrl.lastIndexOf("/") + 1)));
        afterPaint(() => {
            versionArrived = false;
            updating = true;
            main.update_firmware(fileUrl);
            updating = false;
            if (endedByStop())
                return;
            if (versionArrived) {
                noUpdate.updated = true;
                noUpdate.version = main.firmware_version;
                noUpdate.open();
            } else {
                firmwareError.duringUpdate = true;
                firmwareError.cancelled = main.firmware_cancelled;
                firmwareError.remoteRestarted = main.firmware_remote_restarted;
                firmwareError.open();
            }
        });
    }

    padding: 24
    topPadding: 16
    // The column alone sets the size; the pop-up's loader beside it does not.
    contentWidth: content.implicitWidth
    contentHeight: content.implicitHeight
    Material.elevation: 0
    background: Rectangle {
        radius: 12
        color: root.Material.dialogColor
        border.color: root.Material.dividerColor
    }

    Connections {
        target: main
        enabled: root.updating

        function onFirmware_version_changed() {
            root.versionArrived = true;
        }
    }

    // Work that waited for the controller starts once it is free.
    Connections {
        target: main
        enabled: root.pendingWork !== null

        function onBusy_changed() {
            if (!main.busy && !settle.running && !paintFallback.running)
                Qt.callLater(root.runPending);
        }
    }

    Connections {
        target: root.Window.window
        enabled: root.pendingWork !== null

        function onFrameSwapped() {
            if (!settle.running)
                settle.start();
        }
    }

    Timer {
        id: settle

        interval: 50
        onTriggered: root.runPending()
    }

    Timer {
        id: paintFallback

        interval: 250
        onTriggered: root.runPending()
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        spacing: 8

        Label {
            text: qsTr("Firmware")
            font.pixelSize: 20
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("The remote's own software. Check now and then for a newer version.")
            wrapMode: Text.Wrap
            color: root.Material.secondaryTextColor
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            columns: 3
            columnSpacing: 16
            rowSpacing: 8

            Label {
                text: qsTr("Installed")
            }

            UneditableTextInput {
                objectName: "installedVersion"
                Layout.fillWidth: true
                Layout.maximumWidth: 240
                text: main.firmware_version === "" ? qsTr("unknown") : main.firmware_version
                Accessible.name: qsTr("Installed firmware version")
            }

            Item {
                Layout.fillWidth: true
            }

            Label {
                text: qsTr("Newest")
            }

            UneditableTextInput {
                objectName: "newestVersion"
                Layout.fillWidth: true
                Layout.maximumWidth: 240
                text: main.firmware_step === "checking" && root.operation === "check" ? qsTr("checking…")
                      : root.newestVersion !== "" ? root.newestVersion
                      : root.checked ? qsTr("could not be read") : qsTr("not checked yet")
                Accessible.name: qsTr("Newest firmware version")
            }

            FormattedButton {
                objectName: "checkForUpdate"
                Layout.alignment: Qt.AlignLeft
                text: qsTr("Check now")
                enabled: !main.busy
                toolTipText: qsTr("Ask the maker's site for the newest firmware version")
                onClicked: root.checkForUpdate()
            }
        }

        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8

            InvertedButton {
                objectName: "updateFromFile"
                text: qsTr("Update from file…")
                enabled: root.remoteConnected && !main.busy
                toolTipText: qsTr("Choose a firmware file and put it on the remote")
                Accessible.description: root.remoteConnected ? toolTipText : qsTr("Connect the remote to update its firmware")
                onClicked: firmwareDialog.open()
            }

            FormattedButton {
                objectName: "downloadPage"
                text: qsTr("Download page")
                enabled: !main.busy
                toolTipText: qsTr("Open the firmware download page in your browser")
                onClicked: main.open_firmware_download_site()
            }
        }

        Label {
            objectName: "updateNeedsRemote"
            Layout.fillWidth: true
            visible: !root.remoteConnected
            text: qsTr("Connect the remote while holding its config button to update its firmware.")
            wrapMode: Text.Wrap
            color: root.Material.secondaryTextColor
        }
    }

    FileDialog {
        id: firmwareDialog

        objectName: "firmwareDialog"
        title: qsTr("Choose a firmware file")
        nameFilters: [qsTr("Firmware images (*.bin *.uf2)"), qsTr("All files (*)")]
        onAccepted: root.confirmUpdate(String(selectedFile))
    }

    FirmwareWorking {
        id: working
    }

    Loader {
        id: confirmLoader

        active: false
        sourceComponent: ConfirmFirmwareUpdate {}
        onLoaded: {
            item.remoteConnected = Qt.binding(() => root.remoteConnected);
            item.installedVersion = Qt.binding(() => main.firmware_version);
            item.confirmed.connect(fileUrl => root.updateFromFile(fileUrl));
        }
    }

    FirmwareUpdateRequired {
        id: updateRequired

        canUpdate: root.remoteConnected
        onDownloadRequested: main.open_firmware_download_site()
        onUpdateRequested: firmwareDialog.open()
    }

    NoFirmwareUpdate {
        id: noUpdate
    }

    FirmwareError {
        id: firmwareError

        onDownloadRequested: main.open_firmware_download_site()
    }
}
