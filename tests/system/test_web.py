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
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import threading
import time
import urllib.parse

import pytest
from PIL import Image

from support.lighthouse import audit as lighthouse_audit
from support.lighthouse import scores as lighthouse_scores
from support.lighthouse import shortfalls
from support.project import BUILD, ROOT
from support.waits import wait_until
from support.web import Chromium, WebServer, start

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


@pytest.fixture
def phone(browser, server):
    """The page on a touch screen 390 x 844 CSS pixels at three device
    pixels each, as Chromium's DevTools protocol emulates a phone."""
    driver = browser.driver
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    try:
        browser.load(server.url)
        browser.complaints()
        yield browser
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console on the phone: {complaints}"
    finally:
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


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


# What the page says where it cannot start the program: the texts shown in
# place of it, the button's label (or None), whether the program's screen
# is hidden and what has the focus; None while it says nothing.
SAID = """
const message = document.querySelector('#message:not([hidden])');
if (!message || message.querySelector('p:not([hidden])').textContent.endsWith('wird geladen …'))
    return null;
const button = message.querySelector('button');
return [[...message.querySelectorAll('p:not([hidden])')].map((p) => p.textContent),
        button ? button.textContent : null, document.getElementById('screen').hidden,
        document.activeElement && document.activeElement.localName];
"""

LOADING = "Bruchrechner wird geladen …"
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


def _answer(handler, content, length=None):
    handler.send_response(200)
    handler.send_header("Content-Type", "application/wasm")
    handler.send_header("Content-Length", str(len(content) if length is None else length))
    handler.end_headers()
    handler.wfile.write(content)


def _missing(_):
    return lambda handler: handler.send_error(404)


def _cut_off(program):
    # Half of it, announced whole: the connection ends early.
    def answer(handler):
        _answer(handler, program[:len(program) // 2], len(program))
        handler.close_connection = True
    return answer


def _garbage(program):
    # As long as the program, and begins as a WebAssembly module does.
    noise = hashlib.shake_256(b"bruchrechner").digest(len(program) - 8)
    return lambda handler: _answer(handler, b"\0asm\1\0\0\0" + noise)


# The program file of another build: the benchmark's floor, built with the
# same Qt (scripts/web, BRUCH_BENCH=ON, as the web area builds it).
OTHER_BUILD = ROOT / "build-web" / "floor" / "qt" / "floor_qt.wasm"


def _other_build(_):
    if not OTHER_BUILD.is_file():
        pytest.skip(f"no other build's program file in {OTHER_BUILD} (scripts/web with BRUCH_BENCH=ON)")
    other = OTHER_BUILD.read_bytes()
    return lambda handler: _answer(handler, other)


# How the server fails to give the program file, from the program's bytes.
FAULTS = {"missing": _missing, "cut off": _cut_off, "garbage": _garbage, "another build": _other_build}


def _complaints_beyond_the_page(complaints):
    """What the console took beyond the page's own report of the failure
    and the browser's own of the file it could not load."""
    return [text for text in complaints
            if NOT_LOADED_REPORT not in text and not ("bruchrechner.wasm" in text and "Failed to load resource" in text)]


@pytest.mark.parametrize("fault", list(FAULTS))
def test_program_file_that_does_not_load(browser, fault):
    """Each fault from a server of its own, an origin of its own, whose
    service worker nothing else shares; mended, the button loads the
    program."""
    answer = FAULTS[fault]((DIST / "bruchrechner.wasm").read_bytes())
    own = WebServer(DIST)
    own.faults["/bruchrechner.wasm"] = answer
    try:
        browser.complaints()
        browser.get(own.url)
        said = wait_until(f"{browser.name}'s page saying what went wrong", lambda: browser.script(SAID), 60)
        assert said == [[NOT_LOADED], "Neu laden", True, "button"], f"{browser.name} with the program file {fault}"
        assert "Zahl 1, Zähler" not in browser.texts(), f"{browser.name} shows a half-started program"
        beyond = _complaints_beyond_the_page(browser.complaints())
        assert not beyond, f"{browser.name}'s console with the program file {fault}: {beyond}"
        own.faults.clear()
        browser.script("document.querySelector('#message button').click()")
        wait_until(f"the program loaded again in {browser.name}", lambda: browser.value("Zahl 1, Zähler") is not None,
                   60)
        complaints = browser.complaints()
        assert not complaints, f"{browser.name}'s console after loading again: {complaints}"
    finally:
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
    # The page still answers: from "+" past the other operations and
    # "Beenden" round to the first box (Tab selects its text), 1/2 + 1/3.
    page.keys("\t" * 5, "1\t2\t1\t3\t\t\t ")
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



# What keeps the page from Lighthouse's targets, as measured.
SLOW_START = pytest.mark.xfail(strict=True, reason=(
    "total-blocking-time and speed-index on a phone: the program's start (main() building the window) is one task "
    "of the runtime of about 140 ms, which Lighthouse's fourfold slower phone makes 550 ms; the window appears "
    "only after it"))
IMAGES_WITHOUT_TEXT = pytest.mark.xfail(strict=True, reason=(
    "image-alt: Qt's title bar shows its window icon and buttons as img elements without alt "
    "(div.title-bar > div.image-button > img)"))

# Lighthouse's least scores for the page as the test server serves it (the
# README's headers, the compressed files): (preset, category, minimum).
LIGHTHOUSE_TARGETS = [
    pytest.param("mobile", "performance", 95, marks=SLOW_START),
    ("desktop", "performance", 100),
    ("mobile", "best-practices", 100),
    ("desktop", "best-practices", 100),
    pytest.param("mobile", "seo", 100, marks=IMAGES_WITHOUT_TEXT),
    pytest.param("desktop", "seo", 100, marks=IMAGES_WITHOUT_TEXT),
]
LIGHTHOUSE = BUILD / "tests" / "system" / "lighthouse"
# Lighthouse's runs of each preset, of which the one of the middle
# performance counts: its figures vary from run to run with the machine.
LIGHTHOUSE_RUNS = 3


@pytest.fixture(scope="module")
def lighthouse(server, processes, report):
    """Lighthouse's report of the page by a preset, made once per preset; the
    scores go to the module's report."""
    made = {}

    def by(preset):
        if preset not in made:
            runs = []
            for number in range(LIGHTHOUSE_RUNS):
                started = time.monotonic()
                runs.append(lighthouse_audit(LIGHTHOUSE, server.url, preset,
                                             processes.log_dir / f"lighthouse-{preset}-{number}.json"))
                report.append(f"Lighthouse {runs[-1]['lighthouseVersion']}, {preset}, run {number + 1}: "
                              f"{lighthouse_scores(runs[-1])} in {time.monotonic() - started:.0f} s")
            made[preset] = sorted(runs, key=lambda run: lighthouse_scores(run)["performance"])[len(runs) // 2]
        return made[preset]
    return by


@pytest.mark.parametrize(("preset", "category", "minimum"), LIGHTHOUSE_TARGETS)
def test_lighthouse_scores(lighthouse, preset, category, minimum):
    result = lighthouse(preset)
    score = lighthouse_scores(result)[category]
    assert score >= minimum, \
        f"Lighthouse's {category} on {preset}: {score}, below {minimum}; short of full: {shortfalls(result, category)}"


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


# How a context menu closes: by Escape, or by a click on another box
# (which then has the focus). Each is opened on a box other than the one
# with the focus, with a digit in each; the digit typed after it must go
# into the box that then shows the cursor, and nowhere else.
MENU_CLOSES = {
    "Escape": lambda page: page.press(ESCAPE),
    "a click on another box": lambda page: click_box(page, "Zahl 2, Zähler"),
}
CLICK_KEEPS_THE_FOCUS = pytest.mark.xfail(strict=True, reason=(
    "the click closes the menu and nothing more: Qt's focus stays in the box of the menu, whose text the next "
    "key replaces; neither a mouse grab that succeeds (after which Qt replays the press) nor closing the popups "
    "before the press is delivered changed that"))


@pytest.mark.parametrize("closing", [pytest.param(closing, marks=CLICK_KEEPS_THE_FOCUS) if closing != "Escape"
                                     else closing for closing in MENU_CLOSES])
def test_after_the_context_menu_keys_go_to_the_box_with_the_cursor(page, server, closing):
    page.keys("4\t5")
    with clipboard_answered(page, server, False):
        click_box(page, "Zahl 1, Zähler", "right")
        wait_until(f"the context menu in {page.name}", lambda: page.script(MENU_SHOWN), 10)
    MENU_CLOSES[closing](page)
    wait_until(f"the context menu gone in {page.name}", lambda: not page.script(MENU_SHOWN), 10)
    page.keys("7")
    box = "Zahl 1, Zähler" if closing == "Escape" else "Zahl 2, Zähler"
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
FIREFOX_WARNS_ON_COPY = pytest.mark.xfail(strict=True, reason=(
    "Firefox's console: 'clipboard error NotAllowedError Clipboard write is not allowed.' on each Ctrl+X and "
    "Ctrl+C (Qt writes with navigator.clipboard.write, which Firefox refuses; the copy arrives through the copy "
    "event all the same)"))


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


@pytest.mark.parametrize("case", [pytest.param(case, marks=FIREFOX_WARNS_ON_COPY) if case.startswith("firefox")
                                  else case for case in CLIPBOARD_CASES])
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
