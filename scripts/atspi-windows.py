# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what assistive technology sees of one program through AT-SPI: a
line for each of its windows and their controls, as
    depth|role|name|sensitive|text
Used by scripts/check-wayland to read the calculator without the clipboard.
    /usr/bin/python3 scripts/atspi-windows.py APPLICATION-NAME
"""
import sys

import pyatspi


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, text.characterCount)


def show(accessible, depth):
    sensitive = accessible.getState().contains(pyatspi.STATE_SENSITIVE)
    print(f"{depth}|{accessible.getRoleName()}|{accessible.name}|{int(sensitive)}|{text_of(accessible)}")
    if depth < 2:
        for child in accessible:
            if child is not None:
                show(child, depth + 1)


def main():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == sys.argv[1]:
            for window in application:
                if window is not None:
                    show(window, 1)


main()
