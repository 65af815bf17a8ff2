# SPDX-License-Identifier: GPL-3.0-or-later
"""What a blind user hears of the program in the browser: its folder, as
scripts/web built it, served on 127.0.0.1 and shown by Chromium and by
Firefox ESR, each headed in a virtual X server with a German session and
the Orca screen reader, which speaks through speech-dispatcher into a file
(support/orca.py, as on the desktop). Chromium builds its accessibility
tree from the start (--force-renderer-accessibility); Firefox when AT-SPI
asks for it. Driven by real keys with xdotool, each check waits for the
speech it expects and judges everything spoken since its step began:
 - at start, the page's title and the first box;
 - a box reached by Tab or Shift+Tab: its name, then its exact value, once;
 - the result announced once after "+", the focus staying on "+";
 - the error box's title, message and OK, each once, and "+" again when it
   closes.
A failure names what was expected and shows everything spoken, whether the
browser runs, what it and Orca printed and where the logs are."""
import json
import re

import pytest

from support.orca import BUTTON, ScreenReader, german_session, quoted, start_speech_dispatcher
from support.waits import WaitTimeout, wait_until
from support.web import Browser, Firefox

BROWSERS = ["chromium", "firefox"]

# 19/10 + 6/5 = 155/50, typed into the boxes in their tab order.
NUMBERS = (19, 10, 6, 5)
ANNOUNCEMENT = "Ergebnis: 155 durch 50"
# The boxes with what they then hold, as Shift+Tab reaches them from "+".
BOXES_BACK_FROM_PLUS = [("Ergebnis, Nenner", 50), ("Ergebnis, Zähler", 155), ("Zahl 2, Nenner", 5),
                        ("Zahl 2, Zähler", 6), ("Zahl 1, Nenner", 10), ("Zahl 1, Zähler", 19)]
MESSAGE = "'x' ist kein gültiger Integerwert."


@pytest.fixture(scope="module")
def reader(processes, xserver, window_manager, session_bus, tmp_path_factory):
    work = tmp_path_factory.mktemp("screenreader")
    spoken = processes.log_dir / "spoken.txt"
    env = start_speech_dispatcher(processes, german_session(work, xserver.env), work, spoken)
    return ScreenReader(processes, env, spoken, xserver)


def _chromium(apps, env, url):
    profile = apps.temp_dir("chromium")
    # Chromium's own interface is English here: it offers to translate the
    # German page, in a bubble that Orca reads, unless translation is off.
    (profile / "Default").mkdir()
    (profile / "Default/Preferences").write_text(json.dumps({"translate": {"enabled": False}}))
    return apps.start("chromium", [
        "chromium", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu", "--force-renderer-accessibility",
        f"--user-data-dir={profile}", "--lang=de", "--window-position=0,0", "--window-size=1024,768",
        "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-features=Translate", "--password-store=basic",
        url], env=env)


def _firefox(apps, env, url):
    profile = apps.temp_dir("firefox")
    preferences = {key: value for key, value in Firefox.PREFERENCES.items() if not key.startswith("marionette")}
    preferences.update({"intl.accept_languages": "de", "browser.aboutwelcome.enabled": False,
                        "browser.startup.page": 0, "datareporting.policy.firstRunURL": "",
                        "browser.tabs.warnOnClose": False, "browser.sessionstore.resume_from_crash": False})
    (profile / "user.js").write_text("".join(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n"
                                             for key, value in preferences.items()))
    return apps.start("firefox", ["firefox-esr", "--no-remote", "--profile", str(profile), "--width", "1024",
                                  "--height", "768", url], env=env)


@pytest.fixture(params=BROWSERS)
def page(request, reader, xserver, server, apps):
    """The page freshly loaded in a browser of its own, which has the focus;
    Orca has read the page's title and the program's first box."""
    reader.quiet()
    start = reader.mark()
    # The browser opens empty; once Orca has read its window, the user
    # types the page's address. A page that loads before Orca has found the
    # window is never announced, nor its title read.
    browser = (_chromium if request.param == "chromium" else _firefox)(apps, reader.env, "about:blank")
    reader.program = browser
    page = Page(request.param, reader, xserver, browser)
    try:
        page.step("start", start, r".*Rahmen", timeout=90)
        reader.quiet(1)
        start = reader.mark()
        xserver.xdotool("key", "--delay", "150", "ctrl+l")
        reader.quiet()
        xserver.xdotool("type", "--delay", "50", server.url)
        reader.quiet()
        xserver.xdotool("key", "Return")
        # Orca says that the page has loaded, with its title, and reads it
        # in its browse mode, where typed digits are its own keys, and the
        # first box, which the program gives the focus. The user tabs into
        # a box, which turns on Orca's focus mode: into the first box where
        # the program has not yet given it the browser's focus, else into
        # the second, and back.
        page.step("page loaded, with its title", start, r"Laden von Bruchrechner abgeschlossen", timeout=90)
        page.step("the first box", start, r".*Zahl 1, Zähler", timeout=60)
        reader.quiet(2)
        tabbed = page.key("Tab", r".*Zahl 1, (Zähler|Nenner)", "Tab into a box")
        if any("Zahl 1, Nenner" in line for line in tabbed):
            page.key("shift+Tab", r".*Zahl 1, Zähler", "Shift+Tab back to the first box")
        yield page
    finally:
        reader.program = None
        apps.stop(browser)


class Page:
    """The program in a browser, driven by keyboard while Orca speaks."""

    def __init__(self, name, reader, xserver, browser):
        self.name, self.reader, self.xserver, self.browser = name, reader, xserver, browser

    def spoken_since(self, start):
        return [line.translate(Browser.ISOLATES) for line in self.reader.since(start)]

    def step(self, step, start, pattern, timeout=30):
        """What was spoken since start, once a line matches pattern, without
        the marks that keep typed text apart (support/web.py)."""
        spoken = [line.translate(Browser.ISOLATES)
                  for line in self.reader.wait_for(start, pattern, f"{self.name}: {step}", timeout=timeout)]
        print(f"{self.name}: {step + ':':32} {quoted(spoken)}")
        return spoken

    def key(self, keys, pattern, step=None):
        """Presses keys (space-separated) and waits for speech matching pattern."""
        start = self.reader.mark()
        self.xserver.xdotool("key", "--delay", "150", *keys.split())
        return self.step(step or keys, start, pattern)

    def type(self, text):
        self.xserver.xdotool("type", "--delay", "100", text)
        self.reader.quiet()

    def enter(self):
        """Types 19/10 + 6/5 and moves on to "+"."""
        for number in NUMBERS[:-1]:
            self.type(str(number))
            self.key("Tab", r".*(Zahl|Ergebnis)", f"{number}, Tab")
        self.type(str(NUMBERS[-1]))
        self.key("Tab Tab Tab", rf".*Addieren {BUTTON}", f"{NUMBERS[-1]}, Tab Tab Tab")

    def box(self, keys, name, value):
        """keys move the focus into the box name, which holds value: it is
        read with its name, then its value, once; no number comes before
        the name."""
        step = f"{keys} into {value}"
        start = self.reader.mark()
        self.xserver.xdotool("key", keys)
        spoken = self.step(step, start, rf".*\b{value}\b")
        text = "\n".join(spoken)
        at = text.find(name)
        assert at >= 0, self.reader.report(f"{self.name}: {step}: expected the box's name '{name}', "
                                           f"spoken: {quoted(spoken)}")
        before = numbers(text[:at])
        assert not before, self.reader.report(
            f"{self.name}: {step}: expected no number before '{name}', heard {before}: {quoted(spoken)}")
        after = numbers(text[at + len(name):].replace(name, ""))
        assert after == [str(value)], self.reader.report(
            f"{self.name}: {step}: expected the number {value} once after '{name}', heard {after}: "
            f"{quoted(spoken)}")


def numbers(text):
    """The numbers in what was spoken, those inside a word left out."""
    return re.findall(r"(?<![^\W_])[0-9]+", text)


def once(page, step, spoken, text):
    count = sum(line.count(text) for line in spoken)
    assert count == 1, page.reader.report(f"{page.name}: {step}: expected '{text}' once, heard {count} times: "
                                          f"{quoted(spoken)}")


# Where Orca, as last heard, reads something else than it should: by check
# and browser, what it said, and which failure that is: of the reading
# alone (Misread; every other failure of the check stays one) or of the
# check as a whole. Each is a strict expected failure, which fails once
# Orca reads what it should.
KNOWN = {
    # Right after the box has shown and OK has the focus, Chromium tells
    # that OK lost the focus and the page's document has it.
    ("error box", "chromium"): ("Orca says 'Alarm bruchrechner.' \"'x' ist kein gültiger Integerwert.\" 'OK Knopf.', "
                                "then the title and the message once more as Chromium reports the focus on the "
                                "page's document, and after Return on OK nothing more ('Addieren Knopf.' not "
                                "within 30 s)", AssertionError),
    ("error box", "firefox"): ("Orca says the message and 'OK Knopf.' but not the title 'bruchrechner'", None),
}


class Misread(AssertionError):
    """Orca reads a known check otherwise than it should."""


def known(request, check):
    reason, raises = KNOWN.get((check, request.node.callspec.params["page"]), (None, None))
    if reason:
        request.applymarker(pytest.mark.xfail(strict=True, raises=raises or Misread, reason=reason))


def test_result_announced_once_and_the_focus_stays_on_plus(request, page):
    known(request, "result")
    page.enter()
    spoken = page.key("space", f".*{ANNOUNCEMENT}", "space on +")
    once(page, "space on +", spoken, ANNOUNCEMENT)
    # The focus is still on "+": Shift+Tab reaches the last result box.
    page.box("shift+Tab", *BOXES_BACK_FROM_PLUS[0])


# From "+" after 19/10 + 6/5 = 155/50: Shift+Tab goes back through the boxes,
# Tab from the first box forward through them.
@pytest.mark.parametrize("key", ["shift+Tab", "Tab"])
def test_box_is_read_with_name_and_value_once(request, page, key):
    known(request, key)
    page.enter()
    page.key("space", r".*", "space on +")
    if key == "Tab":
        page.key("shift+Tab " * 6, rf".*\b{NUMBERS[0]}\b", "Shift+Tab back to the first box")
    boxes = BOXES_BACK_FROM_PLUS if key == "shift+Tab" else BOXES_BACK_FROM_PLUS[-2::-1]
    for name, value in boxes:
        page.box(key, name, value)


def test_error_box_read_once_and_the_focus_back_on_plus(request, page):
    known(request, "error box")
    page.type("x")
    page.key("Tab " * 6, rf".*Addieren {BUTTON}", "x, Tab on to +")
    start = page.reader.mark()
    page.xserver.xdotool("key", "space")
    spoken = page.step("space on + (error)", start, rf".*OK {BUTTON}")
    try:
        assert any("bruchrechner" in line for line in spoken), page.reader.report(
            f"{page.name}: expected the error box's title 'bruchrechner', spoken: {quoted(spoken)}")
        once(page, "space on + (error)", spoken, MESSAGE)
        once(page, "space on + (error)", spoken, "OK")
    except AssertionError as misread:
        reading = misread
    else:
        reading = None
    # The box closes and "+" has the focus again, however it was read.
    page.key("Return", rf".*Addieren {BUTTON}", "Return on OK")
    if reading:
        raise Misread(str(reading))
