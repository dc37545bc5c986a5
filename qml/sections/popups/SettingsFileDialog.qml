import QtQuick
import QtQuick.Dialogs

// Chooses a file for settings in the remote's own format: one to import, or
// where to export (".json" is added when the name has no suffix).
FileDialog {
    id: root

    property bool exporting: false

    signal chosen(string url)

    objectName: exporting ? "exportDialog" : "importDialog"
    title: exporting ? qsTr("Export the settings to a file") : qsTr("Import settings from a file")
    fileMode: exporting ? FileDialog.SaveFile : FileDialog.OpenFile
    nameFilters: [qsTr("Remote settings (*.json)"), qsTr("All files (*)")]
    defaultSuffix: "json"
    onAccepted: root.chosen(String(root.selectedFile))
}
