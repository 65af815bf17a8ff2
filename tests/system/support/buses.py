# SPDX-License-Identifier: GPL-3.0-or-later
"""A private session bus, and the accessibility bus (AT-SPI) launched on it."""
import subprocess

from .processes import tail
from .waits import GiveUp, wait_until


def start_session_bus(processes):
    """dbus-daemon with a session bus of its own; returns its address."""
    return processes.start_announcing("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--print-address=FD"],
                                      "the session bus", 30)[1]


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
