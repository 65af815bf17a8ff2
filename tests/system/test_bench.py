# SPDX-License-Identifier: GPL-3.0-or-later
"""The start-up benchmark on Linux, built in build-bench (Release, with
BRUCH_BENCH=ON) and run with a session bus of its own:
 - in a virtual X server, as a plain session and as a GNOME session (where
   Qt loads its GTK platform theme), bench/startbench acting as the window
   manager starts the X11 floor, the Qt floor and the calculator in turn:
   map, first paint, memory, libraries, and for the calculator the click on
   "+" after typing 1/2 and 1/3;
 - under weston, mutter, KWin and sway, started as the Wayland checks start
   them (COMPOSITORS="weston sway" picks some), bench/waylandbench.py starts
   the Qt floor and the calculator in turn, and under weston also the
   calculator without Qt's EGL buffer integration (which, with Qt 6.4, also
   leaves Qt's own frame out): the first frame, memory and libraries;
 - the error box's appear and close times for texts of 300, 100,000 and
   1,000,000 characters.
BRUCH_BENCH_RUNS rounds after a warm-up (RUNS is read too; default 15, for
the error box 3). The figures go as JSON to build-bench/bench-plain.json,
bench-gnome.json and bench-wayland-COMPOSITOR.json, and the drivers' tables
are shown when the module ends; here every program is only required to have
its figures, not judged."""
import json
import os
import re
import subprocess

import pytest

from support.compositors import session_env
from support.processes import tail
from support.project import ROOT, run
from support.waits import scaled

BENCH = ROOT / "build-bench"
ERROR_BOX_LENGTHS = ("300", "100000", "1000000")


def rounds(default):
    return int(os.environ.get("BRUCH_BENCH_RUNS") or os.environ.get("RUNS") or default)


@pytest.fixture(scope="module")
def bench_build():
    run(["cmake", "-S", str(ROOT), "-B", str(BENCH), "-DBRUCH_TESTS=OFF", "-DBRUCH_BENCH=ON",
         "-DCMAKE_BUILD_TYPE=Release", f"-DBRUCH_WERROR={os.environ.get('BRUCH_WERROR', 'OFF')}"])
    run(["cmake", "--build", str(BENCH), "--parallel", str(os.cpu_count())])
    return BENCH


@pytest.fixture(scope="module")
def show_table(report):
    """The drivers' tables, each under its heading, shown when the module ends."""
    return lambda heading, table: report.append(f"\n== {heading}\n{table.rstrip()}")


def run_driver(apps, name, args, env, budget):
    """Runs a driver to its end, within budget seconds; its status and what
    it printed. What it started ends with the check, also when it hangs."""
    driver = apps.start(name, [str(arg) for arg in args], env=env)
    try:
        driver.wait(scaled(budget))
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{name} did not end within {scaled(budget):.0f} s; its log {driver.log} ends:\n"
                             f"{tail(driver.log)}") from None
    return driver.returncode, driver.log.read_text(errors="replace")


def require_figures(path, programs, status, printed, key=None):
    """The driver ended with status 0 and wrote figures to path (under key,
    if given) for every one of programs."""
    assert path.is_file(), f"the driver wrote no figures to {path} (status {status}):\n{printed[-3000:]}"
    measured = json.loads(path.read_text())
    measured = measured.get(key, {}) if key else measured
    missing = [name for name in programs if not measured.get(name)]
    assert not missing, f"no figures for {', '.join(missing)} in {path} (status {status}):\n{printed[-3000:]}"
    assert status == 0, f"the driver ended with status {status}:\n{printed[-3000:]}"


@pytest.mark.parametrize("session, desktop", [("plain", ""), ("gnome", "GNOME")], ids=["plain", "gnome"])
def test_x11_start_up(bench_build, xserver, session_bus, apps, show_table, session, desktop):
    runs = rounds(15)
    programs = {"x11-floor": bench_build / "bench/floor_x11", "qt-floor": bench_build / "bench/floor_qt",
                "bruchrechner": f"+{bench_build / 'bruchrechner'}"}  # "+": the click on "+" too
    figures = bench_build / f"bench-{session}.json"
    figures.unlink(missing_ok=True)
    env = dict(session_env(xserver.env), XDG_CURRENT_DESKTOP=desktop)
    env.pop("WAYLAND_DISPLAY", None)
    status, printed = run_driver(apps, f"startbench-{session}", [
        bench_build / "bench/startbench", "--runs", runs, "--json", figures,
        *(f"{name}={path}" for name, path in programs.items())], env, 60 + 25 * (runs + 1) * len(programs))
    show_table(f"{session} X session, {runs} runs each", printed)
    require_figures(figures, programs, status, printed, key="programs")


def test_error_box_with_long_texts(bench_build, xserver, session_bus, apps, show_table):
    runs = rounds(3)
    env = session_env(xserver.env)
    env.pop("WAYLAND_DISPLAY", None)
    status, printed = run_driver(apps, "errorboxbench", [
        bench_build / "bench/errorboxbench", "--runs", runs, *ERROR_BOX_LENGTHS], env, 120 + 30 * runs)
    show_table(f"error box with long texts, {runs} runs each", printed)
    missing = [length for length in ERROR_BOX_LENGTHS if not re.search(rf"^{length} .* ms", printed, re.M)]
    assert not missing, f"no times for {', '.join(missing)} characters (status {status}):\n{printed[-3000:]}"
    assert status == 0, f"errorboxbench ended with status {status}:\n{printed[-3000:]}"


def test_wayland_start_up(bench_build, compositor, apps, show_table):
    runs = rounds(15)
    program = bench_build / "bruchrechner"
    programs = {"qt-floor": bench_build / "bench/floor_qt"}
    if compositor.name == "weston":
        # What Qt's own frame costs, where Qt draws it.
        programs["bruchrechner-no-egl"] = f"{program},QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none"
    programs["bruchrechner"] = program  # the one measured comes last
    figures = bench_build / f"bench-wayland-{compositor.name}.json"
    figures.unlink(missing_ok=True)
    status, printed = run_driver(apps, f"waylandbench-{compositor.name}", [
        "/usr/bin/python3", ROOT / "bench/waylandbench.py", "--runs", runs, "--json", figures,
        *(f"{name}={path}" for name, path in programs.items())], compositor.client_env(),
        60 + 35 * (runs + 1) * len(programs))
    show_table(f"Wayland session ({compositor.name} {compositor.version()}), {runs} runs each", printed)
    require_figures(figures, programs, status, printed)
