import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "formattedComponents"
import "../style"

// The remote's firmware: the installed version beside the newest one, the
// check, the update from a chosen file and the download page.
//
// The check and the update return only when they are done, but the window
// keeps drawing meanwhile. Each first opens the working pop-up, which says
// what is happening and offers Cancel; the work starts once that pop-up is on
// the screen and no other work of the controller runs.
FlatPane {
    id: root

    // The newest version the last check found; empty before a check or
    // after a failed one.
    property string newestVersion: ""
    property bool checked: false

    // Work waiting for the working pop-up to be painted.
    property var pendingWork: null
    // Set when the window asked to stop: the work ends without its outcome
    // pop-up, and `stopped` follows.
    property bool stopping: false
    // Whether a remote is there to update; the update controls are off
    // without one.
    property bool remoteConnected: true

    // True from the moment the check or the update is asked for until its
    // outcome is known.
    readonly property bool inProgress: pendingWork !== null || main.busy || (workingPopup !== null && workingPopup.visible)
    // "update" or "check": what runs now, or ran last.
    readonly property string operation: workingPopup ? workingPopup.operation : ""

    // The pop-ups and the file dialog are made when first needed: the
    // working pop-up and the outcomes when a check or an update starts.
    readonly property var workingPopup: workingLoader.item
    readonly property var updateRequiredPopup: updateRequiredLoader.item
    readonly property var noUpdatePopup: noUpdateLoader.item
    readonly property var errorPopup: errorLoader.item
    readonly property var firmwareDialog: firmwareDialogLoader.item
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

    // Makes the working pop-up and the outcome pop-ups.
    function preparePopups() {
        workingLoader.active = true;
        updateRequiredLoader.active = true;
        noUpdateLoader.active = true;
        errorLoader.active = true;
    }

    function showWorking(operation, fileName) {
        preparePopups();
        workingPopup.operation = operation;
        workingPopup.fileName = fileName || "";
        workingPopup.open();
    }

    // Opens the file dialog for a firmware file.
    function chooseFile() {
        firmwareDialogLoader.active = true;
        firmwareDialog.open();
    }

    // Ends the running check or update as soon as it can be (work not yet
    // started is dropped), without its outcome pop-up; `stopped` follows.
    function stop() {
        if (pendingWork !== null && !main.busy) {
            pendingWork = null;
            paintFallback.stop();
            settle.stop();
            workingPopup.close();
            Qt.callLater(root.stopped);
            return;
        }
        stopping = true;
        main.cancel_firmware_operation();
    }

    // After the work: true when the window asked to stop, and then says so.
    function endedByStop() {
        workingPopup.close();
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
                errorPopup.duringUpdate = false;
                errorPopup.cancelled = main.firmware_cancelled;
                errorPopup.checkFailure = main.firmware_check_failure;
                errorPopup.remoteRestarted = false;
                errorPopup.leftover = "";
                errorPopup.open();
            } else if (compareVersions(newest, main.firmware_version) > 0) {
                updateRequiredPopup.installedVersion = main.firmware_version;
                updateRequiredPopup.newestVersion = newest;
                updateRequiredPopup.open();
            } else {
                noUpdatePopup.updated = false;
                noUpdatePopup.version = main.firmware_version;
                noUpdatePopup.open();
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
            main.update_firmware(fileUrl);
            if (endedByStop())
                return;
            if (main.firmware_updated) {
                noUpdatePopup.updated = true;
                noUpdatePopup.version = main.firmware_version;
                noUpdatePopup.open();
            } else {
                errorPopup.duringUpdate = true;
                errorPopup.cancelled = main.firmware_cancelled;
                errorPopup.remoteRestarted = main.firmware_remote_restarted;
                errorPopup.leftover = main.firmware_leftover;
                errorPopup.open();
            }
        });
    }

    padding: 24
    topPadding: 16
    // The column alone sets the size; the pop-up's loader beside it does not.
    contentWidth: content.implicitWidth
    contentHeight: content.implicitHeight
    background: Rectangle {
        radius: 12
        color: root.Material.dialogColor
        border.color: root.Material.dividerColor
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
            color: Style.secondaryText(root)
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
                onClicked: root.chooseFile()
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
            color: Style.secondaryText(root)
        }
    }

    Loader {
        id: firmwareDialogLoader

        active: false
        source: "popups/FileChooser.qml"
        onLoaded: {
            item.objectName = "firmwareDialog";
            item.title = qsTr("Choose a firmware file");
            item.nameFilters = [qsTr("Firmware images (*.bin *.uf2)"), qsTr("All files (*)")];
            item.accepted.connect(() => root.confirmUpdate(String(item.selectedFile)));
        }
    }

    Loader {
        id: workingLoader

        active: false
        source: "popups/FirmwareWorking.qml"
    }

    Loader {
        id: confirmLoader

        active: false
        source: "popups/ConfirmFirmwareUpdate.qml"
        onLoaded: {
            item.remoteConnected = Qt.binding(() => root.remoteConnected);
            item.installedVersion = Qt.binding(() => main.firmware_version);
            item.confirmed.connect(fileUrl => root.updateFromFile(fileUrl));
        }
    }

    Loader {
        id: updateRequiredLoader

        active: false
        source: "popups/FirmwareUpdateRequired.qml"
        onLoaded: {
            item.canUpdate = Qt.binding(() => root.remoteConnected && !main.busy);
            item.downloadRequested.connect(() => main.open_firmware_download_site());
            item.updateRequested.connect(() => root.chooseFile());
        }
    }

    Loader {
        id: noUpdateLoader

        active: false
        source: "popups/NoFirmwareUpdate.qml"
    }

    Loader {
        id: errorLoader

        active: false
        source: "popups/FirmwareError.qml"
        onLoaded: item.downloadRequested.connect(() => main.open_firmware_download_site())
    }
}
