#!/usr/bin/env python3
"""A large download from the demo server by the program and by a bare WebKitGTK window, to the same
disk: the wall time until the file is whole and the CPU time of each UI process over that time,
counted from the moment the engine was given the destination (the download itself) and from the
start (with start-up and, for the program, the person answering its save panel). The program's save panel is answered as a person would, with Return, under a window
manager; the program publishes the download's progress meanwhile, as it always does.

Prints min / median / max of each figure for each side and the ratio of the medians.
"""

import argparse
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402  (the shell benchmark's helpers: Xvfb, the demo, homes, stopping)


def cpu_seconds(pid):
    """User and system time of the whole process, exited threads included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def redirect_home_to(url, target):
    """The demo's front page sends the browser on to `target`, so that the program, which opens
    its server's front page, starts the download as a page would."""
    body = json.dumps({"override": {"/": {
        "body": f"<script>location.href = {json.dumps(target)}</script>"}}}).encode()
    context = ssl._create_unverified_context()
    request = urllib.request.Request(url + "/_demo/config", data=body, method="POST")
    urllib.request.urlopen(request, context=context).read()


def run_one(command, env, dest, size, answer_panel, started_mark):
    """Runs one side until the file is whole; its figures from its start, and from the moment the
    engine was given the destination (the download proper, without start-up or the person)."""
    lines = []
    t0 = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, errors="replace")
    asked = threading.Event()
    started = {}
    progress = {}

    def read():
        for line in process.stderr:
            if "save panel: " in line:
                asked.set()
            for event in ("published", "unpublished"):
                if f"progress {event}: " in line:
                    progress[event] = line.rsplit(" ", 1)[1].strip()
            if started_mark in line and not started:
                started["cpu"] = cpu_seconds(process.pid)
                started["at"] = time.monotonic()
            if len(lines) < 400:
                lines.append(line)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        if answer_panel:
            if not asked.wait(60):
                raise RuntimeError("no save panel within 60 s:\n" + "".join(lines[-20:]))
            # The person reads the proposed name and presses Return once the panel has the keys.
            while not os.path.exists(dest) and not any(
                    "chose:" in line for line in lines):
                subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], env=env,
                               capture_output=True)
                time.sleep(0.3)
        deadline = time.monotonic() + 600
        while True:
            whole = os.path.exists(dest) and os.path.getsize(dest) == size
            parts = [n for n in os.listdir(os.path.dirname(dest))
                     if n.endswith((".part", ".wkdownload"))]
            if whole and not parts:
                break
            if process.poll() is not None or time.monotonic() > deadline or any(
                    "failed" in line for line in lines):
                raise RuntimeError("the file did not arrive:\n" + "".join(lines[-20:]))
            time.sleep(0.05)
        end = time.monotonic()
        cpu = cpu_seconds(process.pid)
        if not started:
            raise RuntimeError(f"it never said {started_mark!r}:\n" + "".join(lines[-20:]))
        if answer_panel:
            # The program publishes the download's progress and unpublishes it whole.
            seen = time.monotonic() + 10
            while "unpublished" not in progress and time.monotonic() < seen:
                time.sleep(0.05)
            if "published" not in progress or progress.get("unpublished") != f"{size}/{size}":
                raise RuntimeError(f"its progress was not published and ended whole: {progress}")
        return {"wall": end - t0, "cpu": cpu, "dl_wall": end - started["at"],
                "dl_cpu": cpu - started["cpu"], "load": os.getloadavg()[0]}
    finally:
        compare.stop(process)
        reader.join(timeout=5)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(compare.ROOT, "build-bench"),
                    help="a Release build with benchmarks (default: build-bench)")
    ap.add_argument("--rounds", type=int, default=5, help="counted rounds (default 5)")
    ap.add_argument("--size", type=int, default=1 << 30, help="bytes (default 1 GiB)")
    ap.add_argument("--rate", type=float, default=0,
                    help="the demo's pace in bytes a second (default 0: as fast as it goes)")
    ap.add_argument("--disk", default=None,
                    help="folder both save into (default: a folder in the build, on its disk)")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    program, bare = compare.binaries(build)
    for tool in ("xdotool", "openbox"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (scripts/setup.sh installs it)")
    ident = compare.bundle_setting(build, "CFBundleIdentifier")
    disk = os.path.abspath(args.disk or os.path.join(build, "download-bench"))
    os.makedirs(disk, exist_ok=True)

    work = tempfile.mkdtemp(prefix="tessera-bench-")
    xvfb, display = compare.start_xvfb()
    demo_state = os.path.join(work, "demo")
    server, url = compare.start_demo(demo_state)
    target = f"/files/video.mp4?size={args.size}&rate={args.rate:g}"
    redirect_home_to(url, target)
    base = compare.base_environment(display, url)
    wm = subprocess.Popen(["openbox"], env=base, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    language = compare.language_of(build)
    results = {"bare": [], "program": []}
    print(f"{args.rounds} rounds of bare and program (and one not counted first), order flipped "
          f"every round; {args.size} bytes at {'full speed' if not args.rate else f'{args.rate:g} B/s'}"
          f" into {disk}; {os.cpu_count()} cores; load average at start "
          f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)
    try:
        for i in range(args.rounds + 1):
            order = ["bare", "program"] if i % 2 == 0 else ["program", "bare"]
            for side in order:
                home = compare.fresh_home(demo_state, url, ident)
                # Both save on the same disk: the program's panel opens in the person's Downloads.
                downloads = os.path.join(disk, side)
                shutil.rmtree(downloads, ignore_errors=True)
                os.makedirs(downloads)
                os.makedirs(os.path.join(home, ".config"), exist_ok=True)
                with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
                    f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
                dest = os.path.join(downloads, "video.mp4")
                if side == "bare":
                    command, extra, panel = [bare, "--download", dest, url + target], language, False
                    mark = "destination "
                else:
                    command, extra, panel = [program], {"TESSERA_LOG": "1"}, True
                    mark = "tessera: download to: "
                env = dict(base, HOME=home, **extra)
                try:
                    figures = run_one(command, env, dest, args.size, panel, mark)
                except RuntimeError as e:
                    sys.exit(f"{side}: {e}")
                finally:
                    shutil.rmtree(home, ignore_errors=True)
                    shutil.rmtree(downloads, ignore_errors=True)
                if i > 0:
                    results[side].append(figures)
                print(f"  round {i}{' (not counted)' if i == 0 else ''} {side}: "
                      f"wall {figures['wall']:.2f} s ({figures['dl_wall']:.2f} s from the "
                      f"destination), UI CPU {figures['cpu']:.2f} s ({figures['dl_cpu']:.2f} s), "
                      f"load {figures['load']:.2f}", file=sys.stderr, flush=True)
    finally:
        wm.terminate()
        wm.wait()
        server.terminate()
        server.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    print(f"the program published each download's progress and unpublished it whole: "
          f"{len(results['program'])} of {len(results['program'])} rounds")
    print("| until the file is whole | bare: min / median / max | "
          "program: min / median / max | program ÷ bare (medians) |")
    print("|---|---|---|---|")
    for name, key in (("wall time from the destination (s)", "dl_wall"),
                      ("UI process CPU from the destination (s)", "dl_cpu"),
                      ("wall time from start (s)", "wall"),
                      ("UI process CPU from start (s)", "cpu")):
        b = [r[key] for r in results["bare"]]
        p = [r[key] for r in results["program"]]
        ratio = statistics.median(p) / statistics.median(b) if statistics.median(b) else 0
        print(f"| {name} | {compare.triple(b, '{:.2f}')} | {compare.triple(p, '{:.2f}')} | "
              f"{ratio:.3f} |")


if __name__ == "__main__":
    main()
