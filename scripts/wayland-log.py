# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a Wayland client's protocol log (WAYLAND_DEBUG=client) and prints,
as shell assignments, what it tells about the client's first toplevel:
    frame     "compositor" where the compositor took the frame over
              (xdg-decoration configured server_side), "client" otherwise
    title     its first title, app_id its application id
    geometry  the first window geometry it declared, WIDTHxHEIGHT
    buffer    the size of the first buffer attached to its surface
Both log formats are read: "wl_surface@18.commit()" (libwayland up to
1.22) and "{queue} wl_surface#18.commit()" (1.23 and later).

    wayland-log.py LOG"""

import re
import shlex
import sys

OBJECT = r"[a-z_0-9]+[@#](\d+)"
REQUEST = re.compile(r"\]\s+(?:\{[^}]*\}\s+)?->\s+" + OBJECT + r"\.([a-z_]+)\((.*)\)\s*$")
EVENT = re.compile(r"\]\s+(?:\{[^}]*\}\s+)?" + OBJECT + r"\.([a-z_]+)\((.*)\)\s*$")
NEW_ID = re.compile(r"new id " + OBJECT)
REF = re.compile(OBJECT)


def main():
    facts = {"frame": "client", "title": "", "app_id": "", "geometry": "", "buffer": ""}
    surfaces = {}  # xdg_surface -> wl_surface
    toplevel = surface = xdg_surface = decoration = None
    buffers = {}  # wl_buffer -> size
    with open(sys.argv[1], errors="replace") as log:
        for line in log:
            request = REQUEST.search(line)
            if request:
                target, name, arguments = request.groups()
                ids = NEW_ID.findall(arguments)
                refs = REF.findall(arguments)
                if name == "get_xdg_surface":
                    surfaces[ids[0]] = refs[-1]
                elif name == "get_toplevel" and toplevel is None:
                    toplevel, xdg_surface, surface = ids[0], target, surfaces.get(target)
                elif name == "get_toplevel_decoration" and refs[-1] == toplevel:
                    decoration = ids[0]
                elif name == "create_buffer":
                    numbers = re.findall(r"(?<![@#\d])(-?\d+)(?=,|$)", arguments.split(",", 1)[1])
                    buffers[ids[0]] = f"{numbers[1]}x{numbers[2]}"
                elif target == toplevel and name == "set_title" and not facts["title"]:
                    facts["title"] = arguments.strip('"')
                elif target == toplevel and name == "set_app_id" and not facts["app_id"]:
                    facts["app_id"] = arguments.strip('"')
                elif target == xdg_surface and name == "set_window_geometry" and not facts["geometry"]:
                    _, _, width, height = (int(value) for value in arguments.split(","))
                    facts["geometry"] = f"{width}x{height}"
                elif target == surface and name == "attach" and not facts["buffer"] and refs:
                    facts["buffer"] = buffers.get(refs[0], "")
                continue
            event = EVENT.search(line)
            if event and event.group(1) == decoration and event.group(2) == "configure":
                facts["frame"] = "compositor" if event.group(3).strip() == "2" else "client"
    for key, value in facts.items():
        print(f"{key}={shlex.quote(value)}")


main()
