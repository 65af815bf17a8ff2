# SPDX-License-Identifier: GPL-3.0-or-later
"""Every command that the README shows, run as written (but those that CI
runs elsewhere), with what each must have done: `bash scripts/run` in a
virtual X server, the release build, install and uninstall, the Debian
package checked by lintian, installed, run in a real X server and removed.
lintian must report no error and no warning, but for the placeholder
maintainer address while BRUCH_MAINTAINER is not set and, with AppStream 1.0,
the missing home page while BRUCH_HOMEPAGE is not set. Needs root."""
import glob
import os
import re
import subprocess
from pathlib import Path

import pytest

from support.calculator import one_half_plus_one_third
from support.project import ROOT, is_root, run
from support.x11 import XServer

pytestmark = pytest.mark.skipif(not is_root(), reason="installing needs root")

PROGRAM = Path("/usr/bin/bruchrechner")
# What CI runs itself is not run again here: the commands of scripts/ci-release,
# the system checks, and the Windows and browser commands, which make the
# products that the Windows and browser checks use.
RUN_ELSEWHERE = ("bash scripts/system-checks", "bash scripts/windows", "bash scripts/web")


def readme_commands():
    """The README's indented lines, its commands; a fenced block (a web
    server's settings, say) holds none."""
    commands, fenced = [], False
    for line in (ROOT / "README.md").read_text().splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"    \S", line):
            commands.append(line[4:])
    return commands


def run_elsewhere(command):
    return command in (ROOT / "scripts/ci-release").read_text() or command.startswith(RUN_ELSEWHERE)


def check_manual(page):
    """The manual page renders without a single warning."""
    result = subprocess.run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"),
                            capture_output=True, text=True)
    assert result.stderr == "", f"man -l {page} warns: {result.stderr}"


def check_lintian(deb, tmp_path):
    report = subprocess.run(["lintian", "--fail-on", "none", deb], capture_output=True, text=True).stdout
    print(report)
    accepted = [r": (bogus-mail-host|bogus-mail-host-in-debian-changelog) .*bruchrechner@localhost"]
    # lintian names no cause; while BRUCH_HOMEPAGE is unset, AppStream 1.0's
    # missing home page may be the only one.
    if "appstream-metadata-validation-failed" in report:
        tree = tmp_path / "package-tree"
        run(["dpkg-deb", "-x", deb, str(tree)])
        appstream = subprocess.run(["appstreamcli", "validate-tree", "--no-net", str(tree)],
                                   capture_output=True, text=True).stdout
        print(appstream)
        issues = [line.strip() for line in appstream.splitlines() if re.match(r" *[EW]: ", line)]
        homepage_set = any('<url type="homepage">' in path.read_text()
                           for path in (tree / "usr/share/metainfo").iterdir())
        if not homepage_set and issues and all(re.fullmatch(r"W: \S+: url-homepage-missing", line)
                                               for line in issues):
            accepted.append(": appstream-metadata-validation-failed ")
    unexpected = [line for line in report.splitlines()
                  if re.match(r"[EW]: ", line) and not any(re.search(a, line) for a in accepted)]
    assert not unexpected, "lintian: " + "\n".join(unexpected)


def check_depends_on_this_releases_qt(deb):
    """Built here, the package depends on this release's Qt Widgets package."""
    libraries = run(["ldd", str(PROGRAM)])
    widgets_library = re.search(r"libQt6Widgets\S* => (\S+)", libraries).group(1)
    widgets = run(["dpkg", "-S", os.path.realpath(widgets_library)]).split(":")[0]
    depends = run(["dpkg-deb", "-f", deb, "Depends"]).strip()
    assert re.search(rf"(^|, ){re.escape(widgets)} \(>= ", depends), \
        f"the package does not depend on {widgets}: {depends}"


def run_program_from_readme(apps):
    """`bash scripts/run` builds, then opens the window at the top left
    corner; "Beenden" ends it with status 0."""
    xserver = XServer(apps, name="xvfb-run")
    app = apps.start("scripts-run", ["bash", "scripts/run"], env=xserver.env, cwd=ROOT)
    xserver.wait_for_window("^Form1$", timeout=600)
    xserver.click(496, 148)  # Beenden, without a window manager's frame
    status = app.wait(30)
    assert status == 0, f"scripts/run ended with status {status}: {app.log.read_text(errors='replace')[-2000:]}"


def test_readme_commands_as_written(xserver, window_manager, apps, tmp_path):
    assert not PROGRAM.exists(), "bruchrechner is already installed; remove it first"
    for command in readme_commands():
        if run_elsewhere(command):
            print(f"== {command}   (run elsewhere in CI)")
            continue
        print(f"== {command}")
        if command == "bash scripts/run":
            run_program_from_readme(apps)
            continue
        result = subprocess.run(command, shell=True, cwd=ROOT, capture_output=True, text=True)
        assert result.returncode == 0, f"{command} failed:\n{result.stdout}{result.stderr}"

        if "cmake --install" in command or "apt-get install" in command:
            assert os.access(PROGRAM, os.X_OK), f"no {PROGRAM} after: {command}"
            check_manual("/usr/share/man/man1/bruchrechner.1.gz")
        if "install_manifest" in command:
            left = [f for f in (ROOT / "build-release/install_manifest.txt").read_text().split() if os.path.exists(f)]
            assert not left, f"{left} still there after: {command}"
        if "cpack" in command:
            (deb,) = glob.glob(str(ROOT / "build-release/bruchrechner_*.deb"))
            check_lintian(deb, tmp_path)
        if "apt-get install" in command:
            for doc in ("copyright", "changelog.gz"):
                assert Path("/usr/share/doc/bruchrechner", doc).is_file(), f"the package lacks its {doc}"
            check_depends_on_this_releases_qt(deb)
            # The installed package runs as the staged program does.
            one_half_plus_one_third(xserver, apps, window_manager, PROGRAM)
        if "apt-get remove" in command:
            assert not PROGRAM.exists(), f"{PROGRAM} is still there after: {command}"
