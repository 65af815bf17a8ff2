# SPDX-License-Identifier: GPL-3.0-or-later
"""Everything built with clang under AddressSanitizer and UndefinedBehavior-
Sanitizer, where any report ends the run: the whole test suite in that
build; StrToInt fuzzed against its reference for FUZZ_SECONDS (default 90);
and the real program in a virtual X server, driven through a burst of
operations and error boxes and ended with "Beenden", without a leak of ours
(LeakSanitizer), any other report, output, or a non-zero exit."""
import glob
import os
import re
import shutil
import subprocess

import pytest

from support.project import ROOT, run
from support.x11 import XServer

SANITIZED = ROOT / "build-san"


def llvm_version():
    """The release's LLVM, as scripts/common.sh names it, else the newest
    clang installed."""
    if os.environ.get("BRUCH_LLVM_VERSION"):
        return os.environ["BRUCH_LLVM_VERSION"]
    versions = sorted((int(m.group(1)) for path in glob.glob("/usr/bin/clang++-*")
                       if (m := re.search(r"-(\d+)$", path))), reverse=True)
    assert versions, "no clang++ installed (scripts/system-checks installs the release's)"
    return str(versions[0])


@pytest.fixture(scope="module")
def sanitizer_env():
    version = llvm_version()
    # Reports name functions and lines; without a symbolizer the sanitizers
    # say so on stderr.
    return dict(os.environ, ASAN_SYMBOLIZER_PATH=f"/usr/lib/llvm-{version}/bin/llvm-symbolizer",
                CC=f"clang-{version}", CXX=f"clang++-{version}")


@pytest.fixture(scope="module")
def sanitized_build(sanitizer_env):
    run(["cmake", "-S", str(ROOT), "-B", str(SANITIZED), "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBRUCH_TESTS=ON",
         "-DBRUCH_SANITIZE=ON", "-DBRUCH_FUZZ=ON", f"-DBRUCH_WERROR={os.environ.get('BRUCH_WERROR', 'OFF')}"],
        env=sanitizer_env)
    run(["cmake", "--build", str(SANITIZED), "--parallel", str(os.cpu_count())], env=sanitizer_env)
    return SANITIZED


def test_suite_under_sanitizers(sanitized_build, sanitizer_env):
    env = dict(sanitizer_env, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    result = subprocess.run(["ctest", "--output-on-failure", "--no-tests=error", "--timeout", "600"],
                            cwd=sanitized_build, env=env, capture_output=True, text=True)
    assert result.returncode == 0, f"the test suite under ASan and UBSan:\n{result.stdout[-8000:]}"
    print(result.stdout.splitlines()[-3] if result.stdout else "")


def test_fuzzing_strtoint(sanitized_build, sanitizer_env, tmp_path):
    seconds = os.environ.get("FUZZ_SECONDS", "90")
    corpus = tmp_path / "corpus"
    shutil.copytree(ROOT / "fuzz/corpus", corpus)
    result = subprocess.run([str(sanitized_build / "fuzz/fuzz_strtoint"), f"-max_total_time={seconds}",
                             "-print_final_stats=1", f"-dict={ROOT / 'fuzz/strtoint.dict'}", "-max_len=256",
                             str(corpus)], cwd=tmp_path, env=sanitizer_env, capture_output=True, text=True)
    summary = [line for line in result.stderr.splitlines()
               if re.match(r"(#\d+ +DONE|Done|stat::|==|mismatch)", line)]
    print("\n".join(summary))
    assert result.returncode == 0, f"fuzzing StrToInt for {seconds} s found a fault:\n{result.stderr[-6000:]}"


# The client area sits at the screen's top left: there is no window manager.
BOXES = [(136, 79), (136, 127), (264, 79), (264, 127)]
ROUNDS = int(os.environ.get("ROUNDS", "15"))
# What LeakSanitizer prints of the suppressions used (tests/lsan.supp).
SUPPRESSION_REPORT = re.compile(r"(-+|Suppressions used:|  count      bytes template|\s+\d+\s+\d+ .*)")


def test_no_leak_in_real_program(sanitized_build, sanitizer_env, apps):
    xserver = XServer(apps, name="xvfb-leaks")
    env = dict(xserver.env, ASAN_SYMBOLIZER_PATH=sanitizer_env["ASAN_SYMBOLIZER_PATH"],
               ASAN_OPTIONS="detect_leaks=1:halt_on_error=1",
               LSAN_OPTIONS=f"suppressions={ROOT / 'tests/lsan.supp'}:print_suppressions=1")
    app = apps.start("sanitized-program", [str(sanitized_build / "bruchrechner")], env=env)
    xserver.wait_for_window("^Form1$")

    def fill(*texts):
        for (x, y), text in zip(BOXES, texts):
            xserver.xdotool("mousemove", x, y, "click", 1, "key", "ctrl+a")
            xserver.xdotool("type", "--delay", 2, "--", text)

    def press(row):  # the operator buttons, "+" to "/"
        xserver.click(200, 60 + 32 * row)

    boxes = 0
    for round_ in range(1, ROUNDS + 1):
        fill("1", "2", "1", "3"); press(round_ % 4)
        fill("2147483647", "1", "1", "1"); press(0)
        fill("65536", "$10", "x1A", str(round_)); press(2)
        fill("1", "2", f"kein{round_}", "3"); press(round_ % 4)
        xserver.wait_for_window("^bruchrechner$")
        xserver.xdotool("key", "Return")
        xserver.wait_until_gone("^bruchrechner$")
        boxes += 1
    xserver.click(496, 148)  # Beenden
    status = app.wait(60)
    printed = app.log.read_text(errors="replace")
    unexpected = [line for line in printed.splitlines() if line and not SUPPRESSION_REPORT.fullmatch(line)]
    print(f"leak check: {ROUNDS * 4} operations, {boxes} error boxes, exit status {status}")
    assert status == 0 and not unexpected, f"exit status {status}; the program printed:\n{printed}"
