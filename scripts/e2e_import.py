#!/usr/bin/python3
"""End-to-end test of the vCard import in the real Tarnwick window on a private X server (Xvfb).

A working folder is seeded with the small contact file of the other scripts (Windows-1252,
CR LF) and a vCard file of mixed versions, in the shapes Android (2.1, quoted-printable),
an iPhone (3.0, folded lines, item groups), Thunderbird (4.0) and Outlook (2.1 in
Windows-1252) export. Then:

1. `tarnwick --import contacts.vcf`: the window shows and asks; Return (Yes) adds the four
   contacts after the last record, in crm.txt's own encoding and line breaks.
2. The same command again: the notice says they are all there; crm.txt is not touched.
3. A plain start, and a vCard file dropped on the contact list through the X server's
   drag-and-drop protocol (XDND, as a file manager drags it): asked and added.
4. The desktop entry's Exec line with the file opened (as "Open With Tarnwick" runs it):
   the contacts go into crm.txt of the user's data folder.

Each run must end with exit code 0 when its window is closed as the close box does, without
printing anything. The program is a copy in the temporary folder, so its settings file stays
there. Needs: Xvfb, xdotool, dbus-run-session, python3-xlib.
"""

import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, Xatom, display, protocol

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_support import (CONTACTS, ROOT, TITLE, SmokeFailure, argument_parser,  # noqa: E402
                         check, close_like_the_close_box, desktop_exec_line, find_window,
                         kill_session, program_env, seed_folders, start_program, start_xvfb,
                         stop, verdict, xdotool)

DESKTOP_FILE = ROOT / "packaging" / "org.tarnwick.Tarnwick.desktop"
BOX_TITLE = "Tarnwick"  # the caption of the program's message boxes

# One file of four cards, one export shape each.
VCARDS = (
    b"BEGIN:VCARD\r\nVERSION:2.1\r\n"
    b"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ok=C3=A1for;Ad=C3=A1;;;\r\n"
    b"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ad=C3=A1 Ok=C3=A1for\r\n"
    b"TEL;CELL:+234 803 555 0199\r\nEMAIL;HOME:ada@example.ng\r\n"
    b"NOTE;ENCODING=QUOTED-PRINTABLE:Met at the trade fair=0D=0A=\r\nprefers calls\r\n"
    b"END:VCARD\r\n"
    b"BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iPhone OS 17.2//EN\n"
    b"N:Marsh;Tobias;;;\nFN:Tobias Marsh\nORG:Harbour Freight Ltd;\n"
    b"item1.TEL:+675 321 0000\nitem1.X-ABLabel:Port Moresby office\n"
    b"item2.ADR;type=WORK:;;Champion Parade 4;Port Moresby;;;Papua New Gu\n inea\n"
    b"BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-07\nEND:VCARD\n"
    b"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ngozi Eze\r\nN:Eze;Ngozi;;;\r\n"
    b"TEL;VALUE=URI;TYPE=\"cell,voice\":tel:+234-802-555-0177\r\n"
    b"BDAY:19900215\r\nUID:urn:uuid:1b4c3f6e-7a2d-4a8e-9c55-0a1b2c3d4e5f\r\nEND:VCARD\r\n"
    b"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=Windows-1252:M\xfcller;J\xfcrgen\r\n"
    b"FN;CHARSET=Windows-1252:J\xfcrgen M\xfcller\r\nTEL;WORK;FAX:+49 30 5550 1299\r\n"
    b"X-MS-OL-DEFAULT-POSTAL-ADDRESS:2\r\nEND:VCARD\r\n")
NEW_RECORDS = [
    "Ad\u00e1 Ok\u00e1for\r\nPhone (mobile): +234 803 555 0199\r\nE-mail (home): "
    "ada@example.ng\r\nMet at the trade fair\r\nprefers calls",
    "Tobias Marsh\r\nCompany: Harbour Freight Ltd\r\nPhone (Port Moresby office): +675 321 "
    "0000\r\nAddress (work): Champion Parade 4, Port Moresby, Papua New Guinea\r\n"
    "Birthday: 03-07",
    "Ngozi Eze\r\nPhone (mobile): +234-802-555-0177\r\nBirthday: 02-15-1990",
    "J\u00fcrgen M\u00fcller\r\nPhone (work, fax): +49 30 5550 1299",
]
DROPPED = b"BEGIN:VCARD\nVERSION:3.0\nFN:Mele Tupou\nTEL;TYPE=CELL:+676 77 12345\nEND:VCARD\n"
DROPPED_RECORD = "Mele Tupou\r\nPhone (mobile): +676 77 12345"


def joined(records, encoding):
    return "\r\n++++\r\n".join(records).encode(encoding)


def answer_box(env, key="Return"):
    """Waits for the program's message box and presses `key` in it (Return: its default
    button, Yes for a question)."""
    box = find_window(env, BOX_TITLE, timeout=30)
    xdotool(env, "windowfocus", "--sync", str(box))
    time.sleep(0.3)
    xdotool(env, "key", key)


def wait_for_file(path, content, what, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists() and path.read_bytes() == content:
            return
        time.sleep(0.1)
    now = path.read_bytes() if path.exists() else b"(missing)"
    raise SmokeFailure(f"{what}: {path} holds {now!r}, expected {content!r}")


def close_and_wait(env, display_name, proc, log, what):
    window_id = find_window(env, TITLE)
    close_like_the_close_box(display_name, window_id)
    try:
        code = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        raise SmokeFailure(f"{what}: the program did not end within 30 s of the close request")
    errors = log.read_text(errors="replace") if log.exists() else ""
    check(code == 0, f"{what}: exit code {code}\n{errors}")
    check(errors.strip() == "", f"{what}: the program printed:\n{errors}")


def server_time(d, window):
    """A timestamp of the X server (from a property change on `window`)."""
    window.change_property(d.intern_atom("_TARNWICK_E2E_TIME"), Xatom.STRING, 8, b"t")
    d.flush()
    while True:
        event = d.next_event()
        if event.type == X.PropertyNotify:
            return event.time


def next_event(d, deadline):
    while time.monotonic() < deadline:
        if d.pending_events():
            return d.next_event()
        time.sleep(0.01)
    return None


def xdnd_drop(display_name, target_id, x_root, y_root, files, timeout=15):
    """Drags `files` from a window of this script to the root position (`x_root`, `y_root`)
    over the top-level window `target_id` and drops them there, speaking XDND version 5 as a
    file manager does: enter, position, the target's status, drop, the file list handed over
    as text/uri-list through the XdndSelection, and the target's finished message. Returns
    whether the target took the drop."""
    d = display.Display(display_name)
    try:
        atom = {name: d.intern_atom(name) for name in (
            "XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus",
            "XdndLeave", "XdndDrop", "XdndFinished", "XdndActionCopy", "text/uri-list")}
        target = d.create_resource_object("window", target_id)
        aware = target.get_full_property(atom["XdndAware"], X.AnyPropertyType)
        check(aware is not None and aware.value[0] >= 5,
              "the window does not take XDND drops (no XdndAware of version 5)")
        source = d.screen().root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent,
                                               event_mask=X.PropertyChangeMask)
        stamp = server_time(d, source)
        source.set_selection_owner(atom["XdndSelection"], stamp)
        uris = "".join(Path(f).resolve().as_uri() + "\r\n" for f in files).encode()

        def send(kind, data):
            event = protocol.event.ClientMessage(window=target, client_type=atom[kind],
                                                 data=(32, data + [0] * (5 - len(data))))
            target.send_event(event, event_mask=X.NoEventMask)
            d.flush()

        def hand_over(event):
            """Answers the target's request for the dragged data (it asks while the drag
            is still moving, to see what it holds, and again at the drop)."""
            prop = event.property
            if event.target == atom["text/uri-list"]:
                event.requestor.change_property(prop, event.target, 8, uris)
            else:
                prop = X.NONE
            notify = protocol.event.SelectionNotify(
                time=event.time, requestor=event.requestor, selection=event.selection,
                target=event.target, property=prop)
            event.requestor.send_event(notify)
            d.flush()

        def wait_for(kind):
            """The data of the target's next `kind` message, answering data requests."""
            while True:
                event = next_event(d, deadline)
                check(event is not None, f"no {kind} from the window")
                if event.type == X.SelectionRequest:
                    hand_over(event)
                elif event.type == X.ClientMessage and event.client_type == atom[kind]:
                    return event.data[1]

        deadline = time.monotonic() + timeout
        send("XdndEnter", [source.id, 5 << 24, atom["text/uri-list"]])
        send("XdndPosition", [source.id, 0, (x_root << 16) | y_root, stamp,
                              atom["XdndActionCopy"]])
        if not wait_for("XdndStatus")[1] & 1:
            send("XdndLeave", [source.id])
            return False
        send("XdndDrop", [source.id, 0, stamp])
        return bool(wait_for("XdndFinished")[1] & 1)
    finally:
        d.close()


def contact_list_point(display_name, window_id):
    """A root position inside the contact list: the list lies below the toolbar and the
    search box on the left, so (100, 500) of an 800 x 800 window is well inside it."""
    d = display.Display(display_name)
    try:
        window = d.create_resource_object("window", window_id)
        geometry = window.get_geometry()
        check(geometry.width >= 600 and geometry.height >= 700,
              f"the window is {geometry.width} x {geometry.height}")
        at = d.screen().root.translate_coords(window, 100, 500)
        return at.x, at.y
    finally:
        d.close()


def exec_line(program, files):
    """The desktop entry's Exec line as a launcher runs it, %F the opened files, with this
    build's program in place of the installed one."""
    args = desktop_exec_line(DESKTOP_FILE, files)
    check(args[0] == "tarnwick", f"the Exec line starts {args[0]!r}")
    return [program] + args[1:]


def import_test(built):
    base = Path(tempfile.mkdtemp(prefix="tarnwick-e2e-import-"))
    program = base / "bin" / "tarnwick"
    program.parent.mkdir()
    shutil.copy2(built, program)  # its settings file goes beside it, in the temporary folder
    workdir, runtime = seed_folders(base)
    (workdir / "contacts.vcf").write_bytes(VCARDS)
    dropped = base / "Downloads" / "Mele Tupou.vcf"
    dropped.parent.mkdir()
    dropped.write_bytes(DROPPED)
    xvfb, display_name = start_xvfb()
    env = program_env(display_name, runtime, XDG_DATA_HOME=str(base / "data"),
                      XDG_CONFIG_HOME=str(base / "config"), PULSE_SERVER="unix:/nonexistent")
    log = base / "stderr.log"
    crm = workdir / "crm.txt"
    imported = CONTACTS + b"\r\n++++\r\n" + joined(NEW_RECORDS, "cp1252")
    try:
        # 1. The first import asks, and Yes adds the four contacts.
        proc = start_program(program, workdir, env, log, args=["--import", "contacts.vcf"])
        try:
            find_window(env, TITLE, timeout=30)
            answer_box(env)
            wait_for_file(crm, imported, "first import")
            close_and_wait(env, display_name, proc, log, "first import")
        finally:
            kill_session(proc)
        print("run 1: --import of 4 cards (2.1, 3.0, 4.0, 2.1 Windows-1252): 4 added")

        # 2. The same file again: a notice, and crm.txt stays as it is.
        modified = crm.stat().st_mtime_ns
        proc = start_program(program, workdir, env, log, args=["--import", "contacts.vcf"])
        try:
            find_window(env, TITLE, timeout=30)
            answer_box(env)
            time.sleep(0.5)
            close_and_wait(env, display_name, proc, log, "second import")
        finally:
            kill_session(proc)
        check(crm.read_bytes() == imported and crm.stat().st_mtime_ns == modified,
              "second import: crm.txt was written")
        print("run 2: the same file again: none added, crm.txt untouched")

        # 3. A file dropped on the contact list.
        proc = start_program(program, workdir, env, log)
        try:
            window_id = find_window(env, TITLE, timeout=30)
            xdotool(env, "windowfocus", "--sync", str(window_id))
            time.sleep(1.0)
            x, y = contact_list_point(display_name, window_id)
            check(xdnd_drop(display_name, window_id, x, y, [dropped]),
                  "the contact list did not take the dropped vCard file")
            answer_box(env)
            with_drop = imported + b"\r\n++++\r\n" + DROPPED_RECORD.encode("cp1252")
            wait_for_file(crm, with_drop, "drop")
            close_and_wait(env, display_name, proc, log, "drop")
        finally:
            kill_session(proc)
        print("run 3: a vCard file dropped on the contact list (XDND): 1 added")

        # 4. "Open With Tarnwick": the desktop entry's Exec line, started elsewhere.
        home = base / "home"
        home.mkdir()
        data_crm = base / "data" / "org.tarnwick.Tarnwick" / "crm.txt"
        launched = exec_line(program, [workdir / "contacts.vcf"])
        proc = start_program(launched[0], home, env, log, args=launched[1:])
        try:
            find_window(env, TITLE, timeout=30)
            answer_box(env)
            seed = ["Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPapua New Guinea"]
            wait_for_file(data_crm, joined(seed + NEW_RECORDS, "utf-8"), "open with")
            close_and_wait(env, display_name, proc, log, "open with")
        finally:
            kill_session(proc)
        check(sorted(p.name for p in home.iterdir()) == [],
              "open with: files were made in the folder it was started in")
        print(f"run 4: the desktop entry's Exec line with the file: 4 added to {data_crm}")
    finally:
        stop(xvfb)
        shutil.rmtree(base, ignore_errors=True)


def main():
    args = argument_parser(__doc__).parse_args()
    return verdict("e2e import", args.program, import_test)


if __name__ == "__main__":
    sys.exit(main())
