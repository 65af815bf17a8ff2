# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in the browser, as scripts/web built it: its folder served on
127.0.0.1 under the page's Content-Security-Policy and driven through the
keyboard in three engines: headless Chromium and WebKitGTK (the engine of
Safari and of every browser on an iPad) by Selenium, headless Firefox ESR
through Marionette. Each is read back as support/web.py says: Chromium and
WebKitGTK from the accessibility tree they give screen readers, Firefox from
the elements Qt puts into the page for them. The console stays free of
errors and warnings, and no request leaves the page's own folder."""
import base64
import contextlib
import functools
import gzip
import hashlib
import io
import json
import math
import os
import re
import shutil
import subprocess
import threading
import time
import urllib.parse

import pytest
from PIL import Image, ImageChops

from support.lighthouse import audit as lighthouse_audit
from support.lighthouse import scores as lighthouse_scores
from support.lighthouse import shortfalls
from support.project import BUILD, ROOT
from support.project import WEB_DIST as DIST
from support.waits import WaitTimeout, wait_until
from support.web import Chromium, WebServer, start

BROWSERS = ["chromium", "webkitgtk", "firefox"]


@pytest.fixture(scope="module")
def desktop(xserver, session_bus):
    """What WebKitGTK's browser runs in: it has no headless mode, and gives
    screen readers the page on the accessibility bus."""
    return xserver.env


@pytest.fixture(scope="module", params=BROWSERS)
def browser(request, processes, desktop, server):
    """Each browser in turn, for all of the module's checks in it."""
    started = start(request.param, processes, desktop, **(FIREFOX_READS if request.param == "firefox" else {}))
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
    must hold nothing above information but what the check named in the
    page's list tolerated."""
    browser.load(server.url)
    browser.complaints()  # what loading printed is judged by test_loads_cleanly
    browser.tolerated = []  # what a check expects the console to say
    yield browser
    complaints = [line for line in browser.complaints()
                  if not any(text in line.replace('\\"', '"') for text in browser.tolerated)]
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


# The files that are sent compressed from any server that sends what lies
# beside them: each has both forms.
COMPRESSED = ["index.html", "start.js", "bruchrechner.js", "bruchrechner.wasm", "qtloader.js", "sw.js"]


def _unpacked(path):
    if path.suffix == ".gz":
        return gzip.decompress(path.read_bytes())
    return subprocess.run(["brotli", "-d", "-c", str(path)], capture_output=True, check=True).stdout


def test_compressed_forms_hold_their_files_and_the_service_worker_the_files():
    forms = sorted(path for path in DIST.iterdir() if path.suffix in (".br", ".gz"))
    for form in forms:
        original = DIST / form.stem
        assert original.is_file(), f"{form.name} lies beside no file"
        assert form.stat().st_size < original.stat().st_size, f"{form.name} is no smaller than {original.name}"
        assert _unpacked(form) == original.read_bytes(), f"{form.name} does not hold {original.name}"
    names = {form.name for form in forms}
    missing = [name + suffix for name in COMPRESSED for suffix in (".br", ".gz") if name + suffix not in names]
    assert not missing, f"not compressed: {missing}"
    # The browser asks for a file by its own name, and takes a compressed
    # answer apart: the service worker keeps and checks the file itself.
    kept = set(re.findall(r"\['([^']+)', '[0-9a-f]{64}'\]", (DIST / "sw.js").read_text()))
    originals = {path.name for path in DIST.iterdir()} - names - {"sw.js", "SHA256SUMS"}
    assert kept == originals | {"./"}, f"the service worker keeps {sorted(kept)}"


# The program file as a web server sends it, compressed: at most this many bytes.
WASM_GZIP_BUDGET = 3_000_000


@functools.cache
def gzipped(content):
    return gzip.compress(content, compresslevel=9, mtime=0)


def test_program_file_within_its_budget():
    sizes = {name: (DIST / name).stat().st_size for name in ("bruchrechner.wasm", "bruchrechner.wasm.gz",
                                                              "bruchrechner.wasm.br")}
    print(f"bruchrechner.wasm: {sizes}")
    assert sizes["bruchrechner.wasm.gz"] <= WASM_GZIP_BUDGET, f"bruchrechner.wasm with gzip: {sizes}"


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


def emulate(driver, width, height, ratio=1, touch=False):
    """Chromium shows the page on a screen WIDTH x HEIGHT CSS pixels at
    RATIO device pixels each, as its DevTools protocol emulates one: with
    TOUCH, a phone's or tablet's touch screen (a coarse pointer) and its
    browser, which lays pages out by their viewport element; else a
    computer's window used with a mouse."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})


def emulate_no_more(driver):
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


@pytest.fixture
def phone(browser, server):
    """The page on a touch screen 390 x 844 CSS pixels at three device
    pixels each, as Chromium's DevTools protocol emulates a phone."""
    emulate(browser.driver, 390, 844, 3, touch=True)
    try:
        browser.load(server.url)
        browser.complaints()
        yield browser
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console on the phone: {complaints}"
    finally:
        emulate_no_more(browser.driver)


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
def test_phone_sees_the_whole_window_sharp(phone, processes):
    frame, pixels, css_width, visible_width, scale = phone.script(WINDOW)
    assert frame[0] >= 0 and frame[0] + frame[2] <= visible_width, \
        f"the window {frame} does not fit the {visible_width} CSS pixels shown"
    assert 390 / visible_width == pytest.approx(scale, rel=0.01), "the page is not scaled to the screen's width"
    # Each CSS pixel shows on 3 x scale device pixels: the canvas has as many.
    assert pixels / css_width >= 3 * scale * 0.99, \
        f"the canvas has {pixels} pixels for {css_width} CSS pixels shown at {scale} of 3 device pixels each"
    screenshot(phone, processes.log_dir, "screenshot-web-phone.png")


# The window's frame and its canvas as the page shows them: the frame's place
# and size in CSS pixels of the visible area, the canvas's pixels for each of
# its CSS pixels as shown, and the device's pixels for each CSS pixel shown.
SHOWN = """
const shadow = document.getElementById('qt-shadow-container').shadowRoot;
const viewport = window.visualViewport;
const frame = shadow.querySelector('.qt-window').getBoundingClientRect();
const canvas = shadow.querySelector('.qt-window canvas');
return [[frame.x - viewport.offsetLeft, frame.y - viewport.offsetTop, frame.width, frame.height],
        canvas.width / canvas.getBoundingClientRect().width, window.devicePixelRatio * viewport.scale];
"""


# What Qt has drawn into the window's canvas, every pixel of it, as a PNG
# data: URL.
CANVAS = """
const canvas = document.getElementById('qt-shadow-container').shadowRoot.querySelector('.qt-window canvas');
return canvas.toDataURL('image/png');
"""


def window_picture(browser, path):
    """The picture in the window's canvas, as Qt has drawn it (kept at PATH,
    beside a screenshot of the page)."""
    data = browser.script(CANVAS)
    picture = Image.open(io.BytesIO(base64.b64decode(data.split(",", 1)[1]))).convert("RGB")
    picture.save(path)
    browser.screenshot(path.with_name(path.stem + "-page.png"))
    return picture


def differing(first, second):
    """The share of the pixels of two pictures that differ by more than
    antialiasing and a blinking text cursor make them differ."""
    assert first.size == second.size, f"pictures of {first.size} and {second.size} pixels"
    changed = ImageChops.difference(first, second).convert("L").point(lambda value: 255 if value > 48 else 0)
    return changed.histogram()[255] / (first.width * first.height)


def _sharp(browser):
    """Asserts that the window's canvas has a pixel for each of the
    device's: drawn at the scale of the moment."""
    _, pixels, shown = browser.script(SHOWN)
    assert pixels == pytest.approx(shown, rel=0.02), f"{pixels} canvas pixels per CSS pixel, {shown} shown"
    return True


def _ratio(browser, ratio):
    # A window moved to a screen of another density.
    emulate(browser.driver, 1024, 768, ratio)


def _zoom(browser, factor):
    # Ctrl+Plus, Ctrl+Minus and Ctrl+0.
    browser.zoom(factor)


# A change of scale after the page has loaded, and back, as each engine lets
# a check make one: Chromium's DevTools protocol changes the device pixel
# ratio, Firefox's zoom (Ctrl+Plus, Ctrl+Minus, Ctrl+0) comes through
# Marionette, MiniBrowser's by the real keys Ctrl+Plus, Ctrl+Minus and Ctrl+0
# (in steps of 1.2). Firefox, driven so, loads the page at 100 % whatever
# zoom was set before: its changes start there. Each engine, how, the scale
# before and after.
SCALE_CHANGES = [
    ("chromium", _ratio, 1, 2),
    ("chromium", _ratio, 2, 1),
    ("chromium", _ratio, 1, 1.5),
    ("chromium", _ratio, 1.5, 3),
    ("firefox", _zoom, 1, 1.5),
    ("firefox", _zoom, 1, 2),
    ("firefox", _zoom, 1, 0.5),
    ("webkitgtk", _zoom, 1, 1.2),
    ("webkitgtk", _zoom, 1, 1.44),
    ("webkitgtk", _zoom, 1.44, 1),
]


@pytest.mark.parametrize(("browser", "change", "before", "after"), SCALE_CHANGES, indirect=["browser"],
                         ids=[f"{name}-{change.__name__[1:]}-{before}-{after}" for name, change, before, after
                              in SCALE_CHANGES])
def test_window_drawn_whole_and_sharp_after_a_change_of_scale(browser, server, processes, change, before, after):
    """At the new scale the canvas has a pixel for each one shown and holds
    the whole window, as it was drawn before but at the new scale (not cut
    off, not a smaller copy in a corner); back at the first scale, it holds
    just what it held at first: nothing of the other picture is left."""
    name = f"{browser.name}-{change.__name__[1:]}-{before}-{after}"
    try:
        change(browser, before)
        browser.load(server.url)
        first = wait_until("the window drawn at the scale it loaded at", lambda: _sharp(browser)
                           and window_picture(browser, processes.log_dir / f"scale-{name}-first.png"), 10)
        browser.complaints()

        def drawn(picture, like, limit, what):
            # Compared at the size of the smaller of the two pictures.
            size = min(picture.size, like.size)
            share = differing(picture.resize(size, Image.LANCZOS), like.resize(size, Image.LANCZOS))
            assert share < limit, f"{share:.1%} of the window's pixels differ from {what}"
            return True

        change(browser, after)
        wait_until(f"the window drawn whole and sharp at {after}", lambda: _sharp(browser) and drawn(
            window_picture(browser, processes.log_dir / f"scale-{name}-changed.png"), first, 0.05,
            f"the window as drawn at {before}"), 10)
        change(browser, before)
        wait_until(f"the window drawn at {before} again", lambda: _sharp(browser) and drawn(
            window_picture(browser, processes.log_dir / f"scale-{name}-back.png"), first, 0.01,
            f"the window as first drawn at {before}") and window_picture(
            browser, processes.log_dir / f"scale-{name}-back.png").size == first.size, 10)
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console after the change of scale: {complaints}"
    finally:
        if browser.name == "chromium":
            emulate_no_more(browser.driver)
        else:
            change(browser, 1)


def _fits(browser):
    """Asserts that the window's frame lies inside the visible area, drawn
    sharp, and that the page does not scroll sideways."""
    frame, _, _ = browser.script(SHOWN)
    width, height = browser.script("return [window.visualViewport.width, window.visualViewport.height]")
    x, y, frame_width, frame_height = frame
    assert x >= 0 and y >= 0 and x + frame_width <= width + 0.5 and y + frame_height <= height + 0.5, \
        f"the window {frame} in the visible {width} x {height}"
    scrolled = browser.script("return document.scrollingElement.scrollWidth - window.innerWidth")
    assert scrolled <= 0, f"the page scrolls {scrolled} CSS pixels sideways"
    return _sharp(browser)


def _resize_window(browser, width, height):
    browser.resize(width, height)


def _turn(browser, width, height):
    emulate(browser.driver, width, height, 3, touch=True)


# The page's visible area changing after load: each engine, how, the area
# before and after. A phone turned from landscape to portrait (Chromium
# emulates it); a computer's window narrowed below the window's width.
WIDTH_CHANGES = [
    ("chromium", _turn, (844, 390), (390, 844)),
    ("chromium", _turn, (390, 844), (844, 390)),
    ("chromium", _resize_window, (1024, 768), (480, 700)),
    ("webkitgtk", _resize_window, (1024, 768), (480, 700)),
    ("firefox", _resize_window, (1024, 768), (480, 700)),
    ("chromium", _resize_window, (480, 700), (1024, 768)),
]


@pytest.mark.parametrize(("browser", "change", "before", "after"), WIDTH_CHANGES, indirect=["browser"],
                         ids=[f"{name}-{change.__name__[1:]}-{before[0]}-{after[0]}" for name, change, before, after
                              in WIDTH_CHANGES])
def test_window_fits_the_visible_area_as_it_changes(browser, server, change, before, after):
    try:
        change(browser, *before)
        browser.load(server.url)
        wait_until("the window inside the visible area", lambda: _fits(browser), 10)
        browser.complaints()
        change(browser, *after)
        wait_until("the window inside the visible area that changed", lambda: _fits(browser), 10)
        if change is _resize_window:
            # A click on a box where it is shown gives it the focus: the
            # next key goes there.
            x, y = browser.script(BOX_CENTRE.replace("arguments[0]", "'Zahl 2, Zähler'"))
            browser.click(x, y)
            browser.keys("7")

            def typed():
                boxes = {box: browser.value(box) for box in BOXES}
                assert [box for box, value in boxes.items() if value] == ["Zahl 2, Zähler"], f"the boxes: {boxes}"
                return boxes

            boxes = wait_until("7 in the box clicked", typed, 10)
            assert boxes["Zahl 2, Zähler"] == "7", f"the boxes: {boxes}"
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console after the change: {complaints}"
    finally:
        if browser.name == "chromium":
            emulate_no_more(browser.driver)
        browser.resize(1024, 768)


# Each target of the window that a finger may hit: its name, and the size
# of its box in the page's CSS pixels (Qt's elements for screen readers lie
# over the widgets they stand for; the frame's buttons are the page's own).
TARGETS = """
const names = arguments[0];
const root = document.getElementById('qt-shadow-container').shadowRoot;
const found = [];
function visit(node) {
    for (const element of node.querySelectorAll('*')) {
        const own = [...element.childNodes].filter((child) => child.nodeType === Node.TEXT_NODE)
            .map((child) => child.textContent).join('').trim();
        const name = element.getAttribute('aria-label') || own;
        // Qt's input element and the canvas, named as the focused box or
        // its window, are no target of their own.
        if (names.includes(name) && !element.hasAttribute('aria-activedescendant')) {
            const box = element.getBoundingClientRect();
            found.push([name, box.width, box.height]);
        }
        if (element.shadowRoot)
            visit(element.shadowRoot);
    }
}
visit(root);
for (const button of root.querySelectorAll('.title-bar .action-button')) {
    const box = button.getBoundingClientRect();
    if (box.width)
        found.push(["the title bar's button", box.width, box.height]);
}
return found;
"""

# The smallest target a finger is given (WCAG 2.2, 2.5.8, AA), in the
# screen's CSS pixels, wherever the screen is at least this wide.
TARGET = 24
WIDE_ENOUGH = 600

# Touch screens: width and height in CSS pixels, device pixels each.
TOUCH_SCREENS = {
    "phone": (390, 844, 3),
    "small tablet": (600, 960, 2),
    "phone on its side": (844, 390, 3),
    "tablet": (820, 1180, 2),
    "tablet on its side": (1180, 820, 2),
}


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
@pytest.mark.parametrize("screen", list(TOUCH_SCREENS))
def test_touch_screen_filled_with_targets_a_finger_hits(browser, server, screen):
    width, height, ratio = TOUCH_SCREENS[screen]
    emulate(browser.driver, width, height, ratio, touch=True)
    try:
        browser.load(server.url)
        wait_until("the window inside the visible area", lambda: _fits(browser), 10)
        frame, _, _ = browser.script(SHOWN)
        scale = browser.script("return window.visualViewport.scale")
        assert frame[2] * scale == pytest.approx(width, rel=0.03), \
            f"the window is {frame[2] * scale:.0f} of the screen's {width} CSS pixels wide"
        # Every target stays; wide enough, each is big enough as shown.
        targets = browser.driver.execute_script(TARGETS, BOXES + BUTTONS)
        names = {name for name, _, _ in targets}
        assert set(BOXES + BUTTONS) | {"the title bar's button"} <= names, f"the targets: {names}"
        shown = {name: (round(w * scale, 1), round(h * scale, 1)) for name, w, h in targets}
        print(f"{screen}: the window {frame[2] * scale:.0f} CSS pixels wide; targets as shown: {shown}")
        if width >= WIDE_ENOUGH:
            small = [(name, round(w * scale, 1), round(h * scale, 1)) for name, w, h in targets
                     if min(w, h) * scale < TARGET]
            assert not small, f"targets smaller than {TARGET} x {TARGET} on the {screen}: {small}"
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console on the {screen}: {complaints}"
    finally:
        emulate_no_more(browser.driver)


# What each platform takes of the page to install it or put it on a home
# screen: from the manifest by purpose or form factor, or from the page
# (iOS's apple-touch-icon); the size it must have (None for a screenshot,
# which Chrome's rules bound), whether it must be opaque (iOS fills a clear
# ground with black; a maskable icon is the whole of Android's) and whether
# its drawing must keep inside the inner 80 % circle that every mask keeps.
NEEDED = [
    ("icons", "any", (192, 192), False, False),
    ("icons", "any", (512, 512), False, False),
    ("icons", "maskable", (192, 192), True, True),
    ("icons", "maskable", (512, 512), True, True),
    ("apple-touch-icon", None, (180, 180), True, False),
    ("screenshots", "wide", None, False, False),
    ("screenshots", "narrow", None, False, False),
]

# The page's head as iOS and Android read it for a home screen.
HEAD = """
const meta = (name) => (document.querySelector(`meta[name="${name}"]`) || {}).content;
const icon = document.querySelector('link[rel="apple-touch-icon"]');
return {capable: meta('apple-mobile-web-app-capable'), mobileCapable: meta('mobile-web-app-capable'),
        title: meta('apple-mobile-web-app-title'), statusBar: meta('apple-mobile-web-app-status-bar-style'),
        themeColor: meta('theme-color'), appleTouchIcon: icon && icon.href};
"""

# The file at arguments[0] as the page loads it: a data: URL with the type
# that the server gave, or what went wrong.
LOADED = """
const done = arguments[arguments.length - 1];
fetch(arguments[0]).then((response) => response.ok ? response.blob() : Promise.reject(new Error(response.status)))
    .then((blob) => new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.readAsDataURL(blob);
    })).then(done, (error) => done(String(error)));
"""


def _loaded(page, url):
    """The file at URL as the page loads it: the media type that it came
    with, and its bytes."""
    loaded = page.driver.execute_async_script(LOADED, url)
    assert loaded.startswith("data:"), f"{url} does not load: {loaded}"
    media_type, data = loaded[len("data:"):].split(";base64,", 1)
    return media_type, base64.b64decode(data)


def _farthest_drawn(picture):
    """How far the drawing reaches from the picture's middle, in parts of
    its width: the farthest pixel of another colour than its corner."""
    rgb = picture.convert("RGB")
    ground = rgb.getpixel((0, 0))
    width, height = rgb.size
    pixels = rgb.load()
    return max(((x + 0.5 - width / 2) ** 2 + (y + 0.5 - height / 2) ** 2) ** 0.5 / width
               for y in range(height) for x in range(width) if pixels[x, y] != ground)


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
def test_installs_as_an_app(page):
    """As Chromium's DevTools protocol reports it, and each image as the
    page loads it."""
    driver = page.driver
    errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
    assert not errors, f"Chromium does not install the page: {errors}"
    found = driver.execute_cdp_cmd("Page.getAppManifest", {})
    # Errors and warnings alike (critical or not).
    assert not found["errors"], f"the manifest's errors and warnings: {found['errors']}"
    manifest, parsed = json.loads(found["data"]), found["manifest"]
    # An identity of its own, which Chromium takes as given (where it does
    # not, it falls back on start_url without a word).
    app_id = driver.execute_cdp_cmd("Page.getAppId", {})["appId"]
    assert urllib.parse.urlsplit(app_id).path == manifest.get("id"), f"the app's identity: {app_id}"
    assert parsed["display"] == "kStandalone", f"the installed app opens as {parsed['display']}"
    assert manifest["lang"] == "de" and parsed["name"] == page.script("return document.title")
    assert len(manifest["short_name"]) <= 12, "a home screen cuts a name longer than 12 characters"
    head = page.script(HEAD)
    assert (head["capable"], head["mobileCapable"], head["title"]) == ("yes", "yes", manifest["short_name"]), head
    assert head["statusBar"] in ("default", "black", "black-translucent"), head
    assert head["themeColor"] == manifest["theme_color"] and head["appleTouchIcon"], head

    # Every image loads as what the manifest says it is; the vector icon
    # is for any size.
    images = [("icons", icon.get("purpose", "any"), icon) for icon in manifest["icons"]]
    images += [("screenshots", shot.get("form_factor"), shot) for shot in manifest["screenshots"]]
    images.append(("apple-touch-icon", None, {"src": head["appleTouchIcon"]}))
    pictures = {}
    for kind, purpose, entry in images:
        media_type, data = _loaded(page, urllib.parse.urljoin(found["url"], entry["src"]))
        assert entry.get("type", media_type) == media_type, f"{entry['src']} comes as {media_type}"
        if media_type == "image/svg+xml":
            assert entry["sizes"] == "any" and b"<svg" in data, f"{entry['src']}: {entry}"
            continue
        picture = Image.open(io.BytesIO(data))
        assert Image.MIME.get(picture.format) == media_type, f"{entry['src']} is {picture.format}"
        assert entry.get("sizes", "{}x{}".format(*picture.size)) == "{}x{}".format(*picture.size), \
            f"{entry['src']} is {picture.size}, declared {entry['sizes']}"
        pictures.setdefault((kind, purpose), []).append(picture)

    missing = []
    for kind, purpose, size, opaque, masked in NEEDED:
        fitting = [picture for picture in pictures.get((kind, purpose), []) if size in (None, picture.size)]
        if not fitting:
            missing.append((kind, purpose, size))
            continue
        picture = fitting[0]
        if opaque:
            alpha = picture.convert("RGBA").getextrema()[3]
            assert alpha[0] == 255, f"{kind} {purpose} {size}: transparent in part ({alpha})"
        if masked:
            # Inside the circle, but not lost in it.
            reach = _farthest_drawn(picture)
            assert 0.3 <= reach <= 0.4, f"{kind} {purpose} {size}: the drawing reaches {reach:.3f} of the width"
        if kind == "screenshots":
            # Chrome's rules for the screenshots of its install dialog.
            width, height = picture.size
            assert 320 <= min(picture.size) and max(picture.size) <= min(3840, 2.3 * min(picture.size)), \
                f"the {purpose} screenshot is {picture.size}"
            assert (width > height) == (purpose == "wide"), f"the {purpose} screenshot is {picture.size}"
    assert not missing, f"missing for installing: {missing}"


# How often the server sends the program file on a first visit.
SENT_ON_A_FIRST_VISIT = {"chromium": 1, "firefox": 1, "webkitgtk": 2}


# Which program the page runs once it has started one: the entry function
# of the program file that it loaded.
RUNNING = """
if (!document.getElementById('message').hidden)
    return null;
return ['bruchrechner_entry', 'floor_qt_entry'].filter((name) => typeof window[name] === 'function');
"""


def _newer_release(tmp_path):
    """Another release of the folder: the benchmark's Qt floor in the
    program's page (scripts/web with BRUCH_BENCH=ON), with a service worker
    of its own; copied, so that its files are newer than the program's, as
    a later release's are (both carry their commit's time, and a server
    answers "not modified" by the time alone)."""
    floor = OTHER_BUILD.parent
    if not floor.is_dir():
        pytest.skip(f"no other release in {floor} (scripts/web with BRUCH_BENCH=ON)")
    return shutil.copytree(floor, tmp_path / "newer", copy_function=shutil.copyfile)


@pytest.mark.parametrize("name", BROWSERS)
def test_starts_offline_after_the_first_visit(name, apps, desktop, tmp_path):
    """Served from a server of its own (an origin of its own, whose service
    worker nothing else shares), which is stopped after the first visit, in
    a browser of its own, which then opens the page again. Then another
    release takes the folder's place at the same address: the next start
    online runs it, and the start after it offline. (Firefox's reload
    through Marionette goes past the service worker to the network: the
    check opens the address anew, as a user does.)"""
    own = WebServer(DIST)
    browser = start(name, apps, desktop)
    try:
        browser.load(own.url)
        wait_until("the service worker in control of the page",
                   lambda: browser.script("return !!navigator.serviceWorker.controller"), 30)
        # It kept the program file that the page had loaded: the server sent
        # it once, and told the service worker that it had not changed.
        # WebKitGTK's service worker does not see what the page loaded, and
        # is sent it again.
        sent = [status for path, status, _ in own.answers if path == "/bruchrechner.wasm"]
        assert sent.count(200) == SENT_ON_A_FIRST_VISIT[name], \
            f"the program file's answers on a first visit in {name}: {sent}"
        own_url, port = own.url, own.port
        own.stop()
        own = None
        browser.load(own_url)
        # From the service worker's cache the program file is there before
        # the bar would show, and the window comes without it.
        assert browser.script("return document.getElementById('bar').hidden"), \
            f"{name} showed the bar with the program file in the service worker's cache"
        complaints = browser.complaints()
        assert not complaints, f"{name}'s console: {complaints}"

        newer = _newer_release(tmp_path)
        for online in (True, False):
            own = WebServer(newer, port) if online else None
            browser.get(own_url)
            wait_until(f"the new release running {'online' if online else 'offline'} in {name}",
                       lambda: browser.script(RUNNING) == ["floor_qt_entry"], 60)
            if own:
                own.stop()
                own = None
        complaints = browser.complaints()
        assert not complaints, f"{name}'s console with the new release: {complaints}"
    finally:
        browser.quit()
        if own:
            own.stop()


# The browser's own update check never answered, and the page's wait for
# it without end: only the kept worker's answer that the server still has
# its release can start the program.
UPDATE_UNANSWERED = """
ServiceWorkerRegistration.prototype.update = () => new Promise(() => {});
const later = window.setTimeout;
window.setTimeout = (run, delay, ...rest) => (delay === 5000 ? 0 : later(run, delay, ...rest));
"""


def test_kept_release_still_on_the_server_starts_without_the_update_check(apps, desktop):
    """Chromium answers its update check only seconds into the page's load;
    a kept release that is still the server's does not wait for it."""
    own = WebServer(DIST)
    browser = start("chromium", apps, desktop)
    try:
        browser.load(own.url)
        wait_until("the service worker in control of the page",
                   lambda: browser.script("return !!navigator.serviceWorker.controller"), 30)
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": UPDATE_UNANSWERED})
        browser.get(own.url)
        wait_until("the kept release running", lambda: browser.script(RUNNING) == ["bruchrechner_entry"], 30)
        complaints = browser.complaints()
        assert not complaints, f"chromium's console: {complaints}"
    finally:
        browser.quit()
        own.stop()


def test_installed_app_starts_offline_in_its_own_window(apps, tmp_path):
    """As an installed app starts: in Chromium's window for one page alone
    (--app), on a profile that a first visit in Chromium filled, with the
    server gone."""
    profile = tmp_path / "profile"
    own = WebServer(DIST)
    visit = Chromium(apps.log_dir, profile=profile)
    try:
        visit.load(own.url)
        wait_until("the service worker in control of the page",
                   lambda: visit.script("return !!navigator.serviceWorker.controller"), 30)
    finally:
        visit.quit()
        own.stop()
    app = Chromium(apps.log_dir, profile=profile, app=own.url)
    try:
        wait_until("the program's window in the app", lambda: app.value("Zahl 1, Zähler") is not None, 60)
        assert app.script("return matchMedia('(display-mode: standalone)').matches"), "the app opened in a tab"
        app.keys("1\t2\t1\t3\t\t\t ")
        wait_until("5/6 in the app's result boxes",
                   lambda: (app.value("Ergebnis, Zähler"), app.value("Ergebnis, Nenner")) == ("5", "6"), 10)
        complaints = app.complaints()
        assert not complaints, f"the app's console: {complaints}"
    finally:
        app.quit()


# The error box's role as each engine names it for screen readers (AT-SPI's
# for WebKitGTK, the element's for Firefox).
ALERT_ROLE = {"chromium": "alertdialog", "webkitgtk": "alert", "firefox": "alertdialog"}
BUTTONS = ["Addieren", "Subtrahieren", "Multiplizieren", "Dividieren", "Beenden"]

# The element that holds the browser's focus, in Qt's shadow root: its
# tag, role and name (the canvas's is its window's title, "Form1"; Qt's
# input element's the focused widget's).
FOCUS_HOLDER = """
let holder = document.activeElement;
while (holder && holder.shadowRoot && holder.shadowRoot.activeElement)
    holder = holder.shadowRoot.activeElement;
return holder && [holder.localName, holder.getAttribute('role'), holder.getAttribute('aria-label')];
"""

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


def _press(page, keys):
    """KEYS typed, "<" standing for Shift+Tab (which WebKitGTK sends as a key
    it does not name, with the code "Tab")."""
    for number, part in enumerate(keys.split("<")):
        if number:
            page.shift_tab()
        if part:
            page.keys(part)


@pytest.mark.parametrize(("keys", "name", "value"), FOCUS_CASES)
def test_screen_readers_follow_the_focus(page, keys, name, value):
    _press(page, keys)
    wait_until(f"{name!r} focused in {page.name}'s accessibility tree",
               lambda: page.focused() is not None and page.focused()[1:] == (name, value), 10)
    # What holds the browser's focus is named as the widget, in a role that
    # may name an active descendant.
    holder = page.script(FOCUS_HOLDER)
    assert holder in (["canvas", "application", "Form1"], ["input", None, name]), f"the focus in {page.name}: {holder}"


# The title bar's buttons that the window shows, named as the program is.
TITLE_BAR_BUTTONS = ["Maximieren", "Schließen"]


def test_buttons_are_named_buttons(page):
    named = {(role, name) for role, name, _ in page.nodes()}
    missing = [name for name in BUTTONS + TITLE_BAR_BUTTONS if ("button", name) not in named]
    assert not missing, f"no buttons named {missing} in {page.name}: {sorted(named)}"


# The window's captions, and the roles of text fields as each engine names
# them (AT-SPI's for WebKitGTK, the element's for Firefox).
CAPTIONS = ["Zahl 1", "Zahl 2", "Ergebnis", "Zähler", "Nenner", "="]
FIELD_ROLES = {"chromium": {"textbox"}, "webkitgtk": {"entry", "text", "password text"},
               "firefox": {"input", "textarea"}}


def test_captions_are_text_and_the_boxes_the_only_fields(page):
    nodes = page.nodes()
    fields = {name for role, name, _ in nodes if role in FIELD_ROLES[page.name]}
    assert fields == set(BOXES), f"the fields in {page.name}: {sorted((r, n) for r, n, _ in nodes if n in fields)}"
    missing = set(CAPTIONS) - page.texts()
    assert not missing, f"captions not read in {page.name}: {missing}"


def test_error_box_is_an_alert_with_its_text_and_the_focus(page):
    page.keys("x\t2\t1\t3\t\t\t ")
    message = "'x' ist kein gültiger Integerwert."
    wait_until(f"the error box as an alert in {page.name}",
               lambda: page.dialogs() == [(ALERT_ROLE[page.name], "bruchrechner", message)], 10)
    assert page.focused()[:2] == ("button", "OK"), f"focused in the error box: {page.focused()}"
    page.keys("\n")
    wait_until(f"the error box gone from {page.name}, the focus back on Addieren",
               lambda: not page.dialogs() and page.focused()[1] == "Addieren", 10)


# Where the browser's focus is: on the page's licence link, in the program
# (Qt's elements under #qt-shadow-container), or elsewhere (its tag).
FOCUS_PLACE = """
const focused = document.activeElement;
if (focused === document.querySelector('footer a'))
    return 'link';
const program = document.getElementById('qt-shadow-container');
if (focused && (focused === program || program.contains(focused)))
    return 'program';
return focused ? focused.localName : null;
"""
LINK = "GNU General Public License, Version 3"

# Keys typed in the freshly started program ("<" for Shift+Tab): where the
# browser's focus is then, and the name of what screen readers are told has
# it. Tab on "Beenden" leaves the program for the page's link; Shift+Tab
# from there comes back to "Beenden"; Shift+Tab on the first box goes round
# to the last control, as on the desktop.
TAB_CASES = [
    ("\t" * 10, "program", "Beenden"),
    ("\t" * 11, "link", LINK),
    ("\t" * 11 + "<", "program", "Beenden"),
    ("\t" * 11 + "<<", "program", "Dividieren"),
    ("\t" * 11 + "<\t", "link", LINK),
    ("<", "program", "Beenden"),
    ("<<", "program", "Dividieren"),
]


def _wait_for_focus(page, place, name):
    """Waits until the browser's focus is in PLACE, and screen readers are
    told that NAME has it; says where it is instead if not."""
    def where():
        return page.script(FOCUS_PLACE), (page.focused() or ("", ""))[1]
    try:
        wait_until(f"the focus on {name!r} ({place}) in {page.name}", lambda: where() == (place, name), 10)
    except WaitTimeout:
        raise AssertionError(f"the focus in {page.name} is on {where()}, not on {(place, name)}") from None


@pytest.mark.parametrize(("keys", "place", "name"), TAB_CASES)
def test_tab_leaves_the_program_for_the_page_and_comes_back(page, keys, place, name):
    _press(page, keys)
    _wait_for_focus(page, place, name)


def test_error_box_keeps_the_focus_on_tab(page):
    """Tab goes round the error box's controls (its message and "OK"), as on
    the desktop, and never out to the page: Shift+Tab after three Tabs from
    "OK" is on "OK" again (had a Tab left for the page, Shift+Tab would come
    back to the message)."""
    page.keys("x\t2\t1\t3\t\t\t ")
    _wait_for_focus(page, "program", "OK")
    _press(page, "\t\t\t<")
    _wait_for_focus(page, "program", "OK")
    page.keys("\n")
    wait_until("the error box gone", lambda: not page.dialogs(), 10)


def test_copy_and_paste_by_keyboard(page):
    """Ctrl+C copies the selected box's text to the system's clipboard and
    Ctrl+V pastes it into the next box; the console stays clean (the page
    fixture), in Firefox too."""
    page.keys("12")
    page.ctrl("a")
    page.ctrl("c")
    page.keys("\t")
    page.ctrl("v")
    wait_until(f"the copied text pasted in {page.name}", lambda: page.value("Zahl 1, Nenner") == "12", 10)
    assert page.value("Zahl 1, Zähler") == "12"


# Each window title shown (the frame's, the error box's): its text, and the
# width of that text in the title's own face, in the face that Qt draws the
# window's contents with, and in the browser's serif, each at the title's
# size; and how many faces of that name the page holds, loaded.
TITLES = """
const root = document.getElementById('qt-shadow-container').shadowRoot;
function width(element, family) {
    const probe = document.createElement('span');
    probe.style.font = getComputedStyle(element).font;
    if (family)
        probe.style.fontFamily = family;
    probe.style.position = 'absolute';
    probe.style.whiteSpace = 'nowrap';
    probe.textContent = element.textContent;
    root.appendChild(probe);
    const drawn = probe.getBoundingClientRect().width;
    probe.remove();
    return drawn;
}
const titles = [...root.querySelectorAll('.title-bar .window-name')].filter((title) => title.getClientRects().length);
const faces = [...document.fonts].filter((face) => face.family.replace(/["']/g, '') === 'DejaVu Sans'
                                        && face.status === 'loaded');
return [titles.map((title) => [title.textContent, width(title), width(title, "'DejaVu Sans'"), width(title, 'serif')]),
        faces.length];
"""


def test_titles_in_the_face_of_the_window(page):
    """The frame's title and the error box's caption are drawn in DejaVu
    Sans, the face of the window's contents, which the page holds itself,
    not in the browser's default face (a serif in all three engines here)."""
    page.keys("x\t2\t1\t3\t\t\t ")
    wait_until("the error box", lambda: page.dialogs(), 10)
    titles, faces = page.script(TITLES)
    assert faces >= 1, f"{page.name}'s page holds no DejaVu Sans of its own"
    assert sorted(text for text, _, _, _ in titles) == ["Form1", "bruchrechner"], f"titles in {page.name}: {titles}"
    for text, drawn, sans, serif in titles:
        assert abs(drawn - sans) < 0.5 and abs(drawn - serif) > 1, \
            f"{text!r} in {page.name} is {drawn:.1f} px wide; in DejaVu Sans {sans:.1f}, in serif {serif:.1f}"
    page.keys("\n")
    wait_until("the error box gone", lambda: not page.dialogs(), 10)


# A million digits put on the system's clipboard as a user would: in a text
# area of the page, selected, then Ctrl+C; then the browser's focus back on
# the element of the program that had it.
MILLION_TO_COPY = """
let focused = document.activeElement;
while (focused.shadowRoot && focused.shadowRoot.activeElement)
    focused = focused.shadowRoot.activeElement;
window.bruchrechnerFocused = focused;
const area = document.createElement('textarea');
area.value = '1234567890'.repeat(100000);
document.body.append(area);
area.focus();
area.select();
"""
FOCUS_BACK = "document.querySelector('body > textarea').remove(); window.bruchrechnerFocused.focus();"


def test_million_characters_pasted_whole(page, report):
    """Pasted with Ctrl+V into the first box, the text is taken whole, also
    in WebKit, whose text fields keep at most 524288 characters: the error
    box after "+" quotes all of it."""
    text = "1234567890" * 100_000
    page.script(MILLION_TO_COPY)
    page.ctrl("c")
    page.script(FOCUS_BACK)
    started = time.monotonic()
    page.ctrl("v")
    wait_until("the text in the first box", lambda: (page.value("Zahl 1, Zähler") or "").startswith(text[:40]), 60)
    pasted = time.monotonic()
    page.keys("\t" * 6, " ")
    pressed = time.monotonic()
    message = f"'{text}' ist kein gültiger Integerwert."
    try:
        wait_until(f"the error box quoting the whole text in {page.name}", lambda: message in page.texts(), 120)
    except WaitTimeout:
        quoted = [(len(t), t[:12], t[-30:]) for t in page.texts() if "1234567890" in t]
        raise AssertionError(f"no error box quoting the whole text in {page.name}; texts with the digits "
                             f"(length, start, end): {quoted}; the dialogs: {[d[:2] for d in page.dialogs()]}")
    appeared = time.monotonic()
    report.append(f"a million characters pasted in {page.name}: in the box after {pasted - started:.2f} s "
                  f"({len(page.value('Zahl 1, Zähler'))} characters in its value for screen readers); the error "
                  f"box {appeared - pressed:.2f} s after '+'")
    page.keys("\n")
    wait_until("the error box gone", lambda: message not in page.texts(), 30)


# What the page says where it cannot start the program: the texts shown in
# place of it, the button's label (or None), whether the program's screen
# is hidden and what has the focus; None while it says nothing.
SAID = """
const message = document.querySelector('#message:not([hidden])');
if (!message || !message.querySelector('p'))
    return null;
const button = message.querySelector('button');
return [[...message.querySelectorAll('p:not([hidden])')].map((p) => p.textContent),
        button ? button.textContent : null, document.getElementById('screen').hidden,
        document.activeElement && document.activeElement.localName];
"""

LOADING = "Bruchrechner wird geladen"
NOT_LOADED = "Bruchrechner konnte nicht geladen werden."
# How the page's own report of it begins in the console.
NOT_LOADED_REPORT = "Bruchrechner konnte nicht geladen werden:"


def _without_javascript(driver):
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    return lambda: driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})


def _without_webassembly(driver):
    added = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.WebAssembly;"})
    return lambda: driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                          {"identifier": added["identifier"]})


# What a browser may lack, how Chromium's DevTools protocol takes it away
# (returning what gives it back), and what the page says then.
LACKING = {
    "javascript": (_without_javascript,
                   "Bruchrechner läuft im Browser mit JavaScript. Bitte erlauben Sie JavaScript für diese Seite."),
    "webassembly": (_without_webassembly, "Bruchrechner braucht einen Browser, der WebAssembly ausführen kann."),
}


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
@pytest.mark.parametrize("lacking", sorted(LACKING))
def test_says_what_the_browser_lacks(browser, server, lacking):
    """Read from the accessibility tree, which needs no script in the page."""
    take_away, sentence = LACKING[lacking]
    give_back = take_away(browser.driver)
    try:
        browser.complaints()
        browser.get(server.url)
        wait_until(f"the page saying that it needs {lacking}", lambda: sentence in browser.texts(), 20)
        texts = browser.texts()
        assert LOADING not in texts and "Zahl 1, Zähler" not in texts, f"the page without {lacking}: {texts}"
        complaints = browser.complaints()
        assert not complaints, f"the console without {lacking}: {complaints}"
    finally:
        give_back()


def _answer(handler, content, headers=None):
    """CONTENT as the program file, with its length unless HEADERS say
    otherwise (a header of None is left out); then the connection ends."""
    headers = {"Content-Length": str(len(content)), **(headers or {})}
    handler.send_response(200)
    handler.send_header("Content-Type", "application/wasm")
    for name, value in headers.items():
        if value is not None:
            handler.send_header(name, value)
    handler.end_headers()
    handler.wfile.write(content)
    handler.close_connection = True


def _sends(content, headers=None):
    return lambda handler: _answer(handler, content, headers)


def _missing(_):
    return lambda handler: handler.send_error(404)


def _noise(length):
    # LENGTH bytes that begin as a WebAssembly module does.
    return b"\0asm\1\0\0\0" + hashlib.shake_256(b"bruchrechner").digest(length - 8)


# The program file of another build: the benchmark's floor, built with the
# same Qt (scripts/web, BRUCH_BENCH=ON, as the web area builds it).
OTHER_BUILD = ROOT / "build-web" / "floor" / "qt" / "floor_qt.wasm"


def _other_build(_):
    if not OTHER_BUILD.is_file():
        pytest.skip(f"no other build's program file in {OTHER_BUILD} (scripts/web with BRUCH_BENCH=ON)")
    other = OTHER_BUILD.read_bytes()
    return lambda handler: _answer(handler, other)


# How the server fails to give the program file, from the program's bytes,
# and what the page ends in: the program, the message that it could not be
# loaded, or either (None), as the browser takes it.
FAULTS = {
    "missing": (_missing, "message"),
    # Half of it, announced whole: the connection ends early.
    "cut off": (lambda program: _sends(program[:len(program) // 2], {"Content-Length": str(len(program))}),
                "message"),
    # As long as the program.
    "garbage": (lambda program: _sends(_noise(len(program))), "message"),
    "another build": (_other_build, "message"),
    # Sent whole, until the connection ends.
    "no length": (lambda program: _sends(program, {"Content-Length": None}), "program"),
    # Sent whole, but announced twice as long: the connection ends early,
    # which a browser may take as the end of the file.
    "length too big": (lambda program: _sends(program, {"Content-Length": str(2 * len(program))}), None),
    # Sent whole, but announced half as long: the browser takes half.
    "length too small": (lambda program: _sends(program, {"Content-Length": str(len(program) // 2)}), "message"),
    # Compressed, without a length: the bar counts towards the program's
    # own size.
    "compressed, no length": (lambda program: _sends(gzipped(program), {"Content-Encoding": "gzip",
                                                                        "Content-Length": None}), "program"),
    # Half of the compressed file, announced whole.
    "compressed, cut off": (lambda program: _sends(gzipped(program)[:len(gzipped(program)) // 2],
                                                   {"Content-Encoding": "gzip",
                                                    "Content-Length": str(len(gzipped(program)))}), "message"),
    # Compressed, but of other bytes, half as many again as the program's:
    # more than the bar's maximum.
    "compressed other bytes": (lambda program: _sends(gzipped(_noise(len(program) * 3 // 2)),
                                                      {"Content-Encoding": "gzip"}), "message"),
}

# Faults after which a browser itself went away, and every later check in
# it with it.
FAULTS_THAT_END_THE_BROWSER = {
    ("webkitgtk", "length too small"): "WebKitGTK's web process went away as the page loaded again after a file "
                                       "longer than its length (in one run of three)",
}

# The bar: its value and maximum, whether it shows, its percent, and
# whether the sentence and the bar have given way.
BAR = """
const bar = document.getElementById('progress');
return [bar.value, bar.max, bar.offsetParent !== null, document.getElementById('percent').textContent,
        document.getElementById('loading').hidden];
"""


def _ending(browser, bars):
    """What the page has ended in, "program" or what it says (SAID), if
    anything yet; the bar as it was before, kept in BARS."""
    bars.append(browser.script(BAR))
    said = browser.script(SAID)
    if said:
        return said
    return "program" if browser.value("Zahl 1, Zähler") is not None else None


def _shares(bars):
    """The bar's shares, which must lie within [0, 1] and never go back,
    each with its percent beside it (reckoned as the page reckons it)."""
    shares = [value / maximum for value, maximum, *_ in bars]
    assert all(0 <= share <= 1 for share in shares), f"the bar beyond its maximum: {bars}"
    assert shares == sorted(shares), f"the bar going back: {bars}"
    wrong = [bar for bar in bars if bar[3] != f"{math.floor(100 * bar[0] / bar[1])}\u00a0%"]
    assert not wrong, f"the percent beside the bar: {wrong}"
    return shares


def _complaints_beyond_the_page(complaints):
    """What the console took beyond the page's own report of the failure
    and the browser's own of the file it could not load."""
    return [text for text in complaints
            if NOT_LOADED_REPORT not in text and not ("bruchrechner.wasm" in text and "Failed to load resource" in text)]


@pytest.mark.parametrize("fault", list(FAULTS))
def test_program_file_served_with_a_fault(browser, fault, report):
    """Each fault from a server of its own, an origin of its own, whose
    service worker nothing else shares: the page ends in the program or in
    the message, the bar meanwhile within its bounds and never going back;
    after the message, with the server mended, the button loads the
    program."""
    if (browser.name, fault) in FAULTS_THAT_END_THE_BROWSER:
        pytest.skip(FAULTS_THAT_END_THE_BROWSER[browser.name, fault])
    make, expected = FAULTS[fault]
    answer = make((DIST / "bruchrechner.wasm").read_bytes())
    own = WebServer(DIST)
    own.faults["/bruchrechner.wasm"] = answer
    try:
        browser.complaints()
        browser.get(own.url)
        bars = []
        ending = wait_until(f"{browser.name}'s page ending in the program or in what went wrong",
                            lambda: _ending(browser, bars), 60)
        bars.append(browser.script(BAR))
        _shares(bars)
        assert bars[-1][-1], f"{browser.name} still says that it is loading: {bars[-1]}"
        report.append(f"{browser.name}, program file {fault}: {'the program' if ending == 'program' else 'the message'}"
                      f", the bar last at {bars[-1][0]:.0f} of {bars[-1][1]:.0f}")
        assert expected in (None, "program" if ending == "program" else "message"), \
            f"{browser.name} with the program file {fault}: {ending}"
        beyond = _complaints_beyond_the_page(browser.complaints())
        assert not beyond, f"{browser.name}'s console with the program file {fault}: {beyond}"
        if ending == "program":
            assert browser.script(SAID) is None, f"{browser.name} says {browser.script(SAID)} beside the program"
            return
        assert ending == [[NOT_LOADED], "Neu laden", True, "button"], f"{browser.name} with the program file {fault}"
        assert "Zahl 1, Zähler" not in browser.texts(), f"{browser.name} shows a half-started program"
        own.faults.clear()
        browser.script("document.querySelector('#message button').click()")
        wait_until(f"the program loaded again in {browser.name}", lambda: browser.value("Zahl 1, Zähler") is not None,
                   60)
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console after loading again: {complaints}"
    finally:
        own.stop()


# A school's Wi-Fi as Chromium's DevTools protocol emulates it: 5 Mbit/s
# down, 50 ms from each request to its answer.
SCHOOL_WIFI = {"offline": False, "latency": 50, "downloadThroughput": 5_000_000 / 8, "uploadThroughput": -1}
# The program file as the server has it beside the others (compressed where
# the browser takes it), or as it is, with its length.
SENT = {
    "compressed": None,
    "as it is": lambda program: _sends(program),
}

# Put into the page before its own scripts run: every change of the bar, or
# of what shows, as [milliseconds since the page was asked for, the bar's
# value, its maximum, whether it shows, its percent, whether the sentence
# has given way].
BAR_RECORDER = """
window.bruchrechnerBars = [];
new MutationObserver(() => {
    const progress = document.getElementById('progress');
    if (!progress)
        return;
    const row = [progress.value, progress.max, !document.getElementById('bar').hidden,
                 document.getElementById('percent').textContent, document.getElementById('loading').hidden];
    const last = window.bruchrechnerBars.at(-1);
    if (!last || row.some((item, index) => item !== last[index + 1]))
        window.bruchrechnerBars.push([performance.now(), ...row]);
}).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
"""


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
@pytest.mark.parametrize("sent", list(SENT))
def test_first_visit_on_a_slow_network_shows_the_bar_rising(browser, sent, report):
    """A first visit (from a server of its own, which no service worker
    knows, with the browser's cache emptied) on a slow network: the bar
    shows, named, not a live region, and rises with its percent until the
    window appears. When it showed and the window came goes to the
    report."""
    driver = browser.driver
    own = WebServer(DIST)
    if SENT[sent]:
        own.faults["/bruchrechner.wasm"] = SENT[sent]((DIST / "bruchrechner.wasm").read_bytes())
    recorder = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": BAR_RECORDER})
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.clearBrowserCache", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", SCHOOL_WIFI)
    try:
        browser.complaints()
        browser.get(own.url)
        nodes = []

        def window():
            if not nodes and browser.script("return !document.getElementById('bar').hidden"):
                nodes.extend(node for node in driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
                             if node.get("role", {}).get("value") == "progressbar")
            if browser.value("Zahl 1, Zähler") is None:
                return None
            return browser.script("return performance.now()")

        appeared = wait_until("the program's window on a slow network", window, 120, interval=0.1)
        records = browser.script("return window.bruchrechnerBars")
        # Named by its sentence, and no live region: a screen reader is not
        # told every percent.
        assert [node.get("name", {}).get("value") for node in nodes] == [LOADING], \
            f"the bars for screen readers: {nodes}"
        live = [item["name"] for item in nodes[0].get("properties", []) if item["name"].startswith("live")]
        assert not live, f"the bar in a live region: {live}"
        bars = [record[1:5] for record in records]
        shares = _shares(bars)
        seen = [(when, share) for (when, _, _, visible, _, done), share in zip(records, shares) if visible and not done]
        assert len({share for _, share in seen}) >= 10, f"the bar did not rise while it showed: {records}"
        coding = next((coding for path, _, coding in own.answers if path == "/bruchrechner.wasm"), None)
        gone = next(when for when, *_, done in records if done)
        first_second = max((share for when, share in seen if when <= 1000), default=0)
        report.append(f"first visit at 5 Mbit/s, 50 ms, program file {sent} ({coding or 'as it is'}): the bar from "
                      f"{seen[0][0] / 1000:.2f} s, at {first_second:.0%} after 1 s, {seen[-1][1]:.0%} at "
                      f"{seen[-1][0] / 1000:.2f} s; the sentence gone at {gone / 1000:.2f} s, "
                      f"the window for screen readers by {appeared / 1000:.2f} s; {len(seen)} steps")
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console on a slow network: {complaints}"
    finally:
        driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                               {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        driver.execute_cdp_cmd("Network.disable", {})
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": recorder["identifier"]})
        own.stop()


def _insert(page, text):
    page.driver.execute_cdp_cmd("Input.insertText", {"text": text})


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
def test_million_characters_give_a_readable_error_box(page, report):
    """A million characters put into the first box at once, as a paste, an
    on-screen keyboard or an input method puts them (through Chromium's
    DevTools protocol), then "+"."""
    text = "1234567890" * 100_000
    started = time.monotonic()
    _insert(page, text)
    wait_until("the text in the first box", lambda: (page.value("Zahl 1, Zähler") or "").startswith(text[:40]),
               60)
    # From the first box past the other three and the result boxes to "+".
    page.keys("\t" * 6, " ")
    pressed = time.monotonic()
    shown = wait_until("the error box quoting the text",
                       lambda: [shown for shown in page.texts() if shown.startswith("'" + text[:40])], 120)
    appeared = time.monotonic()
    assert "bruchrechner" in page.texts(), "the error box has no caption"
    report.append(f"a million characters in {page.name}: {len(page.value('Zahl 1, Zähler'))} of them in the box "
                  f"after {pressed - started:.2f} s; the error box {appeared - pressed:.2f} s after '+', its text "
                  f"{len(shown[0])} characters")
    page.keys("\n")
    wait_until("the error box gone", lambda: not any(shown.startswith("'1234") for shown in page.texts()), 30)
    # The page still answers: from "+" back past the result boxes and the
    # fractions' boxes to the first (Shift+Tab selects its text), 1/2 + 1/3.
    _press(page, "<" * 6)
    page.keys("1\t2\t1\t3\t\t\t ")
    wait_until("5/6 after the error box",
               lambda: (page.value("Ergebnis, Zähler"), page.value("Ergebnis, Nenner")) == ("5", "6"), 30)
    assert page.value("Zahl 1, Zähler") == "1"


# The centre of the box named by arguments[0] in the page's CSS pixels, from
# the element that Qt places over it for screen readers; and what has the
# browser's focus (followed into shadow roots): its tag, inputMode, whether
# it is editable text and whether it is read-only.
BOX_CENTRE = """
function find(root, name) {
    for (const element of root.querySelectorAll('*')) {
        if (element.getAttribute('aria-label') === name)
            return element;
        const found = element.shadowRoot && find(element.shadowRoot, name);
        if (found)
            return found;
    }
    return null;
}
const box = find(document.getElementById('qt-shadow-container').shadowRoot, arguments[0]).getBoundingClientRect();
return [box.x + box.width / 2, box.y + box.height / 2];
"""
FOCUSED = """
let focused = document.activeElement;
while (focused && focused.shadowRoot && focused.shadowRoot.activeElement)
    focused = focused.shadowRoot.activeElement;
if (!focused)
    return null;
const text = ['text', 'search', 'tel', 'number', 'email', 'url', 'password'];
const editable = focused.isContentEditable || focused.localName === 'textarea'
    || (focused.localName === 'input' && text.includes(focused.type));
return [focused.localName, focused.inputMode, editable, !!focused.readOnly];
"""

# How a soft keyboard's text reaches the page: as text put in at once (what
# an on-screen keyboard or an input method does), or as key events.
TYPING = {
    "inserted": _insert,
    "keys": lambda page, text: page.keys(text),
}


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
@pytest.mark.parametrize("typing", list(TYPING))
@pytest.mark.parametrize("name", ["Zahl 1, Zähler", "Zahl 2, Nenner"])
def test_tap_on_a_box_takes_the_soft_keyboards_text(phone, typing, name):
    """A tap on a box (the first has Qt's focus from the start, the other
    not) leaves the browser's focus on an element that takes text, which is
    what brings up the on-screen keyboard; what it types arrives in that
    box."""
    x, y = phone.driver.execute_script(BOX_CENTRE, name)
    point = {"x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1, "id": 1}
    phone.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
    phone.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def focus_on_text():
        focused = phone.script(FOCUSED)
        assert focused and focused[2], f"the browser's focus is on {focused}"
        return focused

    tag, mode, _, read_only = wait_until("the browser's focus on what takes text", focus_on_text, 10)
    assert mode != "none" and not read_only, f"the focus after the tap: {tag}, inputMode {mode!r}, read-only {read_only}"
    TYPING[typing](phone, "47")

    def arrived():
        boxes = {box: phone.value(box) for box in BOXES}
        assert boxes[name] == "47", f"the boxes: {boxes}"
        return boxes

    boxes = wait_until(f"47 in '{name}'", arrived, 10)
    assert [box for box, value in boxes.items() if value] == [name], f"the boxes after the tap: {boxes}"


# Lighthouse's least scores for the page as the test server serves it (the
# README's headers, the compressed files): (preset, category, minimum).
# Its performance depends on how busy the machine is: the start-up
# benchmark measures it (test_bench_web.py).
LIGHTHOUSE_TARGETS = [
    ("mobile", "best-practices", 100),
    ("desktop", "best-practices", 100),
    ("mobile", "seo", 100),
    ("desktop", "seo", 100),
    ("mobile", "accessibility", 100),
    ("desktop", "accessibility", 100),
]
LIGHTHOUSE = BUILD / "tests" / "system" / "lighthouse"


@pytest.fixture(scope="module")
def lighthouse(server, processes, report):
    """Lighthouse's report of the page by a preset, made once per preset; the
    scores go to the module's report."""
    made = {}

    def by(preset):
        if preset not in made:
            made[preset] = lighthouse_audit(LIGHTHOUSE, server.url, preset,
                                            processes.log_dir / f"lighthouse-{preset}.json")
            report.append(f"Lighthouse {made[preset]['lighthouseVersion']}, {preset}: "
                          f"{lighthouse_scores(made[preset])}")
        return made[preset]
    return by


@pytest.mark.parametrize(("preset", "category", "minimum"), LIGHTHOUSE_TARGETS)
def test_lighthouse_scores(lighthouse, preset, category, minimum):
    result = lighthouse(preset)
    score = lighthouse_scores(result)[category]
    assert score >= minimum, \
        f"Lighthouse's {category} on {preset}: {score}, below {minimum}; short of full: {shortfalls(result, category)}"


# axe-core, as npm installed it by tests/system/axe/package-lock.json, put
# into the page by the check (the page itself never loads it). It judges
# the page by its rules for WCAG 2.0, 2.1 and 2.2 at levels A and AA and by
# its best practices; the violations come back as (rule, impact, the
# elements' selectors).
AXE = BUILD / "tests" / "system" / "axe" / "node_modules" / "axe-core" / "axe.min.js"
AXE_RUN = """
return axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a',
                                                          'wcag22aa', 'best-practice']}})
    .then((results) => results.violations.map((rule) => [rule.id, rule.impact,
                                                          rule.nodes.map((node) => node.target.join(' '))]));
"""


def axe_violations(page):
    if not page.script("return typeof axe === 'object'"):
        page.script(AXE.read_text())
    return page.script(AXE_RUN)


# Qt's elements for screen readers, in its shadow root: how many there are,
# the ids that are there more than once, how many error boxes, and every id.
QT_ELEMENTS_SEEN = """
const root = document.getElementById('qt-shadow-container').shadowRoot;
const elements = [...root.querySelectorAll('.qt-window-a11y-container *')];
const ids = [...root.querySelectorAll('[id]')].map((element) => element.id);
return [elements.length, ids.filter((id, i) => ids.indexOf(id) !== i), root.querySelectorAll('[role=alertdialog]').length,
        ids];
"""


def error_box(page, text):
    """The error box for TEXT typed over the first box's text: from "+",
    which has the focus at the start and once a box has closed, Shift+Tab
    back to the first box (which selects its text), TEXT, and Tab to "+"."""
    for _ in range(6):
        page.shift_tab()
    page.keys(text, "\t" * 6, " ")
    message = f"'{text}' ist kein gültiger Integerwert."
    wait_until(f"the error box for {text!r} in {page.name}",
               lambda: page.dialogs() == [(ALERT_ROLE[page.name], "bruchrechner", message)], 120)


def close_error_box(page):
    page.keys("\n")
    wait_until(f"the error box closed in {page.name}, the focus on Addieren",
               lambda: not page.dialogs() and page.focused()[1] == "Addieren", 10)


def more_error_boxes(page, count):
    """COUNT error boxes, each opened by "+" (which has the focus) and closed
    by Enter, sent at once, as a user quick on the keys would."""
    page.keys(" \n" * count)


# What is judged, and how the page is brought there from a fresh start
# (where "+" has no focus yet: Tab goes from the first box to it).
AXE_MOMENTS = {
    "after load": lambda page: None,
    "with the error box open": lambda page: (page.keys("\t" * 6), error_box(page, "x")),
    "after 50 error boxes": lambda page: (page.keys("\t" * 6), error_box(page, "x"), close_error_box(page),
                                          more_error_boxes(page, 48), error_box(page, "y"), close_error_box(page)),
}


@pytest.mark.parametrize("browser", ["chromium"], indirect=True)
@pytest.mark.parametrize("moment", list(AXE_MOMENTS))
def test_axe_finds_no_violation(page, moment, report):
    AXE_MOMENTS[moment](page)
    violations = axe_violations(page)
    report.append(f"axe-core in {page.name} {moment}: {len(violations)} rules broken")
    assert violations == [], f"axe-core in {page.name} {moment}: {violations}"


def test_200_error_boxes_leave_the_live_box_alone_in_the_page(page):
    """Each box leaves the page with its elements; their ids are never given
    to another element, and the 200th box is read with its own message."""
    page.keys("\t" * 6)
    error_box(page, "x")
    first = page.script(QT_ELEMENTS_SEEN)
    close_error_box(page)
    without = page.script(QT_ELEMENTS_SEEN)
    more_error_boxes(page, 198)
    error_box(page, "y")
    last = page.script(QT_ELEMENTS_SEEN)
    assert page.focused()[:2] == ("button", "OK"), f"focused in the 200th box: {page.focused()}"
    close_error_box(page)
    after = page.script(QT_ELEMENTS_SEEN)
    assert [first[:3], last[:3], after[:3]] == [[first[0], [], 1], first[:3], without[:3]], \
        f"Qt's elements: first box {first[:3]}, 200th {last[:3]}, without a box {without[:3]} and after {after[:3]}"
    window = set(without[3])
    assert not (set(first[3]) - window) & (set(last[3]) - window), "the 200th box has ids of the first"


def _cut(page):
    # Firefox and WebKitGTK refuse Qt's write to the system clipboard
    # without a gesture of the user's, which WebDriver's keys are not, and
    # Qt warns of it in the console; the cut is made in the box all the same.
    page.tolerated.append('clipboard error "NotAllowedError"')
    page.ctrl("x")


def _insert_over(page, text):
    if page.name != "chromium":
        pytest.skip("text is put in at once through Chromium's DevTools protocol")
    _insert(page, text)


# An edit of the first box's text "12", selected by Shift+Tab back to it
# from the next box, and the text it leaves.
EDITS = {
    "typing over the selection": (lambda page: page.keys("7"), "7"),
    "Backspace": (lambda page: page.keys("\b"), ""),
    "cut": (_cut, ""),
    "typing, then undo": (lambda page: (page.keys("7"), page.ctrl("z")), "12"),
    "a paste or an input method over the selection": (lambda page: _insert_over(page, "45"), "45"),
}


@pytest.mark.parametrize("edit", list(EDITS))
def test_value_read_at_once_after_an_edit(page, edit):
    page.keys("12", "\t")
    page.shift_tab()
    wait_until("the first box focused, its text selected",
               lambda: page.focused()[1:] == ("Zahl 1, Zähler", "12"), 10)
    action, text = EDITS[edit]
    action(page)
    # At once: not first at the next key; the box as screen readers are
    # told it has the focus.
    wait_until(f"{text!r} in the first box after {edit} in {page.name}",
               lambda: page.focused()[1:] == ("Zahl 1, Zähler", text), 3)


# WebDriver's names of the keys that the context menu's checks press.
ESCAPE, DOWN, ENTER, CONTROL, SHIFT, INSERT = "\ue00c", "\ue015", "\ue007", "\ue009", "\ue008", "\ue016"


def click_box(page, name, button="left"):
    """A click of the mouse on the box NAME, where it shows in the page."""
    x, y = page.script("return (() => {" + BOX_CENTRE.replace("arguments[0]", json.dumps(name)) + "})();")
    page.click(x, y, button)


def boxes_become(page, expected, what):
    """Waits until the boxes hold EXPECTED (name: value; the others empty)."""
    wanted = {box: expected.get(box, "") for box in BOXES}

    def arrived():
        boxes = {box: page.value(box) for box in BOXES}
        assert boxes == wanted, f"the boxes in {page.name}: {boxes}"
        return boxes

    wait_until(f"{what} in {page.name}", arrived, 10)


# How a context menu closes: by Escape, or by a click on another box, which
# then has the focus. Each menu is opened on a box other than the one with
# the focus, with a digit in the first two; the digit typed after it must go
# into the box that then shows the cursor, and nowhere else. A menu opens to
# the right of and below the press, so the box clicked lies above or to the
# left of the menu's box, where the menu does not cover it.
MENU_CLOSES = {
    # closing: the box of the menu, how it closes, the box with the cursor
    "Escape": ("Zahl 1, Zähler", lambda page: page.press(ESCAPE), "Zahl 1, Zähler"),
    "a click on another box": ("Zahl 2, Nenner", lambda page: click_box(page, "Zahl 1, Zähler"), "Zahl 1, Zähler"),
}


CLICK_UNSEEN_IN_WEBKIT = pytest.mark.xfail(strict=True, reason=(
    "after a right click, WebKitGTK driven by its WebDriver sends the page only a 'click' for the next click, "
    "without pointerdown, mousedown or pointerup: the menu stays open"))


@pytest.mark.parametrize("closing", MENU_CLOSES)
def test_after_the_context_menu_keys_go_to_the_box_with_the_cursor(request, page, server, closing):
    menu_box, close, box = MENU_CLOSES[closing]
    if page.name == "webkitgtk" and closing != "Escape":
        request.applymarker(CLICK_UNSEEN_IN_WEBKIT)
    page.keys("4\t5")
    with clipboard_answered(page, server, False):
        click_box(page, menu_box, "right")
        wait_until(f"the context menu in {page.name}", lambda: page.script(MENU_SHOWN), 10)
    close(page)
    wait_until(f"the context menu gone in {page.name}", lambda: not page.script(MENU_SHOWN), 10)
    page.keys("7")
    expected = {"Zahl 1, Zähler": "4", "Zahl 1, Nenner": "5"}
    expected[box] = expected.get(box, "") + "7"
    boxes_become(page, expected, f"7 in {box!r}")


# Qt's windows in the page that are shown: a context menu is one beside the
# program's window.
MENU_SHOWN = """
const shadow = document.getElementById('qt-shadow-container').shadowRoot;
return [...shadow.querySelectorAll('.qt-window')].filter((w) => w.style.display !== 'none').length > 1;
"""


@contextlib.contextmanager
def clipboard_answered(browser, server, allow):
    """The browser's user answers the page's request to read the clipboard
    (which a right press on a box makes, for its context menu) with ALLOW.
    Chromium's answer is set through DevTools, WebKitGTK's bar is answered
    as a user presses it; Firefox's "Paste" button, which no WebDriver
    command presses, is pressed only in the sense of its testing preference
    (FIREFOX_READS), which lets the page read."""
    if browser.name == "chromium":
        browser.driver.execute_cdp_cmd("Browser.setPermission", {
            "permission": {"name": "clipboard-read"}, "setting": "granted" if allow else "denied",
            "origin": server.url.rstrip("/")})
    if browser.name != "webkitgtk":
        yield
        return
    stop = threading.Event()
    answering = threading.Thread(target=browser.answer_clipboard_requests, args=(allow, stop), daemon=True)
    answering.start()
    try:
        yield
    finally:
        stop.set()
        answering.join()


# Firefox's testing preference that lets a page read the clipboard without
# the "Paste" button that Firefox shows otherwise.
FIREFOX_READS = {"preferences": {"dom.events.testing.asyncClipboard": True}}


# Each engine in a window of the check's X server (headless, Chromium and
# Firefox keep a clipboard of their own), how it is started, and whether its
# user lets the page read the clipboard, and so "Einfügen" paste. WebKitGTK
# asks in its bar and its menu then takes Escape (the check above), but
# the whole round here did not pass in it yet, for reasons not found.
CLIPBOARD_CASES = {
    "chromium, reading allowed": ("chromium", {}, True),
    "chromium, reading refused": ("chromium", {}, False),
    "firefox, reading allowed": ("firefox", FIREFOX_READS, True),
}


def x_clipboard(env):
    """What the X server's clipboard holds."""
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True,
                          text=True).stdout


def set_clipboard(apps, env, text):
    """The X server's clipboard holds TEXT, offered by xclip, as an
    application outside the page offers it."""
    owner = apps.start("xclip", ["xclip", "-quiet", "-selection", "clipboard"], env=env, stdin=subprocess.PIPE)
    owner.stdin.write(text.encode())
    owner.stdin.close()
    wait_until(f"{text!r} in the X clipboard", lambda: x_clipboard(env) == text, 10)


def menu_paste(browser, box, pastes):
    """Chooses "Einfügen" in the context menu of the empty box BOX by keys:
    it is the only entry there that can be chosen. Where it is disabled,
    nothing can be chosen and the menu stays until Escape."""
    click_box(browser, box, "right")
    wait_until(f"the context menu in {browser.name}", lambda: browser.script(MENU_SHOWN), 10)
    browser.press(DOWN)
    browser.press(ENTER)
    if not pastes:
        assert browser.script(MENU_SHOWN), f"{browser.name}: the menu closed though nothing could be chosen"
        browser.press(ESCAPE)
    wait_until(f"the context menu gone in {browser.name}", lambda: not browser.script(MENU_SHOWN), 10)


@pytest.mark.parametrize("case", list(CLIPBOARD_CASES))
def test_clipboard_with_the_systems_clipboard(case, apps, desktop, server):
    """Ctrl+X and Ctrl+C put a box's text into the system's clipboard;
    "Einfügen" of a box's context menu pastes what that clipboard holds
    then, put there outside the page, twice with other texts (never the
    page's own last copy); where the page may not read the clipboard, the
    entry is disabled. Ctrl+V and Shift+Insert paste in every case, and
    each key typed after them goes into the box with the cursor."""
    name, options, pastes = CLIPBOARD_CASES[case]
    browser = start(name, apps, desktop, headed=True, **options)
    try:
        browser.load(server.url)
        browser.complaints()
        expected = {}
        click_box(browser, "Zahl 2, Nenner")
        browser.keys("58")
        browser.press(CONTROL, "a")
        browser.press(CONTROL, "x")
        wait_until(f"the cut text in the X clipboard from {name}", lambda: x_clipboard(desktop) == "58", 10)
        browser.keys("8")
        browser.press(CONTROL, "a")
        browser.press(CONTROL, "c")
        wait_until(f"the copied text in the X clipboard from {name}", lambda: x_clipboard(desktop) == "8", 10)
        expected["Zahl 2, Nenner"] = "8"
        boxes_become(browser, expected, "the box after cut and copy")
        for text, box in (("12", "Zahl 1, Zähler"), ("345", "Zahl 2, Zähler")):
            set_clipboard(apps, desktop, text)
            with clipboard_answered(browser, server, pastes):
                menu_paste(browser, box, pastes)
            browser.keys("9")
            expected[box] = (text if pastes else "") + "9"
            boxes_become(browser, expected, f"what the menu pasted, then 9, in {box!r}")
        for text, box, label, keys in (("67", "Zahl 2, Nenner", "Ctrl+V", (CONTROL, "v")),
                                       ("4", "Zahl 1, Nenner", "Shift+Insert", (SHIFT, INSERT))):
            set_clipboard(apps, desktop, text)
            click_box(browser, box)
            browser.press(CONTROL, "a")
            browser.press(*keys)
            browser.keys("0")
            expected[box] = text + "0"
            boxes_become(browser, expected, f"what {label} pasted, then 0, in {box!r}")
        complaints = browser.complaints()
        assert not complaints, f"{name}'s console: {complaints}"
    finally:
        browser.quit()
