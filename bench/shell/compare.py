#!/usr/bin/env python3
"""The program beside a bare WebKitGTK window: both against the demo server under one Xvfb, taken
in turns (the order flips every round), each in a fresh home, and for each the UI process's
start-to-first-load, its memory a little after the load and its CPU and wake-ups while idle.
Optionally a third side, the bare window running the program's probe itself.

Prints one table: min / median / max of each figure for each side, and the ratio and difference
of the medians, with the load average the runs saw so that a noisy run can be told apart.
"""

import argparse
import json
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
    # -noreset: a reset when the last client leaves turns away whoever connects meanwhile (the
    # window manager, while a poll for it has just ended).
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def start_demo(state, host=None, config=None):
    """The demo server with its state in `state` (a config written first, when given); its URL."""
    os.makedirs(state, exist_ok=True)
    if config is not None:
        with open(os.path.join(state, "config.json"), "w") as f:
            json.dump(config, f)
    command = [sys.executable, os.path.join(ROOT, "demo", "server.py"), "--state-dir", state]
    if host:
        command += ["--host", host]
    server = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    url_file = os.path.join(state, "url")
    for _ in range(400):
        if os.path.exists(url_file) and os.path.getsize(url_file):
            break
        if server.poll() is not None:
            sys.exit("a demo server did not start")
        time.sleep(0.05)
    with open(url_file) as f:
        return server, f.read().strip()


def bundle_setting(build, name):
    plist = open(os.path.join(build, "Tessera.app", "Contents", "Info.plist")).read()
    key = plist.find(f"<key>{name}</key>")
    if key < 0:
        return ""
    start = plist.index("<string>", key) + len("<string>")
    return plist[start:plist.index("</string>", start)]


def language_of(build):
    """The program's window speaks its bundle's development region (the live world sets this
    locale for itself); the bare window is given the same, so that neither pays for a language
    the other does not speak."""
    lang = bundle_setting(build, "CFBundleDevelopmentRegion")
    if len(lang) != 2:
        return {}
    name = f"{lang}_{lang.upper()}.UTF-8"
    env = {category: name for category in ("LC_CTYPE", "LC_MESSAGES", "LC_TIME", "LC_COLLATE")}
    env["LANGUAGE"] = lang
    return env


def fresh_home(demo_state, url, ident):
    """A home as the run command makes it: the demo's certificate trusted for its host, the
    server's address stored, the question about automatic updates answered."""
    home = tempfile.mkdtemp(prefix="tessera-bench-home-")
    host = url.split("://", 1)[1].rsplit(":", 1)[0].strip("[]")
    trust = os.path.join(home, ".config", "tessera-standin", "trust")
    os.makedirs(trust)
    shutil.copy(os.path.join(demo_state, "cert.pem"), os.path.join(trust, host + ".pem"))
    prefs = os.path.join(home, ".local", "share", "tessera-standin", "Preferences")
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


def idle_figures(pid, seconds):
    """CPU time and voluntary context switches of the process over `seconds`. The threads are read
    every 0.2 s, so that one which ends meanwhile still counts up to its last reading, and one born
    meanwhile counts from nothing."""
    first = per_thread(pid)
    last = dict(first)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(min(0.2, max(0.0, end - time.monotonic())))
        for tid, figures in per_thread(pid).items():
            last[tid] = figures
            first.setdefault(tid, (0, 0))
    cpu = sum(last[tid][0] - first[tid][0] for tid in last)
    vcsw = sum(last[tid][1] - first[tid][1] for tid in last)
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
        cpu, vcsw = idle_figures(process.pid, idle)
        if process.poll() is not None:
            raise RuntimeError("it ended while idle:\n" + "".join(lines[-20:]))
        return {"start": start, "rss": rss, "pss": pss, "cpu": cpu, "vcsw": vcsw,
                "load": os.getloadavg()[0]}
    finally:
        stop(process)
        reader.join(timeout=5)


def binaries(build):
    """The program and the bare window of a Release build with benchmarks."""
    program = os.path.join(build, "Tessera.app", "Contents", "MacOS", "Tessera")
    bare = os.path.join(build, "bench", "shell", "bare_shell")
    for path in (program, bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build with -DTESSERA_BENCH=ON (bench/shell/run.sh does)")
    return program, bare


def base_environment(display, url):
    """What both sides run with: this environment without the world's, language and XDG settings,
    on the benchmark's display, the updater reading the demo's feed as with the run command."""
    base = {k: v for k, v in os.environ.items()
            if not k.startswith(("XDG_", "LC_"))
            and k not in ("TESSERA_WORLD", "TESSERA_LOG", "LANG", "LANGUAGE")}
    base["DISPLAY"] = display
    base["TESSERA_FEED_URL"] = url + "/appcast.xml"
    return base


def triple(xs, fmt):
    return " / ".join(fmt.format(v) for v in (min(xs), statistics.median(xs), max(xs)))


def versus(mine, theirs, fmt):
    """The ratio and the difference of the medians."""
    mm, mt = statistics.median(mine), statistics.median(theirs)
    ratio = f"{mm / mt:.2f}" if mt else "—"
    return ratio, ("+" if mm >= mt else "") + fmt.format(mm - mt)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                    help="a Release build with benchmarks (default: build-bench)")
    ap.add_argument("--pairs", type=int, default=15,
                    help="counted rounds, each side once a round (default 15)")
    ap.add_argument("--idle", type=float, default=60, help="idle window in seconds (default 60)")
    ap.add_argument("--settle", type=float, default=5,
                    help="seconds after the load before memory is read (default 5)")
    ap.add_argument("--probe-reference", action="store_true",
                    help="a third side: the bare window running the program's probe itself")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    program, bare = binaries(build)
    ident = bundle_setting(build, "CFBundleIdentifier")

    work = tempfile.mkdtemp(prefix="tessera-bench-")
    xvfb, display = start_xvfb()
    demo_state = os.path.join(work, "demo")
    server, url = start_demo(demo_state)
    base = base_environment(display, url)
    language = language_of(build)
    sides = {
        "bare": ([bare, url + "/"], "loaded", language),
        "program": ([program], "tessera: page loaded: ", {"TESSERA_LOG": "1"}),
    }
    if args.probe_reference:
        sides["bare+probe"] = ([bare, "--probe", url + "/"], "loaded", language)
    results = {side: [] for side in sides}
    loads = []
    avahi = subprocess.run(["pgrep", "-x", "avahi-daemon"], capture_output=True).returncode == 0
    print(f"{args.pairs} rounds of {', '.join(sides)} (and one not counted first), order flipped "
          f"every round; settle {args.settle:g} s, idle "
          f"{args.idle:g} s; {os.cpu_count()} cores; Avahi daemon "
          f"{'running' if avahi else 'not running'}; load average at start "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)
    try:
        for i in range(args.pairs + 1):
            order = list(sides) if i % 2 == 0 else list(reversed(sides))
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
                print(f"  round {i}{' (not counted)' if i == 0 else ''} {side}: "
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
    reference = "bare+probe" in results
    head = "| UI process | bare: min / median / max | program: min / median / max | ratio of medians | difference |"
    rule = "|---|---|---|---|---|"
    if reference:
        head += " bare+probe: min / median / max | program ÷ bare+probe |"
        rule += "---|---|"
    print(head)
    print(rule)
    metrics = [
        ("start → first load finished (s)", "start", "{:.3f}"),
        (f"RSS {args.settle:g} s after load (MiB)", "rss", "{:.1f}"),
        (f"PSS {args.settle:g} s after load (MiB)", "pss", "{:.1f}"),
        (f"CPU over {idle} (s)", "cpu", "{:.3f}"),
        (f"voluntary context switches over {idle}", "vcsw", "{:.0f}"),
    ]
    for name, key, fmt in metrics:
        bare_, prog_ = col("bare", key), col("program", key)
        ratio, diff = versus(prog_, bare_, fmt)
        line = f"| {name} | {triple(bare_, fmt)} | {triple(prog_, fmt)} | {ratio} | {diff} |"
        if reference:
            probe_ = col("bare+probe", key)
            line += f" {triple(probe_, fmt)} | {versus(prog_, probe_, fmt)[0]} |"
        print(line)


if __name__ == "__main__":
    main()
