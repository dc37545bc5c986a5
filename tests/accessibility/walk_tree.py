#!/usr/bin/python3
"""Walks the window's accessibility tree as a screen reader sees it.

Started by run_walk.sh on a private session bus with the accessibility bus
running and the program already started on a simulated remote. Finds the
program's application object, waits for the window to show its settings,
then checks the main window and each pop-up it can open: every interactive
object has a role and a non-empty name, the delay choices are one group of
radio buttons with the chosen one checked, Revert's state follows whether
anything was edited, read-only fields are not editable, the key caps of the
recording box are no buttons, and every dialog and menu is named.

Exit status: 0 when every check holds, 1 with the faults listed, 77 when the
bridge never showed the program (the caller decides whether to skip).
"""

import sys
import time

import pyatspi

APP_NAME = sys.argv[1] if len(sys.argv) > 1 else "lumenstave-configuration"

R = pyatspi
# Roles a person acts on; each must carry a name of its own.
INTERACTIVE = {
    R.ROLE_PUSH_BUTTON, R.ROLE_TOGGLE_BUTTON, R.ROLE_RADIO_BUTTON, R.ROLE_CHECK_BOX,
    R.ROLE_COMBO_BOX, R.ROLE_ENTRY, R.ROLE_TEXT, R.ROLE_PASSWORD_TEXT, R.ROLE_SPIN_BUTTON,
    R.ROLE_SLIDER, R.ROLE_SCROLL_BAR, R.ROLE_MENU_ITEM, R.ROLE_CHECK_MENU_ITEM,
    R.ROLE_RADIO_MENU_ITEM, R.ROLE_MENU, R.ROLE_POPUP_MENU, R.ROLE_LIST, R.ROLE_LIST_ITEM,
    R.ROLE_PAGE_TAB, R.ROLE_LINK, R.ROLE_DIALOG, R.ROLE_ALERT, R.ROLE_PROGRESS_BAR,
    R.ROLE_TABLE, R.ROLE_TREE, R.ROLE_PUSH_BUTTON_MENU if hasattr(R, "ROLE_PUSH_BUTTON_MENU") else R.ROLE_PUSH_BUTTON,
}
NO_ROLE = {R.ROLE_INVALID, R.ROLE_UNKNOWN}

faults = []


def fault(text):
    faults.append(text)
    print("FAULT: " + text, flush=True)


def name_of(obj):
    try:
        return obj.name or ""
    except Exception:
        return ""


def role_of(obj):
    try:
        return obj.getRole()
    except Exception:
        return R.ROLE_INVALID


def states_of(obj):
    try:
        return obj.getState()
    except Exception:
        return None


def label(obj):
    return "%s '%s'" % (obj.getRoleName() if obj else "?", name_of(obj))


def children(obj):
    try:
        count = obj.childCount
    except Exception:
        return []
    out = []
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            out.append(child)
    return out


def walk(obj, path=None, depth=0):
    """Yields (object, path) for obj and everything below it that is showing."""
    path = (path or []) + ["%s[%d] '%s'" % (obj.getRoleName(), index_in_parent(obj), name_of(obj))]
    yield obj, " / ".join(path)
    if depth > 60:
        return
    for child in children(obj):
        yield from walk(child, path, depth + 1)


def index_in_parent(obj):
    try:
        return obj.getIndexInParent()
    except Exception:
        return -1


def showing(obj):
    """Shown, or would be once scrolled into view."""
    s = states_of(obj)
    return s is not None and s.contains(R.STATE_VISIBLE)


def find_app(timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if name_of(app) == APP_NAME:
                return app
        time.sleep(0.2)
    return None


def find_all(root, predicate):
    return [(o, p) for o, p in walk(root) if showing(o) and predicate(o)]


def wait_for(root_fn, predicate, timeout=20, what="object"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        root = root_fn()
        if root is not None:
            found = find_all(root, predicate)
            if found:
                return found
        time.sleep(0.2)
    return []


def check_unnamed_alerts(root, where):
    """Alerts and dialogs carry a name even while hidden: a reader may list them."""
    for obj, path in walk(root):
        if role_of(obj) in (R.ROLE_ALERT, R.ROLE_DIALOG) and not name_of(obj).strip():
            fault("%s: unnamed %s at %s" % (where, obj.getRoleName(), path))


def check_named(root, where, seen=None):
    """Every interactive object below root has a role and a name; objects
    whose path is in `seen` were checked already, and are added to it."""
    checked = 0
    for obj, path in walk(root):
        if not showing(obj) or (seen is not None and path in seen):
            continue
        if seen is not None:
            seen.add(path)
        role = role_of(obj)
        if role in NO_ROLE:
            fault("%s: object without a role at %s" % (where, path))
            continue
        if role in INTERACTIVE:
            checked += 1
            if not name_of(obj).strip():
                fault("%s: unnamed %s at %s" % (where, obj.getRoleName(), path))
    return checked


def check_read_only(root, where):
    """Text fields that are read-only are not offered as editable."""
    for obj, path in walk(root):
        if not showing(obj) or role_of(obj) not in (R.ROLE_ENTRY, R.ROLE_TEXT):
            continue
        s = states_of(obj)
        if s.contains(R.STATE_READ_ONLY) and s.contains(R.STATE_EDITABLE):
            fault("%s: read-only field reported editable at %s" % (where, path))


def do_action(obj, names=("Press", "press", "click", "Toggle", "toggle")):
    """Runs the first of `names` that obj offers, in the order of `names`."""
    try:
        action = obj.queryAction()
        offered = [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return False
    for name in names:
        if name in offered:
            return action.doAction(offered.index(name))
    return False


def frames(app):
    return [c for c in children(app) if role_of(c) in (R.ROLE_FRAME, R.ROLE_WINDOW, R.ROLE_DIALOG)]


def main():
    app = find_app(30)
    if app is None:
        print("the accessibility bridge never showed %s" % APP_NAME, flush=True)
        return 77

    def window():
        for f in frames(app):
            return f
        return None

    # The body is made after the first frame; the remote is read at start.
    saves = wait_for(window, lambda o: role_of(o) == R.ROLE_PUSH_BUTTON and name_of(o) == "Save", 30)
    if not saves:
        fault("no Save button appeared in the window")
        return 1
    delays = wait_for(window, lambda o: name_of(o).startswith("Delay "), 10)
    win = window()

    # The body scrolls: what lies below the view is reported as not shown.
    # Each control out of view is given the focus, which scrolls it into
    # view, and the window is walked again, until every one was seen.
    seen = set()
    tried = set()
    total = 0
    for _ in range(12):
        total += check_named(win, "window", seen)
        check_read_only(win, "window")
        hidden = [(o, p) for o, p in walk(win) if p not in seen and p not in tried and role_of(o) in INTERACTIVE
                  and not showing(o) and states_of(o).contains(R.STATE_FOCUSABLE)
                  and states_of(o).contains(R.STATE_SENSITIVE)]
        if not hidden:
            break
        # One that is hidden for good (not just out of view) takes no focus.
        tried.add(hidden[0][1])
        do_action(hidden[0][0], ("SetFocus",))
        time.sleep(0.5)
    print("checked %d interactive objects in the window" % total, flush=True)
    check_unnamed_alerts(win, "window")

    # The delays: five radio buttons, checkable, the chosen one checked.
    # Qt's bridge tells "checkable" only from Qt 6.6 on; a radio button is
    # checkable by its role alone for the readers.
    bridge_reports_checkable = any(states_of(o).contains(R.STATE_CHECKABLE) for o, _ in walk(win))
    if not bridge_reports_checkable:
        print("note: this bridge reports no object as checkable", flush=True)
    if len(delays) != 5:
        fault("expected 5 delay choices, found %d" % len(delays))
    checked = []
    for obj, path in delays:
        if role_of(obj) != R.ROLE_RADIO_BUTTON:
            fault("delay choice is a %s, not a radio button: %s" % (obj.getRoleName(), path))
        s = states_of(obj)
        if bridge_reports_checkable and not s.contains(R.STATE_CHECKABLE):
            fault("delay choice not checkable: %s" % path)
        if s.contains(R.STATE_CHECKED):
            checked.append(obj)
    if len(checked) != 1:
        fault("expected one delay checked at start, found %d" % len(checked))

    # Revert: off while nothing differs; on once a delay is changed; off again after.
    def revert():
        found = find_all(window(), lambda o: role_of(o) == R.ROLE_PUSH_BUTTON and name_of(o) == "Revert")
        return found[0][0] if found else None

    def enabled(obj):
        s = states_of(obj)
        return s.contains(R.STATE_ENABLED) and s.contains(R.STATE_SENSITIVE)

    def wait_state(fn, want, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if fn() == want:
                return True
            time.sleep(0.1)
        return False

    button = revert()
    if button is None:
        fault("no Revert button")
    elif enabled(button):
        fault("Revert is reported enabled while nothing was edited")
    other = [o for o, _ in delays if o not in checked]
    if button is not None and other:
        do_action(other[0])
        if not wait_state(lambda: states_of(other[0]).contains(R.STATE_CHECKED), True):
            fault("the delay pressed through the bridge is not reported checked")
        if not wait_state(lambda: enabled(revert()), True):
            fault("Revert is not reported enabled after an edit")
        do_action(revert())
        if not wait_state(lambda: enabled(revert()), False):
            fault("Revert is still reported enabled after reverting")

    # The pop-ups: each opened through the bridge, walked, and closed again.
    def popups():
        return [(o, p) for o, p in walk(window())
                if showing(o) and role_of(o) in (R.ROLE_DIALOG, R.ROLE_POPUP_MENU, R.ROLE_MENU, R.ROLE_ALERT)]

    def named(root, name, roles=None):
        return [o for o, _ in walk(root) if showing(o) and name_of(o) == name
                and (roles is None or role_of(o) in roles)]

    def press(root, name, roles=None, prefix=False):
        found = [o for o, _ in walk(root) if (roles is None or role_of(o) in roles)
                 and (name_of(o).startswith(name) if prefix else name_of(o) == name)]
        if not found:
            fault("nothing named '%s' to press in %s" % (name, label(root)))
            return False
        do_action(found[0])
        return True

    def opened(what, act, timeout=15):
        """Runs act, waits for a new dialog or menu, checks it; gives it or None."""
        before = {p for _, p in popups()}
        if not act():
            return None
        end = time.monotonic() + timeout
        new = []
        while time.monotonic() < end and not new:
            new = [(o, p) for o, p in popups() if p not in before]
            if not new:
                time.sleep(0.1)
        if not new:
            fault("%s: no dialog or menu appeared" % what)
            return None
        time.sleep(0.3)
        popup, path = new[-1]
        if not name_of(popup).strip():
            fault("%s: unnamed %s at %s" % (what, popup.getRoleName(), path))
        print("%s: %s, %d interactive objects" % (what, label(popup), check_named(popup, what)), flush=True)
        check_read_only(popup, what)
        return popup, path

    def closed(what, popup_and_path, act):
        if popup_and_path is None:
            return
        popup, path = popup_and_path
        act(popup)
        if not wait_state(lambda: any(p == path and name_of(o) == name_of(popup) for o, p in popups()), False):
            fault("%s: did not close" % what)

    menu_items = (R.ROLE_MENU_ITEM, R.ROLE_CHECK_MENU_ITEM, R.ROLE_RADIO_MENU_ITEM)
    buttons = (R.ROLE_PUSH_BUTTON,)

    # The keystroke pop-up: its recording box shows the keystroke as caps,
    # which are text, never buttons.
    win = window()
    editor = opened("keystroke pop-up", lambda: press(win, "Forward, set A", buttons, prefix=True))
    if editor:
        boxes = [o for o, _ in walk(editor[0]) if name_of(o).startswith("Keystroke, press keys")]
        if not boxes:
            fault("keystroke pop-up: no recording box")
        for box in boxes:
            for obj, path in walk(box):
                if obj is not box and role_of(obj) in (R.ROLE_PUSH_BUTTON, R.ROLE_TOGGLE_BUTTON):
                    fault("a key cap in the recording box is announced as a button: %s" % path)
        # The modifiers are on or off: check boxes, the keystroke's own checked.
        modifiers = [o for o, _ in walk(editor[0]) if showing(o) and name_of(o) in ("Ctrl", "Shift", "Alt")
                     and role_of(o) != R.ROLE_LABEL and role_of(o) != R.ROLE_LIST_ITEM]
        for obj in modifiers:
            if role_of(obj) not in (R.ROLE_CHECK_BOX, R.ROLE_TOGGLE_BUTTON):
                fault("the modifier %s is a %s, not a check box" % (name_of(obj), obj.getRoleName()))
    closed("keystroke pop-up", editor, lambda d: press(d, "Cancel", buttons))

    # The menus, each closed by its first item or one that changes nothing.
    menu = opened("theme menu", lambda: press(win, "Theme", buttons))
    closed("theme menu", menu, lambda m: press(m, "Automatic", menu_items))
    menu = opened("presets menu", lambda: press(win, "Presets", buttons))
    closed("presets menu", menu, lambda m: press(m, "Slide shows", menu_items))
    menu = opened("layouts menu", lambda: press(win, "Layouts", buttons))
    # The question for a layout's name, from the layouts menu.
    naming = opened("layout name pop-up", lambda: menu is not None and press(menu[0], "Save layout as…", menu_items))
    closed("layout name pop-up", naming, lambda d: press(d, "Cancel", buttons))
    menu = opened("backups menu", lambda: press(win, "Backups", buttons))
    # The restore pop-up, from the backups menu.
    restore = opened("restore pop-up", lambda: menu is not None and press(menu[0], "Restore a backup…", menu_items))
    closed("restore pop-up", restore, lambda d: press(d, "Close", buttons))

    # The import's file dialog, where Qt draws it itself in the window.
    menu = opened("backups menu", lambda: press(win, "Backups", buttons))
    chooser = opened("import dialog", lambda: menu is not None and press(menu[0], "Import from a file…", menu_items))
    closed("import dialog", chooser, lambda d: press(d, "Cancel", buttons))

    # The version check: its working pop-up, then what it found.
    check = opened("version check", lambda: press(win, "Check now", buttons))
    if check:
        # It fails without a network; the outcome is a dialog of its own.
        outcome = None
        end = time.monotonic() + 30
        while time.monotonic() < end and outcome is None:
            others = [(o, p) for o, p in popups() if role_of(o) == R.ROLE_DIALOG and name_of(o) != name_of(check[0])]
            if others:
                outcome = others[-1]
            time.sleep(0.2)
        if outcome:
            print("version check outcome: %s, %d interactive objects" % (label(outcome[0]), check_named(outcome[0], "version check outcome")), flush=True)
            if not name_of(outcome[0]).strip():
                fault("unnamed dialog at %s" % outcome[1])
            for name in ("OK", "Close", "Cancel"):
                if named(outcome[0], name, buttons):
                    press(outcome[0], name, buttons)
                    break

    if faults:
        print("%d faults" % len(faults), flush=True)
        return 1
    print("every check holds", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
