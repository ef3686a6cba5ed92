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

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, display, protocol

TITLE = "Tarnwick 1.0"
SCREEN = "1280x1024x24"

# Realistic contacts, Windows-1252 text with CR LF line breaks, in the file's own format:
# records joined by CR LF "++++" CR LF, nothing before the first or after the last.
RECORDS = [
    "Margaret Ellison, Ellison & Hart Architects\r\n"
    "Phone: +44 20 7946 0321\r\n"
    "Email: m.ellison@ellisonhart.example\r\n"
    "Web: https://www.ellisonhart.example\r\n"
    "\r\n"
    "Discussion: 03-04-2024  10:15:00  ---------\r\n"
    "Wants a quote for the library extension; send the revised drawings by Friday.\r\n"
    "\r\n"
    "Discussion: 02-12-2024  16:40:12  ---------\r\n"
    "Met at the Birmingham trade fair. Prefers calls before noon.",
    "Ren\u00e9e Okafor, Lagos Freight Partners\r\n"
    "Phone: +234 1 555 0148\r\n"
    "Email: renee.okafor@lagosfreight.example\r\n"
    "Customs broker for the West Africa shipments; asks for invoices in EUR.",
    "Tom\u00e1s Varga\r\n"
    "Budapest, Hungary\r\n"
    "Freelance translator (HU/DE/EN). Rate: 0.11 EUR per word.\r\n"
    "https://varga-translations.example/portfolio",
    "Priya Raman, Northwind Clinics\r\n"
    "Procurement lead, 14 sites\r\n"
    "Phone: +1 312 555 0199\r\n"
    "\r\n"
    "Discussion: 01-22-2024  09:05:03  ---------\r\n"
    "Pilot of the booking kiosks approved; contract review in Q2.",
    "Jonas Lindqvist\r\n"
    "Uppsala, Sweden\r\n"
    "Old colleague from the survey project. Birthday 14 June.",
    "Hiroko Sato, Sato Ceramics\r\n"
    "Kyoto, Japan\r\n"
    "Supplies the glazed tiles; lead time eight weeks. Email: hiroko@satoceramics.example",
    "Daniel O'Brien, Harbour Bank\r\n"
    "Relationship manager\r\n"
    "Phone: +353 1 555 0123 (direct)\r\n"
    "Overdraft limit review every March.",
    "Fatima Zahra Benali\r\n"
    "Casablanca, Morocco\r\n"
    "Event planner; organised the 2023 partner summit. Very reliable.",
]
CONTACTS = "\r\n++++\r\n".join(RECORDS).encode("cp1252")
# Recent search terms, newest first.
HISTORY = b"Sweden\r\nEUR\r\nDiscussion\r\nKyoto\r\nHarbour Bank\r\nLagos"

BACKUP_NAME = re.compile(r"crm_(\d+)_\d{2}-\d{2}-\d{4}_\d{2}\.\d{2}\.\d{2}\.txt")


class SmokeFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise SmokeFailure(message)


def start_xvfb(screen=SCREEN):
    """Starts Xvfb on a free display with a `screen` (WxHxD) and returns (process, display
    name)."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 20
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        proc.kill()
        raise SmokeFailure("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def xdotool(env, *args, timeout=30):
    try:
        out = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                             timeout=timeout, check=True)
    except subprocess.TimeoutExpired:
        raise SmokeFailure(f"xdotool {' '.join(args)}: no answer within {timeout} s")
    except subprocess.CalledProcessError as e:
        raise SmokeFailure(f"xdotool {' '.join(args)} failed: {e.stderr.strip()}")
    return out.stdout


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


def close_like_the_close_box(display_name, window_id):
    """Sends WM_DELETE_WINDOW, which is what a window manager sends for the close box."""
    d = display.Display(display_name)
    try:
        window = d.create_resource_object("window", window_id)
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.sync()
    finally:
        d.close()


def read_settings(path):
    values = {}
    for line in path.read_text(encoding="cp1252").splitlines():
        key, sep, value = line.partition("=")
        if sep:
            values[key.strip()] = value.strip()
    return values


def run_once(program, workdir, display_name, run_env, screenshot=None):
    """Runs the program once, closes its window and returns (exit code, stderr text)."""
    # The program's own error output goes to its own file; the session bus's goes to ours.
    log = workdir.parent / "stderr.log"
    bus_log = workdir.parent / "dbus.log"
    with open(bus_log, "wb") as bus_err:
        proc = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", 'exec "$0" 2>"$1"',
                                 str(program), str(log)], cwd=workdir, env=run_env,
                                stdout=subprocess.DEVNULL, stderr=bus_err,
                                start_new_session=True)
    try:
        ids = xdotool(run_env, "search", "--sync", "--onlyvisible", "--name",
                      "^" + re.escape(TITLE) + "$").split()
        check(ids, "no window titled " + TITLE)
        window_id = int(ids[0])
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
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return code, log.read_text(errors="replace")


def run_losing_the_display(program, workdir, run_env, xvfb):
    """Runs the program, then kills its X server under it; returns the program's exit code."""
    log = workdir.parent / "stderr.log"
    proc = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", 'exec "$0" 2>"$1"',
                             str(program), str(log)], cwd=workdir, env=run_env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        ids = xdotool(run_env, "search", "--sync", "--onlyvisible", "--name",
                      "^" + re.escape(TITLE) + "$").split()
        check(ids, "no window titled " + TITLE)
        time.sleep(1.0)
        xvfb.kill()
        xvfb.wait(timeout=10)
        try:
            return proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise SmokeFailure("the program did not end within 30 s of losing its display")
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def take_screenshot(env, window_id, target):
    geometry = dict(line.split("=", 1) for line in
                    xdotool(env, "getwindowgeometry", "--shell", str(window_id)).split())
    whole = Path(tempfile.mkdtemp(prefix="tarnwick-shot-")) / "root.png"
    subprocess.run(["import", "-window", "root", str(whole)], env=env, check=True, timeout=60)
    crop = "{WIDTH}x{HEIGHT}+{X}+{Y}".format(**geometry)
    target.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["convert", str(whole), "-crop", crop, "+repage", "-strip", str(target)],
                   check=True, timeout=60)
    shutil.rmtree(whole.parent, ignore_errors=True)
    print(f"screenshot: {target} ({geometry['WIDTH']}x{geometry['HEIGHT']})")


def smoke(program, screenshot):
    settings = program.with_suffix(".ini")
    saved_settings = settings.read_bytes() if settings.exists() else None
    base = Path(tempfile.mkdtemp(prefix="tarnwick-e2e-"))
    workdir = base / "work"
    runtime = base / "runtime"
    workdir.mkdir()
    runtime.mkdir(mode=0o700)
    (workdir / "crm.txt").write_bytes(CONTACTS)
    (workdir / "searchterms.txt").write_bytes(HISTORY)
    link = base / "links" / "tw-link"
    link.parent.mkdir()
    link.symlink_to(program)
    xvfb, display_name = start_xvfb()
    run_env = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=str(runtime))
    run_env.pop("WAYLAND_DISPLAY", None)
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
        xvfb.terminate()
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        if saved_settings is None:
            settings.unlink(missing_ok=True)
        else:
            settings.write_bytes(saved_settings)
        shutil.rmtree(base, ignore_errors=True)


def main():
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", type=Path, default=root / "build" / "tarnwick",
                        help="the executable to test (default: build/tarnwick)")
    parser.add_argument("--screenshot", type=Path, help="save a picture of the window here")
    args = parser.parse_args()
    program = args.program.resolve()
    if not os.access(program, os.X_OK):
        print(f"{program} is not built", file=sys.stderr)
        return 1
    try:
        smoke(program, args.screenshot)
    except SmokeFailure as failure:
        print(f"e2e smoke FAILED: {failure}", file=sys.stderr)
        return 1
    print("e2e smoke passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
