import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T

// A value the person may read, select and copy but not change, such as a
// version. Its text is always plain text. Built on the template with the
// style's text colours: a field that is never edited needs neither the
// style's placeholder nor its blinking cursor, which it would make for each
// field anyway.
T.TextField {
    id: root

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset || contentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)

    readOnly: true
    font.pixelSize: 14
    selectByMouse: true
    activeFocusOnTab: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    verticalAlignment: TextInput.AlignVCenter
    color: enabled ? Material.foreground : Material.hintTextColor
    selectionColor: Material.accentColor
    selectedTextColor: Material.primaryHighlightedTextColor
    // The style's cursor hides itself in a field that cannot be edited; so
    // does this one, made only if the field ever shows a cursor.
    cursorDelegate: Item {
        visible: false
    }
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
