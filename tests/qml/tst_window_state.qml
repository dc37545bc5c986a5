import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtTest
import Lumenstave

// The window opens the way it was closed: its size, place and theme; on a
// smaller screen than the one it was left on, wholly on the screen there is.
// A new part of it is arranged before the frame that shows it.
TestCase {
    id: test

    name: "WindowState"
    when: windowShown

    property var window: null

    function open() {
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        compare(component.status, Component.Ready, component.errorString());
        const made = component.createObject(null);
        verify(made);
        tryCompare(made, "bodyReady", true);
        return made;
    }

    // Closes it as the person does, which keeps its state.
    function closeWindow(made) {
        made.close();
        tryCompare(made, "visible", false);
        made.destroy();
        wait(0);
    }

    function init() {
        verify(volume.reset());
        verify(volume.removeData("window-state.json"));
    }

    function cleanup() {
        if (window)
            window.destroy();
        window = null;
        wait(0);
        verify(volume.removeData("window-state.json"));
    }

    function test_comes_back_as_it_was_closed_data() {
        return [
            { tag: "light, near the corner", x: 10, y: 20, width: 760, height: 575, theme: Material.Light, name: "light" },
            { tag: "dark, nearly the whole screen", x: 20, y: 10, width: 770, height: 580, theme: Material.Dark, name: "dark" },
            { tag: "automatic, its least size", x: 30, y: 30, width: -1, height: -1, theme: -1, name: "automatic" }
        ];
    }

    function test_comes_back_as_it_was_closed(data) {
        const first = open();
        const width = data.width > 0 ? data.width : first.minimumWidth;
        const height = data.height > 0 ? data.height : first.minimumHeight;
        first.x = data.x;
        first.y = data.y;
        first.width = width;
        first.height = height;
        first.themeOverride = data.theme;
        closeWindow(first);
        verify(volume.readData("window-state.json").indexOf('"theme": "' + data.name + '"') >= 0,
               volume.readData("window-state.json"));

        window = open();
        compare(window.width, width);
        compare(window.height, height);
        compare(window.x, data.x);
        compare(window.y, data.y);
        compare(window.themeOverride, data.theme);
        if (data.theme >= 0)
            compare(window.Material.theme, data.theme);
    }

    // Left on a large screen (or a second one that is gone now).
    function test_clamped_when_the_screen_shrank_data() {
        return [
            { tag: "larger than the screen", state: { x: 0, y: 0, width: 2400, height: 1500 } },
            { tag: "beyond the right and bottom", state: { x: 2500, y: 1400, width: 760, height: 560 } },
            { tag: "above and left of the screen", state: { x: -3000, y: -900, width: 760, height: 560 } }
        ];
    }

    function test_clamped_when_the_screen_shrank(data) {
        const state = Object.assign({ version: 1, maximized: false, theme: "dark" }, data.state);
        verify(volume.putData("window-state.json", JSON.stringify(state)));
        window = open();
        const screen = window.screen;
        verify(window.x >= screen.virtualX, "x " + window.x);
        verify(window.y >= screen.virtualY, "y " + window.y);
        verify(window.x + window.width <= screen.virtualX + screen.desktopAvailableWidth, "right " + (window.x + window.width));
        verify(window.y + window.height <= screen.virtualY + screen.desktopAvailableHeight, "bottom " + (window.y + window.height));
        // As large as it was where the screen has room, else the screen's
        // free area less the frame.
        verify(window.width >= Math.min(state.width, screen.desktopAvailableWidth - 16), "width " + window.width);
        verify(window.height >= Math.min(state.height, screen.desktopAvailableHeight - 48), "height " + window.height);
        compare(window.themeOverride, Material.Dark);
    }

    // A state file that is not one: the window opens as on a first run.
    function test_a_damaged_state_is_ignored_data() {
        return [
            { tag: "cut short", content: '{"version": 1, "width": 7' },
            { tag: "a theme it does not know", content: '{"version": 1, "theme": "sepia"}' },
            { tag: "a size of nothing", content: '{"version": 1, "x": 0, "y": 0, "width": 0, "height": 0}' }
        ];
    }

    function test_a_damaged_state_is_ignored(data) {
        const fresh = open();
        const width = fresh.width;
        const height = fresh.height;
        fresh.destroy();
        wait(0);
        verify(volume.putData("window-state.json", data.content));
        window = open();
        compare(window.width, width);
        compare(window.height, height);
        compare(window.themeOverride, -1);
    }

    // Closed maximised: it opens maximised, and comes back to its own size
    // and place when made normal again.
    function test_maximised_comes_back_maximised() {
        const first = open();
        first.x = 20;
        first.y = 10;
        first.width = 760;
        first.height = 575;
        // The platform takes the new size and place before it is maximised.
        tryVerify(() => first.x === 20 && first.y === 10 && first.width === 760 && first.height === 575);
        waitForRendering(first.contentItem);
        first.showMaximized();
        tryCompare(first, "visibility", Window.Maximized);
        closeWindow(first);
        verify(volume.readData("window-state.json").indexOf('"maximized": true') >= 0,
               volume.readData("window-state.json"));
        verify(volume.readData("window-state.json").indexOf('"width": 760') >= 0,
               volume.readData("window-state.json"));

        window = open();
        tryCompare(window, "visibility", Window.Maximized);
        window.showNormal();
        tryCompare(window, "width", 760);
        compare(window.height, 575);
    }

    // Two texts side by side, `first` widened after the first arranging, in
    // the ways the window nests its layouts and positioners.
    Component {
        id: nestedLayouts

        ColumnLayout {
            readonly property alias first: first
            readonly property alias last: last

            RowLayout {
                Label { id: first; text: "a" }
                Label { id: last; text: "b" }
            }
        }
    }

    Component {
        id: nestedPositioners

        Column {
            readonly property alias first: first
            readonly property alias last: last

            Row {
                Text { id: first; text: "a" }
                Text { id: last; text: "b" }
            }
        }
    }

    Component {
        id: layoutInFlow

        Item {
            readonly property alias first: first
            readonly property alias last: last

            width: 400
            height: 100

            Flow {
                width: parent.width

                RowLayout {
                    Text { id: first; text: "a" }
                    Text { id: last; text: "b" }
                }
            }
        }
    }

    function test_arranges_before_the_frame_data() {
        return [
            { tag: "a row layout in a column layout", component: nestedLayouts },
            { tag: "a row in a column", component: nestedPositioners },
            { tag: "a row layout in a flow in a plain item", component: layoutInFlow }
        ];
    }

    function test_arranges_before_the_frame(data) {
        const made = createTemporaryObject(data.component, test);
        verify(made);
        waitForRendering(test);
        const startX = made.last.x;
        made.first.text = "a much longer text than before";
        // Nothing has moved yet: the next frame would move it.
        compare(made.last.x, startX);
        WindowState.arrange(made);
        verify(made.last.x >= made.first.x + made.first.implicitWidth,
               "last at " + made.last.x + ", first ends at " + (made.first.x + made.first.implicitWidth));
        // The frame's own arranging then moves nothing.
        const arrangedX = made.last.x;
        waitForRendering(test);
        compare(made.last.x, arrangedX);
    }

    function test_arranging_nothing_is_harmless() {
        WindowState.arrange(null);
    }
}
