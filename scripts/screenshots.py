#!/usr/bin/python3
"""Takes the README's three pictures of the real window on a private Xvfb display.

docs/screenshot.png       at 100 % scale, light palette, a roomier stored window;
docs/screenshot-200.png   at 200 % scale (QT_SCALE_FACTOR=2) on a 1920 x 1080 screen, first
                          start: the 800 x 800 window is fitted to the screen;
docs/screenshot-dark.png  at 100 % scale with a dark desktop palette (the qt6ct platform theme
                          and its "darker" colour scheme, as a desktop without KDE sets one).

Each run uses a copy of the program in a temporary folder (so its settings file lies there)
and a seeded contact folder given on the command line, photographs the window, closes it as
the close box does and checks the exit code and that the window lies wholly on the screen.
Needs: Xvfb, xdotool, dbus-run-session, python3-xlib, ImageMagick, qt6ct.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_support import (CONTACTS, HISTORY, TITLE, SmokeFailure, check,  # noqa: E402
                         close_like_the_close_box, program_env, start_xvfb, take_screenshot,
                         xdotool)

ROOMY = b"[All]\r\nWidth= 1180\r\nHeight= 860\r\nLeft= 50\r\nTop= 60\r\n"
DARK_THEME = ("[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
              "custom_palette=true\nstyle=Fusion\n")

SHOTS = [
    # (file, screen, extra environment, stored settings or None for a first start)
    ("screenshot.png", "1280x1024x24", {}, ROOMY),
    ("screenshot-200.png", "1920x1080x24", {"QT_SCALE_FACTOR": "2"}, None),
    ("screenshot-dark.png", "1280x1024x24", {"QT_QPA_PLATFORMTHEME": "qt6ct"}, ROOMY),
]


def shoot(program, target, screen, extra_env, settings):
    base = Path(tempfile.mkdtemp(prefix="tarnwick-shot-"))
    try:
        (base / "bin").mkdir()
        copy = base / "bin" / "tarnwick"
        shutil.copy2(program, copy)
        if settings is not None:
            (base / "bin" / "tarnwick.ini").write_bytes(settings)
        contacts = base / "Contacts"
        contacts.mkdir()
        (contacts / "crm.txt").write_bytes(CONTACTS)
        (contacts / "searchterms.txt").write_bytes(HISTORY)
        runtime = base / "runtime"
        runtime.mkdir(mode=0o700)
        config = base / "config"
        (config / "qt6ct").mkdir(parents=True)
        (config / "qt6ct" / "qt6ct.conf").write_text(DARK_THEME)

        xvfb, display_name = start_xvfb(screen)
        env = program_env(display_name, runtime, XDG_CONFIG_HOME=str(config),
                          PULSE_SERVER="unix:/nonexistent", **extra_env)
        try:
            proc = subprocess.Popen(["dbus-run-session", "--", str(copy), str(contacts)],
                                    cwd=base, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, start_new_session=True)
            ids = xdotool(env, "search", "--sync", "--onlyvisible", "--name",
                          "^" + re.escape(TITLE) + "$").split()
            window_id = int(ids[0])
            xdotool(env, "windowfocus", "--sync", str(window_id))
            time.sleep(1.5)  # let the first frames paint
            geometry = dict(line.split("=", 1) for line in
                            xdotool(env, "getwindowgeometry", "--shell", str(window_id)).split())
            width, height = (int(n) for n in screen.split("x")[:2])
            x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            check(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                  f"{target.name}: window {w}x{h}+{x}+{y} is not wholly on the {screen} screen")
            take_screenshot(env, window_id, target)
            close_like_the_close_box(display_name, window_id)
            code = proc.wait(timeout=30)
            errors = proc.stderr.read().decode(errors="replace")
            check(code == 0, f"{target.name}: exit code {code}\n{errors}")
        finally:
            if proc.poll() is None:
                proc.kill()
            xvfb.terminate()
            xvfb.wait(timeout=10)
        check(any((contacts / "backup").iterdir()), f"{target.name}: no backup written")
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main():
    root = Path(__file__).resolve().parent.parent
    program = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build" / "tarnwick").resolve()
    if not os.access(program, os.X_OK):
        print(f"{program} is not built", file=sys.stderr)
        return 1
    try:
        for name, screen, extra_env, settings in SHOTS:
            shoot(program, root / "docs" / name, screen, extra_env, settings)
    except SmokeFailure as failure:
        print(f"screenshots FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
