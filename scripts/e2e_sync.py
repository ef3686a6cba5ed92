#!/usr/bin/python3
"""Two computers, one contact file, over a real sync program: Tarnwick merges Syncthing's
conflict copy.

Two Syncthing instances ("laptop" and "desktop"), each with a home of its own under a temporary
folder, share one folder each way on 127.0.0.1 only: listen addresses on loopback ports; global
and local discovery, relays, NAT traversal, usage reporting, crash reports and upgrades off;
driven through their REST API with an API key made for this run. The folder is written into
config.xml by hand, so it sets maxConflicts (Syncthing's default of 10 applies only to folders it
creates itself; with 0 one side's edit would be lost silently).

The scenario: Tarnwick runs once on the laptop (its exit backup is the version both computers
start from) and both instances sync crm.txt and backup/. Then, twice: the connection is paused;
each side changes crm.txt (round 1: another record each; round 2: the same record) and rescans;
the connection resumes; Syncthing leaves a conflict copy; Tarnwick, started on the laptop under
Xvfb, asks about it and merges it (the question answered with Return, its default Yes); after
Syncthing has carried the merged file over, both folders hold the same crm.txt with every edit
(round 2: the record both changed in both versions) and no conflict copy beside it.

Every wait is bounded; the script prints the Syncthing version and the time it took.
Needs: syncthing, Xvfb, xdotool, dbus-run-session, python3-xlib.
"""

import json
import os
import re
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path
from xml.sax.saxutils import escape

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_support import (TITLE, SmokeFailure, argument_parser, check,  # noqa: E402
                         close_like_the_close_box, find_window, kill_session, program_env,
                         start_program, start_xvfb, stop, verdict, xdotool)

FOLDER_ID = "tarnwick-contacts"
CONFLICT = re.compile(r"crm\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]+\.txt")
# The contacts both computers start from (CR LF, as the Windows program wrote them).
RECORDS = [
    "Margaret Ellison\r\nEllison & Hart Architects\r\nPhone: +44 20 7946 0321",
    "Ren\u00e9e Okafor\r\nLagos Freight Partners",
    "Tom\u00e1s Varga\r\nBudapest, Hungary",
    "Jonas Lindqvist\r\nUppsala, Sweden",
]
WAIT = 90  # seconds any one condition may take


_ports_taken = set()


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on now and that this run has not handed out
    before (the kernel may give a port just closed again, and both instances' four ports are
    picked before either listens)."""
    while True:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port not in _ports_taken:
            _ports_taken.add(port)
            return port


# A REST call that fails or takes too long on a loaded machine: the wait tries again.
TRANSIENT = (urllib.error.URLError, ConnectionError, TimeoutError, OSError)


def wait_for(what, condition, timeout=WAIT, every=0.2, on_wait=None):
    """Waits until `condition()` is true; `on_wait()` runs between the tries. A REST call that
    fails in either counts as "not yet" until the deadline."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            if condition():
                return
        except TRANSIENT as error:
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last REST error: {last_error})" if last_error else ""
            raise SmokeFailure(f"timed out after {timeout} s waiting for {what}{detail}")
        if on_wait:
            try:
                on_wait()
            except TRANSIENT as error:
                last_error = error
        time.sleep(every)


class Syncthing:
    """One Syncthing instance with a home, a folder and ports of its own."""

    def __init__(self, name, base):
        self.name = name
        self.home = base / f"syncthing-{name}"
        self.folder = base / name
        self.home.mkdir()
        self.folder.mkdir()
        (self.folder / ".stfolder").mkdir()
        # Tarnwick's temporary files never travel: only whole files are renamed into place.
        (self.folder / ".stignore").write_text(".*.tarnwick-*\n")
        self.listen = free_port()
        self.gui = free_port()
        self.api_key = secrets.token_urlsafe(24)  # made for this run, never stored elsewhere
        self.env = dict(os.environ, STNOUPGRADE="1", STNORESTART="1", STNODEFAULTFOLDER="1",
                        HOME=str(self.home))
        subprocess.run(["syncthing", "generate", f"--home={self.home}", "--no-default-folder",
                        "--skip-port-probing"], env=self.env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.device_id = subprocess.run(
            ["syncthing", "serve", f"--home={self.home}", "--device-id"], env=self.env,
            check=True, timeout=60, capture_output=True, text=True).stdout.strip()
        check(re.fullmatch(r"[A-Z0-9-]{63}", self.device_id),
              f"{name}: no device ID ({self.device_id!r})")
        self.proc = None

    def write_config(self, peer):
        """config.xml by hand: the shared folder (maxConflicts set), the peer on its loopback
        port, the REST API on a loopback port, and everything that reaches beyond the machine
        off."""
        devices = "".join(
            f'    <device id="{d.device_id}" name="{d.name}" compression="metadata" '
            f'introducer="false" skipIntroductionRemovals="false" introducedBy="">\n'
            f"        <address>tcp://127.0.0.1:{d.listen}</address>\n"
            f"        <paused>false</paused>\n"
            f"        <autoAcceptFolders>false</autoAcceptFolders>\n"
            f"    </device>\n" for d in (self, peer))
        members = "".join(f'        <device id="{d.device_id}" introducedBy=""></device>\n'
                          for d in (self, peer))
        config = f"""<configuration version="36">
    <folder id="{FOLDER_ID}" label="Contacts" path="{escape(str(self.folder))}" type="sendreceive"
            rescanIntervalS="3600" fsWatcherEnabled="false" fsWatcherDelayS="10"
            ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
{members}        <minDiskFree unit="%">0</minDiskFree>
        <versioning></versioning>
        <copiers>0</copiers>
        <pullerMaxPendingKiB>0</pullerMaxPendingKiB>
        <hashers>0</hashers>
        <order>random</order>
        <ignoreDelete>false</ignoreDelete>
        <scanProgressIntervalS>0</scanProgressIntervalS>
        <pullerPauseS>0</pullerPauseS>
        <maxConflicts>10</maxConflicts>
        <disableSparseFiles>false</disableSparseFiles>
        <disableTempIndexes>false</disableTempIndexes>
        <paused>false</paused>
        <weakHashThresholdPct>25</weakHashThresholdPct>
        <markerName>.stfolder</markerName>
        <copyOwnershipFromParent>false</copyOwnershipFromParent>
        <modTimeWindowS>0</modTimeWindowS>
    </folder>
{devices}    <gui enabled="true" tls="false" debugging="false">
        <address>127.0.0.1:{self.gui}</address>
        <apikey>{self.api_key}</apikey>
        <theme>default</theme>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:{self.listen}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <urSeen>3</urSeen>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <upgradeToPreReleases>false</upgradeToPreReleases>
        <startBrowser>false</startBrowser>
        <crashReportingEnabled>false</crashReportingEnabled>
        <announceLANAddresses>false</announceLANAddresses>
        <stunKeepaliveStartS>0</stunKeepaliveStartS>
        <stunKeepaliveMinS>0</stunKeepaliveMinS>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
        <reconnectionIntervalS>1</reconnectionIntervalS>
        <setLowPriority>false</setLowPriority>
    </options>
</configuration>
"""
        (self.home / "config.xml").write_text(config)

    def start(self):
        self.log = open(self.home / "syncthing.log", "wb")
        self.proc = subprocess.Popen(
            ["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart",
             "--no-upgrade"], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)

    def stop(self):
        if self.proc is not None:
            stop(self.proc)
            self.log.close()

    def api(self, method, path, body=None, tries=1):
        """A REST call; the decoded JSON answer (None for an empty one). A call that fails is
        made again up to `tries` times in all (the calls made once are idempotent)."""
        data = json.dumps(body).encode() if body is not None else None
        for attempt in range(tries):
            request = urllib.request.Request(f"http://127.0.0.1:{self.gui}{path}", data=data,
                                             method=method, headers={"X-API-Key": self.api_key})
            try:
                with urllib.request.urlopen(request, timeout=10) as answer:
                    text = answer.read()
                return json.loads(text) if text.strip() else None
            except TRANSIENT:
                if attempt + 1 == tries:
                    raise
                time.sleep(1)

    def ready(self):
        try:
            return self.api("GET", "/rest/system/ping") == {"ping": "pong"}
        except (urllib.error.URLError, ConnectionError, OSError):
            check(self.proc.poll() is None, f"{self.name}: syncthing ended "
                  f"(see {self.home / 'syncthing.log'})")
            return False

    def connected(self, peer):
        connections = self.api("GET", "/rest/system/connections")["connections"]
        return connections.get(peer.device_id, {}).get("connected", False)

    def pause(self, peer):
        self.api("POST", f"/rest/system/pause?device={peer.device_id}", tries=5)

    def resume(self, peer):
        self.api("POST", f"/rest/system/resume?device={peer.device_id}", tries=5)

    def rescan(self):
        self.api("POST", f"/rest/db/scan?folder={FOLDER_ID}", tries=3)

    def idle(self):
        status = self.api("GET", f"/rest/db/status?folder={FOLDER_ID}")
        return status["state"] == "idle" and status["needTotalItems"] == 0

    def conflict_copies(self):
        return sorted(p.name for p in self.folder.iterdir() if CONFLICT.fullmatch(p.name))

    def crm(self):
        path = self.folder / "crm.txt"
        return path.read_bytes() if path.exists() else None


def in_step(a, b):
    """True when both folders hold the same crm.txt and neither a conflict copy, both idle."""
    return (a.crm() is not None and a.crm() == b.crm() and not a.conflict_copies()
            and not b.conflict_copies() and a.idle() and b.idle())


def edit(instance, old, new):
    """Changes the record `old` of `instance`'s crm.txt into `new`, as an editor would."""
    text = instance.crm().decode("utf-8")
    check(old in text, f"{instance.name}: {old!r} not in crm.txt")
    (instance.folder / "crm.txt").write_bytes(text.replace(old, new).encode("utf-8"))


def run_tarnwick(program, workdir, env, log, expect_question):
    """Starts Tarnwick in `workdir`; when `expect_question`, waits for the question about the
    conflict copy and answers it with Return (its default, Yes); then closes the window as the
    close box does. Returns the question box's caption (None without one)."""
    proc = start_program(program, workdir, env, log)
    try:
        question = None
        if expect_question:
            # The question shows at the start, before the main window, in a box captioned
            # "Tarnwick".
            box = find_window(env, "Tarnwick", timeout=60)
            question = xdotool(env, "getwindowname", str(box)).strip()
            xdotool(env, "windowfocus", "--sync", str(box))
            time.sleep(0.3)
            xdotool(env, "key", "Return")
        window_id = find_window(env, TITLE, timeout=60)
        xdotool(env, "windowfocus", "--sync", str(window_id))
        time.sleep(0.5)
        close_like_the_close_box(env["DISPLAY"], window_id)
        code = proc.wait(timeout=60)
        check(code == 0, f"Tarnwick ended with exit code {code}: {log.read_text()}")
        return question
    except subprocess.TimeoutExpired:
        raise SmokeFailure("Tarnwick did not end within 60 s")
    finally:
        kill_session(proc)


def conflict_round(laptop, desktop, program, env, base, number, laptop_edit, desktop_edit):
    """One round: paused, each side edits and rescans, resumed; the conflict copy appears and
    Tarnwick on the laptop merges it; Syncthing carries the merge over."""
    for a, b in ((laptop, desktop), (desktop, laptop)):
        a.pause(b)
    wait_for("the pause", lambda: not laptop.connected(desktop)
             and not desktop.connected(laptop))
    edit(laptop, *laptop_edit)
    time.sleep(1.1)  # the desktop's version is the newer one, whole seconds apart
    edit(desktop, *desktop_edit)
    for side in (laptop, desktop):
        side.rescan()
    wait_for("the rescans", lambda: laptop.idle() and desktop.idle())
    for a, b in ((laptop, desktop), (desktop, laptop)):
        a.resume(b)
    wait_for("a conflict copy on the laptop",
             lambda: laptop.conflict_copies() and laptop.idle() and desktop.idle(),
             on_wait=lambda: (laptop.rescan(), desktop.rescan()))
    copies = laptop.conflict_copies()
    check(len(copies) == 1, f"round {number}: conflict copies {copies}")
    check(laptop.crm() == desktop.crm(), f"round {number}: crm.txt differs before the merge")

    caption = run_tarnwick(program, laptop.folder, env, base / f"tarnwick-{number}.log", True)
    check(caption == "Tarnwick", f"round {number}: the box is captioned {caption!r}")
    check(not (laptop.folder / copies[0]).exists(), f"round {number}: the copy was not merged")
    check((laptop.folder / "backup" / copies[0]).exists(),
          f"round {number}: the copy is not in backup/")
    laptop.rescan()
    wait_for(f"round {number}: both folders in step", lambda: in_step(laptop, desktop),
             on_wait=lambda: (laptop.rescan(), desktop.rescan()))


def scenario(program):
    started = time.monotonic()
    version = subprocess.run(["syncthing", "--version"], capture_output=True, text=True,
                             timeout=30).stdout.strip()
    print(f"syncthing: {version}")
    base = Path(tempfile.mkdtemp(prefix="tarnwick-sync-"))
    xvfb = None
    laptop = desktop = None
    try:
        laptop = Syncthing("laptop", base)
        desktop = Syncthing("desktop", base)
        laptop.write_config(desktop)
        desktop.write_config(laptop)
        # A copy of the program of its own, so its settings file stays in the temporary folder.
        (base / "bin").mkdir()
        shutil.copy2(program, base / "bin" / "tarnwick")
        program = base / "bin" / "tarnwick"
        (laptop.folder / "crm.txt").write_bytes("\r\n++++\r\n".join(RECORDS).encode("utf-8"))

        xvfb, display_name = start_xvfb()
        runtime = base / "runtime"
        runtime.mkdir(mode=0o700)
        env = program_env(display_name, runtime)
        # Tarnwick runs once on the laptop: its exit backup is the version both start from.
        run_tarnwick(program, laptop.folder, env, base / "tarnwick-0.log", False)
        check(any((laptop.folder / "backup").glob("crm_1_*.txt")), "no exit backup")

        for side in (laptop, desktop):
            side.start()
        wait_for("the REST APIs", lambda: laptop.ready() and desktop.ready())
        wait_for("the connection", lambda: laptop.connected(desktop)
                 and desktop.connected(laptop))
        wait_for("the first sync", lambda: in_step(laptop, desktop)
                 and any((desktop.folder / "backup").glob("crm_1_*.txt")),
                 on_wait=lambda: (laptop.rescan(), desktop.rescan()))
        time.sleep(1.1)  # the edits come whole seconds after the exit backup

        # Round 1: each side changes another record.
        conflict_round(laptop, desktop, program, env, base, 1,
                       ("Budapest, Hungary", "Budapest, Hungary\r\nMet on the laptop"),
                       ("Uppsala, Sweden", "Uppsala, Sweden\r\nCalled from the desktop"))
        text = laptop.crm().decode("utf-8")
        check("Met on the laptop" in text and "Called from the desktop" in text,
              f"round 1: an edit is missing:\n{text}")
        check(text.count("Tom\u00e1s Varga") == 1 and text.count("Jonas Lindqvist") == 1,
              f"round 1: a record doubled:\n{text}")
        check(text.count("\r\n++++\r\n") == len(RECORDS) - 1, f"round 1: records:\n{text}")
        time.sleep(1.1)

        # Round 2: both change the same record: both versions are kept, next to each other.
        conflict_round(laptop, desktop, program, env, base, 2,
                       ("Lagos Freight Partners", "Lagos Freight Partners\r\nInvoices in EUR"),
                       ("Lagos Freight Partners", "Lagos Freight Partners\r\nNew office in Accra"))
        text = laptop.crm().decode("utf-8")
        for note in ("Met on the laptop", "Called from the desktop", "Invoices in EUR",
                     "New office in Accra"):
            check(note in text, f"round 2: {note!r} is missing:\n{text}")
        check(text.count("Ren\u00e9e Okafor") == 2, f"round 2: the record both changed is not "
              f"there in both versions:\n{text}")
        check(text.count("\r\n++++\r\n") == len(RECORDS), f"round 2: records:\n{text}")
        check(laptop.crm() == desktop.crm(), "the folders differ")
        print(f"e2e sync: both rounds merged in {time.monotonic() - started:.1f} s")
    finally:
        for side in (laptop, desktop):
            if side is not None:
                side.stop()
        if xvfb is not None:
            stop(xvfb)
        if os.environ.get("TARNWICK_KEEP_SYNC_FOLDER"):
            print(f"kept: {base}")
        else:
            shutil.rmtree(base, ignore_errors=True)


def main():
    args = argument_parser(__doc__).parse_args()
    if shutil.which("syncthing") is None:
        print("syncthing is not installed (scripts/install-deps.sh test installs it)",
              file=sys.stderr)
        return 1
    return verdict("e2e sync", args.program, scenario)


if __name__ == "__main__":
    sys.exit(main())
