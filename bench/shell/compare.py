#!/usr/bin/env python3
"""The program beside a bare WebKitGTK window: both against the demo server under one Xvfb, taken
in turns (the order flips every pair), each in a fresh home, and for each the UI process's
start-to-first-load, its memory a little after the load and its CPU and wake-ups while idle.

Prints one table: min / median / max of each figure for each side, and the ratio and difference
of the medians, with the load average the runs saw so that a noisy run can be told apart.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def start_xvfb():
    """An Xvfb of its own on a free display; returns (process, display)."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def start_demo(state):
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "demo", "server.py"),
                               "--state-dir", state], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    url_file = os.path.join(state, "url")
    for _ in range(200):
        if os.path.exists(url_file) and os.path.getsize(url_file):
            break
        if server.poll() is not None:
            sys.exit("the demo server did not start")
        time.sleep(0.05)
    with open(url_file) as f:
        return server, f.read().strip()


def bundle_id(build):
    plist = open(os.path.join(build, "Tessera.app", "Contents", "Info.plist")).read()
    key = plist.index("<key>CFBundleIdentifier</key>")
    start = plist.index("<string>", key) + len("<string>")
    return plist[start:plist.index("</string>", start)]


def fresh_home(demo_state, url, ident):
    """A home as the run command makes it: the demo's certificate trusted for its host, the
    server's address stored, the question about automatic updates answered."""
    home = tempfile.mkdtemp(prefix="tessera-bench-home-")
    host = url.split("://", 1)[1].rsplit(":", 1)[0].strip("[]")
    trust = os.path.join(home, ".config", "tessera-standin", "trust")
    os.makedirs(trust)
    shutil.copy(os.path.join(demo_state, "cert.pem"), os.path.join(trust, host + ".pem"))
    prefs = os.path.join(home, "Library", "Preferences")
    os.makedirs(prefs)
    with open(os.path.join(prefs, ident + ".defaults"), "w") as f:
        f.write(f"s\tInstallationURL\t{url}\nb\tAskedAutomaticUpdates\t1\n")
    return home


def threads(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return []


def per_thread(pid):
    """Run time (ns) and voluntary context switches of each live thread."""
    out = {}
    for tid in threads(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                vcsw = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
        except (FileNotFoundError, ProcessLookupError, StopIteration):
            continue
        out[tid] = (ns, vcsw)
    return out


def since(before, after):
    """What the threads alive at the end did since `before` (a thread born meanwhile, all of it)."""
    cpu = sum(ns - before.get(tid, (0, 0))[0] for tid, (ns, _) in after.items())
    vcsw = sum(v - before.get(tid, (0, 0))[1] for tid, (_, v) in after.items())
    return cpu / 1e9, vcsw


def memory(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1]) / 1024
    return values["Rss"], values["Pss"]


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return []


def stop(process):
    kids = children(process.pid)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    # The engine's processes leave with the UI process; any left behind go now.
    for kid in kids:
        try:
            os.kill(kid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def run_one(command, env, loaded_mark, settle, idle):
    """Starts `command`, waits for its first finished load, and measures it; returns the figures
    or raises with what it said."""
    lines = []
    loaded = threading.Event()
    when = {}
    t0 = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, errors="replace")

    def read():
        for line in process.stderr:
            if not loaded.is_set() and line.startswith(loaded_mark):
                when["loaded"] = time.monotonic()
                loaded.set()
            if len(lines) < 200:
                lines.append(line)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        if not loaded.wait(60):
            raise RuntimeError("no finished load within 60 s:\n" + "".join(lines[-20:]))
        start = when["loaded"] - t0
        time.sleep(settle)
        rss, pss = memory(process.pid)
        before = per_thread(process.pid)
        time.sleep(idle)
        after = per_thread(process.pid)
        if process.poll() is not None:
            raise RuntimeError("it ended while idle:\n" + "".join(lines[-20:]))
        cpu, vcsw = since(before, after)
        return {"start": start, "rss": rss, "pss": pss, "cpu": cpu, "vcsw": vcsw,
                "load": os.getloadavg()[0]}
    finally:
        stop(process)
        reader.join(timeout=5)


def row(name, unit, bare, prog, fmt):
    def triple(xs):
        return " / ".join(fmt.format(v) for v in (min(xs), statistics.median(xs), max(xs)))

    mb, mp = statistics.median(bare), statistics.median(prog)
    ratio = f"{mp / mb:.2f}" if mb else "—"
    diff = ("+" if mp >= mb else "") + fmt.format(mp - mb)
    return f"| {name} ({unit}) | {triple(bare)} | {triple(prog)} | {ratio} | {diff} |"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                    help="a Release build with benchmarks (default: build-bench)")
    ap.add_argument("--pairs", type=int, default=15, help="counted pairs (default 15)")
    ap.add_argument("--idle", type=float, default=60, help="idle window in seconds (default 60)")
    ap.add_argument("--settle", type=float, default=5,
                    help="seconds after the load before memory is read (default 5)")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    program = os.path.join(build, "Tessera.app", "Contents", "MacOS", "Tessera")
    bare = os.path.join(build, "bench", "shell", "bare_shell")
    for path in (program, bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build with -DTESSERA_BENCH=ON (bench/shell/run.sh does)")
    ident = bundle_id(build)

    work = tempfile.mkdtemp(prefix="tessera-bench-")
    xvfb, display = start_xvfb()
    demo_state = os.path.join(work, "demo")
    server, url = start_demo(demo_state)
    base = {k: v for k, v in os.environ.items()
            if not k.startswith("XDG_") and k not in ("TESSERA_WORLD", "TESSERA_LOG")}
    base["DISPLAY"] = display
    # The updater reads the demo's feed, as with the run command.
    base["TESSERA_FEED_URL"] = url + "/appcast.xml"
    sides = {
        "bare": ([bare, url + "/"], "loaded", {}),
        "program": ([program], "tessera: page loaded: ", {"TESSERA_LOG": "1"}),
    }
    results = {"bare": [], "program": []}
    loads = []
    avahi = subprocess.run(["pgrep", "-x", "avahi-daemon"], capture_output=True).returncode == 0
    print(f"{args.pairs} pairs (and one not counted first), settle {args.settle:g} s, idle "
          f"{args.idle:g} s; {os.cpu_count()} cores; Avahi daemon "
          f"{'running' if avahi else 'not running'}; load average at start "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)
    try:
        for i in range(args.pairs + 1):
            order = ["bare", "program"] if i % 2 == 0 else ["program", "bare"]
            for side in order:
                command, mark, extra = sides[side]
                home = fresh_home(demo_state, url, ident)
                env = dict(base, HOME=home, **extra)
                try:
                    figures = run_one(command, env, mark, args.settle, args.idle)
                except RuntimeError as e:
                    sys.exit(f"{side}: {e}")
                finally:
                    shutil.rmtree(home, ignore_errors=True)
                if i > 0:
                    results[side].append(figures)
                    loads.append(figures["load"])
                print(f"  pair {i}{' (not counted)' if i == 0 else ''} {side}: "
                      f"start {figures['start']:.3f} s, RSS {figures['rss']:.1f} MiB, "
                      f"PSS {figures['pss']:.1f} MiB, idle CPU {figures['cpu']:.3f} s, "
                      f"{figures['vcsw']} switches, load {figures['load']:.2f}",
                      file=sys.stderr, flush=True)
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    def col(side, key):
        return [r[key] for r in results[side]]

    idle = f"{args.idle:g} s idle"
    print(f"load average (1 min) over the runs: min {min(loads):.2f}, median "
          f"{statistics.median(loads):.2f}, max {max(loads):.2f}; at the end "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print("| UI process | bare: min / median / max | program: min / median / max "
          "| ratio of medians | difference |")
    print("|---|---|---|---|---|")
    print(row("start → first load finished", "s", col("bare", "start"),
              col("program", "start"), "{:.3f}"))
    print(row(f"RSS {args.settle:g} s after load", "MiB", col("bare", "rss"),
              col("program", "rss"), "{:.1f}"))
    print(row(f"PSS {args.settle:g} s after load", "MiB", col("bare", "pss"),
              col("program", "pss"), "{:.1f}"))
    print(row(f"CPU over {idle}", "s", col("bare", "cpu"), col("program", "cpu"), "{:.3f}"))
    print(row(f"voluntary context switches over {idle}", "count", col("bare", "vcsw"),
              col("program", "vcsw"), "{:.0f}"))


if __name__ == "__main__":
    main()
