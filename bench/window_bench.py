#!/usr/bin/env python3
"""Runs the window benchmarks beside their yardsticks, in the same run, and prints each figure
(median) with its ratio to the yardstick as a Markdown table.

    python3 bench/window_bench.py [--build build-bench] [--sets 10k,100k,1m] [--repeat 5]
                                  [--ops start,showall,...] [--data DIR] [--xvfb]

Every window run is a fresh process on Qt's offscreen platform (with --xvfb: on a private Xvfb
display through xcb, as the program runs on a desktop) over a fresh copy of the data set's
crm.txt. The yardsticks (cat, cp + fsync, grep -Fic, a bare Qt window with the same controls
and no data, the same window with a QTableView over one buffer of the file,
QPlainTextEdit::setPlainText of the same text) run interleaved with the window runs,
repetition by repetition, so both see the same machine load.

To measure a new window path: add it to windowOps() in bench/bench_window.cpp and a row to OPS
below. A new data set goes into DATA_SETS.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone

# Data sets: name -> arguments of generate_contacts (without the output file).
DATA_SETS = {
    "10k": ["records", "10000"],
    "100k": ["records", "100000"],
    "1m": ["records", "1000000"],
    "title1m": ["long-title", "1000000", "100000"],
    "title10m": ["long-title", "10000000", "100000"],
    "body10m": ["long-body", "10000000", "100000"],
    "line10m": ["single-line", "10000000"],
    "line50m": ["single-line", "50000000"],
}

# Data sets of one record: a list move or a Delete there changes nothing on screen, so their
# runs would wait for a paint that never comes; those rows are left out (shown as "-").
ONE_RECORD_SETS = {"line10m", "line50m"}
NOTHING_TO_PAINT_ON_ONE_RECORD = {"listdown", "delete"}

# The search term of the window's "search" op (bench_window.cpp kSearchTerm).
SEARCH_TERM = "quell"

# Window rows: (row name, bench_window op, figure key, yardstick, target text).
# An op "start" is the start-up run itself; yardsticks are the keys of YARDSTICKS.
OPS = [
    ("start to first paint", "start", "start_ms", "buffer table", "<= 1.3x"),
    ("Show All until painted", "showall", "op_ms", "setPlainText", "<= 0.3x"),
    ("Save All (Yes)", "saveall", "op_ms", "cp+fsync", "<= 2x"),
    ("search (Enter)", "search", "op_ms", "grep -Fic", "<= 0.5x"),
    ("Save", "save", "op_ms", "cp+fsync", "~1.1x"),
    ("Delete", "delete", "op_ms", "cp+fsync", "<= 1.5x"),
    ("New", "new", "op_ms", None, "<= 10 ms"),
    ("list move (Down)", "listdown", "op_ms", None, "<= 10 ms"),
    ("list refill (All)", "all", "op_ms", None, "<= 10 ms"),
    ("key after Show All", "key", "op_ms", "setPlainText key", "~1x"),
    ("close to exit", "close", "close_ms", "cp+fsync", "<= 1.3x"),
    ("close after Show All", "close-after-showall", "close_ms", "cp+fsync", "<= 1.2x"),
]

# Yardsticks a row may name, and the keys they are read from.
YARDSTICKS = {
    "bare": ("bare", "start_ms"),
    "buffer table": ("buffertable", "start_ms"),
    "setPlainText": ("plaintext", "op_ms"),
    "setPlainText key": ("plaintext", "key_ms"),
    "cat": ("cat", "ms"),
    "cp+fsync": ("cp+fsync", "ms"),
    "grep -Fic": ("grep", "ms"),
}


def now_ns():
    return time.monotonic_ns()


def parse_keys(text):
    values = {}
    for line in text.splitlines():
        parts = line.split(" ", 1)
        if len(parts) != 2:
            continue
        key, value = parts
        try:
            values[key] = float(value)
        except ValueError:
            values[key] = value
    return values


class Runner:
    def __init__(self, build, data_dir, work_root):
        self.bench_window = os.path.join(build, "bench", "bench_window")
        self.generator = os.path.join(build, "bench", "generate_contacts")
        self.data_dir = data_dir
        self.work_root = work_root
        for tool in (self.bench_window, self.generator):
            if not os.access(tool, os.X_OK):
                sys.exit(f"{tool} is not built: cmake --preset bench && cmake --build --preset bench")

    def data_file(self, name):
        path = os.path.join(self.data_dir, f"contacts-{name}.txt")
        if not os.path.exists(path):
            print(f"generating {path}", file=sys.stderr)
            subprocess.run([self.generator, *DATA_SETS[name], path + ".part"], check=True)
            os.replace(path + ".part", path)
        return path

    display = None  # set to ":N" to run the windows on that X display

    def env(self):
        env = dict(os.environ)
        if self.display:
            env["QT_QPA_PLATFORM"] = "xcb"
            env["DISPLAY"] = self.display
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"
        env["TARNWICK_BENCH_T0"] = str(now_ns())
        return env

    def window(self, args, crm=None):
        """One bench_window process; with `crm`, over a fresh working folder holding it."""
        work = None
        if crm is not None:
            work = tempfile.mkdtemp(prefix="run-", dir=self.work_root)
            shutil.copyfile(crm, os.path.join(work, "crm.txt"))
            args = [*args, work]
        env = self.env()
        proc = subprocess.Popen([self.bench_window, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, text=True)
        out, err = proc.communicate()
        end = now_ns()
        if work is not None:
            shutil.rmtree(work, ignore_errors=True)
        if proc.returncode != 0:
            print(f"bench_window {' '.join(args)} failed ({proc.returncode}):\n{err}",
                  file=sys.stderr)
            return {}
        values = parse_keys(out)
        if "close_begin_ns" in values:
            values["close_ms"] = (end - values["close_begin_ns"]) / 1e6
            if "close_written_ns" in values:
                values["close_end_ms"] = (end - values["close_written_ns"]) / 1e6
        return values

    def timed(self, argv, **kwargs):
        start = now_ns()
        subprocess.run(argv, check=False, **kwargs)
        return {"ms": (now_ns() - start) / 1e6}

    def cat(self, crm):
        return self.timed(["cat", crm], stdout=subprocess.DEVNULL)

    def cp_fsync(self, crm):
        target = os.path.join(self.work_root, "copy.txt")
        start = now_ns()
        subprocess.run(["cp", crm, target], check=True)
        fd = os.open(target, os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
        ms = (now_ns() - start) / 1e6
        os.remove(target)
        return {"ms": ms}

    def grep(self, crm):
        # Into a pipe: GNU grep stops at the first match when its output is /dev/null.
        env = dict(os.environ, LC_ALL="C")
        return self.timed(["grep", "-Fic", SEARCH_TERM, crm], stdout=subprocess.PIPE, env=env)


def median(samples):
    return statistics.median(samples) if samples else None


def fmt_ms(ms):
    if ms is None:
        return "-"
    if ms >= 1000:
        return f"{ms / 1000:.2f} s"
    if ms >= 100:
        return f"{ms:.0f} ms"
    return f"{ms:.1f} ms"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--sets", default="10k,100k,1m")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--ops", default=",".join(op for _, op, _, _, _ in OPS),
                    help="bench_window ops to run (start is always run)")
    ap.add_argument("--data", default=os.path.join(tempfile.gettempdir(), "tarnwick-bench-data"))
    ap.add_argument("--xvfb", action="store_true",
                    help="run the windows on a private Xvfb display instead of offscreen")
    args = ap.parse_args()

    sets = [s for s in args.sets.split(",") if s]
    for s in sets:
        if s not in DATA_SETS:
            sys.exit(f"unknown data set {s}; known: {', '.join(DATA_SETS)}")
    wanted = set(args.ops.split(",")) | {"start"}
    rows = [row for row in OPS if row[1] in wanted]
    needed = {YARDSTICKS[row[3]][0] for row in rows if row[3]} | {"bare", "cat", "buffertable"}

    os.makedirs(args.data, exist_ok=True)
    work_root = tempfile.mkdtemp(prefix="tarnwick-bench-")
    runner = Runner(args.build, args.data, work_root)
    xvfb = None
    if args.xvfb:
        # A display of its own: Xvfb picks a free number and writes it to the pipe.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            runner.display = ":" + pipe.readline().strip()

    # samples[set][source][key] -> list of values
    samples = {}
    file_mb = {}
    try:
        for s in sets:
            crm = runner.data_file(s)
            file_mb[s] = os.path.getsize(crm) / (1024 * 1024)
            got = samples.setdefault(s, {})
            jobs = []
            if "cat" in needed:
                jobs.append(("cat", lambda c=crm: runner.cat(c)))
            if "cp+fsync" in needed:
                jobs.append(("cp+fsync", lambda c=crm: runner.cp_fsync(c)))
            if "grep" in needed:
                jobs.append(("grep", lambda c=crm: runner.grep(c)))
            if "bare" in needed:
                jobs.append(("bare", lambda: runner.window(["bare"])))
            if "plaintext" in needed:
                jobs.append(("plaintext", lambda c=crm: runner.window(["plaintext", c])))
            if "buffertable" in needed:
                jobs.append(("buffertable", lambda c=crm: runner.window(["buffertable", c])))
            for _, op, _, _, _ in rows:
                if s in ONE_RECORD_SETS and op in NOTHING_TO_PAINT_ON_ONE_RECORD:
                    continue
                argv = ["start"] if op == "start" else ["op", op]
                jobs.append((op, lambda a=argv, c=crm: runner.window(a, c)))
            for rep in range(args.repeat):
                # Rotate the order each repetition so no job always runs first or last.
                shift = rep % len(jobs)
                for name, job in jobs[shift:] + jobs[:shift]:
                    print(f"[{s} {rep + 1}/{args.repeat}] {name}", file=sys.stderr)
                    for key, value in job().items():
                        if isinstance(value, float):
                            got.setdefault(name, {}).setdefault(key, []).append(value)
    finally:
        shutil.rmtree(work_root, ignore_errors=True)
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()

    def fig(s, source, key):
        return median(samples.get(s, {}).get(source, {}).get(key, []))

    stamp = datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    where = "Xvfb (xcb)" if args.xvfb else "offscreen"
    print(f"Machine: {cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}; "
          f"{stamp}; medians of {args.repeat}, {where}, Release.\n")
    print("| operation | " + " | ".join(
        f"{s} ({file_mb[s]:.0f} MB)" for s in sets) + " | yardstick | target |")
    print("|---|" + "---|" * len(sets) + "---|---|")
    for label, op, key, yard, target in rows:
        cells = []
        for s in sets:
            value = fig(s, op, key)
            text = fmt_ms(value)
            if yard and value is not None:
                ysrc, ykey = YARDSTICKS[yard]
                base = fig(s, ysrc, ykey)
                if base:
                    text += f" ({value / base:.2f}x of {fmt_ms(base)})"
            cells.append(text)
        print(f"| {label} | " + " | ".join(cells) + f" | {yard or '-'} | {target} |")
    # Memory: resident after start against the file's size (the buffer table window's beside
    # it), and the high-water mark of each op.
    cells = []
    for s in sets:
        rss, table = fig(s, "start", "rss_mb"), fig(s, "buffertable", "rss_mb")
        if rss is None or table is None:
            cells.append("-")
        else:
            cells.append(f"{rss:.0f} MB ({rss / file_mb[s]:.2f}x the file; buffer table "
                         f"{table:.0f} MB, {table / file_mb[s]:.2f}x)")
    print("| memory after start | " + " | ".join(cells) + " | the file | <= 1.5x the file |")
    # The same less what the bare window (Qt, the fonts, the controls, no data) holds: the
    # memory the records cost, which at small sizes the process's own floor hides.
    cells = []
    for s in sets:
        rss, table, bare = (fig(s, src, "rss_mb") for src in ("start", "buffertable", "bare"))
        if rss is None or table is None or bare is None:
            cells.append("-")
        else:
            cells.append(f"+{rss - bare:.0f} MB ({(rss - bare) / file_mb[s]:.2f}x the file; "
                         f"buffer table +{table - bare:.0f} MB, {(table - bare) / file_mb[s]:.2f}x)")
    print("| memory after start, above the bare window | " + " | ".join(cells) +
          " | the file | |")
    for label, op, key, _, _ in rows:
        if op == "start" or fig(sets[0], op, "peak_mb") is None:
            continue
        cells = []
        for s in sets:
            peak, start = fig(s, op, "peak_mb"), fig(s, "start", "rss_mb")
            if peak is None or start is None:
                cells.append("-")
            else:
                cells.append(f"{peak:.0f} MB (+{(peak - start) / file_mb[s]:.2f}x the file)")
        print(f"| peak memory, {label} | " + " | ".join(cells) + " | after start | |")
    extra = [("cat", "cat", "ms")]
    for label, source, key in extra:
        if source in needed:
            print(f"| yardstick {label} | " + " | ".join(
                fmt_ms(fig(s, source, key)) for s in sets) + " | | |")


if __name__ == "__main__":
    main()
