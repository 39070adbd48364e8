#!/usr/bin/env python3
"""The program over time in the live world, against the demo server under Xvfb.

hour:     the program idle on the demo, signed in as an administrator, probing every 15 s, beside a
          bare WebKitGTK window running the same probe; every --every seconds the UI process's RSS,
          PSS and open descriptors of both, the engine processes under each, and what the live
          world holds (its objects by class, run-loop events, engine views, windows and widgets).
switches: --navigations page-driven link clicks on one demo server, then --switches server
          switches between two demo servers through the connect dialog, typed with xdotool;
          the UI process's RSS and malloc's bytes in use after the first 10 and at the end of
          each, and what is left behind by a switch; beside a bare WebKitGTK window running the
          same probe, walking the same pages and replacing its view for each switch.

Prints the samples and a summary beside the targets, with the load average.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench", "shell"))
import compare  # noqa: E402  the shell benchmark's Xvfb, demo, homes and /proc readers


MIB = 1024 * 1024


def set_config(state, config):
    """The demo reads its config on every request; written whole, then moved into place."""
    tmp = os.path.join(state, "config.json.new")
    with open(tmp, "w") as f:
        json.dump(config, f)
    os.replace(tmp, os.path.join(state, "config.json"))


def descendants(pid):
    out = []
    for kid in compare.children(pid):
        out.append(kid)
        out.extend(descendants(kid))
    return out


def engine_processes(pid):
    """The engine's web processes under a UI process."""
    n = 0
    for kid in descendants(pid):
        try:
            with open(f"/proc/{kid}/cmdline", "rb") as f:
                if b"WebKitWebProcess" in f.read():
                    n += 1
        except FileNotFoundError:
            pass
    return n


def mappings(pid):
    """Resident KiB by kind of mapping: the malloc heap, anonymous memory, and each file."""
    out, name = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and ":" in fields[3]:
                name = fields[5] if len(fields) > 5 else "[anonymous]"
            elif fields[0] == "Rss:":
                out[name] = out.get(name, 0) + int(fields[1])
    return out


def grown(before, after, most=4):
    """The mappings whose resident size grew most."""
    diffs = sorted(((after.get(k, 0) - before.get(k, 0), k) for k in set(before) | set(after)),
                   reverse=True)
    return ", ".join(f"{os.path.basename(k) or k} {d / 1024:+.2f}" for d, k in diffs[:most] if d)


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class Side:
    """A UI process whose standard error is read line by line."""

    def __init__(self, name, command, env, stdin=None):
        self.name = name
        self.lines = []
        self.counts = []
        self.cond = threading.Condition()
        self.process = subprocess.Popen(command, env=env, stdin=stdin, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, errors="replace")
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stderr:
            line = line.rstrip("\n")
            with self.cond:
                if line.startswith("tessera counts: "):
                    self.counts.append(parse_counts(line))
                elif line.startswith("heap: inuse="):  # the bare window's answer
                    self.counts.append({"heap": int(line.split("=", 1)[1])})
                else:
                    self.lines.append(line)
                self.cond.notify_all()

    def count(self, text):
        with self.cond:
            return sum(1 for l in self.lines if text in l)

    def wait_for(self, text, at_least=1, timeout=60):
        end = time.monotonic() + timeout
        with self.cond:
            while sum(1 for l in self.lines if text in l) < at_least:
                left = end - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise RuntimeError(f"{self.name}: no \"{text}\" (#{at_least}) within "
                                       f"{timeout:g} s; it said:\n" + "\n".join(self.lines[-20:]))
                self.cond.wait(min(left, 0.5))

    def live_counts(self):
        """Asks the live world what it holds (SIGUSR2) and waits for the answer."""
        with self.cond:
            seen = len(self.counts)
        self.process.send_signal(signal.SIGUSR2)
        end = time.monotonic() + 20
        with self.cond:
            while len(self.counts) == seen:
                if time.monotonic() > end:
                    raise RuntimeError(f"{self.name}: no counts within 20 s; it said:\n" + "\n".join(self.lines[-20:]))
                self.cond.wait(0.5)
            return self.counts[-1]

    def sample(self, counts):
        pid = self.process.pid
        if self.process.poll() is not None:
            raise RuntimeError(f"{self.name} ended:\n" + "\n".join(self.lines[-20:]))
        rss, pss = compare.memory(pid)
        s = {"rss": rss, "pss": pss, "fds": descriptors(pid), "engines": engine_processes(pid),
             "maps": mappings(pid)}
        if counts:
            s["counts"] = self.live_counts()
        return s

    def tell(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.stdin:
            self.process.stdin.close()
        compare.stop(self.process)
        self.reader.join(timeout=5)


def parse_counts(line):
    out, classes = {}, {}
    for word in line[len("tessera counts: "):].split():
        key, _, value = word.partition("=")
        if key.startswith("class:"):
            classes[key[len("class:"):]] = int(value)
        else:
            out[key] = int(value)
    out["classes"] = classes
    return out


def slope_per_hour(ts, ys):
    """Least-squares slope of ys over ts (seconds), per hour."""
    if len(ts) < 2:
        return 0.0
    mt, my = statistics.fmean(ts), statistics.fmean(ys)
    den = sum((t - mt) ** 2 for t in ts)
    return sum((t - mt) * (y - my) for t, y in zip(ts, ys)) / den * 3600 if den else 0.0


def class_changes(first, last):
    names = sorted(set(first) | set(last))
    return {n: (first.get(n, 0), last.get(n, 0)) for n in names
            if first.get(n, 0) != last.get(n, 0)}


def verdict(ok):
    return "met" if ok else "NOT MET"


def hour(args, env, url, ident, demo_state):
    homes = [compare.fresh_home(demo_state, url, ident) for _ in range(2)]
    build = args.build
    program, bare = compare.binaries(build)
    sides = []
    try:
        prog = Side("program", [program], dict(env, HOME=homes[0], TESSERA_LOG="1"))
        sides.append(prog)
        bare_side = Side("bare+probe", [bare, "--probe", url + "/"],
                         dict(env, HOME=homes[1], **compare.language_of(build)))
        sides.append(bare_side)
        prog.wait_for("page loaded: ")
        bare_side.wait_for("loaded")
        time.sleep(args.settle)
        t0 = time.monotonic()
        samples = []
        end = t0 + args.minutes * 60
        print(f"hour: {args.minutes:g} min, a sample every {args.every:g} s; load average at start "
              f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}", flush=True)
        print("| min | program RSS | bare RSS | program PSS | bare PSS | malloc in use program / "
              "bare | fds program / bare | engine processes | probes run | objects | timers "
              "(repeating / one-shot) | engine views | windows / widgets | load |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        while True:
            t = time.monotonic() - t0
            p, b = prog.sample(True), bare_side.sample(True)
            c = p["counts"]
            probes = prog.count("runs a page script")
            samples.append((t, p, b, probes))
            print(f"| {t / 60:.1f} | {p['rss']:.1f} | {b['rss']:.1f} | {p['pss']:.1f} | "
                  f"{b['pss']:.1f} | {c['heap'] / MIB:.2f} / {b['counts']['heap'] / MIB:.2f} | "
                  f"{p['fds']} / {b['fds']} | {p['engines']} / {b['engines']} | "
                  f"{probes} | {c['objects']} | {c['repeating']} / {c['oneshot']} | "
                  f"{c['engineViews']} | {c['toplevels']} / {c['widgets']} | "
                  f"{os.getloadavg()[0]:.2f} |", flush=True)
            if time.monotonic() >= end:
                break
            time.sleep(max(0.0, min(args.every, end - time.monotonic())))
    finally:
        for s in sides:
            s.stop()
        for h in homes:
            shutil.rmtree(h, ignore_errors=True)

    ts = [s[0] for s in samples]
    hours = (ts[-1] - ts[0]) / 3600 or 1
    first, last = samples[0], samples[-1]
    grow_p = last[1]["rss"] - first[1]["rss"]
    grow_b = last[2]["rss"] - first[2]["rss"]
    slope_p = slope_per_hour(ts, [s[1]["rss"] for s in samples])
    slope_b = slope_per_hour(ts, [s[2]["rss"] for s in samples])
    pss_p = slope_per_hour(ts, [s[1]["pss"] for s in samples])
    pss_b = slope_per_hour(ts, [s[2]["pss"] for s in samples])
    heap_p = slope_per_hour(ts, [s[1]["counts"]["heap"] / MIB for s in samples])
    heap_b = slope_per_hour(ts, [s[2]["counts"]["heap"] / MIB for s in samples])
    # The larger of the two readings: the trend over every sample, and the end against the start.
    beyond = max(slope_p - slope_b, (grow_p - grow_b) / hours)
    fds_flat = last[1]["fds"] == first[1]["fds"]
    c0, c1 = first[1]["counts"], last[1]["counts"]
    changed = class_changes(c0["classes"], c1["classes"])
    flat = (not changed and all(c0[k] == c1[k] for k in
                                ("repeating", "oneshot", "engineViews", "toplevels", "widgets")))
    print(f"\nover {(ts[-1] - ts[0]) / 60:.1f} min ({last[3] - first[3]} probes by the program); "
          f"load average at the end {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print("| measure | program | bare+probe | target | |")
    print("|---|---|---|---|---|")
    print(f"| UI RSS first → last sample (MiB) | {first[1]['rss']:.1f} → {last[1]['rss']:.1f} "
          f"({grow_p:+.2f}) | {first[2]['rss']:.1f} → {last[2]['rss']:.1f} ({grow_b:+.2f}) | | |")
    print(f"| UI RSS trend (MiB per hour, least squares) | {slope_p:+.2f} | {slope_b:+.2f} | | |")
    print(f"| UI PSS trend (MiB per hour, least squares) | {pss_p:+.2f} | {pss_b:+.2f} | | |")
    print(f"| malloc in use trend (MiB per hour, least squares) | {heap_p:+.2f} | {heap_b:+.2f} | | |")
    print(f"| UI RSS growth beyond the bare window's (MiB per hour) | {beyond:+.2f} | | ≤ 1 | "
          f"{verdict(beyond <= 1)} |")
    print(f"| open descriptors first → last | {first[1]['fds']} → {last[1]['fds']} | "
          f"{first[2]['fds']} → {last[2]['fds']} | flat | {verdict(fds_flat)} |")
    print(f"| engine processes first → last | {first[1]['engines']} → {last[1]['engines']} | "
          f"{first[2]['engines']} → {last[2]['engines']} | | |")
    print(f"| live objects first → last | {c0['objects']} → {c1['objects']} | | flat | "
          f"{verdict(flat)} |")
    print(f"| zombies first → last | {c0['zombies']} → {c1['zombies']} | | at most the live "
          f"world's 4,096 | {verdict(c1['zombies'] <= 4096)} |")
    for k in ("repeating", "oneshot", "engineViews", "toplevels", "widgets", "webWidgets"):
        print(f"| {k} first → last | {c0[k]} → {c1[k]} | | flat | |")
    if changed:
        print("classes that changed: " + ", ".join(f"{n} {a} → {b}" for n, (a, b) in
                                                    changed.items()))
    return beyond <= 1 and fds_flat and flat


def switches(args, env, urls, states, ident, walk_config, plain_config):
    program, bare = compare.binaries(args.build)
    homes = [compare.fresh_home(states[0], urls[0], ident) for _ in range(2)]
    # The second server's certificate trusted for its own host, as for the first.
    host_b = urls[1].split("://", 1)[1].rsplit(":", 1)[0].strip("[]")
    for home in homes:
        shutil.copy(os.path.join(states[1], "cert.pem"),
                    os.path.join(home, ".config", "tessera-standin", "trust", host_b + ".pem"))
    openbox = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    for _ in range(100):
        # xprop succeeds whether or not the property is there; the manager names its window.
        if b"window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                          env=env, capture_output=True).stdout:
            break
        time.sleep(0.1)
    extra = {} if not args.fatal_criticals else {"G_DEBUG": "fatal-criticals"}
    prog = Side("program", [program], dict(env, HOME=homes[0], TESSERA_LOG="1", **extra))
    # The yardstick: the same probe, the same walk, a new view for each switch.
    yard = Side("bare", [bare, "--probe", "--switch", urls[0] + "/"],
                dict(env, HOME=homes[1], **compare.language_of(args.build), **extra),
                stdin=subprocess.PIPE)
    sides = (prog, yard)

    def xdo(*words):
        subprocess.run(["xdotool", *words], env=env, check=True, capture_output=True)

    def settled_sample(key):
        time.sleep(args.settle_switch)
        results[key] = prog.sample(True)
        bare_results[key] = yard.sample(True)

    results, bare_results = {}, {}
    try:
        n = args.navigations
        loaded = f"{urls[0]}/?n="
        for side, mark in ((prog, "page loaded: "), (yard, "loaded ")):
            side.wait_for(f"{mark}{loaded}{min(10, n)}", timeout=120)
        settled_sample("nav10")
        for side, mark in ((prog, "page loaded: "), (yard, "loaded ")):
            side.wait_for(f"{mark}{loaded}{n}", timeout=30 + n * 2)
        settled_sample("navEnd")
        navigated = prog.count("page loaded: " + loaded)
        set_config(states[0], plain_config)
        print(f"navigations: {navigated} pages loaded by the page's link clicks "
              f"(bare: {yard.count('loaded ' + loaded)})", flush=True)

        wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                              str(prog.process.pid), "--name", "Tessera"], env=env,
                             capture_output=True, text=True, timeout=30).stdout.split()[0]
        dialog = "alert: Подключить Tessera"
        worst = {"engineViews": 0, "webWidgets": 0, "toplevels": 0, "engines": 0}
        t0 = time.monotonic()
        for i in range(1, args.switches + 1):
            target = urls[i % 2]
            xdo("windowactivate", "--sync", wid)
            xdo("key", "ctrl+comma")
            prog.wait_for(dialog, at_least=i)
            xdo("key", "ctrl+a")
            xdo("type", "--delay", "2", target)
            before = prog.count(f"page loaded: {target}/")
            xdo("key", "Return")
            prog.wait_for(f"page loaded: {target}/", at_least=before + 1)
            before = yard.count(f"loaded {target}/")
            yard.tell(target + "/")
            yard.wait_for(f"loaded {target}/", at_least=before + 1)
            if i == min(10, args.switches):
                settled_sample("sw10")
            if i % args.count_every == 0 or i == args.switches:
                c = prog.live_counts()
                for k in ("engineViews", "webWidgets", "toplevels"):
                    worst[k] = max(worst[k], c[k])
                worst["engines"] = max(worst["engines"], engine_processes(prog.process.pid))
        took = time.monotonic() - t0
        settled_sample("swEnd")
    finally:
        for side in sides:
            side.stop()
        openbox.terminate()
        openbox.wait()
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)

    crit = sum(1 for side in sides for l in side.lines if "CRITICAL" in l)
    print(f"switches: {args.switches} in {took:.0f} s; GTK criticals: {crit}"
          f"{' (fatal)' if args.fatal_criticals else ' (not fatal in this run)'}; "
          f"load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print("| measure | after the first 10 | at the end | growth | bare: growth | "
          "program beyond bare | target | |")
    print("|---|---|---|---|---|---|---|---|")
    ok = True
    for what, a, b in (("navigations", "nav10", "navEnd"), ("switches", "sw10", "swEnd")):
        p0, p1, b0, b1 = results[a], results[b], bare_results[a], bare_results[b]
        ra, rb = p0["rss"], p1["rss"]
        bare_growth = b1["rss"] - b0["rss"]
        # The engine itself grows with every view it makes (a bare window replacing its view
        # grows as much), so the program is judged on what it adds beyond the bare window.
        good = rb - ra - bare_growth <= 2
        ok &= good
        print(f"| UI RSS, {what} (MiB) | {ra:.1f} | {rb:.1f} | {rb - ra:+.2f} | "
              f"{bare_growth:+.2f} | {rb - ra - bare_growth:+.2f} | ≤ first 10 + 2 beyond the "
              f"bare window's growth (the end alone: {verdict(rb <= ra + 2)}) | {verdict(good)} |")
        ha, hb = p0["counts"]["heap"] / MIB, p1["counts"]["heap"] / MIB
        bha, bhb = b0["counts"]["heap"] / MIB, b1["counts"]["heap"] / MIB
        print(f"| malloc in use, {what} (MiB) | {ha:.1f} | {hb:.1f} | {hb - ha:+.2f} | "
              f"{bhb - bha:+.2f} | {hb - ha - (bhb - bha):+.2f} | | |")
        print(f"| bare UI RSS, {what} (MiB) | {b0['rss']:.1f} | {b1['rss']:.1f} | | | | | |")
        print(f"| RSS grown most, {what} (MiB by mapping) | program: "
              f"{grown(p0['maps'], p1['maps'])} | bare: {grown(b0['maps'], b1['maps'])} | | | | | |")
        for k in ("pss", "fds", "engines"):
            print(f"| {k}, {what} | {p0[k]:.1f} | {p1[k]:.1f} | {p1[k] - p0[k]:+.1f} | "
                  f"{b1[k] - b0[k]:+.1f} | | | |")
        ca, cb = p0["counts"], p1["counts"]
        for k in ("objects", "zombies", "repeating", "oneshot", "engineViews", "webWidgets",
                  "toplevels", "widgets"):
            print(f"| {k}, {what} | {ca[k]} | {cb[k]} | | | | | |")
        changed = class_changes(ca["classes"], cb["classes"])
        if changed:
            print(f"classes that changed over the {what}: " +
                  ", ".join(f"{n} {x} → {y}" for n, (x, y) in changed.items()))
    end = results["swEnd"]
    left = (end["counts"]["engineViews"] == 1 and end["counts"]["webWidgets"] == 1 and
            end["engines"] <= results["sw10"]["engines"] and
            end["counts"]["repeating"] == results["sw10"]["counts"]["repeating"] and
            end["counts"]["toplevels"] == results["sw10"]["counts"]["toplevels"])
    ok &= left
    print(f"| left behind by a switch at the end: engine views, web widgets, engine processes, "
          f"repeating timers, windows | | {end['counts']['engineViews']}, "
          f"{end['counts']['webWidgets']}, {end['engines']}, {end['counts']['repeating']}, "
          f"{end['counts']['toplevels']} | | | | 1, 1, ≤ {results['sw10']['engines']}, "
          f"{results['sw10']['counts']['repeating']}, {results['sw10']['counts']['toplevels']} | "
          f"{verdict(left)} |")
    print(f"| most seen right after a switch: engine views, web widgets, windows, engine "
          f"processes | | {worst['engineViews']}, {worst['webWidgets']}, {worst['toplevels']}, "
          f"{worst['engines']} | | | | | |")
    return ok


WALK = """<!doctype html><meta charset=utf-8><title>Tessera</title>
<div class="workspace-shell"><a id="next" href="/">дальше</a></div>
<script>
const n = +(new URLSearchParams(location.search).get('n') || 0);
const a = document.getElementById('next');
a.href = '/?n=' + (n + 1);
if (n < LIMIT) setTimeout(() => a.click(), DELAY);
</script>"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("what", choices=["hour", "switches"])
    ap.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    ap.add_argument("--minutes", type=float, default=60)
    ap.add_argument("--every", type=float, default=60, help="seconds between samples")
    ap.add_argument("--settle", type=float, default=20,
                    help="seconds after the first load before the first sample")
    ap.add_argument("--switches", type=int, default=200)
    ap.add_argument("--navigations", type=int, default=1000)
    ap.add_argument("--count-every", type=int, default=10,
                    help="ask the live world's counts after every this many switches")
    ap.add_argument("--settle-switch", type=float, default=3,
                    help="seconds after a load before an RSS sample in the switches run")
    ap.add_argument("--fatal-criticals", action="store_true",
                    help="GTK criticals stop the program (G_DEBUG=fatal-criticals)")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    ident = compare.bundle_setting(args.build, "CFBundleIdentifier")

    work = tempfile.mkdtemp(prefix="tessera-long-")
    xvfb, display = compare.start_xvfb()
    # Signed in as an administrator: the demo answers its user without the session cookie.
    plain = {"user": "anna", "role": "administrator", "version": "2.4.0", "requireCookie": False}
    walk = dict(plain, override={"/": {"body": WALK.replace("LIMIT", str(args.navigations))
                                        .replace("DELAY", "100")}})
    servers = []
    try:
        states = [os.path.join(work, "a"), os.path.join(work, "b")]
        a, url_a = compare.start_demo(states[0], "127.0.0.1",
                                      walk if args.what == "switches" else plain)
        servers.append(a)
        base = compare.base_environment(display, url_a)
        base.pop("G_DEBUG", None)
        base["LSAN_OPTIONS"] = "detect_leaks=0"
        if args.what == "hour":
            ok = hour(args, base, url_a, ident, states[0])
        else:
            b, url_b = compare.start_demo(states[1], "localhost", plain)
            servers.append(b)
            ok = switches(args, base, [url_a, url_b], states, ident, walk, plain)
    finally:
        for s in servers:
            s.send_signal(signal.SIGTERM)
            s.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
