import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A value the person may read, select and copy but not change, such as a
// version. Its text is always plain text.
TextField {
    id: root

    readOnly: true
    font.pixelSize: 14
    selectByMouse: true
    activeFocusOnTab: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    verticalAlignment: TextInput.AlignVCenter
    Accessible.readOnly: true

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 36
        radius: 4
        color: root.Material.dividerColor
        border.width: root.activeFocus ? 2 : 0
        border.color: root.Material.accentColor
    }
}
