# SPDX-License-Identifier: GPL-3.0-or-later
"""The staged program as a native Wayland client under the compositors of the
desktops people use: weston, mutter (GNOME) and KWin (KDE Plasma) nested in a
virtual X server, sway headless (support/compositors.py starts them;
COMPOSITORS="weston sway" picks some). The program gets WAYLAND_DISPLAY only.
Under each compositor:
 - who draws the frame (the protocol log): Qt under weston and mutter, the
   compositor under KWin and sway; the caption "Form1" and the app id; the
   declared window geometry and the first buffer: 566 x 209 with Qt's frame,
   560 x 176 (the client area under Qt's frame) under the compositor's; the
   GPU stack (Mesa, LLVM) mapped or not: Qt 6.4 needs it for its own frame
   only, later Qt never; the resident memory, at most the X11 figure + 4 MiB
   wherever the GPU stack stays out;
 - typing 1, 2, 1, 3 and "+" gives 5/6, read through AT-SPI as a screen
   reader reads it;
 - "+" on empty boxes opens the error box, captioned after the program
   file's name and transient for the main window, which is insensitive
   meanwhile; Enter dismisses it, and the main window is sensitive again and
   gets the keyboard back;
 - "Beenden" ends the program with status 0 and nothing printed but the
   protocol log.
Then the compositor going away ends the program with status 1 and at most
one line. UPDATE_SCREENSHOT=1 writes the screenshots after the calculation
under weston and KWin to docs/screenshot-wayland.png and
docs/screenshot-kwin.png."""
import os
import re
import shutil
import time
from pathlib import Path

import pytest

from support import compositors, wayland_log
from support.atspi import AtSpi
from support.compositors import session_env
from support.processes import tail
from support.project import ROOT, run
from support.waits import WaitTimeout, scaled, wait_until

# Who draws the window's frame under each compositor, and the screenshot of
# the calculation that the README shows, if any.
DESKTOPS = {
    "weston": ("client", "screenshot-wayland.png"),
    "mutter": ("client", None),
    "kwin": ("compositor", "screenshot-kwin.png"),
    "sway": ("compositor", None),
}
# The window's size: with Qt's frame, and the client area under it.
SIZE = {"client": "566x209", "compositor": "560x176"}
GPU_STACK = re.compile(r"/(libLLVM[^/]*|libEGL_mesa[^/]*|libgallium[^/]*|[^/]*_dri\.so)$")


@pytest.fixture(scope="module")
def program(staged):
    return staged / "usr/bin/bruchrechner"


@pytest.fixture(scope="module")
def qt_version(program):
    """The running Qt, as the dynamic linker finds it for the program."""
    core = re.search(r"libQt6Core\.so\.6 => (\S+)", run(["ldd", str(program)])).group(1)
    return os.path.realpath(core).rsplit(".so.", 1)[1]


@pytest.fixture(scope="module")
def atspi(session_bus, xserver):
    return AtSpi(xserver.env)


@pytest.fixture(scope="module")
def summary(report, qt_version):
    """A line per compositor under the Qt version, shown when the module ends."""
    report.append(f"\nQt {qt_version}")
    return report


@pytest.fixture(scope="module")
def x11_resident(processes, xserver, session_bus, program):
    """The program's resident memory on X11, to compare with."""
    env = dict(session_env(xserver.env), QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    app = processes.start("bruchrechner-x11", [str(program)], env=env)
    xserver.wait_for_window("^Form1$")
    resident = settled_resident_mib(app.pid, "the program on X11")
    processes.stop(app)
    print(f"X11: {resident:.1f} MiB resident")
    return resident


def resident_mib(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"^VmRSS:\s+(\d+) kB", status, re.M).group(1)) / 1024


def settled_resident_mib(pid, what):
    """The resident memory once it stays within 0.1 MiB for half a second."""
    samples = []

    def settled():
        samples.append(resident_mib(pid))
        return len(samples) > 3 and max(samples[-3:]) - min(samples[-3:]) < 0.1 and samples[-1]

    return wait_until(f"the resident memory of {what} to settle", settled, 10, interval=0.25)


class Client:
    """The program as a client of one compositor, its protocol log
    (WAYLAND_DEBUG=client) beside what else it prints."""

    def __init__(self, apps, compositor, program, name):
        self.compositor = compositor
        self.protocol_log = apps.log_dir / f"{name}.wayland.log"
        with open(self.protocol_log, "wb") as protocol:
            self.process = apps.start(name, [str(program)], stderr=protocol, env=compositor.client_env(
                WAYLAND_DEBUG="client", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        self.stdout = self.process.log

    def protocol(self):
        return wayland_log.read(self.protocol_log)

    def logs(self):
        return f"(logs in {self.protocol_log.parent})"

    def where(self):
        return f"under {self.compositor.name} {self.logs()}"

    def wait(self, what, condition, timeout=10):
        """Until condition(protocol log) is true, while the program runs."""
        def check():
            return self.process.poll() is not None or condition(self.protocol())

        try:
            found = wait_until(f"{what} under {self.compositor.name}", check, timeout)
        except WaitTimeout as error:
            raise AssertionError(f"{error} {self.logs()}") from None
        assert self.process.poll() is None, \
            f"the program ended with status {self.process.returncode} {self.where()}, waiting for {what}"
        return found

    def wait_for_tree(self, atspi, what, condition, timeout=5):
        """Until condition(tree) is true of the program's windows and
        controls as AT-SPI shows them; returns that tree."""
        seen = []

        def check():
            seen[:] = [atspi.tree(self.process.pid)]
            return condition(seen[0]) and seen[0]

        try:
            return wait_until(f"{what} through AT-SPI under {self.compositor.name}", check, timeout)
        except WaitTimeout as error:
            raise AssertionError(f"{error} {self.logs()}; AT-SPI shows:\n{seen[0] if seen else '(nothing)'}") \
                from None

    def ends_cleanly(self):
        """After "Beenden": status 0, and nothing printed but the protocol log."""
        try:
            wait_until("the program to end", lambda: self.process.poll() is not None, 10)
        except WaitTimeout:
            raise AssertionError(f"Beenden did not end the program {self.where()}") from None
        assert self.process.returncode == 0, f"exit status {self.process.returncode} {self.where()}"
        printed = wayland_log.printed(self.protocol_log.read_text(errors="replace")) + self.stdout.read_text()
        assert printed == "", f"the program printed {self.where()}: {printed}"


def start_client(apps, compositor, program, name, atspi):
    """The program up: its window's geometry declared, its first frame
    committed, where the compositor has a keyboard the keyboard in it (sway
    has none until wtype brings one), and the focus in the first box."""
    client = Client(apps, compositor, program, name)
    client.wait("the first window's first frame",
                lambda log: log.toplevels and log.toplevels[0].geometry and log.toplevels[0].shown)
    if compositor.nested_window:
        client.wait("the keyboard in the first window", lambda log: log.toplevels[0].keyboard_enters)
    client.wait_for_tree(atspi, "the focus in the first box",
                         lambda tree: (box := tree.find("text", "Zahl 1, Zähler", depth=2)) and box.focused, 10)
    return client


def test_window_and_calculation(compositor, apps, program, atspi, qt_version, x11_resident, summary, tmp_path):
    started = time.monotonic()
    frame, screenshot = DESKTOPS[compositor.name]
    client = start_client(apps, compositor, program, "calculation", atspi)
    window = client.protocol().toplevels[0]
    seen = {"frame by": window.frame, "title": window.title, "app id": window.app_id,
            "declared geometry": window.geometry, "first buffer": window.buffer}
    expected = {"frame by": frame, "title": "Form1", "app id": "bruchrechner",
                "declared geometry": SIZE[frame], "first buffer": SIZE[frame]}
    assert seen == expected, f"the window {client.where()}"

    pid = client.process.pid
    resident = settled_resident_mib(pid, f"the program under {compositor.name}")
    mapped = [line.split()[-1] for line in Path(f"/proc/{pid}/maps").read_text().splitlines()]
    gpu = sorted({path for path in mapped if GPU_STACK.search(path)})
    libraries = len({path for path in mapped if ".so" in path})
    if frame == "client" and re.match(r"6\.[0-4]\.", qt_version):
        assert gpu, f"Qt {qt_version} drew its frame without its GPU buffer integration {client.where()}: " \
                    "is the title bar there?"
    else:
        assert not gpu, f"the GPU stack is mapped {client.where()}: {' '.join(gpu)}"
        assert resident <= x11_resident + 4, \
            f"resident memory {resident:.1f} MiB {client.where()}, more than X11's {x11_resident:.1f} MiB + 4 MiB"

    # From Edit4 over Edit5 and Edit6 to "+".
    compositor.keys("1", "Tab", "2", "Tab", "1", "Tab", "3", "Tab", "Tab", "Tab", "space")
    tree = client.wait_for_tree(atspi, "a result", lambda tree: all(
        (box := tree.find("text", name, depth=2)) and box.text for name in ("Ergebnis, Zähler", "Ergebnis, Nenner")))
    result = f'{tree.find("text", "Ergebnis, Zähler").text}/{tree.find("text", "Ergebnis, Nenner").text}'
    assert result == "5/6", f"1/2 + 1/3 gave {result} {client.where()}"
    main = tree.find("frame", "Form1", depth=1)
    assert main and main.sensitive, f"no sensitive frame named Form1 {client.where()}:\n{tree}"
    if screenshot:
        # Only a picture for the README: a moment for the result to be drawn.
        time.sleep(scaled(0.3))
        compositor.screenshot(tmp_path / screenshot)
        print(f"screenshot: {tmp_path / screenshot}")
        if os.environ.get("UPDATE_SCREENSHOT") == "1":
            shutil.copy(tmp_path / screenshot, ROOT / "docs" / screenshot)

    compositor.keys("Tab", "Tab", "Tab", "Tab", "space")  # from "+" to "Beenden"
    client.ends_cleanly()
    summary.append(f"{compositor.name:7} {compositor.version():17} frame by the {frame:10}  {window.geometry}  "
                   f"GPU stack {'yes' if gpu else 'no':3}  {resident:5.1f} MiB (X11 {x11_resident:.1f})  "
                   f"{libraries:3} libraries  {time.monotonic() - started:4.1f} s")


def test_error_box(compositor, apps, program, atspi):
    client = start_client(apps, compositor, program, "error-box", atspi)
    compositor.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space")  # from Edit1 to "+" with the boxes empty
    log = client.wait("a second window's first frame", lambda log: len(log.toplevels) > 1 and log.toplevels[-1].shown
                      and log)
    main, box = log.toplevels[0], log.toplevels[-1]
    assert box.title == "bruchrechner", f"the error box is titled {box.title!r}, not bruchrechner {client.where()}"
    assert box.parent is main, \
        f"the error box is transient for {box.parent and box.parent.title!r}, not the main window {client.where()}"

    tree = client.wait_for_tree(atspi, "the error box", lambda tree: tree.find("alert", "bruchrechner", depth=1))
    frame = tree.find("frame", "Form1", depth=1)
    assert frame and not frame.sensitive, f"the main window stays sensitive under the box {client.where()}:\n{tree}"
    numerator = tree.find("text", "Ergebnis, Zähler", depth=2)
    assert numerator and not numerator.sensitive, \
        f"the controls stay sensitive under the box {client.where()}:\n{tree}"

    entered = client.protocol().toplevels[0].keyboard_enters
    compositor.keys("Return")
    tree = client.wait_for_tree(atspi, "the error box to go on Enter",
                                lambda tree: not any(node.role == "alert" for node in tree))
    frame = tree.find("frame", "Form1", depth=1)
    assert frame and frame.sensitive, f"the main window is not sensitive again {client.where()}:\n{tree}"
    # The compositor gives the keyboard back to the main window; keys typed
    # before that go nowhere (seen under sway on a busy machine). Under sway
    # the box may go after wtype took its keyboard away: the next one shows
    # where the keyboard goes.
    compositor.ensure_keyboard()
    client.wait("the keyboard back in the main window", lambda log: log.toplevels[0].keyboard_enters > entered, 5)
    compositor.keys("Tab", "Tab", "Tab", "Tab", "space")  # the focus is back on "+"; on to "Beenden"
    client.ends_cleanly()


def test_lost_compositor_ends_program_with_one_line(apps, xserver, program):
    """As the manual page says: status 1 and at most one line, Qt's."""
    weston = compositors.start_headless_weston(apps, xserver, "bruch-headless")
    app = apps.start("lost-compositor", [str(program)], env=weston.client_env())

    # weston logs its clients' requests: the program has its window once it
    # has acknowledged the first configure after naming it.
    def shown():
        return app.poll() is not None or re.search(
            r'xdg_toplevel[@#]\d+\.set_title\("Form1"\).*?xdg_surface[@#]\d+\.ack_configure\(',
            weston.process.log.read_text(errors="replace"), re.S)

    try:
        wait_until("the program's window on the headless weston", shown, 20)
    except WaitTimeout as error:
        raise AssertionError(f"{error} (logs in {apps.log_dir})") from None
    assert app.poll() is None, f"the program ended with status {app.returncode} on the headless weston: {tail(app.log)}"
    apps.stop(weston.process)
    try:
        wait_until("the program to end without its compositor", lambda: app.poll() is not None, 10)
    except WaitTimeout:
        raise AssertionError(f"the program outlived its compositor (logs in {apps.log_dir})") from None
    printed = app.log.read_text(errors="replace")
    assert app.returncode == 1, f"exit status {app.returncode} without the compositor, not 1: {printed}"
    assert len(printed.splitlines()) <= 1, f"more than one line without the compositor: {printed}"
    print(f"printed: {printed.strip()}")
