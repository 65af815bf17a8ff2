# SPDX-License-Identifier: GPL-3.0-or-later
"""A virtual X server and what the checks ask it, through xdotool, xprop,
xwininfo and the clipboard."""
import itertools
import os
import re
import subprocess
from pathlib import Path

from .processes import tail
from .waits import GiveUp, wait_until


class XServer:
    """A private Xvfb, its display number read from -displayfd. Its clients
    try the abstract socket of that number first, which every chroot on the
    machine shares: it takes a number on which no X server on the machine
    has one, and holds it, so that a server started later elsewhere takes
    another."""

    def __init__(self, processes, name="xvfb", screen="1024x768x24"):
        taken = set(re.findall(r"@/tmp/\.X11-unix/X(\d+)", Path("/proc/net/unix").read_text()))
        free = next(n for n in itertools.count() if str(n) not in taken and not Path(f"/tmp/.X{n}-lock").exists())
        self.process, number = processes.start_announcing(
            name, ["Xvfb", f":{free}", "-displayfd", "FD", "-screen", "0", screen, "-nolisten", "tcp"],
            "Xvfb to take clients", 60)
        self.display = f":{number}"
        # A desktop session has a private runtime folder; without one Qt warns.
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=str(processes.temp_dir("runtime")))

    def run(self, *args, check=True):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)}: status {result.returncode}: {result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *map(str, args))

    def visible_windows(self, name_regex):
        return self.run("xdotool", "search", "--onlyvisible", "--name", name_regex, check=False).split()

    def wait_for_window(self, name_regex, timeout=20):
        """The id of the first visible window whose name matches."""
        return wait_until(f"a window named /{name_regex}/ on {self.display}",
                          lambda: (self.visible_windows(name_regex) or [None])[0], timeout)

    def wait_until_gone(self, name_regex, timeout=10):
        wait_until(f"the window named /{name_regex}/ to go away",
                   lambda: not self.visible_windows(name_regex), timeout)

    def active_window(self):
        return self.run("xdotool", "getactivewindow", check=False).strip()

    def prop(self, window, *names):
        return self.run("xprop", "-id", window, *names).strip()

    def geometry(self, window):
        """The client area on the screen and the frame the window manager reports."""
        info = self.run("xwininfo", "-id", window)

        def field(label):
            return int(re.search(rf"{label}: *(-?\d+)", info).group(1))

        extents = self.prop(window, "_NET_FRAME_EXTENTS")
        match = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
        left, right, top, bottom = map(int, match.groups()) if match else (0, 0, 0, 0)
        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                        field("Width"), field("Height"), left, right, top, bottom)

    def click(self, x, y):
        self.xdotool("mousemove", x, y, "click", 1)

    def copy_box(self, x, y):
        """The text of the entry box at that screen point, through the clipboard."""
        # xclip stays behind to own the selection, with no pipe of ours open.
        subprocess.run(["xclip", "-selection", "clipboard"], input=b"", env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        self.xdotool("mousemove", x, y, "click", 1, "key", "ctrl+a", "ctrl+c")
        return wait_until(f"the box at {x},{y} to be copied",
                          lambda: self.run("xclip", "-o", "-selection", "clipboard", check=False), 5)

    def screenshot(self, path, crop):
        self.run("import", "-window", "root", "-crop", crop, "+repage", str(path))


class Geometry:
    def __init__(self, x, y, width, height, left, right, top, bottom):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.left, self.right, self.top, self.bottom = left, right, top, bottom

    @property
    def outer(self):
        return (f"{self.x - self.left},{self.y - self.top} "
                f"{self.width + self.left + self.right}x{self.height + self.top + self.bottom}")


def start_window_manager(processes, xserver):
    """openbox on the server, up once it announces itself on the root window."""
    wm = processes.start("openbox", ["openbox", "--sm-disable"], env=xserver.env)

    def announced():
        if wm.poll() is not None:
            raise GiveUp(f"openbox ended with status {wm.returncode}")
        return "window id" in xserver.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)

    try:
        wait_until("openbox to manage the screen", announced, 30)
    except AssertionError as error:
        raise AssertionError(f"the window manager did not start: {error}; its log {wm.log}:\n{tail(wm.log)}") from None
    return wm
