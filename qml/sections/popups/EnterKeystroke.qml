import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../controls"
import "../formattedComponents"
import Lumenstave
import "../../style"

// Sets one keystroke. The person presses it on the keyboard (the modifiers
// held and then the key, or a modifier alone), or builds it with the
// modifier buttons and the list of keys, which also holds the keys a desktop
// keeps for itself and any single character. Only keystroke strings of the
// remote's grammar come out: modifier names in their fixed order, then one
// key. Escape cancels; Clear empties.
DialogFrame {
    id: root

    // The keystroke being edited.
    property string keystroke: ""
    // Why the last key press changed nothing.
    property string message: ""

    // The keys held now, made into keystroke strings.
    readonly property KeyChord chord: KeyChord {}

    readonly property var parts: Keystrokes.split(keystroke)

    // Sent by Set with the finished keystroke.
    signal keystrokeChosen(string keystroke)

    // Opens the pop-up for the keystroke of `what` ("Forward, set A").
    function edit(what, current) {
        title = qsTr("Keystroke for %1").arg(what);
        keystroke = current;
        message = "";
        chord.reset();
        search.text = "";
        open();
    }

    // Ctrl+F (Command+F on macOS) goes to the search of keys.
    function isFindKey(event) {
        return event.key === Qt.Key_F && (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier | Qt.AltModifier | Qt.MetaModifier)) === Qt.ControlModifier;
    }

    function focusSearch() {
        search.forceActiveFocus(Qt.ShortcutFocusReason);
        search.selectAll();
    }

    // Takes the list's entry at `index` and, for a key, sets the keystroke.
    function chooseAndSet(index) {
        if (index < 0 || index >= keyList.count)
            return;
        const item = keyList.model[index];
        choose(item);
        if (!item.modifier)
            accept();
    }

    function toggleModifier(name) {
        const on = parts.modifiers.indexOf(name) >= 0;
        const modifiers = on ? parts.modifiers.filter(m => m !== name) : parts.modifiers.concat([name]);
        keystroke = Keystrokes.compose(modifiers, parts.key);
        message = "";
    }

    function chooseKey(key) {
        keystroke = Keystrokes.compose(parts.modifiers, key);
        message = "";
    }

    function choose(item) {
        if (item.modifier)
            toggleModifier(item.key);
        else
            chooseKey(item.key);
    }

    function keyDown(event) {
        // Tab and Shift+Tab move the focus on, as everywhere else.
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
            return;
        event.accepted = true;
        if (event.isAutoRepeat)
            return;
        if (event.key === Qt.Key_Escape) {
            reject();
            return;
        }
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            accept();
            return;
        }
        if (isFindKey(event)) {
            focusSearch();
            return;
        }
        const pressed = chord.press(event.key, event.modifiers, event.text);
        if (!pressed.modifier && pressed.keystroke === "") {
            message = qsTr("The remote can't send that key. Pick one from the list below.");
            return;
        }
        if (!pressed.modifier)
            keystroke = pressed.keystroke;
        message = "";
    }

    function keyUp(event) {
        if (event.isAutoRepeat || Keystrokes.modifier_of_key(event.key) === "")
            return;
        event.accepted = true;
        // Modifiers pressed and let go without a key ("CTRL").
        const alone = chord.release(event.key);
        if (alone !== "")
            keystroke = alone;
    }

    objectName: "enterKeystroke"

    focus: true
    closePolicy: Popup.CloseOnEscape
    preferredWidth: 576
    height: Math.min(implicitHeight, (Overlay.overlay ? Overlay.overlay.height : implicitHeight) - 32)

    // Puts the list's cursor on the chosen key, when the list shows it.
    function showChosenKey() {
        const items = keyList.model;
        const key = Keystrokes.split(keystroke).key;
        for (let i = 0; i < items.length; ++i) {
            if (!items[i].modifier && items[i].key === key) {
                keyList.currentIndex = i;
                return;
            }
        }
        keyList.currentIndex = -1;
    }

    onKeystrokeChanged: showChosenKey()
    onOpened: {
        showChosenKey();
        keyList.positionViewAtIndex(Math.max(0, keyList.currentIndex), ListView.Center);
        capture.forceActiveFocus();
    }
    onAccepted: keystrokeChosen(keystroke)

    Shortcut {
        sequence: "Ctrl+F"
        enabled: root.opened
        onActivated: root.focusSearch()
    }

    // When the window is too low for the whole pop-up, the list shrinks to
    // its least height and then the content scrolls: nothing runs under the
    // buttons.
    Flickable {
        id: contentFlick

        anchors.fill: parent
        implicitHeight: column.implicitHeight
        implicitWidth: column.implicitWidth
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight - keyList.Layout.preferredHeight + keyList.Layout.minimumHeight)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {
            policy: contentFlick.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            Accessible.name: qsTr("Scroll the pop-up up or down")
        }

        ColumnLayout {
            id: column

            width: contentFlick.width
            height: contentFlick.contentHeight
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: qsTr("Press the keys together, as you would on the keyboard. A modifier such as Ctrl on its own counts when you let it go.")
                wrapMode: Text.Wrap
                color: Style.secondaryText(root)
            }

            // Where key presses are recorded; it has the focus when the pop-up opens.
            FocusScope {
                id: capture

                objectName: "keystrokeCapture"
                Layout.fillWidth: true
                Layout.preferredHeight: 80
                activeFocusOnTab: true

                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Keystroke, press keys to record: %1").arg(Keystrokes.spoken(root.keystroke))

                Keys.onShortcutOverride: event => event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab
                Keys.onPressed: event => root.keyDown(event)
                Keys.onReleased: event => root.keyUp(event)

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: root.Material.dividerColor
                    border.width: 2
                    border.color: capture.activeFocus ? root.Material.accentColor : "transparent"
                }

                MouseArea {
                    anchors.fill: parent
                    onPressed: capture.forceActiveFocus()
                }

                ColumnLayout {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 4
                    width: parent.width - 8
                    spacing: 0

                    Keystroke {
                        Layout.fillWidth: true
                        interactive: false
                        keystroke: root.keystroke
                        pendingModifiers: root.chord.pending
                        background: null
                    }

                    Label {
                        Layout.leftMargin: 12
                        text: capture.activeFocus ? qsTr("Listening: press a keystroke, Enter to set it. Ctrl+F searches the keys.")
                                                  : qsTr("Click here to record a keystroke")
                        font.pixelSize: 12
                        color: capture.activeFocus ? Style.accentText(root) : Style.secondaryText(root)
                    }
                }
            }

            Label {
                objectName: "keystrokeMessage"
                Layout.fillWidth: true
                visible: root.message !== ""
                text: root.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Style.warning(root)
            }

            Label {
                Layout.topMargin: 8
                text: qsTr("Modifiers")
                font.weight: Font.Medium
            }

            Flow {
                Layout.fillWidth: true
                spacing: 4

                // The buttons' state and clicks are wired here, outside the
                // delegate, which knows only its own modifier name.
                Repeater {
                    model: Keystrokes.modifiers

                    onItemAdded: (index, item) => {
                        const name = Keystrokes.modifiers[index];
                        item.highlighted = Qt.binding(() => root.parts.modifiers.indexOf(name) >= 0);
                        item.clicked.connect(() => root.toggleModifier(name));
                    }

                    FormattedButton {
                        required property string modelData

                        objectName: "modifier_" + modelData
                        text: Keystrokes.label(modelData)
                        topInset: 2
                        bottomInset: 2
                        implicitHeight: 40
                        toolTipText: Keystrokes.description(modelData)
                        checkable: true
                    }
                }
            }

            Label {
                Layout.topMargin: 8
                text: qsTr("Key")
                font.weight: Font.Medium
            }

            TextField {
                id: search

                objectName: "keySearch"
                Layout.fillWidth: true
                placeholderText: qsTr("Search keys, or type one character (Ctrl+F)")
                // The theme's own placeholder colour reads at under 3:1.
                placeholderTextColor: Style.secondaryText(search)
                Accessible.name: qsTr("Search keys, or type one character")
                Accessible.description: searchNote.text !== "" ? searchNote.text
                                        : qsTr("Enter sets the first key found; the Down arrow goes to the list")
                Keys.onDownPressed: {
                    keyList.forceActiveFocus();
                    keyList.currentIndex = 0;
                }
                // Enter sets the first key found.
                onAccepted: root.chooseAndSet(0)
            }

            // A key the remote cannot send, or a search that finds nothing.
            Label {
                id: searchNote

                objectName: "keySearchNote"
                Layout.fillWidth: true
                visible: text !== ""
                // It repeats what was typed.
                text: Keystrokes.search_note(search.text)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Style.warning(root)
            }

            ListView {
                id: keyList

                objectName: "keyList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 96
                Layout.preferredHeight: 192
                clip: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Keys")

                ScrollBar.vertical: ScrollBar {
                    Accessible.name: qsTr("Scroll the keys")
                }

                model: Keystrokes.search(search.text)

                onModelChanged: root.showChosenKey()
                highlightMoveDuration: 0
                highlight: Rectangle {
                    color: Material.listHighlightColor
                }

                // A key of the list: its cap and what it is. Clicks are taken by
                // the list itself (below), so the delegate needs nothing outside.
                delegate: Item {
                    id: choice

                    required property var modelData
                    required property int index

                    width: ListView.view.width
                    height: 40
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.caption
                    Accessible.selected: ListView.isCurrentItem

                    Rectangle {
                        id: keyCap

                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(28, capText.implicitWidth + 16)
                        height: 26
                        radius: 5
                        color: Material.dialogColor
                        border.width: 1
                        border.color: Material.frameColor

                        Label {
                            id: capText

                            anchors.centerIn: parent
                            text: Keystrokes.label(choice.modelData.key)
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            font.pixelSize: 13
                        }
                    }

                    Label {
                        x: 136
                        width: parent.width - x - 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: choice.modelData.caption
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: choice.ListView.isCurrentItem ? Style.accentText(choice) : Material.foreground
                    }
                }

                TapHandler {
                    onTapped: point => {
                        const index = keyList.indexAt(point.position.x + keyList.contentX,
                                                      point.position.y + keyList.contentY);
                        if (index < 0)
                            return;
                        keyList.currentIndex = index;
                        root.choose(keyList.model[index]);
                    }
                }

                // Enter sets the key; Space only takes it (or toggles a modifier).
                Keys.onReturnPressed: root.chooseAndSet(currentIndex)
                Keys.onEnterPressed: root.chooseAndSet(currentIndex)
                Keys.onSpacePressed: {
                    if (currentIndex >= 0)
                        root.choose(model[currentIndex]);
                }
            }
        }
    }

    leadingButtons: [
        FormattedButton {
            objectName: "clearKeystroke"
            text: qsTr("Clear")
            icon.source: "../../assets/remove.png"
            toolTipText: qsTr("Send nothing for this action")
            onClicked: {
                root.keystroke = "";
                root.message = "";
            }
        }
    ]

    buttons: [
        FormattedButton {
            objectName: "cancelKeystroke"
            text: qsTr("Cancel")
            toolTipText: qsTr("Keep the keystroke as it was (Esc)")
            onClicked: root.reject()
        },
        InvertedButton {
            objectName: "setKeystroke"
            text: qsTr("Set")
            toolTipText: qsTr("Use this keystroke (Enter)")
            onClicked: root.accept()
        }
    ]
}
