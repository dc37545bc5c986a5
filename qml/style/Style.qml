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
    // was not sent): orange, light enough on dark, and on light a shade
    // darker than the palette's darkest orange, which reads at only 3.1:1.
    function warning(item) {
        if (item.Material.theme === Material.Dark)
            return item.Material.color(Material.Orange, Material.Shade300);
        return Qt.darker(item.Material.color(Material.Orange, Material.Shade800), 1.35);
    }

    // Text and borders that report a failure.
    function error(item) {
        return item.Material.color(Material.Red, item.Material.theme === Material.Dark ? Material.Shade300 : Material.Shade700);
    }

    // Text that says less than the main text (captions, hints, reasons):
    // quieter than it, yet 4.5:1 or more on the window's cards and bands in
    // both themes, which the theme's own secondary text is not everywhere.
    function secondaryText(item) {
        const fg = item.Material.foreground;
        return Qt.rgba(fg.r, fg.g, fg.b, item.Material.theme === Material.Dark ? 0.72 : 0.64);
    }

    // Text in the accent colour: as it is in the light theme, where it reads
    // well; paler in the dark theme, where the accent alone is too dark for
    // small text.
    function accentText(item) {
        const accent = item.Material.accentColor;
        if (item.Material.theme !== Material.Dark)
            return accent;
        const fg = item.Material.foreground;
        return Qt.tint(accent, Qt.rgba(fg.r, fg.g, fg.b, 0.45));
    }

    // The dot that marks an edited value.
    function edited(item) {
        return item.Material.accentColor;
    }
}
