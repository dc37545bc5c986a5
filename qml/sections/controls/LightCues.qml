import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "../formattedComponents"
import "../../style"

// The light cues: a multiplier for each set and the speed. The remote holds
// none, so they carry no mark of a change the remote does not have.
FlatPane {
    id: root

    // Speeds by the text stored in the settings.
    readonly property var speeds: [
        { value: "Slow", text: qsTr("Slow") },
        { value: "Fast", text: qsTr("Fast") },
        { value: "Still", text: qsTr("Still") }
    ]

    padding: 24
    topPadding: 16
    background: Rectangle {
        radius: 12
        color: root.Material.dialogColor
        border.color: root.Material.dividerColor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            text: qsTr("Light cues")
            font.pixelSize: 20
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Kept in this window only; they are not written to the remote.")
            wrapMode: Text.Wrap
            color: Style.secondaryText(root)
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            columns: 2
            columnSpacing: 16
            rowSpacing: 8

            Label {
                text: qsTr("Multiplier, set A")
            }

            FormattedSpinBox {
                id: multiplierA

                objectName: "multiplierA"
                from: 1
                to: 10
                editable: true
                value: settings.multiplier_a
                Accessible.name: qsTr("Light multiplier, set A")
                onValueModified: {
                    if (settings.multiplier_a !== value)
                        settings.multiplier_a = value;
                }
            }

            Label {
                text: qsTr("Multiplier, set B")
            }

            FormattedSpinBox {
                id: multiplierB

                objectName: "multiplierB"
                from: 1
                to: 10
                editable: true
                value: settings.multiplier_b
                Accessible.name: qsTr("Light multiplier, set B")
                onValueModified: {
                    if (settings.multiplier_b !== value)
                        settings.multiplier_b = value;
                }
            }

            Label {
                text: qsTr("Speed")
            }

            FormattedDropdown {
                objectName: "speed"
                Layout.preferredWidth: multiplierA.implicitWidth
                model: root.speeds
                textRole: "text"
                valueRole: "value"
                currentIndex: root.speeds.findIndex(speed => speed.value === settings.speed)
                Accessible.name: qsTr("Light speed")
                onActivated: {
                    if (settings.speed !== currentValue)
                        settings.speed = currentValue;
                }
            }
        }
    }
}
