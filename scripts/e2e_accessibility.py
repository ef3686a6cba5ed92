#!/usr/bin/python3
"""What a screen reader finds in the real Tarnwick window, read through AT-SPI on Xvfb.

Starts the program on a private X server in a session bus of its own, with the accessibility
bus running, and reads its accessibility tree as Orca would (python3-gi, gir1.2-atspi-2.0):
the application is named "Tarnwick" and its window is a frame; the toolbar and each of its
buttons, the overflow button too, have names, and each of the nine buttons names its key as
its key binding; the window's parts keep their names (Search, Search history, Contacts,
Editor, Status) and exactly one showing object is the editor, in the large view that a long
line brings and in the plain one; the status line is a status bar whose new text is announced
(text-changed events carry it); a message box is the window's transient dialog, centred on it,
with no minimize or maximize function. It then closes the window as the close box does and
expects exit code 0.

Needs: Xvfb, xdotool, dbus-run-session, at-spi2-core, python3-gi, gir1.2-atspi-2.0,
python3-xlib.
"""

import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_support import (TITLE, SmokeFailure, check,  # noqa: E402
                         close_like_the_close_box, find_app, find_window, kill_session,
                         main_in_session_bus, program_env, start_accessibility_bus,
                         wait_for, walk, xdotool)

# The toolbar's buttons and the keys a screen reader is told for them.
BUTTON_KEYS = {
    "Exit": "Ctrl+Q", "All": "Ctrl+Shift+A", "Save": "Ctrl+S", "New": "Ctrl+Shift+N",
    "Delete": "Ctrl+Del", "Show All": "Ctrl+E", "Save All": "Ctrl+Shift+S", "Up": "Ctrl+Shift+F",
    "Down": "Ctrl+F",
}
PART_NAMES = ["Search", "Search history", "Contacts", "Editor", "Status"]
# Record 1 holds a line long enough for the editor's large view; record 2 is plain.
LONG_LINE = "Notes " + "x" * 20000
CONTACTS = ("Ada Quell\r\n" + LONG_LINE + "\r\n++++\r\nTobin Marsh\r\nDallas").encode()

# _MOTIF_WM_HINTS: flags bit 0 says the functions field counts; its minimize and maximize bits.
MWM_HINTS_FUNCTIONS = 1
MWM_FUNC_ALL = 1
MWM_FUNC_MINIMIZE = 8
MWM_FUNC_MAXIMIZE = 16


def inner(program, display_name):
    """Runs inside the session bus: starts the accessibility bus and the program, then checks."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    start_accessibility_bus()
    base = Path(tempfile.mkdtemp(prefix="tarnwick-a11y-"))
    work = base / "work"
    runtime = base / "runtime"
    work.mkdir()
    runtime.mkdir(mode=0o700)
    (work / "crm.txt").write_bytes(CONTACTS)
    # A copy of its own, so that the settings beside it start fresh (mute off) and stay here.
    (base / "bin").mkdir()
    shutil.copy2(program, base / "bin" / "tarnwick")
    program = base / "bin" / "tarnwick"
    env = program_env(display_name, runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                      HOME=str(base), XDG_CONFIG_HOME=str(base / "config"),
                      XDG_DATA_HOME=str(base / "data"))
    log = base / "stderr.txt"
    proc = subprocess.Popen([str(program)], cwd=work, env=env, stdout=subprocess.DEVNULL,
                            stderr=open(log, "wb"), start_new_session=True)
    try:
        window_id = find_window(env, TITLE)
        xdotool(env, "windowfocus", "--sync", str(window_id))
        app = wait_for(lambda: find_app(Atspi), "the program on the accessibility bus")
        check_tree(Atspi, app)
        check_editor_events(Atspi, GLib, app, env)
        check_status_announced(Atspi, GLib, app, env)
        check_message_box(env, display_name, window_id)
        close_like_the_close_box(display_name, window_id)
        try:
            code = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise SmokeFailure("the program did not end after the close box")
        check(code == 0, f"exit code {code}: {log.read_text(errors='replace')}")
    finally:
        kill_session(proc)
        shutil.rmtree(base, ignore_errors=True)


def showing(Atspi, node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def key_binding(node):
    action = node.get_action_iface() if hasattr(node, "get_action_iface") else None
    if action is None or action.get_n_actions() == 0:
        return ""
    return action.get_key_binding(0)


def check_tree(Atspi, app):
    check(app.get_name() == "Tarnwick", f"the program is called {app.get_name()!r}")
    frames = [app.get_child_at_index(i) for i in range(app.get_child_count())]
    window = next(f for f in frames if f.get_name() == TITLE)
    check(window.get_role() == Atspi.Role.FRAME,
          f"the main window is a {window.get_role_name()}, not a frame")
    everything = list(walk(Atspi, window))
    names = {n.get_name() for n in everything}
    for part in PART_NAMES:
        check(part in names, f"no object named {part!r}")

    toolbars = [n for n in everything if n.get_role() == Atspi.Role.TOOL_BAR]
    check(len(toolbars) == 1, f"{len(toolbars)} toolbars")
    check(toolbars[0].get_name() != "", "the toolbar has no name")
    buttons = [n for n in walk(Atspi, toolbars[0]) if n.get_role() == Atspi.Role.PUSH_BUTTON]
    unnamed = [b for b in buttons if not b.get_name()]
    check(not unnamed, f"{len(unnamed)} toolbar buttons without a name")
    check(len(buttons) == len(BUTTON_KEYS) + 1,
          f"{len(buttons)} toolbar buttons, expected the nine and the overflow button")
    for button in buttons:
        name = button.get_name()
        if name in BUTTON_KEYS:
            got = key_binding(button)
            check(got == BUTTON_KEYS[name],
                  f"button {name!r} names the key {got!r}, expected {BUTTON_KEYS[name]!r}")

    status = [n for n in everything if n.get_name() == "Status"]
    check(len(status) == 1 and status[0].get_role() == Atspi.Role.STATUS_BAR,
          "the status line is not one status bar named Status")
    check_one_editor(Atspi, window, "the large view (a long line)")


def check_one_editor(Atspi, window, where):
    editors = [n for n in walk(Atspi, window) if n.get_name() == "Editor" and showing(Atspi, n)]
    check(len(editors) == 1, f"{len(editors)} showing objects named Editor in {where}")


def check_editor_events(Atspi, GLib, app, env):
    """In the large view (record 1): the caret's moves, a selection and typing are told by the
    one object named Editor, which is the only focused object."""
    heard = []

    def on_event(event):
        source = event.source
        name = source.get_name() if source is not None else None
        heard.append((event.type, name, event.detail1, event.any_data))

    kinds = ["object:text-caret-moved", "object:text-selection-changed",
             "object:text-changed:insert", "object:text-changed:delete"]
    listener = Atspi.EventListener.new(on_event)
    for kind in kinds:
        listener.register(kind)

    def pump_until(done, what):
        deadline = time.monotonic() + 15
        context = GLib.MainContext.default()
        while time.monotonic() < deadline and not done():
            while context.iteration(False):
                pass
            time.sleep(0.05)
        check(done(), f"{what} (heard {heard[-12:]!r})")

    try:
        # The search box has the focus: Tab to the list, Tab to the editor.
        xdotool(env, "key", "--clearmodifiers", "Tab", "Tab", "ctrl+Home")
        time.sleep(0.5)
        window = next(app.get_child_at_index(i) for i in range(app.get_child_count())
                      if app.get_child_at_index(i).get_name() == TITLE)
        # (The list's current cell and the viewports, which take their focus from their
        # editor, say focused too, in the plain editor as well: only text objects count here.)
        focused = [n for n in walk(Atspi, window)
                   if n.get_state_set().contains(Atspi.StateType.FOCUSED)
                   and n.get_role() == Atspi.Role.TEXT]
        check([n.get_name() for n in focused] == ["Editor"],
              f"focused text objects {[n.get_name() for n in focused]!r}, expected the one editor")
        heard.clear()
        xdotool(env, "key", "--clearmodifiers", "Right", "Right")
        pump_until(lambda: any(t == "object:text-caret-moved" and n == "Editor" and d == 2
                               for t, n, d, _ in heard), "no caret move to 2 told by the editor")
        xdotool(env, "key", "--clearmodifiers", "shift+Right")
        pump_until(lambda: any(t == "object:text-selection-changed" and n == "Editor"
                               for t, n, _, _ in heard), "no selection change told by the editor")
        xdotool(env, "type", "Z")
        pump_until(lambda: any(t == "object:text-changed:insert" and n == "Editor" and a == "Z"
                               for t, n, _, a in heard), "no insertion of Z told by the editor")
        xdotool(env, "key", "--clearmodifiers", "ctrl+z")
        pump_until(lambda: any(t == "object:text-changed:delete" and n == "Editor"
                               for t, n, _, _ in heard), "no deletion told by the editor")
        check_drag_moves_text(Atspi, env, window)
        # Show All puts the whole file in the editor: told as the editor's new text.
        heard.clear()
        xdotool(env, "key", "--clearmodifiers", "ctrl+e")
        pump_until(lambda: any(t == "object:text-changed:insert" and n == "Editor" and
                               str(a).startswith("Ada Quell") and "Tobin Marsh" in str(a)
                               for t, n, _, a in heard), "no new text told by the editor at Show All")
        xdotool(env, "key", "--clearmodifiers", "shift+Tab", "shift+Tab")  # the search box
        time.sleep(0.5)
    finally:
        for kind in kinds:
            listener.deregister(kind)


def check_drag_moves_text(Atspi, env, window):
    """With the mouse, as a user does: the selected first word dragged to the next line moves
    there, and one undo puts it back."""
    editor = next(n for n in walk(Atspi, window) if n.get_name() == "Editor" and showing(Atspi, n))
    text = editor.get_text_iface()
    before = text.get_text(0, 40)
    xdotool(env, "key", "--clearmodifiers", "ctrl+Home", "ctrl+shift+Right")  # "Ada "
    time.sleep(0.3)

    def centre(offset):
        box = text.get_character_extents(offset, Atspi.CoordType.SCREEN)
        return box.x + max(1, box.width // 2), box.y + box.height // 2

    (fx, fy), (tx, ty) = centre(1), centre(16)
    xdotool(env, "mousemove", str(fx), str(fy))
    xdotool(env, "mousedown", "1")
    for step in range(1, 11):  # a drag, in steps
        xdotool(env, "mousemove", str(fx + (tx - fx) * step // 10), str(fy + (ty - fy) * step // 10))
        time.sleep(0.05)
    xdotool(env, "mouseup", "1")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and text.get_text(0, 40) == before:
        time.sleep(0.1)
    after = text.get_text(0, 40)
    check(after.startswith("Quell\nNotes ") and "Ada " in after[12:],
          f"the dragged word did not move: {before!r} -> {after!r}")
    xdotool(env, "key", "--clearmodifiers", "ctrl+z")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and text.get_text(0, 40) != before:
        time.sleep(0.1)
    check(text.get_text(0, 40) == before,
          f"one undo did not put the word back: {text.get_text(0, 40)!r}")


def status_text(Atspi, app):
    window = next(app.get_child_at_index(i) for i in range(app.get_child_count())
                  if app.get_child_at_index(i).get_name() == TITLE)
    status = next(n for n in walk(Atspi, window) if n.get_name() == "Status")
    text = status.get_text_iface() if hasattr(status, "get_text_iface") else None
    return window, status, text.get_text(0, -1) if text else ""


def check_status_announced(Atspi, GLib, app, env):
    """Ctrl+M sets "Mute is ON": the status bar says so through a text-changed event; then a
    row of the plain record is chosen and the editor is still one showing object."""
    heard = []

    def on_event(event):
        if event.source is not None and event.source.get_name() == "Status":
            heard.append((event.type, event.any_data))

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:text-changed:insert")
    try:
        xdotool(env, "key", "--clearmodifiers", "ctrl+m")
        deadline = time.monotonic() + 15
        context = GLib.MainContext.default()
        while time.monotonic() < deadline and not any(d == "Mute is ON" for _, d in heard):
            while context.iteration(False):
                pass
            time.sleep(0.05)
    finally:
        listener.deregister("object:text-changed:insert")
    check(any(data == "Mute is ON" for _, data in heard),
          f"no text-changed event with 'Mute is ON' from the status bar (heard {heard!r})")
    window, _, text = status_text(Atspi, app)
    check(text == "Mute is ON", f"the status bar's text reads {text!r}")

    # The search box has the focus: Tab to the list, Down to the plain record 2.
    xdotool(env, "key", "--clearmodifiers", "Tab", "Down")
    time.sleep(1)
    check_one_editor(Atspi, window, "the plain view")


def window_property(d, window, name):
    atom = d.intern_atom(name)
    prop = window.get_full_property(atom, 0)
    return prop.value if prop is not None else None


def check_message_box(env, display_name, window_id):
    """Ctrl+Delete with the focus outside the list shows "Delete Allowed Only on Main List": the
    box is transient for the main window, centred on it, without minimize and maximize."""
    from Xlib import display
    xdotool(env, "key", "--clearmodifiers", "shift+Tab")  # back to the search box
    xdotool(env, "key", "--clearmodifiers", "ctrl+Delete")
    box_id = find_window(env, "Tarnwick")
    d = display.Display(display_name)
    try:
        box = d.create_resource_object("window", box_id)
        transient = window_property(d, box, "WM_TRANSIENT_FOR")
        check(transient is not None and int(transient[0]) == window_id,
              f"the box is transient for {transient!r}, not the main window {window_id}")
        hints = window_property(d, box, "_MOTIF_WM_HINTS")
        check(hints is not None and hints[0] & MWM_HINTS_FUNCTIONS,
              f"the box gives no window functions ({hints!r})")
        functions = hints[1]
        check(not functions & MWM_FUNC_ALL and not functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
              f"the box can be minimized or maximized (functions {functions:#x})")

        def centre(wid):
            g = dict(line.split("=", 1) for line in
                     xdotool(env, "getwindowgeometry", "--shell", str(wid)).split())
            return int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + int(g["HEIGHT"]) // 2

        (bx, by), (wx, wy) = centre(box_id), centre(window_id)
        check(abs(bx - wx) <= 40 and abs(by - wy) <= 40,
              f"the box is centred at {(bx, by)}, the window at {(wx, wy)}")
    finally:
        d.close()
    xdotool(env, "windowfocus", "--sync", str(box_id))
    xdotool(env, "key", "--clearmodifiers", "Return")
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarnwick$"],
                             env=env, capture_output=True, text=True, timeout=30).stdout.split()
        if not ids:
            break
        time.sleep(0.2)
    else:
        raise SmokeFailure("the box did not close on Return")
    xdotool(env, "windowfocus", "--sync", str(window_id))


def main():
    return main_in_session_bus(__doc__, __file__, inner, "accessibility")


if __name__ == "__main__":
    sys.exit(main())
