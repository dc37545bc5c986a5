import QtQuick
import QtQuick.Controls.Material

// Marks a value that differs from the remote's as last read or saved.
Rectangle {
    id: root

    width: Style.editedDotSize
    height: Style.editedDotSize
    radius: width / 2
    color: Style.edited(root)
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Changed, not saved yet")
}
