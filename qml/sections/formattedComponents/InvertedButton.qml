import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The main action of a group: filled with the accent colour, its text in the
// colour that reads on it.
FormattedButton {
    id: root

    highlighted: true
}
