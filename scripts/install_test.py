#!/usr/bin/python3
"""Install test of the Debian package, as a new user of a Debian desktop meets it.

Installs the given .deb with apt-get, creates a normal user with a fresh home (useradd),
starts the installed program on a private Xvfb display as that user, the way the desktop menu
starts it (the Exec line of its desktop entry, in the user's home), closes it as the close box
does and checks that crm.txt and a backup copy were written in the user's data folder and the
settings file in the user's configuration folder, and nothing in the home folder itself or
beside the program. A second start must read those settings (the backup number goes on); a
third, with a folder that does not exist yet on the command line, works in that folder.
Finally the package is removed, and no file of it may remain. Run as root.
Usage: scripts/install_test.py path/to/tarnwick_VERSION_ARCH.deb
"""

import os
import pwd
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_support import (BACKUP_NAME, TITLE, SmokeFailure, check,  # noqa: E402
                         close_like_the_close_box, desktop_exec_line, read_settings, start_xvfb,
                         xdotool)

DESKTOP_ID = "org.tarnwick.Tarnwick"
DESKTOP_FILE = Path("/usr/share/applications") / f"{DESKTOP_ID}.desktop"


def run(*args, **kwargs):
    return subprocess.run(list(args), check=True, text=True, capture_output=True, **kwargs)


def exec_line(files=()):
    """The installed desktop entry's Exec line as arguments, `files` the files opened."""
    return desktop_exec_line(DESKTOP_FILE, files)


def start_as_user(user, home, display_name, runtime, args):
    """Starts `args` as `user` in `home`, in the environment a desktop session gives."""
    env = {"HOME": str(home), "USER": user, "LOGNAME": user, "PATH": "/usr/bin:/bin",
           "DISPLAY": display_name, "XDG_RUNTIME_DIR": str(runtime), "LANG": "C.UTF-8",
           "PULSE_SERVER": "unix:/nonexistent"}
    command = ["runuser", "-u", user, "--", "env", "-i",
               *[f"{k}={v}" for k, v in env.items()],
               "dbus-run-session", "--", "sh", "-c", 'exec "$@" 2>"$HOME/stderr.log"', "sh",
               *args]
    return subprocess.Popen(command, cwd=home, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def run_once(user, home, display_name, runtime, args):
    proc = start_as_user(user, home, display_name, runtime, args)
    env = dict(os.environ, DISPLAY=display_name)
    try:
        ids = xdotool(env, "search", "--sync", "--onlyvisible", "--name",
                      "^" + re.escape(TITLE) + "$").split()
        check(ids, "no window titled " + TITLE)
        window_id = int(ids[0])
        title = xdotool(env, "getwindowname", str(window_id)).strip()
        check(title == TITLE, f"the window is titled {title!r}, not {TITLE!r}")
        xdotool(env, "windowfocus", "--sync", str(window_id))
        wm_class = wm_class_of(display_name, window_id)
        time.sleep(1.0)
        close_like_the_close_box(display_name, window_id)
        code = proc.wait(timeout=30)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, 9)
            proc.wait()
    errors = (home / "stderr.log").read_text(errors="replace")
    (home / "stderr.log").unlink()
    return code, errors, wm_class


def wm_class_of(display_name, window_id):
    from Xlib import display
    d = display.Display(display_name)
    try:
        return d.create_resource_object("window", window_id).get_wm_class()
    finally:
        d.close()


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


def install_test(deb):
    print(f"== apt-get install {deb}")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", str(deb)],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    installed = run("dpkg-query", "-L", "tarnwick").stdout.split()
    package_files = [f for f in installed if Path(f).is_file()]
    check("/usr/bin/tarnwick" in package_files, "the package has no /usr/bin/tarnwick")
    check(DESKTOP_FILE.exists(), f"{DESKTOP_FILE} is not installed")
    print(f"installed {len(package_files)} files; Exec line: {' '.join(exec_line())}")

    user = f"twci{os.getpid()}"
    run("useradd", "--create-home", "--shell", "/bin/sh", user)
    xvfb = None
    try:
        entry = pwd.getpwnam(user)
        home = Path(entry.pw_dir)
        runtime = Path(f"/tmp/{user}-runtime")
        runtime.mkdir(mode=0o700)
        os.chown(runtime, entry.pw_uid, entry.pw_gid)
        before = set(files_under(home))
        xvfb, display_name = start_xvfb()

        data = home / ".local" / "share" / DESKTOP_ID
        config = home / ".config" / DESKTOP_ID
        settings = config / "tarnwick.ini"
        placements = []
        for number in (1, 2):
            started = time.time()
            code, errors, wm_class = run_once(user, home, display_name, runtime, exec_line())
            check(code == 0, f"run {number}: exit code {code}\n{errors}")
            check(errors.strip() == "", f"run {number}: the program printed:\n{errors}")
            check((data / "crm.txt").is_file(), f"run {number}: no {data}/crm.txt")
            backups = sorted(os.listdir(data / "backup"))
            check(len(backups) == number, f"run {number}: backups {backups}")
            match = BACKUP_NAME.fullmatch(backups[-1])
            check(match is not None and int(match.group(1)) == number,
                  f"run {number}: backup {backups[-1]}, expected number {number}")
            check(settings.is_file() and settings.stat().st_mtime >= started - 1,
                  f"run {number}: {settings} was not written")
            check(settings.stat().st_uid == entry.pw_uid, f"{settings} is not the user's")
            values = read_settings(settings)
            check(values.get("BackupNumber") == str(number),
                  f"run {number}: BackupNumber {values.get('BackupNumber')}: settings not read")
            placements.append(tuple(values.get(k) for k in ("Width", "Height", "Left", "Top")))
            check(not Path("/usr/bin/tarnwick.ini").exists(), "settings beside the program")
            loose = [f for f in set(files_under(home)) - before
                     if not f.startswith((".local/share/" + DESKTOP_ID, ".config/" + DESKTOP_ID,
                                          ".cache/"))]
            check(not loose, f"run {number}: files outside the user's folders: {loose}")
            print(f"run {number}: exit 0, window class {wm_class}, "
                  f"{data}: {files_under(data)}, {settings}: {placements[-1]}")
        check(placements[0] == placements[1], f"the placement drifted: {placements}")

        # A folder on the command line, missing so far: the files go there, the settings
        # stay in the configuration folder.
        folder = home / "My Contacts" / "2026"
        code, errors, _ = run_once(user, home, display_name, runtime, ["tarnwick", str(folder)])
        check(code == 0 and errors.strip() == "", f"run 3: exit code {code}\n{errors}")
        check((folder / "crm.txt").is_file() and len(os.listdir(folder / "backup")) == 1,
              f"run 3: {folder} holds {files_under(folder) if folder.exists() else 'nothing'}")
        check(folder.stat().st_uid == entry.pw_uid, f"{folder} is not the user's")
        check(read_settings(settings).get("BackupNumber") == "3", "run 3: settings not used")
        print(f"run 3 (tarnwick '{folder}'): exit 0, {folder}: {files_under(folder)}")
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(timeout=10)
        subprocess.run(["userdel", "--remove", user], check=False, capture_output=True)
        shutil.rmtree(f"/tmp/{user}-runtime", ignore_errors=True)

    print("== apt-get remove --purge tarnwick")
    subprocess.run(["apt-get", "remove", "--purge", "-y", "-q", "tarnwick"], env=env,
                   check=True, stdout=subprocess.DEVNULL)
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tarnwick"],
                            capture_output=True, text=True).stdout
    check(not status.endswith(" installed"), f"still installed: {status}")
    left = [f for f in package_files if Path(f).exists()]
    check(not left, f"files left after removal: {left}")
    print(f"removed: no file of the {len(package_files)} left")


def main():
    if len(sys.argv) != 2 or os.geteuid() != 0:
        print("usage (as root): scripts/install_test.py path/to/tarnwick_*.deb", file=sys.stderr)
        return 2
    deb = Path(sys.argv[1]).resolve()
    try:
        install_test(deb)
    except (SmokeFailure, subprocess.CalledProcessError) as failure:
        print(f"install test FAILED: {failure}", file=sys.stderr)
        return 1
    print("install test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
