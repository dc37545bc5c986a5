import QtQuick
import QtQuick.Dialogs

// Chooses a file for settings in the remote's own format: one to import, or
// where to export. Exporting takes a new name as well as an existing file;
// the window itself adds ".json" to a name without an extension and asks
// before a file is replaced, so the dialog is told not to ask.
FileChooser {
    id: root

    // Set when the dialog is made (it decides the dialog's kind).
    property bool exporting: false

    // The name field of the dialog Qt Quick draws itself, once it follows
    // each edit (see followTypedNames).
    property Item nameField: null

    signal chosen(string url)

    // Qt's own dialog (used where the system offers none) takes a typed name
    // only on Enter, and keeps its accept button grey until then: each edit
    // is passed on as if Enter had been pressed, so Save can be clicked as
    // soon as a name is there. A system's dialog has no such field.
    function followTypedNames() {
        if (nameField || !parentWindow || !parentWindow.contentItem)
            return;
        nameField = findNamed(windowItems(), "fileNameTextField");
        if (nameField)
            nameField.textEdited.connect(() => nameField.editingFinished());
    }

    objectName: exporting ? "exportDialog" : "importDialog"
    // A file to import can be typed by its path.
    pathFieldOpen: !exporting
    title: exporting ? qsTr("Export the settings to a file") : qsTr("Import settings from a file")
    fileMode: exporting ? FileDialog.SaveFile : FileDialog.OpenFile
    acceptLabel: exporting ? qsTr("Save") : qsTr("Open")
    options: exporting ? FileDialog.DontConfirmOverwrite : 0
    nameFilters: [qsTr("Remote settings (*.json)"), qsTr("All files (*)")]
    onAccepted: root.chosen(String(root.selectedFile))
    onVisibleChanged: {
        if (visible && exporting)
            followTypedNames();
    }
}
