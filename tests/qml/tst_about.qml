import QtQuick
import QtQuick.Controls
import QtTest

// The About box, opened from the footer by mouse or keyboard, names the
// folders the program keeps its files in, as the program finds them.
TestCase {
    id: test

    name: "About"
    when: windowShown

    property var window: null

    function initTestCase() {
        verify(volume.reset());
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null, { width: 900, height: 900 });
        verify(window);
        tryCompare(window, "bodyReady", true);
    }

    function cleanupTestCase() {
        window.closeConfirmed = true;
        window.destroy();
        wait(0);
    }

    function test_names_the_folders() {
        const button = findChild(window, "aboutButton");
        verify(button);
        mouseClick(button);
        const box = findChild(window, "aboutBox");
        verify(box);
        tryCompare(box, "opened", true);
        const expected = [folders.config_folder, folders.data_folder, folders.state_folder, folders.log_folder];
        for (let i = 0; i < expected.length; ++i) {
            verify(expected[i].indexOf("lumenstave-configuration") >= 0, expected[i]);
            const shown = findChild(box.contentItem, "aboutFolder" + i);
            verify(shown, "no folder " + i);
            compare(shown.text, expected[i]);
        }
        verify(folders.data_folder.endsWith("/.local/share/lumenstave-configuration"), folders.data_folder);
        keyClick(Qt.Key_Escape);
        tryCompare(box, "opened", false);
    }
}
