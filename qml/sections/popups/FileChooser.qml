import QtQuick
import QtQuick.Dialogs

// The system's file dialog (or Qt's own where the system offers none), in a
// document of its own: its module loads only when a file is first chosen.
FileDialog {
}
