# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up benchmark on Wayland. Starts each program round-robin as a
client of the compositor at WAYLAND_DISPLAY, with WAYLAND_DEBUG=client, and
reads its protocol log:
    frame  spawn until the first commit of its toplevel surface with a buffer
           attached: the first frame the compositor can show;
    rss    VmRSS and the number of shared objects mapped, 500 ms later.
Each program is then ended by SIGTERM.

    waylandbench.py [--runs N] [--json FILE] NAME=PROGRAM[,ENV=VALUE...] ...
The last program is the one measured; its medians are given as ratios to
each of the others (differences for memory). --json writes every program's
medians to FILE."""

import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time

# libwayland 1.21 names objects "wl_surface@13"; 1.23 names them
# "wl_surface#13" and puts the event queue's name, in braces, before the arrow.
XDG_SURFACE = re.compile(r"-> xdg_wm_base[@#]\d+\.get_xdg_surface\(new id xdg_surface[@#]\d+, (wl_surface[@#]\d+)\)")
ATTACH = re.compile(r"-> (wl_surface[@#]\d+)\.attach\(wl_buffer[@#]\d+")
COMMIT = re.compile(r"^\[ *(\d+)\.(\d+)\] (?:\{[^}]*\} )? -> (wl_surface[@#]\d+)\.commit\(\)")


def protocol_clock_ms():
    # libwayland stamps its log with CLOCK_REALTIME in microseconds, cut to
    # 32 bits.
    return (time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000 % 2**32) / 1000


def run_once(command, extra_env):
    env = dict(os.environ, WAYLAND_DEBUG="client", **extra_env)
    env.pop("DISPLAY", None)
    start = protocol_clock_ms()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    toplevel = None
    attached = False
    frame = None
    deadline = time.monotonic() + 20
    for line in process.stderr:
        if toplevel is None:
            match = XDG_SURFACE.search(line)
            toplevel = match.group(1) if match else None
            continue
        match = ATTACH.search(line)
        if match and match.group(1) == toplevel:
            attached = True
        match = COMMIT.search(line)
        if match and attached and match.group(3) == toplevel:
            stamp = int(match.group(1)) + int(match.group(2)) / 1000
            frame = (stamp - start) % (2**32 / 1000)
            break
        if time.monotonic() > deadline:
            break
    if frame is None:
        process.kill()
        raise RuntimeError(f"{command[0]}: no frame")
    # Keep reading the log so that the program never blocks on it.
    drain = subprocess.Popen(["cat"], stdin=process.stderr, stdout=subprocess.DEVNULL)
    time.sleep(0.5)
    with open(f"/proc/{process.pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    with open(f"/proc/{process.pid}/maps") as maps:
        libraries = len({line.split()[-1] for line in maps if ".so" in line.split()[-1]})
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=10)
    drain.wait(timeout=10)
    return {"frame": frame, "rss": rss / 1024, "libraries": libraries}


def main():
    args = sys.argv[1:]
    runs = 15
    json_file = None
    while len(args) >= 2 and args[0] in ("--runs", "--json"):
        if args[0] == "--runs":
            runs = max(1, int(args[1]))
        else:
            json_file = args[1]
        args = args[2:]
    programs = []
    for argument in args:
        name, _, rest = argument.partition("=")
        path, *settings = rest.split(",")
        programs.append((name, [path], dict(setting.split("=", 1) for setting in settings)))
    if not programs:
        sys.exit("usage: waylandbench.py [--runs N] [--json FILE] NAME=PROGRAM[,ENV=VALUE...] ...")

    for name, command, extra in programs:  # warm-up
        run_once(command, extra)
    results = {name: [] for name, _, _ in programs}
    for _ in range(runs):
        for name, command, extra in programs:
            results[name].append(run_once(command, extra))

    units = {"frame": "ms", "rss": "MiB", "libraries": ""}
    print(f"{'program':<20} {'metric':<10} {'min':>9} {'median':>9} {'max':>9}")
    medians = {}
    for name, _, _ in programs:
        for metric in ("frame", "rss", "libraries"):
            values = [result[metric] for result in results[name]]
            medians[(name, metric)] = statistics.median(values)
            print(f"{name:<20} {metric:<10} {min(values):9.1f} {statistics.median(values):9.1f} "
                  f"{max(values):9.1f} {units[metric]}")
    if json_file:
        with open(json_file, "w") as out:
            json.dump({name: {metric: medians[(name, metric)] for metric in units} for name, _, _ in programs},
                      out, indent=1)
    measured = programs[-1][0]
    print(f"\nmedians of {measured} against the others:")
    for name, _, _ in programs[:-1]:
        print(f"  vs {name:<18} frame {medians[(measured, 'frame')] / medians[(name, 'frame')]:.2f}x, "
              f"rss {medians[(measured, 'rss')] - medians[(name, 'rss')]:+.1f} MiB, "
              f"libraries {medians[(measured, 'libraries')] - medians[(name, 'libraries')]:+.0f}")


main()
