# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in the browser, as scripts/web built it: its folder served on
127.0.0.1 under the page's Content-Security-Policy and driven in headless
Chromium by Selenium, through the keyboard, read back from the
accessibility tree that Chromium gives screen readers. The browser's
console stays free of errors and warnings, and no request leaves the page's
own folder."""
import hashlib
import os
import shutil

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from support.project import ROOT
from support.waits import wait_until
from support.web import WebServer, ax_nodes, ax_value, chromium, wait_for_program

DIST = ROOT / "build-web" / "dist"


@pytest.fixture(scope="module")
def server():
    assert (DIST / "bruchrechner.wasm").is_file(), f"no program in {DIST}: build it first (scripts/web)"
    served = WebServer(DIST)
    yield served
    served.stop()


@pytest.fixture(scope="module")
def browser(processes, server):
    driver = chromium(processes.log_dir)
    yield driver
    driver.quit()


def screenshot(driver, log_dir, name):
    """The page as it looks now, in the logs; with UPDATE_SCREENSHOT=1 also
    in docs/ for the README."""
    path = log_dir / name
    driver.save_screenshot(str(path))
    print(f"screenshot: {path}")
    if os.environ.get("UPDATE_SCREENSHOT") == "1":
        shutil.copy(path, ROOT / "docs" / name)


@pytest.fixture
def page(browser, server):
    """The program freshly started in the page; afterwards, the console
    must hold nothing above information."""
    wait_for_program(browser, server.url)
    browser.get_log("browser")  # what loading printed is judged by test_loads_cleanly
    yield browser
    complaints = [entry["message"] for entry in browser.get_log("browser") if entry["level"] != "INFO"]
    assert not complaints, f"the browser's console: {complaints}"


def keys(driver, *sequence):
    ActionChains(driver).send_keys(*sequence).perform()


# The program's window in the page: its frame's place and size in CSS
# pixels, and its canvas's size in pixels and in CSS pixels.
WINDOW = """
const shadow = document.getElementById('qt-shadow-container').shadowRoot;
const frame = shadow.querySelector('.qt-window').getBoundingClientRect();
const canvas = shadow.querySelector('.qt-window canvas');
return [[frame.x, frame.y, frame.width, frame.height], canvas.width, canvas.getBoundingClientRect().width,
        window.visualViewport.width, window.visualViewport.scale];
"""


def message(driver):
    """What the page says in place of the program, if anything."""
    shown = driver.find_elements(By.CSS_SELECTOR, "#message:not([hidden]) p")
    return shown[0].text if shown else None


def test_folder_is_complete_and_summed():
    sums = dict(reversed(line.split("  ", 1)) for line in (DIST / "SHA256SUMS").read_text().splitlines())
    files = sorted(path.name for path in DIST.iterdir() if path.name != "SHA256SUMS")
    assert sorted(sums) == files, "SHA256SUMS does not list exactly the folder's files"
    for name, digest in sums.items():
        assert hashlib.sha256((DIST / name).read_bytes()).hexdigest() == digest, f"{name} does not match SHA256SUMS"
    index = (DIST / "index.html").read_text()
    assert '<html lang="de">' in index and "<title>Bruchrechner</title>" in index


def test_loads_cleanly_from_its_own_origin(browser, server):
    del server.requests[:]
    wait_for_program(browser, server.url)
    complaints = [entry["message"] for entry in browser.get_log("browser") if entry["level"] != "INFO"]
    assert not complaints, f"the browser's console while loading: {complaints}"
    assert all(path.startswith("/") for path in server.requests)
    names = {role: name for role, name, _, _ in ax_nodes(browser)}
    assert not [name for name in names.values() if "Enable" in name or "Screen Reader" in name], \
        f"English in the accessibility tree: {sorted(names.values())}"


def test_calculates_by_keyboard(page, processes):
    keys(page, "1\t2\t1\t3\t")
    # From the second fraction's denominator past the result boxes to "+".
    keys(page, "\t\t ")
    wait_until("5/6 in the result boxes",
               lambda: (ax_value(page, "Ergebnis, Zähler"), ax_value(page, "Ergebnis, Nenner")) == ("5", "6"), 10)
    screenshot(page, processes.log_dir, "screenshot-web.png")


def texts(driver):
    """Every name and value in the accessibility tree, without the marks
    that keep typed text from rearranging the words around it."""
    isolates = dict.fromkeys(map(ord, "\u2066\u2067\u2068\u2069"))
    return {text.translate(isolates) for _, name, value, _ in ax_nodes(driver) for text in (name, value) if text}


def test_error_box_names_the_text_and_gives_the_focus_back(page):
    keys(page, "x\t2\t1\t3\t\t\t ")
    # Captioned by the program file's name, as the page loaded it.
    wait_until("the error box in the accessibility tree",
               lambda: {"'x' ist kein gültiger Integerwert.", "bruchrechner"} <= texts(page), 10)
    message = "'x' ist kein gültiger Integerwert."
    keys(page, "\n")
    wait_until("the error box gone", lambda: message not in texts(page), 10)
    # The focus is back on "+": the space bar presses it again.
    keys(page, " ")
    wait_until("the error box again", lambda: message in texts(page), 10)
    keys(page, "\n")
    wait_until("the error box gone again", lambda: message not in texts(page), 10)


def test_window_at_the_top_left_with_its_frame(page):
    frame, _, _, _, _ = page.execute_script(WINDOW)
    assert frame == [0, 0, 566, 209], f"the window's frame in the page: {frame}"


def test_beenden_ends_the_program_and_offers_a_new_start(page):
    # Past the six boxes and four operations to "Beenden".
    keys(page, "\t" * 10, " ")
    wait_until("the page saying that the program ended",
               lambda: message(page) == "Bruchrechner wurde beendet.", 10)
    page.find_element(By.CSS_SELECTOR, "#message button").click()
    wait_until("the program started again", lambda: ax_value(page, "Zahl 1, Zähler") is not None, 60)


def test_phone_sees_the_whole_window_sharp(browser, server, processes):
    """A phone 390 CSS pixels wide at three device pixels each."""
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
    browser.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    try:
        wait_for_program(browser, server.url)
        frame, pixels, css_width, visible_width, scale = browser.execute_script(WINDOW)
        assert frame[0] >= 0 and frame[0] + frame[2] <= visible_width, \
            f"the window {frame} does not fit the {visible_width} CSS pixels shown"
        assert 390 / visible_width == pytest.approx(scale, rel=0.01), "the page is not scaled to the screen's width"
        # Each CSS pixel shows on 3 x scale device pixels: the canvas has as many.
        assert pixels / css_width >= 3 * scale * 0.99, \
            f"the canvas has {pixels} pixels for {css_width} CSS pixels shown at {scale} of 3 device pixels each"
        screenshot(browser, processes.log_dir, "screenshot-web-phone.png")
    finally:
        browser.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def test_starts_offline_after_the_first_visit(processes):
    """Served from a server of its own (an origin of its own, whose service
    worker nothing else shares), which is stopped after the first visit."""
    own = WebServer(DIST)
    driver = chromium(processes.log_dir)
    try:
        wait_for_program(driver, own.url)
        wait_until("the service worker in control of the page",
                   lambda: driver.execute_script("return !!navigator.serviceWorker.controller"), 30)
        own.stop()
        own = None
        driver.refresh()
        wait_until("the program started without a server",
                   lambda: ax_value(driver, "Zahl 1, Zähler") is not None, 60)
        complaints = [entry["message"] for entry in driver.get_log("browser") if entry["level"] != "INFO"]
        assert not complaints, f"the browser's console: {complaints}"
    finally:
        driver.quit()
        if own:
            own.stop()
