#!/usr/bin/python3
"""Opens each file dialog of the window as a person does, cancels it, then
closes the window.

Started by run_walk.sh (--close-after-dialogs) on a private session bus with
the accessibility bus running and the program already started on a simulated
remote. The bridge finds the controls; the pointer clicks them (XTest) and the
window is closed as its close button does (WM_DELETE_WINDOW). run_walk.sh then
waits for the program and wants status 0.

With --listen (a third argument) it first registers for the events a screen
reader listens to, so that the program's bridge sends them: state and
children changes, focus, names and the window's own events.

Arguments: the program's name on the bus, its process id and --listen if
wanted. Exit status: 0 when every dialog opened
and closed again and the close was asked, 1 with the faults listed, 77 when
the bridge never showed the program.
"""

import ctypes
import sys
import time

import pyatspi

import walk_tree as w  # noqa: E402  (it takes the program's name from sys.argv[1])

R = pyatspi
PID = int(sys.argv[2])
LISTEN = sys.argv[3:] == ["--listen"]
# What a screen reader registers for; the bridge sends only what is listened to.
READER_EVENTS = ("object:state-changed", "object:children-changed", "object:property-change",
                 "object:visible-data-changed", "object:text-changed", "object:text-caret-moved",
                 "focus:", "window:")

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)

faults = []


def fault(text):
    faults.append(text)
    print("FAULT: " + text, flush=True)


def click(obj):
    extents = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xtest.XTestFakeMotionEvent(display, -1, extents.x + extents.width // 2, extents.y + extents.height // 2, 0)
    x11.XFlush(display)
    time.sleep(0.2)
    xtest.XTestFakeButtonEvent(display, 1, 1, 0)
    xtest.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]


def close_windows():
    """Asks every top-level window of the program to close, as a window
    manager does for the close button; gives how many were asked."""
    pid_atom = x11.XInternAtom(display, b"_NET_WM_PID", 0)
    protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
    windows = ctypes.POINTER(ctypes.c_ulong)()
    x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                   ctypes.byref(windows), ctypes.byref(count))
    asked = 0
    for i in range(count.value):
        kind, size, items, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if x11.XGetWindowProperty(display, windows[i], pid_atom, 0, 1, 0, 6, ctypes.byref(kind), ctypes.byref(size),
                                  ctypes.byref(items), ctypes.byref(after), ctypes.byref(data)) != 0:
            continue
        if items.value != 1 or ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] != PID:
            continue
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = windows[i]
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = delete
        x11.XSendEvent(display, windows[i], 0, 0, ctypes.byref(event))
        asked += 1
    x11.XFlush(display)
    return asked


def heard(event):
    del event  # only listened to; what arrives is not the point


def main():
    if LISTEN:
        for kind in READER_EVENTS:
            pyatspi.Registry.registerEventListener(heard, kind)
    app = w.find_app(30)
    if app is None:
        print("the accessibility bridge never showed the program", flush=True)
        return 77

    def window():
        for f in w.frames(app):
            return f
        return None

    def find(name, roles, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = [o for o, _ in w.walk(window()) if w.showing(o) and w.role_of(o) in roles
                     and w.name_of(o) == name]
            if found:
                return found[-1]
            time.sleep(0.2)
        return None

    def dialogs():
        return [w.name_of(o) for o, _ in w.walk(window()) if w.showing(o) and w.role_of(o) == R.ROLE_DIALOG]

    if not w.wait_for(window, lambda o: w.role_of(o) == R.ROLE_PUSH_BUTTON and w.name_of(o) == "Save", 30):
        fault("no Save button appeared in the window")
        return 1
    for item, title in (("Import from a file…", "Import settings from a file"),
                        ("Export to a file…", "Export the settings to a file")):
        menu_button = find("Backups", (R.ROLE_PUSH_BUTTON,))
        if menu_button is None:
            fault("no Backups button")
            return 1
        click(menu_button)
        entry = find(item, (R.ROLE_MENU_ITEM,))
        if entry is None:
            fault("no '%s' in the Backups menu" % item)
            return 1
        click(entry)
        end = time.monotonic() + 15
        while title not in dialogs() and time.monotonic() < end:
            time.sleep(0.2)
        if title not in dialogs():
            fault("the dialog '%s' did not open" % title)
            return 1
        time.sleep(0.5)
        cancel = find("Cancel", (R.ROLE_PUSH_BUTTON,))
        if cancel is None:
            fault("no Cancel in the dialog '%s'" % title)
            return 1
        click(cancel)
        end = time.monotonic() + 15
        while title in dialogs() and time.monotonic() < end:
            time.sleep(0.2)
        if title in dialogs():
            fault("the dialog '%s' did not close" % title)
            return 1
        print("opened and cancelled: %s" % title, flush=True)
    if close_windows() == 0:
        fault("no window of the program to close")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
