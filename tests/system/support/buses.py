# SPDX-License-Identifier: GPL-3.0-or-later
"""A private session bus, and the accessibility bus (AT-SPI) launched on it."""
import os
import subprocess

from .processes import tail
from .waits import GiveUp, wait_until


def start_session_bus(processes):
    """dbus-daemon with a session bus of its own; returns its address."""
    read, write = os.pipe()
    bus = processes.start("dbus", ["dbus-daemon", "--session", "--nofork", f"--print-address={write}"],
                          pass_fds=(write,))
    os.close(write)
    os.set_blocking(read, False)
    received = b""

    def address():
        nonlocal received
        if bus.poll() is not None:
            raise GiveUp(f"dbus-daemon ended with status {bus.returncode}")
        try:
            received += os.read(read, 4096)
        except BlockingIOError:
            pass
        return received.endswith(b"\n") and received.strip().decode()

    try:
        return wait_until("the session bus", address, 30)
    except AssertionError as error:
        raise AssertionError(f"the session bus did not start: {error}; its log {bus.log}:\n{tail(bus.log)}") from None
    finally:
        os.close(read)


def start_accessibility_bus(processes, env):
    """at-spi-bus-launcher on the session bus in env, up once it answers there."""
    launcher = processes.start("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                               env=env)

    def registered():
        if launcher.poll() is not None:
            raise GiveUp(f"at-spi-bus-launcher ended with status {launcher.returncode}")
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True)
        return answer.returncode == 0 and "unix:" in answer.stdout

    try:
        wait_until("the accessibility bus", registered, 30)
    except AssertionError as error:
        raise AssertionError(f"the accessibility bus did not start: {error}; its log {launcher.log}:\n"
                             f"{tail(launcher.log)}") from None
    return launcher
