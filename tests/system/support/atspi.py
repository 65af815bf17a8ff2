# SPDX-License-Identifier: GPL-3.0-or-later
"""What assistive technology sees of a program through AT-SPI: its windows and
their controls, read in this process with libatspi (as a screen reader reads
them), through its GObject bindings. Without a running main loop libatspi
caches nothing: every read asks the program."""
import os
import re
import subprocess
from dataclasses import dataclass

# libatspi connects once per process, to the accessibility bus it is first
# given, and cannot connect anew (after atspi_exit() it fails): one bus per
# process, the one named here.
_connected_to = None


@dataclass(frozen=True)
class Node:
    depth: int  # 1 for a window, 2 for its controls
    role: str
    name: str
    sensitive: bool
    focused: bool
    text: str

    def __str__(self):
        states = ["insensitive", "sensitive"][self.sensitive] + ", focused" * self.focused
        return f"{'  ' * (self.depth - 1)}{self.role} {self.name!r} ({states}): {self.text!r}"


class Tree(list):
    def find(self, role, name, depth=None):
        return next((node for node in self
                     if node.role == role and node.name == name and depth in (None, node.depth)), None)

    def __str__(self):
        return "\n".join(map(str, self)) or "(nothing)"


class AtSpi:
    """The accessibility bus that the session bus in env announces."""

    def __init__(self, env):
        global _connected_to
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True, check=True)
        address = re.search(r'string "([^"]+)"', reply.stdout).group(1)
        if _connected_to not in (None, address):
            raise RuntimeError(f"AT-SPI is read on {_connected_to} in this process already, and cannot be on {address}"
                               " as well: run the module in a process of its own")
        import gi  # noqa: PLC0415 - only where AT-SPI is read

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: PLC0415

        self.atspi = Atspi
        if _connected_to is None:
            # Named outright, the bus is neither looked up on an X display nor
            # on the session bus of whoever runs the checks. libatspi reads the
            # name when it connects, which asking for the desktop makes it do;
            # the programs started afterwards are not to see it.
            saved = os.environ.get("AT_SPI_BUS_ADDRESS")
            os.environ["AT_SPI_BUS_ADDRESS"] = address
            try:
                Atspi.get_desktop(0).get_child_count()
            finally:
                os.environ.pop("AT_SPI_BUS_ADDRESS")
                if saved is not None:
                    os.environ["AT_SPI_BUS_ADDRESS"] = saved
            _connected_to = address

    def application(self, pid):
        """The application object of the program with that process id, or None."""
        desktop = self.atspi.get_desktop(0)
        return next((application for application in map(desktop.get_child_at_index, range(desktop.get_child_count()))
                     if application and _process_id(application) == pid), None)

    def tree(self, pid):
        """The windows of the program with that process id, and their controls."""
        nodes = Tree()
        Atspi = self.atspi

        def children(accessible):
            return filter(None, map(accessible.get_child_at_index, range(accessible.get_child_count())))

        def show(accessible, depth):
            text = ""
            if "Text" in accessible.get_interfaces():
                text = Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))
            states = accessible.get_state_set()
            nodes.append(Node(depth, accessible.get_role_name(), accessible.get_name(),
                              states.contains(Atspi.StateType.SENSITIVE), states.contains(Atspi.StateType.FOCUSED),
                              text))
            if depth < 2:
                for child in children(accessible):
                    show(child, depth + 1)

        for application in children(Atspi.get_desktop(0)):
            if _process_id(application) == pid:
                for window in children(application):
                    show(window, 1)
        return nodes


def _process_id(application):
    try:
        return application.get_process_id()
    except Exception:  # noqa: BLE001 - a program that has just ended
        return None
