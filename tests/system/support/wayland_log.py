# SPDX-License-Identifier: GPL-3.0-or-later
"""A Wayland client's protocol log (WAYLAND_DEBUG=client), read as what it
tells of the client's toplevel windows: their titles, app ids, parents,
declared geometry, first buffer, who draws their frame, whether a frame of
theirs has been committed, and how often the keyboard entered them.

Both log formats are read: "wl_surface@18.commit()" (libwayland up to 1.22)
and "{queue} wl_surface#18.commit()" (1.23 and later). Object ids are reused
once an object is destroyed, so every id is resolved when its line is read.
"""
import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

# [stamp] {queue} -> object@id.request(arguments)    or, for an event, no arrow
MESSAGE = re.compile(r"^\[ *\d+\.\d+\]\s+(?:\{[^}]*\}\s+)?(->\s+)?([a-z_0-9]+)[@#](\d+)\.([a-z_0-9]+)\((.*)\)\s*$")
PROTOCOL_LINE = re.compile(r"^\[ *\d+\.\d+\] ")
NEW_ID = re.compile(r"new id [a-z_0-9]+[@#](\d+)")
REF = re.compile(r"(?<!new id )\b[a-z_0-9]+[@#](\d+)")
NUMBER = re.compile(r"(?<![@#\d])-?\d+(?=,|$)")

# zxdg_toplevel_decoration_v1's modes
SERVER_SIDE = "2"


@dataclass(eq=False)
class Toplevel:
    id: str
    surface: str
    xdg_surface: str
    title: str = ""  # the first one set
    app_id: str = ""  # the first one set
    parent: Optional["Toplevel"] = None  # the last one set
    geometry: str = ""  # the first window geometry declared, WIDTHxHEIGHT
    buffer: str = ""  # the size of the first buffer attached, WIDTHxHEIGHT
    frame: str = "client"  # "compositor" once its decoration is configured server side
    shown: bool = False  # a commit of its surface with a buffer attached
    keyboard_enters: int = 0
    attached: bool = field(default=False, repr=False)


class ProtocolLog:
    def __init__(self, text):
        self.toplevels = []
        xdg_surfaces = {}  # xdg_surface id -> wl_surface id
        toplevels = {}  # xdg_toplevel id -> Toplevel
        by_xdg_surface = {}  # xdg_surface id -> Toplevel
        by_surface = {}  # wl_surface id -> Toplevel
        decorations = {}  # zxdg_toplevel_decoration_v1 id -> Toplevel
        buffers = {}  # wl_buffer id -> WIDTHxHEIGHT
        if not text.endswith("\n"):
            text = text[:text.rfind("\n") + 1]  # a line still being written
        for line in text.splitlines():
            message = MESSAGE.match(line)
            if not message:
                continue
            request, interface, target, name, arguments = message.groups()
            new_ids = NEW_ID.findall(arguments)
            refs = REF.findall(arguments)
            if not request:
                if name == "configure" and target in decorations:
                    decorations[target].frame = "compositor" if arguments.strip() == SERVER_SIDE else "client"
                elif interface == "wl_keyboard" and name == "enter" and refs and refs[0] in by_surface:
                    by_surface[refs[0]].keyboard_enters += 1
                continue
            if name == "get_xdg_surface":
                xdg_surfaces[new_ids[0]] = refs[-1]
            elif name == "get_toplevel" and target in xdg_surfaces:
                toplevel = Toplevel(new_ids[0], xdg_surfaces[target], target)
                self.toplevels.append(toplevel)
                toplevels[toplevel.id] = by_xdg_surface[target] = by_surface[toplevel.surface] = toplevel
            elif name == "get_toplevel_decoration" and refs and refs[-1] in toplevels:
                decorations[new_ids[0]] = toplevels[refs[-1]]
            elif name == "create_buffer" and new_ids:
                numbers = NUMBER.findall(arguments.split(",", 1)[1])
                buffers[new_ids[0]] = f"{numbers[1]}x{numbers[2]}"
            elif target in toplevels and name in ("set_title", "set_app_id"):
                toplevel = toplevels[target]
                attribute = name[4:]
                if not getattr(toplevel, attribute):
                    setattr(toplevel, attribute, arguments.strip('"'))
            elif target in toplevels and name == "set_parent":
                toplevels[target].parent = toplevels.get(refs[0]) if refs else None
            elif target in by_xdg_surface and name == "set_window_geometry":
                toplevel = by_xdg_surface[target]
                if not toplevel.geometry:
                    _, _, width, height = (int(value) for value in arguments.split(","))
                    toplevel.geometry = f"{width}x{height}"
            elif target in by_surface and name == "attach" and refs:
                toplevel = by_surface[target]
                toplevel.attached = True
                toplevel.buffer = toplevel.buffer or buffers.get(refs[0], "")
            elif target in by_surface and name == "commit" and by_surface[target].attached:
                by_surface[target].shown = True
            elif name == "destroy":
                for table in (toplevels, by_xdg_surface, by_surface, decorations):
                    table.pop(target, None)


def read(path):
    return ProtocolLog(Path(path).read_text(errors="replace"))


def printed(text):
    """What the client printed besides its protocol log."""
    return "\n".join(line for line in text.splitlines() if not PROTOCOL_LINE.match(line))
