import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// Every layout of the person's own, for when the Layouts menu shows only the
// first ones: typing a part of a name keeps the layouts whose name holds it;
// the arrow keys choose one, Enter applies it, Delete deletes it (after a
// question), and "Actions" (or the Right arrow or the menu key on a row)
// opens its own menu, as in the Layouts menu. Rows are made only for what
// shows, so that thousands of layouts list at once.
DialogFrame {
    id: root

    // Every layout (see LayoutList).
    readonly property var layouts: profiles.all_layouts
    // The chosen row as an entry of ProfilesInterface::layouts; empty
    // without one. Read again whenever the list changes (its count is told
    // after every listing).
    readonly property var chosen: list.currentIndex >= 0 && list.currentIndex < layouts.count
                                  ? layouts.get(list.currentIndex) : ({})
    readonly property bool hasChosen: chosen.id !== undefined

    signal applyChosen(var layout)
    // `at` is the list, `y` where in it the layout's row ends.
    signal actionsChosen(var layout, Item at, real y)
    signal deleteChosen(var layout)

    // Lists the folder afresh, with an empty search, and opens.
    function show() {
        search.text = "";
        layouts.filter = "";
        layouts.refresh();
        list.currentIndex = list.count > 0 ? 0 : -1;
        open();
    }

    function applyCurrent() {
        if (hasChosen && chosen.readable)
            applyChosen(chosen);
    }

    function deleteCurrent() {
        if (hasChosen)
            deleteChosen(chosen);
    }

    function actionsCurrent() {
        if (!hasChosen)
            return;
        const row = list.currentItem;
        actionsChosen(chosen, list, row ? Math.min(row.y - list.contentY + row.height, list.height) : 0);
    }

    objectName: "layoutSearch"
    title: qsTr("All layouts")
    preferredWidth: 560
    height: Math.min(600, (Overlay.overlay ? Overlay.overlay.height : 600) - 32)

    onOpened: search.forceActiveFocus()

    // The list changes under the search when a layout is deleted or renamed:
    // a row stays chosen.
    Connections {
        target: root.layouts

        function onCount_changed() {
            if (list.currentIndex >= list.count || list.currentIndex < 0)
                list.currentIndex = list.count > 0 ? Math.min(Math.max(list.currentIndex, 0), list.count - 1) : -1;
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        TextField {
            id: search

            objectName: "layoutSearchField"
            Layout.fillWidth: true
            placeholderText: qsTr("Type a part of a layout's name")
            selectByMouse: true
            Accessible.name: qsTr("Search the layouts")
            Accessible.description: countText.text
            onTextChanged: {
                root.layouts.filter = text;
                list.currentIndex = list.count > 0 ? 0 : -1;
            }
            onAccepted: root.applyCurrent()
            // The list's keys while the focus stays here to type.
            Keys.onUpPressed: list.decrementCurrentIndex()
            Keys.onDownPressed: list.incrementCurrentIndex()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
                    const step = Math.max(1, Math.floor(list.height / 56));
                    const next = list.currentIndex + (event.key === Qt.Key_PageDown ? step : -step);
                    list.currentIndex = Math.max(0, Math.min(list.count - 1, next));
                    event.accepted = true;
                } else if (event.key === Qt.Key_Menu) {
                    root.actionsCurrent();
                    event.accepted = true;
                }
            }
        }

        Label {
            id: countText

            objectName: "layoutSearchCount"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Style.secondaryText(root)
            text: {
                if (root.layouts.total === 0)
                    return qsTr("No layouts of your own yet.");
                if (search.text.trim() === "")
                    return qsTr("%1 layouts.").arg(root.layouts.total);
                if (root.layouts.count === 0)
                    return qsTr("No layout's name holds “%1”.").arg(search.text.trim());
                return qsTr("%1 of %2 layouts hold “%3” in their name.").arg(root.layouts.count).arg(root.layouts.total).arg(search.text.trim());
            }
        }

        ListView {
            id: list

            objectName: "layoutSearchList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.layouts
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                Accessible.name: qsTr("Scroll the layouts")
            }

            Keys.onReturnPressed: root.applyCurrent()
            Keys.onEnterPressed: root.applyCurrent()
            Keys.onDeletePressed: root.deleteCurrent()
            Keys.onRightPressed: root.actionsCurrent()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Menu) {
                    root.actionsCurrent();
                    event.accepted = true;
                }
            }

            Accessible.role: Accessible.List
            Accessible.name: qsTr("Layouts")

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string name
                required property string summary
                required property bool readable

                objectName: "layoutRow_" + index
                width: ListView.view.width
                highlighted: ListView.isCurrentItem
                focusPolicy: Qt.NoFocus
                onClicked: list.currentIndex = index
                onDoubleClicked: root.applyCurrent()
                Accessible.name: readable ? name : qsTr("%1 (cannot be read)").arg(name)
                Accessible.description: summary

                contentItem: ColumnLayout {
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: row.readable ? row.name : qsTr("%1 (cannot be read)").arg(row.name)
                        textFormat: Text.PlainText
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    Label {
                        Layout.fillWidth: true
                        text: row.summary
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: row.readable ? Style.secondaryText(row) : Style.error(row)
                    }
                }
            }
        }
    }

    buttons: [
        FormattedButton {
            id: actionsButton

            objectName: "layoutSearchActions"
            text: qsTr("Actions…")
            enabled: root.hasChosen
            toolTipText: qsTr("Apply, rename, export or delete the chosen layout (Right arrow or the menu key)")
            onClicked: root.actionsCurrent()
        },
        FormattedButton {
            objectName: "layoutSearchClose"
            text: qsTr("Close")
            flat: true
            onClicked: root.close()
        },
        InvertedButton {
            objectName: "layoutSearchApply"
            text: qsTr("Apply")
            enabled: root.hasChosen && root.chosen.readable
            toolTipText: qsTr("Put the chosen layout's keystrokes and delay into the window as unsaved changes (Enter)")
            onClicked: root.applyCurrent()
        }
    ]
}
