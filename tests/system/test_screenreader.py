# SPDX-License-Identifier: GPL-3.0-or-later
"""What a blind user hears: the staged program in a headless German desktop
session (virtual X server, Openbox, session and accessibility buses) with
the Orca screen reader, which speaks through speech-dispatcher into a file
instead of a sound device. Driven by keyboard with xdotool, each check waits
for the speech it expects and judges everything spoken since its step began:
 - at start, the window and the first box;
 - a box reached by Tab or Shift+Tab: its name, then its exact value, once;
 - the result announced once after "+", where the Qt in use can announce;
 - the error box's title, message and OK button, and the control that gets
   the focus back when it closes, read again: "+" when pressed by keyboard,
   the box that kept the focus (with its value) when assistive technology
   pressed "+" through its action.
A failure names what was expected and shows everything spoken, whether the
program runs, what it and Orca printed, the window with the focus and where
the logs are."""
import re
import subprocess

import pytest

from support.orca import BUTTON, ScreenReader, german_session, quoted, start_speech_dispatcher
from support.waits import WaitTimeout, wait_until

QT_VERSION = next((line for line in subprocess.run(
    ["dpkg-query", "-W", "-f=${Version}\n", "libqt6gui6*"], capture_output=True, text=True).stdout.splitlines()
    if line), "")
# Qt 6.8 (Debian 13) lets the program announce the result without moving the
# focus; Qt 6.4 (Debian 12) has no way to, and the user reads the result boxes.
QT_ANNOUNCES = subprocess.run(["dpkg", "--compare-versions", QT_VERSION, "ge", "6.8"]).returncode == 0

# 19/10 + 6/5 = 155/50, typed into the boxes in their tab order.
NUMBERS = (19, 10, 6, 5)
RESULT = (155, 50)
# The boxes with what they then hold, as Shift+Tab reaches them from "+".
BOXES_BACK_FROM_PLUS = [("Ergebnis, Nenner", 50), ("Ergebnis, Zähler", 155), ("Zahl 2, Nenner", 5),
                        ("Zahl 2, Zähler", 6), ("Zahl 1, Nenner", 10), ("Zahl 1, Zähler", 19)]

# Assistive technology presses "+" through the button's action. The press
# runs beside the check: whether Qt answers it before or only after the error
# box that it opens has closed is Qt's affair; it must end with status 0.
PRESS_BY_ACTION = """
import sys
import pyatspi

for application in pyatspi.Registry.getDesktop(0):
    if application is not None and application.name == "bruchrechner":
        for window in application:
            for control in window:
                if control.name == "Addieren":
                    control.queryAction().doAction(0)
                    sys.exit(0)
sys.exit("no control named Addieren")
"""


@pytest.fixture(scope="module")
def reader(processes, xserver, window_manager, session_bus, tmp_path_factory):
    work = tmp_path_factory.mktemp("screenreader")
    spoken = processes.log_dir / "spoken.txt"
    env = start_speech_dispatcher(processes, german_session(work, xserver.env), work, spoken)
    print(f"Qt {QT_VERSION}: {'announces' if QT_ANNOUNCES else 'cannot announce'} the result")
    return ScreenReader(processes, env, spoken, xserver)


@pytest.fixture
def calculator(reader, xserver, staged, apps):
    calculator = Calculator(reader, xserver, apps, staged / "usr/bin/bruchrechner")
    yield calculator
    # Qt's accessibility bridge warns when the screen reader answers a key
    # event late, as it may on a busy machine; that is told, not judged here.
    if calculator.app is not None:
        print(f"the program printed {len(calculator.app.log.read_text(errors='replace').splitlines())} lines "
              f"(Qt's accessibility bridge): {calculator.app.log}")
    reader.program = None


class Calculator:
    """The program, driven by keyboard while Orca speaks."""

    def __init__(self, reader, xserver, apps, program):
        self.reader, self.xserver, self.apps, self.program = reader, xserver, apps, program
        self.app = None

    def _start(self, name):
        # Qt would otherwise ask once at start whether a screen reader runs,
        # and may ask before Orca has said so.
        self.app = self.apps.start(name, [str(self.program)],
                                   env=dict(self.reader.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        self.reader.program = self.app

    def start(self):
        """Starts the program: the window and the first box are announced."""
        self.reader.quiet()
        start = self.reader.mark()
        self._start("bruchrechner")
        # Even with its listeners registered, Orca on a busy machine has once
        # been heard to say nothing at all of a window that opened and took
        # the focus. Silence is Orca's, not the program's: the program starts
        # once more. What is spoken, and anything spoken wrong, is judged as
        # it is.
        try:
            wait_until("Orca to say anything of the program's start",
                       lambda: self.reader.since(start) or self.app.poll() is not None, 30)
        except WaitTimeout:
            print(f"Orca said nothing in 30 s of the program's start (window with the focus: "
                  f"'{self.reader.focused_window()}'); it starts once more")
            self.apps.stop(self.app)
            start = self.reader.mark()
            self._start("bruchrechner-again")
        spoken = self.step("start", start, r"^Zahl 1, Zähler Text\.$")
        assert any(re.fullmatch(r"Form1 Rahmen\.?", line) for line in spoken), \
            self.reader.report(f"start: expected the window announced as 'Form1 Rahmen.', spoken: {quoted(spoken)}")

    def step(self, step, start, pattern, failed=lambda: None):
        spoken = self.reader.wait_for(start, pattern, step, failed=failed)
        print(f"{step + ':':32} {quoted(spoken)}")
        return spoken

    def key(self, keys, pattern, step=None):
        """Presses keys (one or more, space-separated) and waits for speech matching pattern."""
        start = self.reader.mark()
        self.xserver.xdotool("key", *keys.split())
        return self.step(step or keys, start, pattern)

    def type(self, text):
        self.xserver.xdotool("type", text)

    def enter_and_add(self):
        """Types 19/10 + 6/5 and presses "+" by keyboard; where Qt can, the
        result is announced, once. The focus is then on "+"."""
        for number in NUMBERS[:-1]:
            self.type(str(number))
            self.key("Tab", r".* Text\.$", f"{number}, Tab")
        self.type(str(NUMBERS[-1]))
        self.key("Tab Tab Tab", rf"^Addieren {BUTTON}\.$", f"{NUMBERS[-1]}, Tab Tab Tab")
        if QT_ANNOUNCES:
            announcement = f"Ergebnis: {RESULT[0]} durch {RESULT[1]}"
            spoken = self.key("space", f"^{announcement}", "space on +")
            count = sum(line.startswith(announcement) for line in spoken)
            assert count == 1, self.reader.report(f"space on +: expected '{announcement}' once, "
                                                  f"heard {count} times: {quoted(spoken)}")
        else:
            # Nothing is announced: Orca echoes the key, then is quiet for a while.
            self.key("space", "^Leerzeichen", "space on +")
            self.reader.quiet(1)

    def box(self, keys, name, value):
        """keys move the focus into the box name, which holds value."""
        start = self.reader.mark()
        self.xserver.xdotool("key", *keys.split())
        self.read_box(f"{keys} into {value}", start, name, value)

    def read_box(self, step, start, name, value):
        """After start the box is read with its name, then its value, once,
        and no number is spoken before the name."""
        spoken = self.step(step, start, rf"^{value}( |\.|$)")
        name_line = f"{name} Text."
        at = [i for i, line in enumerate(spoken) if line == name_line]
        assert at, self.reader.report(f"{step}: expected the box's name '{name_line}', spoken: {quoted(spoken)}")
        before = [number for line in spoken[:at[-1]] if line != name_line for number in numbers(line)]
        assert not before, self.reader.report(
            f"{step}: expected no number before '{name_line}', heard {before}: {quoted(spoken)}")
        after = [number for line in spoken[at[0] + 1:] if line != name_line for number in numbers(line)]
        assert after == [str(value)], self.reader.report(
            f"{step}: expected the number {value} once after '{name_line}', heard {after}: {quoted(spoken)}")

    def error_box(self, step, start, failed=lambda: None):
        """The error box for the x in the first box is read: title, message, OK."""
        spoken = self.step(step, start, rf"^OK {BUTTON}\.$", failed)
        for line, what in (("Alarm bruchrechner.", "its title"),
                           ("'x' ist kein gültiger Integerwert.", "its message")):
            assert line in spoken, self.reader.report(
                f"{step}: expected the error box's {what} '{line}', spoken: {quoted(spoken)}")

    def x_into_first_box(self):
        """From "+": around to the first box, which gets an x, and on to "+"."""
        self.key("Tab Tab Tab Tab Tab", rf"^{NUMBERS[0]} ausgewählt\.$", "Tab around to the first box")
        self.type("x")
        self.key("Tab Tab Tab Tab Tab Tab", rf"^Addieren {BUTTON}\.$", "x, Tab on to +")


def numbers(line):
    """The numbers in a line spoken, those inside a word left out."""
    return re.findall(r"(?<![^\W_])[0-9]+", line)


# From "+" after 19/10 + 6/5 = 155/50: Shift+Tab goes back through the boxes;
# Tab goes on through the other buttons to "Beenden" first, then around.
@pytest.mark.parametrize("key, first, boxes", [
    ("shift+Tab", None, BOXES_BACK_FROM_PLUS),
    ("Tab", "Beenden", BOXES_BACK_FROM_PLUS[::-1]),
], ids=["shift+Tab", "Tab"])
def test_box_is_read_with_name_and_value_once(calculator, key, first, boxes):
    calculator.start()
    calculator.enter_and_add()
    if first:
        calculator.key("Tab Tab Tab Tab", rf"^{first} {BUTTON}\.$", f"Tab on to {first}")
    for name, value in boxes:
        calculator.box(key, name, value)


def test_error_box_pressed_by_keyboard_gives_focus_back_to_plus(calculator, reader):
    calculator.start()
    calculator.enter_and_add()
    calculator.x_into_first_box()
    start = reader.mark()
    calculator.xserver.xdotool("key", "space")
    calculator.error_box("space on + (error)", start)
    calculator.key("Return", rf"^Addieren {BUTTON}\.$", "Return on OK")
    # The boxes read as before.
    for name, value in BOXES_BACK_FROM_PLUS[:3]:
        calculator.box("shift+Tab", name, value)


def test_error_box_pressed_by_action_gives_focus_back_to_box(calculator, reader, apps):
    """Assistive technology may also press "+" through the button's action,
    which leaves the focus where it was: in a box, which gets it back. Then
    "Beenden" ends the program."""
    calculator.start()
    calculator.enter_and_add()
    calculator.x_into_first_box()
    for name, value in BOXES_BACK_FROM_PLUS[:3]:
        calculator.box("shift+Tab", name, value)
    start = reader.mark()
    press = apps.start("press-by-action", ["/usr/bin/python3", "-c", PRESS_BY_ACTION], env=reader.env)
    calculator.error_box("+ pressed by its action", start,
                         lambda: press.poll() and f"the press by action ended with status {press.returncode}")
    start = reader.mark()
    calculator.xserver.xdotool("key", "Return")
    calculator.read_box("Return on OK", start, *BOXES_BACK_FROM_PLUS[2])
    try:
        status = wait_until("the press by action to return", lambda: press.poll() is not None and [press.returncode],
                            30)[0]
    except WaitTimeout:
        raise AssertionError(reader.report("the press by action did not return once the error box closed")) from None
    assert status == 0, reader.report(f"the press by action ended with status {status}: {press.log}")

    calculator.key("Tab Tab Tab Tab Tab Tab Tab", rf"^Beenden {BUTTON}\.$", "Tab on to Beenden")
    calculator.xserver.xdotool("key", "space")
    try:
        wait_until("Beenden to end the program", lambda: calculator.app.poll() is not None, 10)
    except WaitTimeout:
        raise AssertionError(reader.report("Beenden did not end the program")) from None
    assert calculator.app.returncode == 0, reader.report(f"exit status {calculator.app.returncode} after Beenden")
