pragma Singleton

import QtQuick
import QtQuick.Controls.Material

// The window's colours beyond the theme's own, each for the theme (light or
// dark) in force at `item`, so that a pop-up or card that sets its own theme
// gets its own shade.
QtObject {
    // Size of the dot that marks a value the remote does not have yet.
    readonly property int editedDotSize: 8

    // Text that warns (two keys that send the same keystroke, a file that
    // was not sent): orange, dark enough on light and light enough on dark.
    function warning(item) {
        return item.Material.color(Material.Orange, item.Material.theme === Material.Dark ? Material.Shade300 : Material.Shade800);
    }

    // Text and borders that report a failure.
    function error(item) {
        return item.Material.color(Material.Red, item.Material.theme === Material.Dark ? Material.Shade300 : Material.Shade700);
    }

    // The dot that marks an edited value.
    function edited(item) {
        return item.Material.accentColor;
    }
}
