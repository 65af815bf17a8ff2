# SPDX-License-Identifier: GPL-3.0-or-later
"""The calculator driven in a real X server with a window manager, as a
user with a mouse and keyboard drives it."""
import time

from .waits import scaled, wait_until

# Qt's own command-line options, each of which would change the window, read
# a file or run the program elsewhere if the program passed them on to Qt.
# The style sheet is a pipe that nobody writes: reading it would hang.
def qt_options(fifo):
    return ["-qwindowtitle", "Evil", "-qwindowgeometry", "200x100+300+300", "-name", "evil",
            "-reverse", "-stylesheet", str(fifo), "-platform", "offscreen", "-display", ":99"]


def one_half_plus_one_third(xserver, processes, wm, program, args=(), screenshot=None):
    """Starts the program, checks its window, types 1/2 and 1/3, clicks "+",
    reads 5/6 back, closes it with the close box: status 0, nothing printed."""
    app = processes.start("bruchrechner", [str(program), *args], env=xserver.env)
    win = xserver.wait_for_window("^Form1$")
    assert xserver.prop(win, "WM_CLASS") == 'WM_CLASS(STRING) = "bruchrechner", "bruchrechner"'
    assert xserver.prop(win, "_NET_WM_ICON_NAME") == '_NET_WM_ICON_NAME(UTF8_STRING) = "bruchrechner"'

    # The window manager frames the window, then the program fits its client
    # area to the frame.
    try:
        geometry = wait_until("the frame at 0,0 566x209",
                              lambda: (g := xserver.geometry(win)).outer == "0,0 566x209" and g, 5)
    except AssertionError:
        assert wm.poll() is None, "the window manager has ended"
        raise AssertionError(f"outer frame is {xserver.geometry(win).outer}, not 0,0 566x209") from None
    x, y = geometry.x, geometry.y

    # The focus starts in the first box; Tab walks the boxes.
    # (xdotool's "type" takes every argument after it as text.)
    for keys in ("1", "Tab", "2", "Tab", "1", "Tab", "3"):
        xserver.xdotool("key", keys)
    xserver.xdotool("mousemove", x + 200, y + 60, "click", 1, "mousemove", 700, 500)
    if screenshot:
        # Only a picture for the README: a moment for the result to be drawn.
        time.sleep(scaled(0.3))
        xserver.screenshot(screenshot, "566x209+0+0")
    result = f"{xserver.copy_box(x + 360, y + 79)}/{xserver.copy_box(x + 360, y + 127)}"
    assert result == "5/6", f"1/2 + 1/3 gave {result}"

    # The close box sits at the right end of the title bar.
    xserver.click(x + geometry.width + geometry.right - 12, y - geometry.top // 2)
    try:
        status = app.wait(10)
    except Exception:
        raise AssertionError("the close box did not end the program") from None
    assert status == 0, f"exit status {status}"
    printed = app.log.read_text(errors="replace")
    assert printed == "", f"the program printed: {printed}"
