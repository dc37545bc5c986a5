import QtQuick
import QtQuick.Controls

// A menu of the window. A screen reader hears it by its title (the menu's
// own item carries no name otherwise), and not its scroll indicator, which
// is no control and has no role a reader knows.
Menu {
    id: root

    Component.onCompleted: {
        background.parent.Accessible.name = Qt.binding(() => root.title);
        const indicator = contentItem.ScrollIndicator.vertical;
        if (indicator)
            indicator.Accessible.ignored = true;
    }
}
