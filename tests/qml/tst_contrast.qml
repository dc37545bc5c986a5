import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest

// Every text the window draws, in the light and the dark theme, against what
// lies under it as drawn: at least 4.5:1 (3:1 for large text), the WCAG AA
// rule. The colours are read from the running items: each text's colour and
// opacity, laid over the rectangles and control backgrounds under it, down
// to the window's own colour. Text on a control that is off is left out, as
// the rule leaves it out.
TestCase {
    id: test

    name: "Contrast"
    when: windowShown

    property var window: null

    function find(name) {
        const found = findChild(window, name);
        verify(found, "no object named " + name);
        return found;
    }

    function linear(channel) {
        return channel <= 0.04045 ? channel / 12.92 : Math.pow((channel + 0.055) / 1.055, 2.4);
    }

    function luminance(c) {
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    }

    // `top` with alpha `alpha` laid over the opaque colour `under`.
    function over(top, alpha, under) {
        return { r: top.r * alpha + under.r * (1 - alpha), g: top.g * alpha + under.g * (1 - alpha),
                 b: top.b * alpha + under.b * (1 - alpha) };
    }

    function ratio(a, b) {
        const la = luminance(a), lb = luminance(b);
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
    }

    function isText(item) {
        return item.textFormat !== undefined && item.font !== undefined && item.color !== undefined
               && typeof item.text === "string";
    }

    // A rectangle that paints: its colour and the alpha it paints with.
    function paint(item) {
        if (!item || !item.visible || item.radius === undefined || item.border === undefined || item.color === undefined)
            return null;
        const alpha = item.color.a * item.opacity;
        return alpha > 0 ? { color: item.color, alpha: alpha } : null;
    }

    function covers(item, x, y) {
        const p = item.mapFromItem(null, x, y);
        return p.x >= 0 && p.y >= 0 && p.x <= item.width && p.y <= item.height;
    }

    // The layers under `text`, nearest first: its own background, then for
    // each item above it the rectangles drawn before it that cover its
    // middle, the item itself when it is a rectangle, and its background.
    function layersUnder(text) {
        const middle = text.mapToItem(null, text.width / 2, text.height / 2);
        const layers = [];
        const add = item => {
            const p = paint(item);
            if (p && covers(item, middle.x, middle.y))
                layers.push(p);
        };
        if (text.background)
            add(text.background);
        let child = text;
        for (let item = text.parent; item; child = item, item = item.parent) {
            const siblings = item.children;
            let at = 0;
            while (at < siblings.length && siblings[at] !== child)
                ++at;
            for (let i = at - 1; i >= 0; --i)
                add(siblings[i]);
            add(item);
            if (item.background && item.background !== child)
                add(item.background);
        }
        return layers;
    }

    function opacityOf(item) {
        let opacity = 1;
        for (let p = item; p; p = p.parent)
            opacity *= p.opacity;
        return opacity;
    }

    // Every text below `root` that shows something, with its ratio.
    function texts(root, found) {
        if (!root || !root.visible)
            return found;
        if (isText(root) && root.text.trim() !== "" && root.enabled && root.width > 0 && root.height > 0) {
            let under = window.color;
            const layers = layersUnder(root);
            for (let i = layers.length - 1; i >= 0; --i)
                under = over(layers[i].color, layers[i].alpha, under);
            const drawn = over(root.color, root.color.a * opacityOf(root), under);
            const large = root.font.pixelSize >= 24 || (root.font.pixelSize >= 18.66 && root.font.bold);
            found.push({ text: root.text, ratio: ratio(drawn, under), need: large ? 3 : 4.5 });
        }
        for (let i = 0; i < root.children.length; ++i)
            texts(root.children[i], found);
        return found;
    }

    function checkAll(where) {
        // Laid out as drawn.
        waitForRendering(window.contentItem);
        const all = texts(window.contentItem.parent, []);
        verify(all.length > 0, where + ": no text found");
        const low = all.filter(t => t.ratio < t.need)
                       .map(t => "\"" + t.text.substring(0, 60) + "\" " + t.ratio.toFixed(2) + ":1");
        verify(low.length === 0, where + ": " + low.join("; "));
        return all.length;
    }

    function init() {
        verify(volume.reset());
        const component = Qt.createComponent(Qt.resolvedUrl("../../qml/main.qml"));
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null, { width: 900, height: 900 });
        verify(window);
        window.requestActivate();
        tryCompare(window, "active", true);
        tryCompare(window, "bodyReady", true);
        tryCompare(main, "settings_loaded", true);
    }

    function cleanup() {
        if (window)
            window.destroy();
        window = null;
    }

    function test_text_contrast_data() {
        return [
            { tag: "light", theme: Material.Light },
            { tag: "dark", theme: Material.Dark }
        ];
    }

    function test_text_contrast(data) {
        window.themeOverride = data.theme;
        compare(window.Material.theme, data.theme);
        checkAll("the window");

        // The clash warning, an edited value, an empty keystroke and one
        // with modifiers, and the notes of both kinds.
        settings.back_a = settings.forward_a;
        settings.blank_b = "";
        settings.back_b = "CTRL + SHIFT + F5";
        tryVerify(() => find("duplicateWarning").visible);
        window.note.show("success", "Saved to the remote.");
        checkAll("with a clash and a note");
        window.note.show("failure", "Not saved: the remote is gone.");
        checkAll("with a failure note");
        window.note.dismiss();

        // The pop-ups and menus.
        const popups = [
            { opener: "keystroke_forward_b", popup: "enterKeystroke" },
            { opener: "themeButton", popup: "themeMenu" },
            { opener: "presetButton", popup: "presetMenu" },
            { opener: "profilesButton", popup: "profilesMenu" },
            { opener: "layoutsButton", popup: "layoutsMenu" }
        ];
        for (const entry of popups) {
            mouseClick(find(entry.opener));
            const popup = find(entry.popup);
            tryCompare(popup, "opened", true);
            checkAll(entry.popup);
            keyClick(Qt.Key_Escape);
            tryCompare(popup, "visible", false);
        }

        // The question on closing with changes.
        window.close();
        const question = find("closeQuestion");
        tryCompare(question, "opened", true);
        checkAll("closeQuestion");
        mouseClick(findChild(question.footer, "closeCancel"));
        tryCompare(question, "visible", false);

        // No remote: the band says it is looking, and Save says why it is off.
        verify(volume.unplug());
        volume.tick();
        tryVerify(() => !main.settings_loaded);
        checkAll("without a remote");
    }
}
