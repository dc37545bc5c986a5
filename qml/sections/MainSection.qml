import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Lumenstave
import "controls"
import "formattedComponents"
import "../dividers"
import "../style"

// The settings of the remote: its keystrokes with their delay, then the
// light and sound cues side by side when there is room.
ColumnLayout {
    id: root

    readonly property alias buttonTable: buttonTable
    readonly property alias remoteTester: remoteTester
    // The settings as last read from or saved to the remote, for the marks
    // of edited values.
    property var snapshot: ({})
    // Below this width the cue cards stack.
    property int twoColumnWidth: 720

    // The delay steps the remote takes, in seconds.
    readonly property var delays: EditSession.delay_steps.map(value => ({
        value: value,
        text: Words.delay(value)
    }))

    function chooseDelay(value) {
        if (settings.delay !== value)
            settings.delay = value;
    }

    // Moves the delay choice by `step` from the button at `index`, and the
    // focus with it, as in a group of radio buttons.
    function stepDelay(index, step) {
        const next = Math.max(0, Math.min(delays.length - 1, index + step));
        delayRepeater.itemAt(next).forceActiveFocus(Qt.TabFocusReason);
        chooseDelay(delays[next].value);
    }

    spacing: 16

    FlatPane {
        id: keystrokeCard

        Layout.fillWidth: true
        padding: 24
        topPadding: 16
        background: Rectangle {
            radius: 12
            color: keystrokeCard.Material.dialogColor
            border.color: keystrokeCard.Material.dividerColor
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        text: qsTr("Keystrokes")
                        font.pixelSize: 20
                        font.weight: Font.Medium
                        Accessible.role: Accessible.Heading
                    }

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("What the remote types for each button. Click one, then press the keys it should send.")
                        wrapMode: Text.Wrap
                        color: Style.secondaryText(root)
                    }
                }

                ProfilesButton {
                    objectName: "profilesButton"
                    Layout.alignment: Qt.AlignTop
                }

                FormattedButton {
                    id: presetButton

                    objectName: "presetButton"
                    Layout.alignment: Qt.AlignTop
                    text: qsTr("Presets")
                    icon.source: "../assets/dropdown-carot.png"
                    LayoutMirroring.enabled: true
                    toolTipText: qsTr("Fill all six keystrokes for a kind of program")
                    Accessible.role: Accessible.ButtonMenu
                    onClicked: {
                        presetMenuLoader.active = true;
                        presetMenuLoader.item.open();
                    }

                    // Made when first opened.
                    Loader {
                        id: presetMenuLoader

                        active: false
                        sourceComponent: WindowMenu {
                            id: presetMenu

                            objectName: "presetMenu"
                            title: qsTr("Presets")
                            parent: presetButton
                            y: presetButton.height
                            x: presetButton.width - width
                            width: 360

                            // One item for each preset of the keystroke table.
                            Instantiator {
                                model: buttonTable.presets
                                onObjectAdded: (index, item) => presetMenu.insertItem(index, item)
                                onObjectRemoved: (index, item) => presetMenu.removeItem(item)

                                MenuItem {
                                    id: presetItem

                                    required property var modelData
                                    required property int index

                                    objectName: "preset_" + index
                                    text: modelData.name
                                    Accessible.description: modelData.detail
                                    implicitHeight: contentItem.implicitHeight + 16
                                    onTriggered: buttonTable.applyPreset(index)
                                    Keys.onReturnPressed: triggered()
                                    Keys.onEnterPressed: triggered()

                                    contentItem: ColumnLayout {
                                        spacing: 0

                                        Label {
                                            Layout.fillWidth: true
                                            text: presetItem.text
                                            font.weight: Font.Medium
                                        }

                                        Label {
                                            Layout.fillWidth: true
                                            text: presetItem.modelData.detail
                                            wrapMode: Text.Wrap
                                            font.pixelSize: 12
                                            color: Style.secondaryText(presetItem)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                LayoutsButton {
                    objectName: "layoutsButton"
                    Layout.alignment: Qt.AlignTop
                    buttonTable: buttonTable
                }
            }

            ButtonTable {
                id: buttonTable

                objectName: "buttonTable"
                Layout.fillWidth: true
                Layout.topMargin: 8
                snapshot: root.snapshot
            }

            HorizontalDivider {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
            }

            Flow {
                Layout.fillWidth: true
                spacing: 16

                ColumnLayout {
                    width: Math.min(implicitWidth, parent.width)
                    spacing: 2

                    Row {
                        spacing: 8

                        Label {
                            text: qsTr("Keystroke delay")
                            font.pixelSize: 15
                            font.weight: Font.Medium
                        }

                        // Marks a delay that differs from the remote's.
                        EditedDot {
                            objectName: "delayEdited"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.snapshot.delay !== undefined && settings.delay !== root.snapshot.delay
                        }
                    }

                    Label {
                        text: qsTr("How long the remote waits with each keystroke.")
                        color: Style.secondaryText(root)
                    }
                }

                Row {
                    id: delayRow

                    objectName: "delayChoices"
                    spacing: 4
                    Accessible.role: Accessible.Grouping
                    Accessible.name: qsTr("Keystroke delay")

                    // One group: Tab stops at the chosen delay, and the
                    // arrow keys choose another.
                    Repeater {
                        id: delayRepeater

                        model: root.delays

                        // The clicks and arrow keys are wired here, outside
                        // the delegate, which knows only its own step.
                        onItemAdded: (index, item) => {
                            item.clicked.connect(() => root.chooseDelay(root.delays[index].value));
                            item.stepRequested.connect(step => root.stepDelay(index, step));
                        }

                        ChoiceButton {
                            required property var modelData

                            signal stepRequested(int step)

                            objectName: "delay_" + modelData.value
                            text: modelData.text
                            chosen: settings.delay === modelData.value
                            // The focused button keeps its place until the focus leaves it.
                            focusPolicy: chosen || activeFocus ? Qt.StrongFocus : Qt.ClickFocus
                            Accessible.name: qsTr("Delay %1").arg(modelData.text)
                            Keys.onLeftPressed: stepRequested(-1)
                            Keys.onUpPressed: stepRequested(-1)
                            Keys.onRightPressed: stepRequested(1)
                            Keys.onDownPressed: stepRequested(1)
                        }
                    }
                }
            }
        }
    }

    // Tries what the remote's buttons send.
    RemoteTester {
        id: remoteTester

        objectName: "remoteTesterCard"
        Layout.fillWidth: true
    }

    // The cue cards: side by side, of one height, when there is room.
    Flow {
        id: cues

        readonly property bool twoColumns: width >= root.twoColumnWidth
        readonly property real cardWidth: twoColumns ? (width - spacing) / 2 : width

        Layout.fillWidth: true
        spacing: 16

        LightCues {
            id: lightCues

            width: cues.cardWidth
            height: cues.twoColumns ? Math.max(implicitHeight, soundCues.implicitHeight) : implicitHeight
        }

        SoundFileSelection {
            id: soundCues

            objectName: "soundCues"
            width: cues.cardWidth
            height: cues.twoColumns ? Math.max(implicitHeight, lightCues.implicitHeight) : implicitHeight
        }
    }
}
