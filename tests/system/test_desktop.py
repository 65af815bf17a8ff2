# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a desktop installs and runs it: the staged install with
its desktop files, the program in a real X server with a window manager, the
error box's caption by program name, and the X server going away."""
import os
import re
import shutil
import subprocess

import pytest

from support.calculator import one_half_plus_one_third, qt_options
from support.project import ROOT, run
from support.waits import wait_until
from support.x11 import XServer

INSTALLED = [
    "bin/bruchrechner",
    "share/applications/bruchrechner.desktop",
    "share/metainfo/io.github.bruchrechner.bruchrechner.metainfo.xml",
    "share/icons/hicolor/32x32/apps/bruchrechner.png",
    "share/icons/hicolor/scalable/apps/bruchrechner.svg",
]


def test_staged_install_has_valid_desktop_files(staged):
    usr = staged / "usr"
    missing = [name for name in INSTALLED if not (usr / name).is_file()]
    assert not missing, f"the install lacks {missing}"
    icon = usr / "share/icons/hicolor/32x32/apps/bruchrechner.png"
    assert run(["identify", "-format", "%wx%h", str(icon)]) == "32x32", "the theme icon is not 32 x 32"

    entry = usr / "share/applications/bruchrechner.desktop"
    run(["desktop-file-validate", str(entry)])
    assert "StartupWMClass=bruchrechner" in entry.read_text().splitlines(), \
        "the desktop entry does not name the window class"

    # Without a home page (BRUCH_HOMEPAGE, left to whoever publishes) AppStream
    # 1.0 warns that it is missing; that warning alone is accepted then.
    metainfo = usr / "share/metainfo/io.github.bruchrechner.bruchrechner.metainfo.xml"
    result = subprocess.run(["appstreamcli", "validate", "--no-net", str(metainfo)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        assert '<url type="homepage">' not in metainfo.read_text(), f"the metainfo does not validate:\n{result.stdout}"
        issues = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        assert issues and all(re.fullmatch(r"W: \S+: url-homepage-missing", line) for line in issues), \
            f"the metainfo does not validate, and not for the missing home page alone:\n{result.stdout}"


def test_window_calculates_and_ignores_qt_options(staged, xserver, window_manager, apps, tmp_path):
    fifo = tmp_path / "evil.qss"
    os.mkfifo(fifo)
    screenshot = tmp_path / "screenshot.png"
    one_half_plus_one_third(xserver, apps, window_manager, staged / "usr/bin/bruchrechner",
                            args=qt_options(fifo), screenshot=screenshot)
    print(f"screenshot: {screenshot}")
    if os.environ.get("UPDATE_SCREENSHOT") == "1":
        shutil.copy(screenshot, ROOT / "docs/screenshot.png")


# The error box is captioned after the program file's name, while the main
# window stays "Form1". Run in a UTF-8 locale, as in a desktop session: Xlib
# writes the legacy WM_NAME in the locale's encoding.
@pytest.mark.parametrize("file_name, caption", [
    (b"CALC.EXE", "Calc"),
    (b"\xc4RGER.EXE", "Ärger"),  # Latin-1, not UTF-8
    (b".hidden", ""),
], ids=["upper-case-exe", "latin1-name", "dot-file"])
def test_error_box_caption_follows_program_name(staged, xserver, window_manager, apps, tmp_path,
                                                file_name, caption):
    program = os.fsencode(tmp_path) + b"/" + file_name
    shutil.copy(staged / "usr/bin/bruchrechner", program)
    env = dict(xserver.env, LANG="C.UTF-8", LC_ALL="")
    app = apps.start("caption", [program], env=env)
    win = xserver.wait_for_window("^Form1$")
    geometry = xserver.geometry(win)
    xserver.click(geometry.x + 200, geometry.y + 60)  # "+" with empty boxes
    box = wait_until("the error box to take the focus",
                     lambda: (active := xserver.active_window()) not in ("", win) and active, 5)
    names = xserver.run("env", "LC_ALL=C.UTF-8", "xprop", "-id", box, "_NET_WM_NAME", "WM_NAME").rstrip("\n")
    quoted = f'"{caption}"' if caption else ""
    assert names == f"_NET_WM_NAME(UTF8_STRING) = {quoted}\nWM_NAME(STRING) = {quoted}", \
        f"the error box is named {names}"
    xserver.xdotool("key", "Return")
    xserver.click(geometry.x + 496, geometry.y + 148)  # Beenden
    assert app.wait(10) == 0


def test_lost_x_server_ends_program_with_one_line(staged, apps):
    """As the manual page says: status 1 and Qt's one line."""
    lost = XServer(apps, name="xvfb-lost", screen="640x480x24")
    app = apps.start("lost-display", [str(staged / "usr/bin/bruchrechner")], env=lost.env)
    lost.wait_for_window("^Form1$")
    apps.stop(lost.process)
    status = app.wait(10)
    printed = app.log.read_text(errors="replace")
    assert status == 1, f"exit status {status} after the X server went away, not 1"
    assert len(printed.splitlines()) == 1, f"not one line after the X server went away: {printed}"
    print(f"printed: {printed.strip()}")
