import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs

// The system's file dialog (or Qt's own where the system offers none), in a
// document of its own: its module loads only when a file is first chosen.
// Qt's own dialog leaves the buttons of its folder bar unnamed for a screen
// reader; they are named when it opens.
FileDialog {
    id: root

    // Whether Qt's own dialog opens with its path field shown and focused
    // (Ctrl+L shows and hides it), so that a file can be typed by its path.
    // A system's dialog has a way of its own.
    property bool pathFieldOpen: false

    // The item named `name` below `item`, at any depth.
    function findNamed(item, name) {
        return findFirst(item, candidate => candidate.objectName === name);
    }

    function findFirst(item, wanted) {
        if (!item)
            return null;
        if (wanted(item))
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findFirst(item.children[i], wanted);
            if (found)
                return found;
        }
        return null;
    }

    // The top of the window's items, where Qt's own dialog is drawn; null
    // while the dialog is not in the window.
    function windowItems() {
        return parentWindow && parentWindow.contentItem ? parentWindow.contentItem.parent : null;
    }

    function nameOwnParts() {
        const files = findNamed(windowItems(), "fileDialogListView");
        if (files && files.ScrollBar.vertical)
            files.ScrollBar.vertical.Accessible.name = qsTr("Scroll the files");
        const bar = findFirst(windowItems(), item => item.upButton !== undefined && item.textField !== undefined);
        if (!bar)
            return;
        if (bar.upButton)
            bar.upButton.Accessible.name = qsTr("Up to the folder above");
        if (!bar.textField)
            return;
        bar.textField.Accessible.name = qsTr("Folder or file, as a path (Ctrl+L)");
        if (pathFieldOpen && !bar.textField.visible) {
            // As Ctrl+L does: the folder's path in the field, the folder
            // buttons hidden while it shows.
            bar.textField.text = decodeURIComponent(String(currentFolder).replace(/^file:\/\//, ""));
            bar.textField.visible = true;
            if (bar.contentItem)
                bar.contentItem.visible = false;
            bar.textField.forceActiveFocus(Qt.TabFocusReason);
            bar.textField.selectAll();
        }
    }

    onVisibleChanged: {
        if (visible)
            nameOwnParts();
    }
}
