import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

ApplicationWindow {
    id: root
    title: qsTr("Lumenstave Configuration")
    width: 640
    height: 520
    visible: true
    Material.theme: Material.System

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        padding: 16

        GridLayout {
            width: parent.width
            columns: 3
            columnSpacing: 16
            rowSpacing: 8

            Label { text: "" }
            Label { text: qsTr("Set A"); font.bold: true }
            Label { text: qsTr("Set B"); font.bold: true }

            Label { text: qsTr("Forward") }
            TextField { text: settings.forward_a; onEditingFinished: settings.forward_a = text; Accessible.name: qsTr("Forward, set A") }
            TextField { text: settings.forward_b; onEditingFinished: settings.forward_b = text; Accessible.name: qsTr("Forward, set B") }

            Label { text: qsTr("Back") }
            TextField { text: settings.back_a; onEditingFinished: settings.back_a = text; Accessible.name: qsTr("Back, set A") }
            TextField { text: settings.back_b; onEditingFinished: settings.back_b = text; Accessible.name: qsTr("Back, set B") }

            Label { text: qsTr("Blank") }
            TextField { text: settings.blank_a; onEditingFinished: settings.blank_a = text; Accessible.name: qsTr("Blank, set A") }
            TextField { text: settings.blank_b; onEditingFinished: settings.blank_b = text; Accessible.name: qsTr("Blank, set B") }

            Label { text: qsTr("Delay (s)") }
            ComboBox {
                Layout.columnSpan: 2
                model: [0, 0.25, 0.5, 0.75, 1]
                currentIndex: Math.max(0, model.indexOf(settings.delay))
                onActivated: (index) => settings.delay = model[index]
                Accessible.name: qsTr("Delay")
            }

            Label { text: qsTr("Light multipliers") }
            SpinBox { from: 1; to: 10; value: settings.multiplier_a; onValueModified: settings.multiplier_a = value; Accessible.name: qsTr("Light multiplier, set A") }
            SpinBox { from: 1; to: 10; value: settings.multiplier_b; onValueModified: settings.multiplier_b = value; Accessible.name: qsTr("Light multiplier, set B") }

            Label { text: qsTr("Light speed") }
            ComboBox {
                Layout.columnSpan: 2
                model: ["Slow", "Fast", "Still"]
                currentIndex: Math.max(0, model.indexOf(settings.speed))
                onActivated: (index) => settings.speed = model[index]
                Accessible.name: qsTr("Light speed")
            }

            Label {
                Layout.columnSpan: 3
                text: settings.unsaved_changes ? qsTr("Unsaved changes") : qsTr("No unsaved changes")
            }
        }
    }
}
