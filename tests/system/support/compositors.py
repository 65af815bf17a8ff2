# SPDX-License-Identifier: GPL-3.0-or-later
"""The Wayland compositors of the desktops people use: weston, mutter (GNOME),
KWin (KDE Plasma) and sway. weston, mutter and KWin run nested in a virtual X
server, so that xdotool types through them; sway runs headless as an
unprivileged user (it refuses root), and wtype types through its
virtual-keyboard protocol. COMPOSITORS="weston sway" picks some."""
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from .processes import tail
from .waits import WaitTimeout, scaled, wait_until

ALL = ("weston", "mutter", "kwin", "sway")
DEBIAN_PACKAGE = {"weston": "weston", "mutter": "mutter", "kwin": "kwin-wayland", "sway": "sway"}


def chosen():
    """The compositors COMPOSITORS names, all by default."""
    names = os.environ.get("COMPOSITORS", " ".join(ALL)).split()
    unknown = [name for name in names if name not in ALL]
    if unknown:
        raise ValueError(f"COMPOSITORS names {unknown}; there are {' '.join(ALL)}")
    return names


def session_env(env):
    """env as in a desktop session, which has a UTF-8 locale: in the C locale
    Qt 6.8 says so at every start."""
    env = dict(env)
    if not re.search(r"UTF-8|utf8", env.get("LC_ALL") or env.get("LC_CTYPE") or env.get("LANG") or ""):
        env.update(LANG="C.UTF-8", LC_ALL="", LC_CTYPE="")
    return env


class CompositorFailed(AssertionError):
    pass


_ENDED = object()


class Compositor:
    """One running compositor. socket is what a client's WAYLAND_DISPLAY
    names; nested_window the X window it draws into, if it is nested."""

    def __init__(self, name, processes, xserver):
        self.name = name
        self.processes = processes
        self.xserver = xserver
        self.env = session_env(xserver.env)
        self.process = None
        self.socket = None
        self.nested_window = None
        self.runtime = None  # sway's own runtime folder

    def fail(self, reason):
        raise CompositorFailed(f"{self.name} did not start: {reason}; its log {self.process.log} ends: "
                               f"{tail(self.process.log, 1)}")

    def wait(self, what, condition, timeout):
        """Until condition() gives something, while the compositor runs."""
        def check():
            return _ENDED if self.process.poll() is not None else condition()

        try:
            found = wait_until(what, check, timeout)
        except WaitTimeout as error:
            self.fail(error)
        if found is _ENDED:
            self.fail(f"it ended with status {self.process.returncode}")
        return found

    def client_env(self, **extra):
        """The environment of a program that is to be a client of this
        compositor only: WAYLAND_DISPLAY, and no DISPLAY."""
        env = dict(self.env, WAYLAND_DISPLAY=str(self.socket), **extra)
        env.pop("DISPLAY", None)
        return env

    def wait_for_socket(self, path):
        self.wait(f"{self.name}'s socket {path}", path.is_socket, 15)
        self.socket = path

    def focus_nested(self, title_regex):
        """Keys typed on the X server go to the nested compositor's window,
        the pointer resting in its bottom right corner. (The compositors name
        it in _NET_WM_NAME only, which xdotool's search does not read;
        xwininfo does.)"""
        def window():
            tree = self.xserver.run("xwininfo", "-root", "-tree", check=False)
            for match in re.finditer(r'^\s*(0x[0-9a-f]+) "(.*)": \(', tree, re.M):
                if re.search(title_regex, match.group(2)):
                    return match.group(1)
            return None

        self.nested_window = self.wait(f"{self.name}'s window on {self.xserver.display}", window, 20)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.nested_window,
                        "mousemove", "--window", self.nested_window, "790", "590"],
                       env=self.xserver.env, check=True, timeout=scaled(20), capture_output=True)

    def keys(self, *keys):
        """Types the keys in order: one of one character types it, any other
        is a key name."""
        if self.nested_window:
            subprocess.run(["xdotool", "key", "--delay", "50", *keys], env=self.xserver.env, check=True,
                           timeout=scaled(20), capture_output=True)
            return
        # wtype gets all at once: each call brings a new virtual keyboard,
        # which the program binds only after a moment.
        arguments = ["-s", str(round(scaled(300)))]
        for key in keys:
            arguments += [key] if len(key) == 1 else ["-k", key]
        subprocess.run(["wtype", *arguments], env=self.client_env(), check=True, timeout=scaled(20),
                       capture_output=True)

    def ensure_keyboard(self):
        """sway has a keyboard only while wtype types, and its clients learn
        where the keyboard is only then: this brings one for a moment, as the
        next keys would. The nested compositors always have one."""
        if not self.nested_window:
            subprocess.run(["wtype", "-s", str(round(scaled(300)))], env=self.client_env(), check=True,
                           timeout=scaled(20), capture_output=True)

    def screenshot(self, path):
        """What the nested window shows."""
        self.xserver.run("import", "-window", self.nested_window, str(path))

    def version(self):
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", DEBIAN_PACKAGE[self.name]],
                              capture_output=True, text=True).stdout

    def stop(self):
        # KWin may take seconds to end.
        if self.process:
            self.processes.stop(self.process, timeout=10)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)


def start(name, processes, xserver, work, data_dirs=()):
    """Starts the compositor NAME (one of ALL) with processes, nested in
    xserver where it runs nested, its files in the folder work (its own);
    data_dirs go before the system's data folders for KWin, which looks up a
    window's icon there. One that cannot start, or does not within its time,
    raises CompositorFailed naming it and its log."""
    compositor = Compositor(name, processes, xserver)
    try:
        _STARTS[name](compositor, processes, xserver, Path(work), data_dirs)
    except BaseException:
        compositor.stop()
        raise
    return compositor


def _start_weston(compositor, processes, xserver, work, data_dirs):
    compositor.process = processes.start("weston", [
        "weston", "--backend=x11-backend.so", "--width=800", "--height=600", "--socket=bruch-weston",
        "--idle-time=0", "--no-config"], env=compositor.env)
    compositor.wait_for_socket(Path(compositor.env["XDG_RUNTIME_DIR"]) / "bruch-weston")
    compositor.focus_nested(r"^Weston")


def _start_mutter(compositor, processes, xserver, work, data_dirs):
    compositor.process = processes.start("mutter", [
        "mutter", "--nested", "--wayland", "--no-x11", "--wayland-display=bruch-mutter"], env=compositor.env)
    compositor.wait_for_socket(Path(compositor.env["XDG_RUNTIME_DIR"]) / "bruch-mutter")
    compositor.focus_nested(r"^mutter$")


def _start_kwin(compositor, processes, xserver, work, data_dirs):
    # Debian's kwin_wayland carries a file capability that a container cannot
    # grant, and then does not start at all; a plain copy (without the
    # file's extended attributes) runs. Its settings and caches stay in work.
    # QPainter compositing needs no GPU. KWin takes a Wayland window's icon
    # from the desktop entry its app id names, looked up in the data folders'
    # applications/, and that entry's icon from their icons/: the staged
    # program's share is one of them, as /usr/share is for the installed
    # package.
    kwin = work / "kwin_wayland"
    shutil.copy("/usr/bin/kwin_wayland", kwin)
    home = work / "kwin-home"
    home.mkdir(exist_ok=True)
    system_dirs = compositor.env.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    env = dict(compositor.env, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"),
               XDG_DATA_DIRS=":".join([*map(str, data_dirs), system_dirs]), KWIN_COMPOSE="Q")
    compositor.process = processes.start("kwin", [
        str(kwin), "--x11-display", xserver.display, "--width", "800", "--height", "600", "--socket", "bruch-kwin",
        "--no-lockscreen", "--no-global-shortcuts"], env=env)
    compositor.wait_for_socket(Path(compositor.env["XDG_RUNTIME_DIR"]) / "bruch-kwin")
    compositor.focus_nested(r"^KDE Wayland Compositor")


def _start_sway(compositor, processes, xserver, work, data_dirs):
    # sway refuses root: it runs as nobody, in a runtime folder of its own
    # outside the caller's folders, which nobody may not enter. A floating
    # window takes the size its client asks for; a tiled one is as large as
    # its tile. It has no keyboard until wtype brings one.
    runtime = compositor.runtime = Path(tempfile.mkdtemp(prefix="bruch-sway-"))
    (runtime / "config").write_text('output HEADLESS-1 resolution 1024x768\nfor_window [app_id=".*"] floating enable\n')
    shutil.chown(runtime, "nobody")
    shutil.chown(runtime / "config", "nobody")
    env = {"PATH": os.environ["PATH"], "HOME": str(runtime), "XDG_RUNTIME_DIR": str(runtime),
           "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
    compositor.process = processes.start("sway", [
        "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
        "sway", "--config", str(runtime / "config")], env=env)

    def socket():
        return next((path for path in runtime.glob("wayland-*[0-9]") if path.is_socket()), None)

    compositor.socket = compositor.wait(f"sway's socket in {runtime}", socket, 15)


_STARTS = {"weston": _start_weston, "mutter": _start_mutter, "kwin": _start_kwin, "sway": _start_sway}


def start_headless_weston(processes, xserver, socket_name):
    """A weston of no desktop's, on no screen, that logs every request of its
    clients (WAYLAND_DEBUG=server): what a check takes away from a client."""
    compositor = Compositor("weston-headless", processes, xserver)
    compositor.process = processes.start("weston-headless", [
        "weston", "--backend=headless-backend.so", f"--socket={socket_name}", "--idle-time=0", "--no-config"],
        env=dict(compositor.env, WAYLAND_DEBUG="server"))
    compositor.wait_for_socket(Path(compositor.env["XDG_RUNTIME_DIR"]) / socket_name)
    return compositor
