#!/usr/bin/python3
"""The real Tarnwick window under a window manager (openbox on a private Xvfb display).

Checks what only a window manager shows:
- a first start centres the outer window, frame included, on the work area, and the window is
  there from the moment it is shown (the frame is asked for before the first show);
- the "Search RE" dialog is the main window's transient dialog; minimized, it comes back when
  the main window is activated, and a shortcut pressed in the main window then brings the
  dialog to the front instead of doing nothing;
- the window cannot be made smaller than 480 x 400, frame included; at that width the
  toolbar's overflow button opens a menu whose last entry ("Down") opens the find dialog;
- the smallest size is saved and the next start opens at exactly that size and place, again
  without moving after it is shown.

Runs a copy of the program in a temporary folder, so its settings file is the copy's own.
Needs: Xvfb, openbox, xdotool, dbus-run-session, python3-xlib.
"""

import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import Xlib.error
from Xlib import X, display

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_support import (TITLE, SmokeFailure, argument_parser, check,  # noqa: E402
                         close_like_the_close_box, find_window, kill_session, program_env,
                         read_settings, seed_folders, start_program, start_xvfb, stop, verdict,
                         xdotool)

FIND_TITLE = "Search RE"
SCREEN = "1920x1080x24"
MIN_OUTER = (480, 400)


def wait_for(condition, what, timeout=10.0):
    """Polls `condition` until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SmokeFailure(f"timed out waiting for {what}")
        time.sleep(0.05)


class Screen:
    """A connection to the X server, for what xdotool does not tell."""

    def __init__(self, name):
        self.d = display.Display(name)
        self.root = self.d.screen().root
        # Every top-level window's geometry and mapping as the X server reports them, in order:
        # what a window looked like when it was first shown cannot be asked for later.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.history = {}

    def pump(self):
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type in (X.CreateNotify, X.ConfigureNotify):
                bw = 2 * e.border_width
                self.history.setdefault(e.window.id, []).append(
                    (e.x, e.y, e.width + bw, e.height + bw))
            elif e.type == X.MapNotify:
                self.history.setdefault(e.window.id, []).append("shown")

    def top_level(self, window_id):
        """The child of the root window that holds `window_id` (its frame)."""
        w = self.window(window_id)
        while True:
            parent = w.query_tree().parent
            if parent.id == self.root.id:
                return w.id
            w = parent

    def shown_geometries(self, window_id):
        """The outer geometries of the window's frame from the moment it was first shown."""
        self.pump()
        history = self.history.get(self.top_level(window_id), [])
        if "shown" not in history:
            return []
        first = history.index("shown")
        before = [g for g in history[:first] if g != "shown"]
        return before[-1:] + [g for g in history[first:] if g != "shown"]

    def close(self):
        self.d.close()

    def window(self, window_id):
        return self.d.create_resource_object("window", window_id)

    def cardinals(self, window_id, name):
        prop = self.window(window_id).get_full_property(self.d.intern_atom(name),
                                                        X.AnyPropertyType)
        return list(prop.value) if prop is not None else []

    def atoms(self, window_id, name):
        return [self.d.get_atom_name(a) for a in self.cardinals(window_id, name)]

    def work_area(self):
        values = self.cardinals(self.root.id, "_NET_WORKAREA")
        check(len(values) >= 4, "the window manager publishes no work area")
        return values[:4]

    def frame_extents(self, window_id):
        """(left, right, top, bottom) of the frame, once the window manager has set them."""
        values = self.cardinals(window_id, "_NET_FRAME_EXTENTS")
        return tuple(values) if len(values) == 4 else None

    def outer(self, window_id):
        """The outer rectangle (x, y, width, height), frame included."""
        extents = self.frame_extents(window_id) or (0, 0, 0, 0)
        left, right, top, bottom = extents
        w = self.window(window_id)
        geometry = w.get_geometry()
        at = w.translate_coords(self.root, 0, 0)
        return (-at.x - left, -at.y - top, geometry.width + left + right,
                geometry.height + top + bottom)

    def iconic(self, window_id):
        state = self.cardinals(window_id, "WM_STATE")
        return bool(state) and state[0] == 3

    def viewable(self, window_id):
        """True while the window exists and is shown."""
        try:
            return self.window(window_id).get_attributes().map_state == X.IsViewable
        except Xlib.error.BadWindow:
            return False

    def transient_for(self, window_id):
        hint = self.window(window_id).get_wm_transient_for()
        return hint.id if hint is not None else None

    def popups(self):
        """The mapped override-redirect windows (menus) at the top of the stacking order."""
        found = []
        for child in self.root.query_tree().children:
            attributes = child.get_attributes()
            if attributes.override_redirect and attributes.map_state == X.IsViewable:
                found.append(child.id)
        return found

    def active(self):
        values = self.cardinals(self.root.id, "_NET_ACTIVE_WINDOW")
        return values[0] if values else None


def start_openbox(env, screen):
    proc = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    wait_for(lambda: screen.cardinals(screen.root.id, "_NET_SUPPORTING_WM_CHECK"),
             "openbox to manage the screen")
    return proc


def centred(low, length, outer):
    total = 2 * low + length
    return 0 if total < outer else (total - outer) // 2


def check_not_moved(screen, window, what):
    """The window has kept its frame's geometry from the moment it was first shown."""
    time.sleep(0.3)  # anything that would still move it has happened by now
    shown = screen.shown_geometries(window)
    check(len(shown) >= 1 and len(set(shown)) == 1,
          f"{what}: the frame was shown at {shown[:1]} and then moved or resized: {shown[1:]}")


def first_start(env, screen, window):
    """The first window's frame is centred on the work area, from the moment it is shown."""
    extents = wait_for(lambda: screen.frame_extents(window), "the frame extents")
    left, right, top, bottom = extents
    x, y, width, height = screen.work_area()
    # The outer window of the 800 x 800 client area is centred; then it takes 800 x 800.
    expected = (centred(x, width, 800 + left + right), centred(y, height, 800 + top + bottom),
                800, 800)
    try:
        wait_for(lambda: screen.outer(window) == expected, "the centred first window", 5)
    except SmokeFailure:
        raise SmokeFailure(f"first window at {screen.outer(window)}, expected {expected} "
                           f"(frame {extents}, work area {(x, y, width, height)})")
    check_not_moved(screen, window, "first start")
    print(f"first start: frame {expected} centred on the work area {(x, y, width, height)}, "
          "there from the moment it was shown")


def find_dialog_comes_back(env, screen, window):
    """A minimized find dialog comes back, and a shortcut brings it to the front."""
    xdotool(env, "windowactivate", "--sync", str(window))
    xdotool(env, "key", "--clearmodifiers", "ctrl+f")
    dialog = find_window(env, FIND_TITLE, 10)
    check(screen.transient_for(dialog) == window,
          "the find dialog is not the main window's transient dialog")
    xdotool(env, "windowminimize", "--sync", str(dialog))
    wait_for(lambda: screen.iconic(dialog), "the find dialog to be minimized")
    xdotool(env, "windowactivate", "--sync", str(window))
    wait_for(lambda: not screen.iconic(dialog) and screen.viewable(dialog),
             "the find dialog to come back when the main window is activated")
    wait_for(lambda: screen.active() == window, "the main window to be active")
    xdotool(env, "key", "--clearmodifiers", "ctrl+s")
    wait_for(lambda: screen.active() == dialog,
             "a shortcut in the main window to bring the find dialog to the front")
    xdotool(env, "key", "--clearmodifiers", "Escape")
    wait_for(lambda: not screen.viewable(dialog), "Escape to close the find dialog")
    print("find dialog: transient, comes back on activation, a shortcut brings it forward")


def smallest_size_and_overflow(env, screen, window):
    """The window stops at the minimum; the overflow menu reaches the hidden Down button."""
    xdotool(env, "windowactivate", "--sync", str(window))
    xdotool(env, "windowsize", str(window), "300", "200")
    try:
        wait_for(lambda: screen.outer(window)[2:] == MIN_OUTER, "the minimum size", 5)
    except SmokeFailure:
        raise SmokeFailure(f"asked for 300 x 200, the window is {screen.outer(window)}, "
                           f"its smallest outer size should be {MIN_OUTER}")
    client = screen.window(window).get_geometry()
    time.sleep(0.3)  # let the toolbar lay itself out at the new width
    # The overflow button is the toolbar's last item, at the right end of its top row.
    before = set(screen.popups())
    xdotool(env, "mousemove", "--window", str(window), str(client.width - 9), "36")
    xdotool(env, "click", "1")
    menus = wait_for(lambda: set(screen.popups()) - before, "the overflow button's menu")
    xdotool(env, "key", "Up", "Return")  # Up from no entry goes to the last one: "Down"
    dialog = find_window(env, FIND_TITLE, 10)
    wait_for(lambda: not menus & set(screen.popups()), "the overflow menu to close")
    xdotool(env, "key", "--clearmodifiers", "Escape")
    wait_for(lambda: not screen.viewable(dialog), "Escape to close the find dialog")
    print(f"smallest size: {MIN_OUTER} frame included; the overflow menu's Down opened "
          f"{FIND_TITLE!r}")


def run(program, workdir, env, checks):
    """Runs the program once, does `checks` with its window and closes it as the close box
    does; returns the window's outer rectangle just before the close."""
    log = workdir.parent / "stderr.log"
    screen = Screen(env["DISPLAY"])
    proc = start_program(program, workdir, env, log)
    try:
        window = find_window(env, TITLE)
        for step in checks:
            step(env, screen, window)
        outer = screen.outer(window)
        close_like_the_close_box(env["DISPLAY"], window)
        try:
            code = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise SmokeFailure("the program did not end within 30 s of the close request")
        check(code == 0, f"exit code {code}: {log.read_text(errors='replace')}")
        return outer
    finally:
        screen.close()
        kill_session(proc)


def settled(expected):
    def step(env, screen, window):
        try:
            wait_for(lambda: screen.outer(window) == expected, "the stored geometry", 5)
        except SmokeFailure:
            raise SmokeFailure(f"opened at {screen.outer(window)}, stored {expected}")
        check_not_moved(screen, window, "start with a stored size")
    return step


def check_saved(settings, outer, run_name):
    values = read_settings(settings)
    saved = tuple(int(values.get(k, "nan")) for k in ("Left", "Top", "Width", "Height"))
    check(saved == outer, f"{run_name}: saved {saved}, the window was {outer}")


def session(program):
    base = Path(tempfile.mkdtemp(prefix="tarnwick-wm-"))
    copy = base / "bin" / "tarnwick"
    copy.parent.mkdir()
    shutil.copy2(program, copy)
    workdir, runtime = seed_folders(base)
    settings = copy.with_suffix(".ini")
    xvfb, display_name = start_xvfb(SCREEN)
    env = program_env(display_name, runtime)
    screen = Screen(display_name)
    wm = None
    try:
        wm = start_openbox(env, screen)
        outer = run(copy, workdir, env,
                    [first_start, find_dialog_comes_back, smallest_size_and_overflow])
        check(outer[2:] == MIN_OUTER, f"closed at {outer}")
        check_saved(settings, outer, "run 1")
        again = run(copy, workdir, env, [settled(outer)])
        check(again == outer, f"run 2 closed at {again}, run 1 at {outer}")
        check_saved(settings, outer, "run 2")
        print(f"smallest size saved and restored exactly: {outer}")
    finally:
        screen.close()
        for proc in (wm, xvfb):
            if proc is not None:
                stop(proc)
        shutil.rmtree(base, ignore_errors=True)


def main():
    args = argument_parser(__doc__).parse_args()
    return verdict("window manager check", args.program, session)


if __name__ == "__main__":
    sys.exit(main())
