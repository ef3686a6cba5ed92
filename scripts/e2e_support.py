"""What the end-to-end scripts share: the seeded contact file and search history, a private
Xvfb display, the real program started in a session of its own, its window found and closed as
the close box does, its settings file read, the program found on the accessibility bus and its
objects walked, the desktop entry's Exec line, and the scripts' command line and verdict.

Needs: Xvfb, xdotool, dbus-run-session, python3-xlib; ImageMagick for take_screenshot.
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, display, protocol

ROOT = Path(__file__).resolve().parent.parent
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
    name). The checks talk to the server through many short-lived clients (xdotool, Xlib), so
    it must not reset when its last client goes: a reset refuses connections for a moment and
    a check would fail with "Can't open display"."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset"],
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


def find_window(env, title, timeout=20):
    """The id of the shown window titled `title`, waiting up to `timeout` seconds for it."""
    ids = xdotool(env, "search", "--sync", "--onlyvisible", "--name",
                  "^" + re.escape(title) + "$", timeout=timeout).split()
    check(ids, "no window titled " + title)
    return int(ids[0])


def seed_folders(base):
    """Makes the working folder `base`/work, holding the seeded crm.txt and searchterms.txt,
    and a private runtime folder `base`/runtime; returns (working folder, runtime folder)."""
    workdir = base / "work"
    runtime = base / "runtime"
    workdir.mkdir()
    runtime.mkdir(mode=0o700)
    (workdir / "crm.txt").write_bytes(CONTACTS)
    (workdir / "searchterms.txt").write_bytes(HISTORY)
    return workdir, runtime


def program_env(display_name, runtime, **extra):
    """This environment with the program on X display `display_name` through xcb (never on a
    Wayland display), its runtime folder `runtime`, and `extra`."""
    env = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb",
               XDG_RUNTIME_DIR=str(runtime), **extra)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def start_program(program, workdir, env, log, bus_errors=subprocess.DEVNULL, args=()):
    """Starts `program` with the arguments `args` in `workdir` in a session bus and a process
    group of its own; its error output goes to the file `log`, the session bus's to
    `bus_errors`."""
    return subprocess.Popen(["dbus-run-session", "--", "sh", "-c",
                             'log=$1; shift; exec "$0" "$@" 2>"$log"',
                             str(program), str(log), *[str(a) for a in args]], cwd=workdir,
                            env=env, stdout=subprocess.DEVNULL, stderr=bus_errors,
                            start_new_session=True)


def kill_session(proc):
    """Kills what is left of the process group of `proc`, started by start_program."""
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def stop(proc):
    """Ends `proc` (an X server or window manager), killing it if it does not end in 10 s."""
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()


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


def desktop_exec_line(desktop_file, files=()):
    """The Exec line of the desktop entry `desktop_file` as arguments, its field codes expanded
    as a launcher expands them: %F (and %U) the files opened, none for a start from the menu."""
    for line in desktop_file.read_text().splitlines():
        if line.startswith("Exec="):
            args = []
            for a in shlex.split(line[len("Exec="):]):
                if a in ("%F", "%U"):
                    args.extend(str(f) for f in files)
                else:
                    check(not a.startswith("%"), f"unexpected field code: {line}")
                    args.append(a)
            return args
    raise SmokeFailure(f"{desktop_file} has no Exec line")


def argument_parser(doc):
    """The command line of a script whose docstring is `doc`: --program, the executable."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--program", type=Path, default=ROOT / "build" / "tarnwick",
                        help="the executable to test (default: build/tarnwick)")
    return parser


def verdict(name, program, checks):
    """Runs `checks` on the executable `program` and prints whether the `name` passed; returns
    the exit code."""
    program = program.resolve()
    if not os.access(program, os.X_OK):
        print(f"{program} is not built", file=sys.stderr)
        return 1
    try:
        checks(program)
    except SmokeFailure as failure:
        print(f"{name} FAILED: {failure}", file=sys.stderr)
        return 1
    print(f"{name} passed")
    return 0


def start_accessibility_bus():
    """Asks the session bus for the accessibility bus's address, which starts that bus and its
    registry (at-spi2-core), as a desktop session does before any program."""
    subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], check=True,
                   stdout=subprocess.DEVNULL, timeout=30)


def wait_for(find, what, timeout=20):
    """Polls `find` until it gives a true value, which is returned; fails after `timeout` s."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    raise SmokeFailure(f"no {what} within {timeout} s")


def find_app(Atspi):
    """The program on the accessibility bus (the application with a window titled TITLE), or
    None while it is not there."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() > 0 and app.get_child_count() > 0:
            names = [app.get_child_at_index(k).get_name() for k in range(app.get_child_count())]
            if TITLE in names:
                return app
    return None


def walk(Atspi, node):
    """Every object below `node` (depth first), with `node` itself."""
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(Atspi, child)


def main_in_session_bus(doc, script, inner, name, passed_name=None, timeout=240):
    """The main of a script whose checks, `inner(program, display_name)`, need a D-Bus session
    of their own: the script runs itself again inside dbus-run-session on a private Xvfb (with
    the hidden option --inner DISPLAY); what that run prints is shown, and its failure is told
    as `name` FAILED. The verdict is printed as `passed_name` (default: `name`)."""
    parser = argument_parser(doc)
    parser.add_argument("--inner", metavar="DISPLAY", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inner:
        try:
            inner(args.program.resolve(), args.inner)
        except SmokeFailure as failure:
            print(f"{name} FAILED: {failure}", file=sys.stderr)
            return 1
        return 0

    def outer(program):
        xvfb, display_name = start_xvfb()
        # A runtime folder of its own: the accessibility bus puts its socket there, and two
        # checks running at once must not share one.
        runtime = Path(tempfile.mkdtemp(prefix="tarnwick-bus-"))
        try:
            result = subprocess.run(
                ["dbus-run-session", "--", "/usr/bin/python3", str(script), "--program",
                 str(program), "--inner", display_name], stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, text=True, timeout=timeout,
                env=dict(os.environ, XDG_RUNTIME_DIR=str(runtime)))
        finally:
            stop(xvfb)
            shutil.rmtree(runtime, ignore_errors=True)
        sys.stdout.write(result.stdout)
        # dbus-daemon's own notes go to standard error too: only the check's verdict is shown.
        lines = [line for line in result.stderr.splitlines() if "FAILED" in line]
        if result.returncode != 0:
            raise SmokeFailure("; ".join(lines) or result.stderr.strip()[-2000:])

    return verdict(passed_name or name, args.program, outer)
