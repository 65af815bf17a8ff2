# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in the browser, as scripts/web built it: its folder served on
127.0.0.1 under the page's Content-Security-Policy and driven through the
keyboard in three engines: headless Chromium and WebKitGTK (the engine of
Safari and of every browser on an iPad) by Selenium, headless Firefox ESR
through Marionette. Each is read back as support/web.py says: Chromium and
WebKitGTK from the accessibility tree they give screen readers, Firefox from
the elements Qt puts into the page for them. The console stays free of
errors and warnings, and no request leaves the page's own folder."""
import gzip
import hashlib
import os
import shutil

import pytest
from PIL import Image

from support.project import ROOT
from support.waits import wait_until
from support.web import WebServer, start

DIST = ROOT / "build-web" / "dist"
BROWSERS = ["chromium", "webkitgtk", "firefox"]


@pytest.fixture(scope="module")
def server():
    assert (DIST / "bruchrechner.wasm").is_file(), f"no program in {DIST}: build it first (scripts/web)"
    served = WebServer(DIST)
    yield served
    served.stop()


@pytest.fixture(scope="module")
def desktop(xserver, session_bus):
    """What WebKitGTK's browser runs in: it has no headless mode, and gives
    screen readers the page on the accessibility bus."""
    return xserver.env


@pytest.fixture(scope="module", params=BROWSERS)
def browser(request, processes, desktop, server):
    """Each browser in turn, for all of the module's checks in it."""
    started = start(request.param, processes, desktop)
    print(f"{started.name}: {started.script('return navigator.userAgent')}")
    yield started
    started.quit()


def screenshot(browser, log_dir, name):
    """The page as it looks now, in the logs; with UPDATE_SCREENSHOT=1,
    Chromium's also in docs/ for the README."""
    path = log_dir / (name if browser.name == "chromium" else name.replace(".png", f"-{browser.name}.png"))
    browser.screenshot(path)
    print(f"screenshot: {path}")
    if os.environ.get("UPDATE_SCREENSHOT") == "1" and browser.name == "chromium":
        shutil.copy(path, ROOT / "docs" / name)
    return path


@pytest.fixture
def page(browser, server):
    """The program freshly started in the page; afterwards, the console
    must hold nothing above information."""
    browser.load(server.url)
    browser.complaints()  # what loading printed is judged by test_loads_cleanly
    yield browser
    complaints = browser.complaints()
    assert not complaints, f"{browser.name}'s console: {complaints}"


# The program's window in the page: its frame's place and size in CSS
# pixels, and its canvas's size in pixels and in CSS pixels.
WINDOW = """
const shadow = document.getElementById('qt-shadow-container').shadowRoot;
const frame = shadow.querySelector('.qt-window').getBoundingClientRect();
const canvas = shadow.querySelector('.qt-window canvas');
return [[frame.x, frame.y, frame.width, frame.height], canvas.width, canvas.getBoundingClientRect().width,
        window.visualViewport.width, window.visualViewport.scale];
"""

# What the page says in place of the program, if anything.
MESSAGE = "const shown = document.querySelector('#message:not([hidden]) p'); return shown ? shown.textContent : null;"

BOXES = ["Zahl 1, Zähler", "Zahl 1, Nenner", "Zahl 2, Zähler", "Zahl 2, Nenner", "Ergebnis, Zähler",
         "Ergebnis, Nenner"]


def test_folder_is_complete_and_summed():
    sums = dict(reversed(line.split("  ", 1)) for line in (DIST / "SHA256SUMS").read_text().splitlines())
    files = sorted(path.name for path in DIST.iterdir() if path.name != "SHA256SUMS")
    assert sorted(sums) == files, "SHA256SUMS does not list exactly the folder's files"
    for name, digest in sums.items():
        assert hashlib.sha256((DIST / name).read_bytes()).hexdigest() == digest, f"{name} does not match SHA256SUMS"
    index = (DIST / "index.html").read_text()
    assert '<html lang="de">' in index and "<title>Bruchrechner</title>" in index


# The program file as a web server sends it, compressed: at most this many bytes.
WASM_GZIP_BUDGET = 3_000_000


def test_program_file_within_its_budget():
    program = (DIST / "bruchrechner.wasm").read_bytes()
    compressed = len(gzip.compress(program, compresslevel=9, mtime=0))
    print(f"bruchrechner.wasm: {len(program)} bytes, {compressed} with gzip")
    assert compressed <= WASM_GZIP_BUDGET, f"bruchrechner.wasm is {compressed} bytes with gzip"


def test_loads_cleanly_from_its_own_origin(browser, server):
    del server.requests[:]
    browser.load(server.url)
    complaints = browser.complaints()
    assert not complaints, f"{browser.name}'s console while loading: {complaints}"
    assert server.requests and all(path.startswith("/") for path in server.requests)
    english = [text for text in browser.texts() if "Enable" in text or "Screen Reader" in text]
    assert not english, f"English among what {browser.name} gives screen readers: {english}"


def test_calculates_by_keyboard(page, processes):
    page.keys("1\t2\t1\t3\t")
    # From the second fraction's denominator past the result boxes to "+".
    page.keys("\t\t ")
    wait_until(f"5/6 in the result boxes in {page.name}",
               lambda: (page.value("Ergebnis, Zähler"), page.value("Ergebnis, Nenner")) == ("5", "6"), 10)
    # Every box is named, and tells its value.
    assert [page.value(name) for name in BOXES] == ["1", "2", "1", "3", "5", "6"], \
        f"the boxes in {page.name}: {sorted(page.nodes())}"
    screenshot(page, processes.log_dir, "screenshot-web.png")


def test_error_box_names_the_text_and_gives_the_focus_back(page):
    page.keys("x\t2\t1\t3\t\t\t ")
    # Captioned by the program file's name, as the page loaded it.
    message = "'x' ist kein gültiger Integerwert."
    wait_until(f"the error box in {page.name}'s accessibility tree",
               lambda: {message, "bruchrechner"} <= page.texts(), 10)
    page.keys("\n")
    wait_until("the error box gone", lambda: message not in page.texts(), 10)
    # The focus is back on "+": the space bar presses it again.
    page.keys(" ")
    wait_until("the error box again", lambda: message in page.texts(), 10)
    page.keys("\n")
    wait_until("the error box gone again", lambda: message not in page.texts(), 10)


def test_window_at_the_top_left_with_its_frame_drawn(page, processes):
    frame, _, _, _, _ = page.script(WINDOW)
    assert frame == [0, 0, 566, 209], f"the window's frame in {page.name}'s page: {frame}"
    # The page is white; the window is drawn where it is, and nothing beside it.
    shot = Image.open(screenshot(page, processes.log_dir, "screenshot-web-start.png")).convert("RGB")
    assert shot.width >= 800, f"{page.name}'s screenshot is {shot.width} pixels wide"
    inside = shot.crop((0, 0, 566, 209)).getcolors(566 * 209)
    white = dict((colour, count) for count, colour in inside).get((255, 255, 255), 0)
    assert white < 0.8 * 566 * 209, f"the window's place in {page.name} is {white} of {566 * 209} pixels white"
    beside = shot.crop((600, 0, 800, 209)).getcolors(200 * 209)
    assert [colour for _, colour in beside] == [(255, 255, 255)], f"beside the window in {page.name}: {beside[:5]}"


def test_beenden_ends_the_program_and_offers_a_new_start(page):
    # Past the six boxes and four operations to "Beenden".
    page.keys("\t" * 10, " ")
    wait_until(f"{page.name}'s page saying that the program ended",
               lambda: page.script(MESSAGE) == "Bruchrechner wurde beendet.", 10)
    page.script("document.querySelector('#message button').click()")
    wait_until("the program started again", lambda: page.value("Zahl 1, Zähler") is not None, 60)


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
def test_phone_sees_the_whole_window_sharp(browser, server, processes):
    """A phone 390 CSS pixels wide at three device pixels each, as
    Chromium's DevTools protocol emulates it."""
    driver = browser.driver
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    try:
        browser.load(server.url)
        frame, pixels, css_width, visible_width, scale = browser.script(WINDOW)
        assert frame[0] >= 0 and frame[0] + frame[2] <= visible_width, \
            f"the window {frame} does not fit the {visible_width} CSS pixels shown"
        assert 390 / visible_width == pytest.approx(scale, rel=0.01), "the page is not scaled to the screen's width"
        # Each CSS pixel shows on 3 x scale device pixels: the canvas has as many.
        assert pixels / css_width >= 3 * scale * 0.99, \
            f"the canvas has {pixels} pixels for {css_width} CSS pixels shown at {scale} of 3 device pixels each"
        screenshot(browser, processes.log_dir, "screenshot-web-phone.png")
    finally:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


@pytest.mark.parametrize("name", BROWSERS)
def test_starts_offline_after_the_first_visit(name, apps, desktop):
    """Served from a server of its own (an origin of its own, whose service
    worker nothing else shares), which is stopped after the first visit, in
    a browser of its own, which then opens the page again. (Firefox's
    reload through Marionette goes past the service worker to the network:
    the check opens the address anew, as a user does.)"""
    own = WebServer(DIST)
    browser = start(name, apps, desktop)
    try:
        browser.load(own.url)
        wait_until("the service worker in control of the page",
                   lambda: browser.script("return !!navigator.serviceWorker.controller"), 30)
        own_url = own.url
        own.stop()
        own = None
        browser.load(own_url)
        complaints = browser.complaints()
        assert not complaints, f"{name}'s console: {complaints}"
    finally:
        browser.quit()
        if own:
            own.stop()


# The error box's role as each engine names it for screen readers (AT-SPI's
# for WebKitGTK, the element's for Firefox).
ALERT_ROLE = {"chromium": "alertdialog", "webkitgtk": "alert", "firefox": "alertdialog"}
BUTTONS = ["Addieren", "Subtrahieren", "Multiplizieren", "Dividieren", "Beenden"]

# Keys typed in the freshly started program ("<" for Shift+Tab), and the box
# that screen readers are then told has the focus, with its value.
FOCUS_CASES = [
    ("", "Zahl 1, Zähler", ""),
    ("5", "Zahl 1, Zähler", "5"),
    ("\t", "Zahl 1, Nenner", ""),
    ("\t7", "Zahl 1, Nenner", "7"),
    ("\t\t<", "Zahl 1, Nenner", ""),
    ("\t" * 4, "Ergebnis, Zähler", ""),
    ("\t" * 6, "Addieren", ""),
    ("\t" * 10, "Beenden", ""),
]


@pytest.mark.parametrize(("keys", "name", "value"), FOCUS_CASES)
def test_screen_readers_follow_the_focus(page, keys, name, value):
    if "<" in keys and page.name == "webkitgtk":
        # Shift+Tab as WebKitWebDriver sends it does not take the program's
        # focus back: the key is typed, but the focus stays.
        pytest.skip("Shift+Tab does not reach the program through WebKitWebDriver")
    for number, part in enumerate(keys.split("<")):
        if number:
            page.shift_tab()
        if part:
            page.keys(part)
    wait_until(f"{name!r} focused in {page.name}'s accessibility tree",
               lambda: page.focused() is not None and page.focused()[1:] == (name, value), 10)


def test_buttons_are_named_buttons(page):
    named = {(role, name) for role, name, _ in page.nodes()}
    missing = [name for name in BUTTONS if ("button", name) not in named]
    assert not missing, f"no buttons named {missing} in {page.name}: {sorted(named)}"


def test_error_box_is_an_alert_with_its_text_and_the_focus(page):
    page.keys("x\t2\t1\t3\t\t\t ")
    message = "'x' ist kein gültiger Integerwert."
    wait_until(f"the error box as an alert in {page.name}",
               lambda: page.dialogs() == [(ALERT_ROLE[page.name], "bruchrechner", message)], 10)
    assert page.focused()[:2] == ("button", "OK"), f"focused in the error box: {page.focused()}"
    page.keys("\n")
    wait_until(f"the error box gone from {page.name}, the focus back on Addieren",
               lambda: not page.dialogs() and page.focused()[1] == "Addieren", 10)
