#!/usr/bin/python3
"""End-to-end smoke test of the real Tarnwick window on a private X server (Xvfb).

Starts the program three times in a fresh working folder seeded with a small contact file and
search history, the third time through a symbolic link of another name in another folder;
waits for its window, checks that it carries its icon, gives it the focus and closes it as the
close box does (WM_DELETE_WINDOW). Each run must end with exit code 0 without printing
anything, leave the contact file and history untouched and a new backup copy holding the
contact file's bytes; the settings file beside the executable (the link's target, nothing
beside the link) must carry the backup number and the same window placement from run to run
(on a first start: 800 x 800, centred). A fourth run loses its X server and must still write
the backup and the settings. With --screenshot the first run starts with a roomier window and
saves a picture of it.

The settings file beside the executable is put back as it was afterwards.
Needs: Xvfb, xdotool, dbus-run-session, python3-xlib; ImageMagick for --screenshot.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, display

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_support import (BACKUP_NAME, CONTACTS, HISTORY, TITLE, SmokeFailure,  # noqa: E402
                         argument_parser, check, close_like_the_close_box, find_window,
                         kill_session, program_env, read_settings, seed_folders, start_program,
                         start_xvfb, stop, take_screenshot, verdict, xdotool)


def shown_windows(env):
    """The names of the mapped windows, to tell what the program is showing."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], env=env,
                         capture_output=True, text=True, timeout=30).stdout.split()
    names = []
    for window_id in ids:
        name = subprocess.run(["xdotool", "getwindowname", window_id], env=env,
                              capture_output=True, text=True, timeout=30).stdout.strip()
        names.append(f"{window_id} {name!r}")
    return names


def session_processes(session):
    """The commands still running in the program's process group."""
    out = subprocess.run(["ps", "-o", "pid=,stat=,args=", "-g", str(session)],
                         capture_output=True, text=True, timeout=30).stdout
    return "; ".join(line.strip() for line in out.splitlines()) or "none"


def window_icon_sizes(display_name, window_id):
    """The sizes of the pictures in the window's icon (_NET_WM_ICON) that have visible pixels."""
    d = display.Display(display_name)
    try:
        window = d.create_resource_object("window", window_id)
        prop = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    finally:
        d.close()
    data = list(prop.value) if prop is not None else []
    sizes = []
    while len(data) >= 2:
        width, height = data[0], data[1]
        pixels = data[2:2 + width * height]
        if any(p >> 24 for p in pixels):
            sizes.append((width, height))
        data = data[2 + width * height:]
    return sizes


def run_once(program, workdir, display_name, run_env, screenshot=None):
    """Runs the program once, closes its window and returns (exit code, stderr text)."""
    # The program's own error output goes to its own file; the session bus's goes to ours.
    log = workdir.parent / "stderr.log"
    bus_log = workdir.parent / "dbus.log"
    with open(bus_log, "wb") as bus_err:
        proc = start_program(program, workdir, run_env, log, bus_err)
    try:
        window_id = find_window(run_env, TITLE, timeout=30)
        xdotool(run_env, "windowfocus", "--sync", str(window_id))
        icons = window_icon_sizes(display_name, window_id)
        check(icons, "the window has no icon (is Qt's SVG icon engine installed?)")
        time.sleep(1.5)  # let the first frames paint
        if screenshot is not None:
            take_screenshot(run_env, window_id, screenshot)
        close_like_the_close_box(display_name, window_id)
        try:
            code = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            picture = Path(tempfile.gettempdir()) / "tarnwick-e2e-failure.png"
            subprocess.run(["import", "-window", "root", str(picture)], env=run_env,
                           timeout=60, check=False)
            raise SmokeFailure(f"the program did not end within 30 s of the close request to "
                               f"window {window_id} (screen: {picture}); "
                               "windows shown: " + ", ".join(shown_windows(run_env)) +
                               "; processes: " + session_processes(proc.pid))
    finally:
        kill_session(proc)
    return code, log.read_text(errors="replace")


def run_losing_the_display(program, workdir, run_env, xvfb):
    """Runs the program, then kills its X server under it; returns the program's exit code."""
    log = workdir.parent / "stderr.log"
    proc = start_program(program, workdir, run_env, log)
    try:
        find_window(run_env, TITLE, timeout=30)
        time.sleep(1.0)
        xvfb.kill()
        xvfb.wait(timeout=10)
        try:
            return proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise SmokeFailure("the program did not end within 30 s of losing its display")
    finally:
        kill_session(proc)


def smoke(program, screenshot):
    settings = program.with_suffix(".ini")
    saved_settings = settings.read_bytes() if settings.exists() else None
    base = Path(tempfile.mkdtemp(prefix="tarnwick-e2e-"))
    workdir, runtime = seed_folders(base)
    link = base / "links" / "tw-link"
    link.parent.mkdir()
    link.symlink_to(program)
    xvfb, display_name = start_xvfb()
    run_env = program_env(display_name, runtime)
    try:
        if screenshot is not None:
            # A roomier window than the first-start default, placed on the screen.
            settings.write_bytes(b"[All]\r\nWidth= 1180\r\nHeight= 860\r\nLeft= 50\r\n"
                                 b"Top= 60\r\n")
        elif settings.exists():
            settings.unlink()  # a first start
        placements = []
        for run in (1, 2, 3):
            started_as = link if run == 3 else program
            before = set(os.listdir(workdir / "backup")) if (workdir / "backup").exists() \
                else set()
            started = time.time()
            code, errors = run_once(started_as, workdir, display_name, run_env,
                                    screenshot if run == 1 else None)
            check(code == 0, f"run {run}: exit code {code}\n{errors}")
            check(errors.strip() == "", f"run {run}: the program printed:\n{errors}")

            new = sorted(set(os.listdir(workdir / "backup")) - before)
            check(len(new) == 1, f"run {run}: new files in backup/: {new}")
            match = BACKUP_NAME.fullmatch(new[0])
            check(match is not None, f"run {run}: unexpected backup name {new[0]}")
            check(int(match.group(1)) == run, f"run {run}: backup number {match.group(1)}")
            check((workdir / "backup" / new[0]).read_bytes() == CONTACTS,
                  f"run {run}: the backup differs from crm.txt")
            check((workdir / "crm.txt").read_bytes() == CONTACTS,
                  f"run {run}: crm.txt changed although nothing was edited")
            check((workdir / "searchterms.txt").read_bytes() == HISTORY,
                  f"run {run}: searchterms.txt changed although nothing was searched")

            check(settings.exists() and settings.stat().st_mtime >= started - 1,
                  f"run {run}: {settings} was not written")
            values = read_settings(settings)
            check(values.get("BackupNumber") == str(run),
                  f"run {run}: BackupNumber is {values.get('BackupNumber')}")
            check(values.get("CFN") == "1", f"run {run}: CFN is {values.get('CFN')}")
            placements.append(tuple(values.get(k) for k in ("Width", "Height", "Left", "Top")))
            strays = sorted(p.name for p in link.parent.iterdir() if p != link)
            check(not strays, f"run {run}: files beside the link: {strays}")
            print(f"run {run}: started as {started_as}: exit 0, backup/{new[0]}, "
                  f"settings {placements[-1]}")
        # First start: the 800 x 800 window centred on the screen; otherwise the seeded place.
        # Xvfb has no window manager, so the outer size is the client size.
        expected = ("800", "800", "240", "112") if screenshot is None else \
            ("1180", "860", "50", "60")
        check(placements[0] == expected,
              f"run 1 saved the placement {placements[0]}, expected {expected}")
        check(placements[0] == placements[1] == placements[2],
              f"the window placement drifted between runs: {placements}")

        # Run 4 loses its X server: the program ends (the platform plugin exits with code 1)
        # having written the backup and the settings all the same.
        lost_xvfb, lost_display = start_xvfb()
        lost_env = dict(run_env, DISPLAY=lost_display)
        before = set(os.listdir(workdir / "backup"))
        started = time.time()
        code = run_losing_the_display(program, workdir, lost_env, lost_xvfb)
        new = sorted(set(os.listdir(workdir / "backup")) - before)
        check(len(new) == 1 and BACKUP_NAME.fullmatch(new[0]).group(1) == "4",
              f"display lost: new files in backup/: {new}")
        check((workdir / "backup" / new[0]).read_bytes() == CONTACTS,
              "display lost: the backup differs from crm.txt")
        check(settings.stat().st_mtime >= started - 1 and
              read_settings(settings).get("BackupNumber") == "4",
              "display lost: the settings were not written")
        print(f"run 4 (X server killed): exit {code}, backup/{new[0]}, settings written")
    finally:
        stop(xvfb)
        if saved_settings is None:
            settings.unlink(missing_ok=True)
        else:
            settings.write_bytes(saved_settings)
        shutil.rmtree(base, ignore_errors=True)


def main():
    parser = argument_parser(__doc__)
    parser.add_argument("--screenshot", type=Path, help="save a picture of the window here")
    args = parser.parse_args()
    return verdict("e2e smoke", args.program, lambda program: smoke(program, args.screenshot))


if __name__ == "__main__":
    sys.exit(main())
