# SPDX-License-Identifier: GPL-3.0-or-later
"""The start-up benchmark of the program for Windows, under Wine in a
virtual X server: the calculator against two floors built for Windows as the
program is (by scripts/windows, with the Windows checks' products): the Qt
floor (bench/floor_qt.cpp, the same 17 controls in a plain Qt window) and
the Win32 floor (bench/floor_win32.cpp, the same window made by Windows
alone), started in turn, BRUCH_BENCH_RUNS rounds (default 15) after a
warm-up, by the benchmark's driver (bench/startbench.cpp) acting as the
window manager: from the start of "wine" to the window's map request and to
its first paint, and the resident memory once it is drawn. The figures go
as JSON to build-windows/dist/bench-windows.json; here they are only
required to be there for every program, not judged."""
import json
import os
import subprocess

from support.project import ROOT, run

BUILD = ROOT / "build-windows"
PROGRAMS = {"win32-floor": "floor_win32", "qt-floor": "floor_qt", "bruchrechner": "bruchrechner"}


def test_start_up_benchmark(wine, tmp_path):
    runs = int(os.environ.get("BRUCH_BENCH_RUNS", "15"))
    # The driver is a program of the build machine's, like the X server.
    driver = tmp_path / "startbench"
    run(["g++", "-std=c++20", "-O2", "-o", str(driver), str(ROOT / "bench/startbench.cpp"),
         "-lX11", "-lXdamage", "-lXtst"])
    # The driver is the window manager, and sees a window when it asks to be
    # mapped: Wine's windows are managed here, as on a desktop, not placed by
    # Wine itself as the other Windows checks have them.
    for value in ("Decorated", "Managed"):
        wine.reg("delete", r"HKCU\Software\Wine\X11 Driver", "/v", value, "/f")
    # Wine's server stays between the runs, as it does on a desktop where any
    # Windows program has run: started anew once the one that wrote the
    # settings has ended.
    wine.server_wait()
    subprocess.run(["wineserver", "-p"], env=wine.env, check=True)
    # All three stripped, as the program ships; the driver starts a program
    # without arguments: one script for each.
    programs = []
    for name, program in PROGRAMS.items():
        exe = tmp_path / f"{program}.exe"
        run(["x86_64-w64-mingw32-strip", "-o", str(exe), str(BUILD / f"{program}.exe")])
        script = tmp_path / program
        script.write_text(f"#!/bin/sh\nexec wine '{exe}'\n")
        script.chmod(0o755)
        programs.append(f"{name}={script}")
    figures = BUILD / "dist/bench-windows.json"
    print(f"== Windows program under {wine.version()}, {runs} runs each")
    result = wine.run(str(driver), "--runs", str(runs), "--json", str(figures), *programs,
                      check=False, text=True, timeout=600 + 60 * runs)
    print(result.stdout, result.stderr)
    assert result.returncode == 0, f"the benchmark's driver ended with status {result.returncode}"
    measured = json.loads(figures.read_text())
    assert set(measured["programs"]) == set(PROGRAMS), f"figures for {sorted(measured['programs'])} only"
    print(f"starts that failed: {measured['failures']}")
