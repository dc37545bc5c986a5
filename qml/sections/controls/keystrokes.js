.pragma library

// The remote's keystroke strings: modifier names in a fixed order, then one
// key (a key name or a single character), joined by " + ".

var SEPARATOR = " + ";

// Modifier names in the order a keystroke string lists them.
var MODIFIERS = ["CTRL", "SHIFT", "ALT", "LOGO", "RCTRL", "RSHIFT", "RALT", "RLOGO"];

// The named keys the remote knows; any other key is a single character.
var KEYS = ["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
            "PRINTSCREEN", "SCROLLLOCK", "CAPSLOCK", "NUMLOCK", "INSERT", "HOME",
            "PAGEUP", "PAGEDOWN", "RIGHT", "LEFT", "DOWN", "UP"];

// Short names for key caps. Function keys keep their own names.
function label(part) {
    switch (part) {
    case "CTRL": return qsTr("Ctrl");
    case "SHIFT": return qsTr("Shift");
    case "ALT": return qsTr("Alt");
    case "LOGO": return qsTr("Logo");
    case "RCTRL": return qsTr("Right Ctrl");
    case "RSHIFT": return qsTr("Right Shift");
    case "RALT": return qsTr("Right Alt");
    case "RLOGO": return qsTr("Right Logo");
    case "PRINTSCREEN": return qsTr("Print Screen");
    case "SCROLLLOCK": return qsTr("Scroll Lock");
    case "CAPSLOCK": return qsTr("Caps Lock");
    case "NUMLOCK": return qsTr("Num Lock");
    case "INSERT": return qsTr("Insert");
    case "HOME": return qsTr("Home");
    case "PAGEUP": return qsTr("Page Up");
    case "PAGEDOWN": return qsTr("Page Down");
    case "RIGHT": return qsTr("Right →");
    case "LEFT": return qsTr("← Left");
    case "DOWN": return qsTr("Down ↓");
    case "UP": return qsTr("Up ↑");
    case " ": return qsTr("Space");
    default: return part;
    }
}

// A longer description, for the list of keys and for screen readers.
function description(part) {
    switch (part) {
    case "LOGO": return qsTr("Windows or Command key, left");
    case "RLOGO": return qsTr("Windows or Command key, right");
    case "RIGHT": return qsTr("Right arrow");
    case "LEFT": return qsTr("Left arrow");
    case "DOWN": return qsTr("Down arrow");
    case "UP": return qsTr("Up arrow");
    case " ": return qsTr("Space bar");
    default: return label(part);
    }
}

// What a key is for, in the list of keys.
function hint(part) {
    switch (part) {
    case "F5": return qsTr("F5: starts the slide show in many programs");
    case "PRINTSCREEN": return qsTr("Print Screen: desktops often keep it for screenshots");
    case "SCROLLLOCK": return qsTr("Scroll Lock");
    case "CAPSLOCK": return qsTr("Caps Lock");
    case "NUMLOCK": return qsTr("Num Lock");
    case "INSERT": return qsTr("Insert");
    case "HOME": return qsTr("Home: first slide or top of the page");
    case "PAGEUP": return qsTr("Page Up: previous slide or page");
    case "PAGEDOWN": return qsTr("Page Down: next slide or page");
    case "RIGHT": return qsTr("Right arrow: next slide");
    case "LEFT": return qsTr("Left arrow: previous slide");
    case "DOWN": return qsTr("Down arrow");
    case "UP": return qsTr("Up arrow");
    case "CTRL": return qsTr("Ctrl, left (modifier)");
    case "SHIFT": return qsTr("Shift, left (modifier)");
    case "ALT": return qsTr("Alt, left (modifier)");
    case "LOGO": return qsTr("Windows or Command key, left (modifier)");
    case "RCTRL": return qsTr("Ctrl, right (modifier)");
    case "RSHIFT": return qsTr("Shift, right (modifier)");
    case "RALT": return qsTr("Alt, right, also AltGr (modifier)");
    case "RLOGO": return qsTr("Windows or Command key, right (modifier)");
    default: return qsTr("Function key %1").arg(part.substring(1));
    }
}

function isModifier(part) {
    return MODIFIERS.indexOf(part) >= 0;
}

function isKeyName(part) {
    return KEYS.indexOf(part) >= 0;
}

// One character, counted in code points (an emoji counts as one).
function isCharacter(part) {
    return Array.from(part).length === 1;
}

// The parts of a keystroke string as written; the empty string has none.
function parts(keystroke) {
    return keystroke === "" ? [] : keystroke.split(SEPARATOR);
}

// The modifiers and key of a keystroke string, read as the remote reads it:
// the last part is the key when it is a key name or one character, and every
// modifier name counts wherever it stands.
function split(keystroke) {
    const all = keystroke.split(SEPARATOR);
    const last = all[all.length - 1];
    const key = isKeyName(last) || isCharacter(last) ? last : "";
    const modifiers = MODIFIERS.filter(name => all.indexOf(name) >= 0);
    return { modifiers: modifiers, key: key };
}

// A keystroke string from modifier names (any order, repeats allowed) and a
// key, which may be empty.
function compose(modifiers, key) {
    const ordered = MODIFIERS.filter(name => modifiers.indexOf(name) >= 0);
    if (key !== "")
        ordered.push(key);
    return ordered.join(SEPARATOR);
}

// Readable text of a keystroke string, for screen readers.
function spoken(keystroke) {
    const list = parts(keystroke);
    if (list.length === 0)
        return qsTr("nothing");
    return list.map(description).join(" + ");
}

// On macOS Qt reports the Command key as Control and the Control key as Meta.
function isMac() {
    return Qt.platform.os === "osx" || Qt.platform.os === "macos";
}

// The modifier name of a modifier key, or "" for any other key.
function modifierOfKey(key) {
    switch (key) {
    case Qt.Key_Shift: return "SHIFT";
    case Qt.Key_Control: return isMac() ? "LOGO" : "CTRL";
    case Qt.Key_Meta: return isMac() ? "CTRL" : "LOGO";
    case Qt.Key_Alt: return "ALT";
    case Qt.Key_AltGr: return "RALT";
    case Qt.Key_Super_L: return "LOGO";
    case Qt.Key_Super_R: return "RLOGO";
    default: return "";
    }
}

// The left-hand modifier names of an event's modifier flags.
function modifiersOfFlags(flags) {
    const names = [];
    if (flags & Qt.ControlModifier)
        names.push(isMac() ? "LOGO" : "CTRL");
    if (flags & Qt.ShiftModifier)
        names.push("SHIFT");
    if (flags & Qt.AltModifier)
        names.push("ALT");
    if (flags & Qt.MetaModifier)
        names.push(isMac() ? "CTRL" : "LOGO");
    return names;
}

// The key part for a pressed key: a key name, a capital letter for a letter
// key, or the character of any other printable key; "" when the remote has
// no such key.
function keyOfEvent(key, text) {
    switch (key) {
    case Qt.Key_F1: return "F1";
    case Qt.Key_F2: return "F2";
    case Qt.Key_F3: return "F3";
    case Qt.Key_F4: return "F4";
    case Qt.Key_F5: return "F5";
    case Qt.Key_F6: return "F6";
    case Qt.Key_F7: return "F7";
    case Qt.Key_F8: return "F8";
    case Qt.Key_F9: return "F9";
    case Qt.Key_F10: return "F10";
    case Qt.Key_F11: return "F11";
    case Qt.Key_F12: return "F12";
    case Qt.Key_Print: return "PRINTSCREEN";
    case Qt.Key_ScrollLock: return "SCROLLLOCK";
    case Qt.Key_CapsLock: return "CAPSLOCK";
    case Qt.Key_NumLock: return "NUMLOCK";
    case Qt.Key_Insert: return "INSERT";
    case Qt.Key_Home: return "HOME";
    case Qt.Key_PageUp: return "PAGEUP";
    case Qt.Key_PageDown: return "PAGEDOWN";
    case Qt.Key_Right: return "RIGHT";
    case Qt.Key_Left: return "LEFT";
    case Qt.Key_Down: return "DOWN";
    case Qt.Key_Up: return "UP";
    }
    // Below 0x01000000 Qt's key codes are the key's character, letters in
    // capitals; that is what the remote's own defaults use ("B").
    if (key >= 0x20 && key < 0x01000000 && !(key >= 0x7f && key < 0xa0)) {
        const character = String.fromCodePoint(key);
        return character >= "a" && character <= "z" ? character.toUpperCase() : character;
    }
    if (isCharacter(text) && text.codePointAt(0) >= 0x20 && text.codePointAt(0) !== 0x7f)
        return text;
    return "";
}
