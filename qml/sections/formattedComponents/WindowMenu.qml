import QtQuick
import QtQuick.Controls

// A menu of the window. A screen reader hears it by its title (the menu's
// own item carries no name otherwise), and not its scroll indicator, which
// is no control and has no role a reader knows. The item that opens a menu
// within it shows that menu's title as plain text: the title may be a name
// of the person's own.
Menu {
    id: root

    delegate: PlainMenuItem {}

    Component.onCompleted: {
        background.parent.Accessible.name = Qt.binding(() => root.title);
        const indicator = contentItem.ScrollIndicator.vertical;
        if (indicator)
            indicator.Accessible.ignored = true;
    }
}
