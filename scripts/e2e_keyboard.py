#!/usr/bin/python3
"""A new user's first session with the keyboard alone, in the real window on Xvfb, and the
window's least size kept where no window manager enforces it.

Starts the program in an empty folder (a first start seeds two contacts) without a window
manager, reads what it shows through AT-SPI as a screen reader would, and with keys only
(xdotool): adds a contact (Ctrl+Shift+N), types it and saves it (Ctrl+S), searches for it from
the search box (Tab, Enter), lists all again (Ctrl+Shift+A), shows the whole file (Ctrl+E),
saves it whole (Ctrl+Shift+S, Enter for Yes), finds a text (Ctrl+F, the "Search RE" box) and
quits (Ctrl+Q); each step is checked on the status line, the contact list, the files or the
settings. Then it shrinks the window below 480 x 400 as only the X server allows, expects the
window back at that least size, and that what the close saves is what the next start shows.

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
                         main_in_session_bus, program_env, read_settings,
                         start_accessibility_bus, wait_for, walk, xdotool)


class Session:
    """The program started in `work` on `display_name`, with its window and its AT-SPI object."""

    def __init__(self, program, work, base, display_name):
        from gi.repository import Atspi
        self.Atspi = Atspi
        runtime = base / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.env = program_env(display_name, runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                               HOME=str(base), XDG_CONFIG_HOME=str(base / "config"),
                               XDG_DATA_HOME=str(base / "data"), PULSE_SERVER="unix:/nonexistent")
        self.display_name = display_name
        self.log = base / "stderr.txt"
        self.proc = subprocess.Popen([str(program)], cwd=work, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=open(self.log, "ab"),
                                     start_new_session=True)
        self.window_id = find_window(self.env, TITLE)
        xdotool(self.env, "windowfocus", "--sync", str(self.window_id))
        self.app = wait_for(lambda: find_app(Atspi), "the program on the accessibility bus")

    def keys(self, *keys):
        xdotool(self.env, "key", "--clearmodifiers", "--delay", "60", *keys)

    def type(self, text):
        xdotool(self.env, "type", "--clearmodifiers", "--delay", "30", text)

    def frame(self):
        return next(self.app.get_child_at_index(i) for i in range(self.app.get_child_count())
                    if self.app.get_child_at_index(i).get_name().startswith(("Tarnwick",
                                                                              "SearchTerm")))

    def named(self, name):
        return next((n for n in walk(self.Atspi, self.frame()) if n.get_name() == name), None)

    def status(self):
        text = self.named("Status").get_text_iface()
        return text.get_text(0, -1)

    def wait_status(self, expected, what):
        try:
            wait_for(lambda: self.status() == expected, f"status {expected!r} after {what}", 15)
        except SmokeFailure:
            raise SmokeFailure(f"after {what} the status line reads {self.status()!r}, "
                               f"expected {expected!r}")

    def contacts(self):
        """The contact list's column 0 header and its row count."""
        table = self.named("Contacts").get_table_iface()
        header = table.get_column_header(0)
        return (header.get_name() if header else ""), table.get_n_rows()

    def geometry(self):
        g = dict(line.split("=", 1) for line in
                 xdotool(self.env, "getwindowgeometry", "--shell", str(self.window_id)).split())
        return int(g["WIDTH"]), int(g["HEIGHT"])

    def quit_with(self, how):
        if how == "ctrl+q":
            self.keys("ctrl+q")
        else:
            close_like_the_close_box(self.display_name, self.window_id)
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise SmokeFailure(f"the program did not end after {how}")
        check(code == 0, f"exit code {code} after {how}: {self.log.read_text(errors='replace')}")

    def kill(self):
        kill_session(self.proc)


def first_session(program, base, display_name):
    work = base / "work"
    work.mkdir()
    s = Session(program, work, base, display_name)
    try:
        crm = work / "crm.txt"
        check(s.contacts()[1] == 2, f"a first start lists {s.contacts()[1]} contacts, not the two")

        s.keys("ctrl+shift+n")
        s.wait_status("New Contact", "Ctrl+Shift+N")
        check(s.contacts()[1] == 3, "New added no row")
        s.keys("ctrl+a")
        s.type("Zed Quist")
        s.keys("Return")
        s.type("London office")
        s.keys("ctrl+s")
        s.wait_status("Zed Quist saved", "Ctrl+S")
        check(crm.read_bytes().endswith(b"++++\r\nZed Quist\r\nLondon office"),
              f"crm.txt after the save: {crm.read_bytes()[-60:]!r}")

        # From the editor Tab goes round to the search box; its term stands selected.
        s.keys("Tab")
        s.keys("ctrl+a")
        s.type("london")
        s.keys("Return")
        wait_for(lambda: s.contacts()[0].startswith("Matches: 1"), "the search's header")
        check(s.contacts()[1] == 1, f"the search lists {s.contacts()[1]} rows")
        check((work / "searchterms.txt").read_bytes().startswith(b"london\r\n"),
              "the term did not join the history")

        s.keys("ctrl+shift+a")
        wait_for(lambda: s.contacts()[1] == 3, "all three rows after Ctrl+Shift+A")

        s.keys("ctrl+e")
        s.wait_status("All CRM.txt Loaded in Editor", "Ctrl+E")
        s.keys("ctrl+shift+s")
        box = find_window(s.env, "Update CRM")
        xdotool(s.env, "windowfocus", "--sync", str(box))
        s.keys("Return")  # Yes, the default button
        s.wait_status("Editor Content saved to crm.txt", "Ctrl+Shift+S and Yes")
        check(b"Zed Quist" in crm.read_bytes(), "Save All lost the new contact")

        s.keys("ctrl+f")
        dialog = find_window(s.env, "Search RE")
        xdotool(s.env, "windowfocus", "--sync", str(dialog))
        s.keys("ctrl+a")
        s.type("Tobin")
        s.keys("Return")
        wait_for(lambda: not subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Search RE$"], env=s.env,
            capture_output=True, text=True, timeout=30).stdout.split(), "the find box closed")
        xdotool(s.env, "windowfocus", "--sync", str(s.window_id))
        s.quit_with("ctrl+q")
    finally:
        s.kill()
    settings = read_settings(base / "bin" / "tarnwick.ini")
    check(settings.get("RESearchTerm") == "Tobin", f"find term saved: {settings}")
    backups = list((work / "backup").glob("crm_1_*.txt"))
    check(len(backups) == 1 and b"Zed Quist" in backups[0].read_bytes(),
          "Ctrl+Q wrote no exit backup with the new contact")
    print("keyboard only: new contact saved, searched, all listed, Show All, Save All, find, quit")
    return work


def least_size(program, base, work, display_name):
    s = Session(program, work, base, display_name)
    try:
        xdotool(s.env, "windowsize", str(s.window_id), "300", "250")
        wait_for(lambda: s.geometry()[0] >= 480 and s.geometry()[1] >= 400,
                 "the window back at its least size", 15)
        shrunk = s.geometry()
        check(shrunk == (480, 400), f"the window came back at {shrunk}, not 480 x 400")
        s.quit_with("the close box")
    finally:
        s.kill()
    settings = read_settings(base / "bin" / "tarnwick.ini")
    saved = (int(settings["Width"]), int(settings["Height"]))
    check(saved == (480, 400), f"the close saved {saved}, not the 480 x 400 shown")
    s = Session(program, work, base, display_name)
    try:
        time.sleep(1)
        check(s.geometry() == saved, f"the next start shows {s.geometry()}, saved {saved}")
        s.quit_with("the close box")
    finally:
        s.kill()
    print(f"least size kept without a window manager: {shrunk}, saved and shown again")


def inner(program, display_name):
    import gi
    gi.require_version("Atspi", "2.0")
    start_accessibility_bus()
    base = Path(tempfile.mkdtemp(prefix="tarnwick-keys-"))
    try:
        (base / "bin").mkdir()
        shutil.copy2(program, base / "bin" / "tarnwick")  # its settings stay here
        work = first_session(base / "bin" / "tarnwick", base, display_name)
        least_size(base / "bin" / "tarnwick", base, work, display_name)
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main():
    return main_in_session_bus(__doc__, __file__, inner, "keyboard", "keyboard and least size",
                               timeout=280)


if __name__ == "__main__":
    sys.exit(main())
