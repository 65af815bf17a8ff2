# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser's folder served as a web server must serve it, and the
browsers that show it: Chromium and WebKitGTK driven by Selenium, Firefox
through its own remote protocol, each read back as assistive technology
reads it where the browser lets a check do so."""
import base64
import functools
import http.server
import json
import math
import os
import re
import socket
import subprocess
import threading

from support.atspi import AtSpi
from support.waits import GiveUp, wait_until

# The policy the page runs under (README, "Web server settings"): nothing but the
# page's own files, no inline script, no eval, and no script's address made
# from a string but through the page's own Trusted Types policy.
POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
          "img-src 'self' data: blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
          "require-trusted-types-for 'script'; trusted-types bruchrechner; frame-ancestors 'none'")

# The headers beside the policy that the README asks a web server for: no
# guessing of types, no address of the page sent along, no window of another
# origin that keeps a handle on the page's, of the browser's powerful features
# only the clipboard (for "Einfügen"), and every file revalidated before use
# (no file's name says its release).
HEADERS = {
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "Cross-Origin-Opener-Policy": "same-origin",
    "Permissions-Policy": "camera=(), microphone=(), geolocation=(), display-capture=(), usb=(), serial=(), "
                          "hid=(), midi=(), payment=(), clipboard-read=(self), clipboard-write=(self)",
    "Cache-Control": "no-cache",
}

# The compressed forms that scripts/web puts beside a file, by the coding a
# browser names in Accept-Encoding, the one preferred first.
CODINGS = {"br": ".br", "gzip": ".gz"}

# The media types the README asks a web server for; LICENSE has no extension.
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    "": "text/plain; charset=utf-8",
}


def _accepted(header):
    """The content codings that an Accept-Encoding header takes (those of a
    weight above 0)."""
    codings = set()
    for item in (header or "").split(","):
        coding, *parameters = (part.strip() for part in item.split(";"))
        weight = next((parameter[2:] for parameter in parameters if parameter.lower().startswith("q=")), "1")
        try:
            if float(weight) > 0:
                codings.add(coding.lower())
        except ValueError:
            pass
    return codings


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = TYPES
    # The coding of the file sent, if compressed, and whether the file asked
    # for has compressed forms (then the answer varies with Accept-Encoding).
    _coding = None
    _varies = False

    def translate_path(self, path):
        """The file that answers PATH: the compressed form beside it that
        the request's Accept-Encoding takes, as nginx's gzip_static and
        brotli_static send it, or the file itself."""
        local = super().translate_path(path)
        if os.path.isdir(local) and path.split("?", 1)[0].endswith("/"):
            local = os.path.join(local, "index.html")
        forms = {coding: local + suffix for coding, suffix in CODINGS.items() if os.path.isfile(local + suffix)}
        self._varies = bool(forms)
        accepted = _accepted(self.headers.get("Accept-Encoding"))
        self._coding = next((coding for coding in forms if coding in accepted), None)
        return forms[self._coding] if self._coding else local

    def guess_type(self, path):
        # A compressed form has the type of the file it holds.
        if self._coding:
            path = path.removesuffix(CODINGS[self._coding])
        return super().guess_type(path)

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        for name, value in HEADERS.items():
            self.send_header(name, value)
        if self._coding:
            self.send_header("Content-Encoding", self._coding)
        if self._varies:
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        self.server.requests.append(self.path)

    def log_request(self, code="-", size="-"):
        self.server.answers.append((self.path, int(code), self._coding))
        super().log_request(code, size)

    def do_GET(self):  # noqa: N802 - the base class's name
        self._coding, self._varies = None, False
        fault = self.server.faults.get(self.path.split("?", 1)[0])
        if fault:
            fault(self)
        else:
            super().do_GET()


class WebServer:
    """Serves FOLDER on 127.0.0.1, on a port of its own (or on PORT, where an
    earlier server served another folder), until stopped, with the README's
    headers, and a file's compressed form where the browser takes it; every
    path asked for is kept in requests, and with the status it was answered
    with (and the coding, if compressed) in answers. faults maps a path to a
    function of the request's handler that answers for it instead (a server
    that fails)."""

    def __init__(self, folder, port=0):
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                                      functools.partial(_Handler, directory=str(folder)))
        self._httpd.requests = []
        self.requests = self._httpd.requests
        self._httpd.answers = []
        self.answers = self._httpd.answers
        self._httpd.faults = {}
        self.faults = self._httpd.faults
        self.port = self._httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        self._httpd.shutdown()
        self._httpd.server_close()


# Keys as WebDriver names them: the keyboard's Tab, Enter and Backspace for
# "\t", "\n" and "\b".
_KEYS = {"\t": "\ue004", "\n": "\ue007", "\b": "\ue003"}

# The boxes and texts that Qt puts into the page for assistive technology,
# in the shadow roots under #qt-shadow-container: (role, name, value) of
# each element that has a name, a value or text of its own.
_QT_ELEMENTS = """
const found = [];
function visit(root) {
    for (const element of root.querySelectorAll('*')) {
        const own = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE)
            .map((node) => node.textContent).join('').trim();
        const name = element.getAttribute('aria-label') || own;
        const value = 'value' in element && typeof element.value === 'string' ? element.value : '';
        if (name || value)
            found.push([element.getAttribute('role') || element.localName, name, value]);
        if (element.shadowRoot)
            visit(element.shadowRoot);
    }
}
const container = document.getElementById('qt-shadow-container');
if (container && container.shadowRoot)
    visit(container.shadowRoot);
return found;
"""


# Of Qt's elements, the one that the focused element names as its active
# descendant, or the focused element itself: (role, name, value).
_QT_FOCUSED = """
let focused = document.activeElement;
while (focused && focused.shadowRoot && focused.shadowRoot.activeElement)
    focused = focused.shadowRoot.activeElement;
if (!focused || focused === document.body)
    return null;
const id = focused.getAttribute('aria-activedescendant');
const element = id ? focused.getRootNode().getElementById(id) : focused;
if (!element)
    return ['', '', ''];
const value = 'value' in element && typeof element.value === 'string' ? element.value : '';
return [element.getAttribute('role') || element.localName, element.getAttribute('aria-label') || element.textContent, value];
"""

# Qt's dialog elements that are not hidden: (role, name, description).
_QT_DIALOGS = """
const root = document.getElementById('qt-shadow-container').shadowRoot;
return [...root.querySelectorAll('[role=dialog], [role=alertdialog]')].filter((dialog) => !dialog.closest('[aria-hidden=true]'))
    .map((dialog) => [dialog.getAttribute('role'), dialog.getAttribute('aria-label') || '',
         (dialog.getAttribute('aria-describedby') || '').split(' ').map((id) => root.getElementById(id))
             .filter(Boolean).map((text) => text.textContent).join(' ')]);
"""


class Browser:
    """A browser showing one page at a time. nodes() is what it offers
    assistive technology of the page: (role, name, value) of each node."""

    name = None

    def value(self, name):
        """The value of the node named NAME, or None where there is none."""
        return next((value for _, node_name, value in self.nodes() if node_name == name), None)

    # The marks that keep typed text from rearranging the words around it,
    # and the invisible break opportunities that the error box puts into a
    # long run of characters.
    ISOLATES = dict.fromkeys(map(ord, "\u2066\u2067\u2068\u2069\u200b"))

    def texts(self):
        """Every name and value of the page, without those marks."""
        return {text.translate(self.ISOLATES) for _, name, value in self.nodes() for text in (name, value) if text}

    def dialogs(self):
        """(role, name, description) of each dialog shown, the description
        without those marks."""
        return [(role, name, description.translate(self.ISOLATES)) for role, name, description in self._dialogs()]

    # The roles of the dialogs that focused() and dialogs() know.
    DIALOGS = ("dialog", "alertdialog")

    def load(self, url, timeout=60):
        """Loads the page and waits until the program's first box is there
        for assistive technology."""
        self.get(url)
        wait_until(f"the program's window in {self.name}'s accessibility tree",
                   lambda: self.value("Zahl 1, Zähler") is not None, timeout)


class _Selenium(Browser):
    def __init__(self, driver):
        self.driver = driver

    def get(self, url):
        self.driver.get(url)

    def keys(self, *sequence):
        from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415

        ActionChains(self.driver).send_keys(*("".join(_KEYS.get(c, c) for c in text) for text in sequence)).perform()

    def shift_tab(self):
        from selenium.webdriver.common.action_chains import ActionChains  # noqa: PLC0415
        from selenium.webdriver.common.keys import Keys  # noqa: PLC0415

        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()

    def ctrl(self, key):
        """Ctrl+KEY, as the keyboard sends it."""
        from selenium.webdriver.common.keys import Keys  # noqa: PLC0415

        self.press(Keys.CONTROL, key)

    def press(self, *keys):
        """KEYS held down together, as WebDriver names them, then let go."""
        from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: PLC0415

        actions = ActionBuilder(self.driver)
        for key in keys:
            actions.key_action.key_down(key)
        for key in reversed(keys):
            actions.key_action.key_up(key)
        actions.perform()

    def script(self, source):
        return self.driver.execute_script(source)

    def resize(self, width, height):
        """Gives the browser's window that size, as its user drags it."""
        self.driver.set_window_size(width, height)

    def click(self, x, y, button="left"):
        """A click of the mouse's BUTTON (left or right) at X, Y CSS pixels
        of the visible area."""
        from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: PLC0415
        from selenium.webdriver.common.actions.mouse_button import MouseButton  # noqa: PLC0415

        pressed = {"left": MouseButton.LEFT, "right": MouseButton.RIGHT}[button]
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(round(x), round(y))
        actions.pointer_action.pointer_down(button=pressed)
        actions.pointer_action.pointer_up(button=pressed)
        actions.perform()

    def screenshot(self, path):
        self.driver.save_screenshot(str(path))

    def quit(self):
        self.driver.quit()


class Chromium(_Selenium):
    """Headless Chromium with its console kept, in a language other than the
    page's, so that whatever English Qt might show would show; with ENV, in
    a window of the X server that ENV names, where it uses that server's
    clipboard (headless, it keeps a clipboard of its own). Its nodes are
    the accessibility tree that it gives screen readers, read through the
    DevTools protocol. With PROFILE it keeps what it stores there (its
    service workers above all) for the next Chromium on it; with APP it
    opens that address as an installed app starts, in a window of its own
    (--app)."""

    name = "chromium"

    def __init__(self, log_dir, width=1024, height=768, language="en-US", profile=None, app=None, env=None):
        from selenium import webdriver  # noqa: PLC0415

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                         f"--window-size={width},{height}", f"--lang={language}", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync"):
            options.add_argument(argument)
        if env is None:
            options.add_argument("--headless=new")
        else:
            options.add_argument("--password-store=basic")
        if profile:
            options.add_argument(f"--user-data-dir={profile}")
        if app:
            options.add_argument(f"--app={app}")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver", env=env,
                                          log_output=str(log_dir / "chromedriver.log"))
        super().__init__(webdriver.Chrome(options=options, service=service))

    def nodes(self):
        nodes = []
        for node in self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]:
            if not node.get("ignored"):
                nodes.append((node.get("role", {}).get("value"), node.get("name", {}).get("value", ""),
                              node.get("value", {}).get("value", "")))
        return nodes

    def focused(self):
        """(role, name, value) of what screen readers are told has the focus:
        the focused node, or the node it names as its active descendant."""
        nodes = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        by_element = {node.get("backendDOMNodeId"): node for node in nodes}
        for node in nodes:
            properties = {item["name"]: item["value"] for item in node.get("properties", [])}
            if properties.get("focused", {}).get("value") and node.get("role", {}).get("value") != "RootWebArea":
                for related in properties.get("activedescendant", {}).get("relatedNodes", [])[:1]:
                    node = by_element.get(related.get("backendDOMNodeId"), {})
                return (node.get("role", {}).get("value"), node.get("name", {}).get("value", ""),
                        node.get("value", {}).get("value", ""))
        return None

    def _dialogs(self):
        return [(node["role"]["value"], node.get("name", {}).get("value", ""),
                 node.get("description", {}).get("value", ""))
                for node in self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
                if not node.get("ignored") and node.get("role", {}).get("value") in self.DIALOGS]

    def complaints(self):
        """What the console took above information since the last call."""
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] != "INFO"]


# WebKit's driver keeps no console log: this script, which the browser runs
# in every page before the page's own, keeps what the console is told above
# information, uncaught exceptions, rejected promises and breaches of the
# page's Content-Security-Policy.
_WEBKIT_CONSOLE = """
'use strict';
(() => {
    const kept = [];
    Object.defineProperty(window, '__complaints', { value: kept });
    for (const level of ['error', 'warn']) {
        const original = console[level];
        console[level] = function (...args) {
            kept.push(`console.${level}: ${args.map(String).join(' ')}`);
            return original.apply(this, args);
        };
    }
    window.addEventListener('error', (event) => kept.push(`exception: ${event.message}`));
    window.addEventListener('unhandledrejection', (event) => kept.push(`rejected: ${event.reason}`));
    document.addEventListener('securitypolicyviolation',
        (event) => kept.push(`policy: ${event.violatedDirective} ${event.blockedURI}`));
})();
"""


class WebKitGTK(_Selenium):
    """WebKitGTK's MiniBrowser driven by WebKitWebDriver, in the X server and
    with the accessibility bus of ENV (it has no headless mode). Its nodes
    are the page's accessibility tree as WebKit gives it to screen readers
    through AT-SPI, read by support.atspi: the document's subtree in the
    browser's process."""

    name = "webkitgtk"
    BINARY = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

    def __init__(self, processes, env, width=1024, height=768, arguments=()):
        """ARGUMENTS for the browser beside its own."""
        from selenium import webdriver  # noqa: PLC0415

        console = processes.temp_dir("webkit") / "console.js"
        console.write_text(_WEBKIT_CONSOLE)
        options = webdriver.WebKitGTKOptions()
        options.binary_location = self.BINARY
        options.add_argument("--automation")
        options.add_argument(f"--user-script-at-start={console}")
        for argument in arguments:
            options.add_argument(argument)
        service = webdriver.WebKitGTKService(executable_path="/usr/bin/WebKitWebDriver", env=env,
                                             log_output=str(processes.log_dir / "webkitwebdriver.log"))
        super().__init__(webdriver.WebKitGTK(options=options, service=service))
        self.driver.set_window_size(width, height)
        self.env = env
        self.atspi = AtSpi(env)
        self.pid = self.driver.capabilities["webkit:processID"]

    # MiniBrowser's zoom: each Ctrl+Plus or Ctrl+Minus multiplies it by this.
    ZOOM_STEP = 1.2

    def zoom(self, factor):
        """Zooms the page with the real keys Ctrl+0, then Ctrl+Plus or
        Ctrl+Minus, in MiniBrowser's window (WebKitWebDriver has no zoom)."""
        steps = round(math.log(factor) / math.log(self.ZOOM_STEP))
        assert abs(self.ZOOM_STEP ** steps - factor) < 0.01, f"MiniBrowser does not zoom to {factor}"
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "MiniBrowser"], env=self.env,
                                capture_output=True, text=True, check=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=self.env, check=False)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, check=True)
        keys = ["ctrl+0"] + ["ctrl+plus" if steps > 0 else "ctrl+minus"] * abs(steps)
        subprocess.run(["xdotool", "key", "--delay", "100", *keys], env=self.env, check=True)
        wait_until(f"MiniBrowser zoomed to {factor}",
                   lambda: abs(self.script("return window.devicePixelRatio") - self.ZOOM_STEP ** steps) < 0.01, 10)

    def answer_clipboard_requests(self, allow, stop):
        """Answers each request of the page to read the clipboard, which the
        browser asks in a bar above the page ("Clipboard access request"),
        with "Yes" (ALLOW) or "No", as a user presses it, until the event
        STOP is set. Meant for a thread of its own: while the browser asks,
        it takes no WebDriver command."""
        Atspi = self.atspi.atspi
        wanted = "Yes" if allow else "No"
        while not stop.wait(0.1):
            pending = [self.atspi.application(self.pid)]
            while pending:
                accessible = pending.pop()
                try:
                    if accessible is None or accessible.get_role() == Atspi.Role.DOCUMENT_WEB:
                        continue
                    if accessible.get_role() == Atspi.Role.PUSH_BUTTON and accessible.get_name() == wanted \
                            and accessible.get_state_set().contains(Atspi.StateType.SHOWING):
                        Atspi.Action.do_action(accessible, 0)
                        break
                    pending.extend(accessible.get_child_at_index(i) for i in range(accessible.get_child_count()))
                except Exception:  # noqa: BLE001, S112 - an object gone while it was read
                    continue

    def _document(self):
        Atspi = self.atspi.atspi
        application = self.atspi.application(self.pid)
        if application is not None:
            application.clear_cache()  # what it held of a web process before
        pending = [application]
        while pending:
            accessible = pending.pop()
            if accessible is None:
                continue
            try:
                if accessible.get_role() == Atspi.Role.DOCUMENT_WEB:
                    return accessible
                pending.extend(accessible.get_child_at_index(i) for i in range(accessible.get_child_count()))
            except Exception:  # noqa: BLE001 - a web process that has gone
                # A navigation gives the page a new web process; the browser's
                # tree may still name the one before, whose objects answer
                # no more. The page is among the others.
                continue
        raise AssertionError(f"no web document among {self.name}'s accessible objects")

    def nodes(self):
        Atspi = self.atspi.atspi
        nodes = []
        pending = [self._document()]
        while pending:
            accessible = pending.pop()
            if accessible is None:
                continue
            value = ""
            if "Text" in accessible.get_interfaces():
                value = Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))
                value = value.replace("\ufffc", "")  # the places of child objects
            nodes.append((accessible.get_role_name(), accessible.get_name(), value))
            pending.extend(accessible.get_child_at_index(i) for i in reversed(range(accessible.get_child_count())))
        return nodes

    # AT-SPI's names of the dialogs' roles.
    DIALOGS = ("dialog", "alert")

    def _accessibles(self):
        pending = [self._document()]
        while pending:
            accessible = pending.pop()
            if accessible is not None:
                yield accessible
                pending.extend(accessible.get_child_at_index(i) for i in range(accessible.get_child_count()))

    def focused(self):
        """(role, name, text) of the object that has the state FOCUSED,
        which WebKit gives an active descendant of the focused element."""
        Atspi = self.atspi.atspi
        for accessible in self._accessibles():
            if accessible.get_role() != Atspi.Role.DOCUMENT_WEB \
                    and accessible.get_state_set().contains(Atspi.StateType.FOCUSED):
                text = ""
                if "Text" in accessible.get_interfaces():
                    text = Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))
                return (accessible.get_role_name(), accessible.get_name(), text)
        return None

    def _dialogs(self):
        return [(accessible.get_role_name(), accessible.get_name(), accessible.get_description())
                for accessible in self._accessibles() if accessible.get_role_name() in self.DIALOGS]

    def complaints(self):
        return self.driver.execute_script("return window.__complaints ? window.__complaints.splice(0) : []")


class Firefox(Browser):
    """Firefox ESR, headless, driven through Marionette, its own remote
    protocol (Debian has no geckodriver): a TCP port on 127.0.0.1 that takes
    WebDriver's commands as JSON, each message sent as its length, a colon
    and the text. Its nodes are the elements that Qt puts into the page for
    assistive technology, read from the page (_QT_ELEMENTS), not from
    Firefox's accessibility tree; its console is what it writes to its
    standard output for the page (devtools.console.stdout.content), which
    holds what the page's scripts tell the console, not the browser's own
    messages such as breaches of the Content-Security-Policy."""

    name = "firefox"

    # Nothing but the pages on 127.0.0.1: every other connection goes to a
    # proxy on a port where nothing listens, and the browser's own services
    # are off. The console of the page goes to standard output.
    PREFERENCES = {
        "marionette.port": 0,
        "devtools.console.stdout.content": True,
        "devtools.console.stdout.chrome": False,
        "network.proxy.type": 1,
        "network.proxy.http": "127.0.0.1",
        "network.proxy.http_port": 9,
        "network.proxy.ssl": "127.0.0.1",
        "network.proxy.ssl_port": 9,
        "network.proxy.no_proxies_on": "127.0.0.1",
        "network.proxy.allow_hijacking_localhost": False,
        "network.trr.mode": 5,
        "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False,
        "app.update.disabledForTesting": True,
        "app.normandy.enabled": False,
        "app.shield.optoutstudies.enabled": False,
        "nimbus.rollouts.enabled": False,
        "datareporting.healthreport.uploadEnabled": False,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "browser.safebrowsing.update.enabled": False,
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "extensions.update.enabled": False,
        "services.settings.server": "http://127.0.0.1:9/",
        "intl.accept_languages": "en-US",
    }

    def __init__(self, processes, width=1024, height=768, env=None, preferences=None):
        """With ENV, in a window of the X server that ENV names, where it
        uses that server's clipboard; PREFERENCES beside its own."""
        profile = processes.temp_dir("firefox")
        (profile / "user.js").write_text("".join(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n"
                                                 for key, value in {**self.PREFERENCES, **(preferences or {})}.items()))
        self.process = processes.start("firefox", ["firefox-esr", *(["--headless"] if env is None else []),
                                                   "--marionette", "--remote-allow-system-access", "--no-remote",
                                                   "--profile", str(profile), "about:blank"], env=env)
        self.log = self.process.log
        self._read_to = 0

        def port():
            if self.process.poll() is not None:
                raise GiveUp(f"firefox ended with status {self.process.returncode}")
            return int((profile / "MarionetteActivePort").read_text())

        self._socket = socket.create_connection(("127.0.0.1", wait_until("Firefox's Marionette port", port, 60)))
        self._received = b""
        self._id = 0
        hello = self._receive()
        assert hello.get("marionetteProtocol") == 3, f"Marionette greeted with {hello}"
        self._command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {}}})
        self._command("WebDriver:SetWindowRect", {"width": width, "height": height})

    def _receive(self):
        while b":" not in self._received:
            self._received += self._recv()
        length, rest = self._received.split(b":", 1)
        while len(rest) < int(length):
            rest += self._recv()
        self._received = rest[int(length):]
        return json.loads(rest[:int(length)])

    def _recv(self):
        data = self._socket.recv(1 << 16)
        if not data:
            raise AssertionError(f"Firefox closed Marionette's connection; its log: {self.log}")
        return data

    def _command(self, name, parameters):
        self._id += 1
        data = json.dumps([0, self._id, name, parameters]).encode()
        self._socket.sendall(str(len(data)).encode() + b":" + data)
        kind, number, error, result = self._receive()
        assert (kind, number) == (1, self._id), f"Marionette answered {name} out of turn"
        if error:
            raise AssertionError(f"Marionette: {name}: {error.get('error')}: {error.get('message')}")
        return result

    def get(self, url):
        self._command("WebDriver:Navigate", {"url": url})

    def script(self, source):
        return self._command("WebDriver:ExecuteScript", {"script": source, "args": []})["value"]

    def resize(self, width, height):
        self._command("WebDriver:SetWindowRect", {"width": width, "height": height})

    def click(self, x, y, button="left"):
        pressed = {"left": 0, "right": 2}[button]
        actions = [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"},
                   {"type": "pointerDown", "button": pressed}, {"type": "pointerUp", "button": pressed}]
        self._command("WebDriver:PerformActions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}]})
        self._command("WebDriver:ReleaseActions", {})

    def browser_script(self, source):
        """Runs SOURCE in the browser's own window (Marionette's chrome
        context), where its zoom is, and comes back to the page."""
        self._command("Marionette:SetContext", {"value": "chrome"})
        try:
            return self.script(source)
        finally:
            self._command("Marionette:SetContext", {"value": "content"})

    def zoom(self, factor):
        """Zooms the page as Ctrl+Plus, Ctrl+Minus and Ctrl+0 do."""
        # The zoom of the page's site, which Firefox keeps for its next loads.
        self.browser_script(f"FullZoom.setZoom({float(factor)});")

    def keys(self, *sequence):
        actions = []
        for key in (_KEYS.get(c, c) for text in sequence for c in text):
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self._command("WebDriver:PerformActions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self._command("WebDriver:ReleaseActions", {})

    def press(self, *keys):
        actions = [{"type": "keyDown", "value": key} for key in keys]
        actions += [{"type": "keyUp", "value": key} for key in reversed(keys)]
        self._command("WebDriver:PerformActions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self._command("WebDriver:ReleaseActions", {})

    def _chord(self, modifier, key):
        self.press(modifier, key)

    def shift_tab(self):
        self._chord("\ue008", "\ue004")

    def ctrl(self, key):
        """Ctrl+KEY, as the keyboard sends it."""
        self._chord("\ue009", key)

    def focused(self):
        focused = self.script(_QT_FOCUSED)
        return tuple(focused) if focused else None

    def _dialogs(self):
        return [tuple(dialog) for dialog in self.script(_QT_DIALOGS)]

    def screenshot(self, path):
        path.write_bytes(base64.b64decode(self._command("WebDriver:TakeScreenshot", {"full": False})["value"]))

    def nodes(self):
        return [tuple(node) for node in self.script(_QT_ELEMENTS)]

    # The lines that begin a message of the console in Firefox's output, and
    # those that begin anything else it writes there.
    MESSAGES = ("console.error:", "console.warn:", "JavaScript error:", "JavaScript warning:")
    OTHERS = re.compile(r"console\.|JavaScript |\d{10,}\t|\[|\*\*\* ")

    def complaints(self):
        """The page's errors and warnings that Firefox wrote since the last
        call; left out are those of Firefox's own code, which name its
        resource:// and chrome:// sources alone (its experiments loader
        complains that it cannot reach its server, at times without naming
        its source: "RSLoader: Failed to retrieve recipes")."""
        with open(self.log, "rb") as log:
            log.seek(self._read_to)
            text = log.read()
        self._read_to += len(text)
        messages = []
        current = None
        for line in text.decode(errors="replace").splitlines():
            if line.startswith(self.MESSAGES):
                current = [line]
                messages.append(current)
            elif self.OTHERS.match(line):
                current = None
            elif current is not None:
                current.append(line)
        messages = ["\n".join(lines).strip() for lines in messages]
        return [message for message in messages
                if ("http://" in message or not re.search(r"\b(resource|chrome)://", message))
                and not message.startswith("console.error: RSLoader:")]

    def quit(self):
        try:
            self._command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (AssertionError, OSError):
            pass
        self._socket.close()
        try:
            self.process.wait(30)
        except Exception:  # noqa: BLE001 - ended with the module's processes then
            pass


def start(name, processes, env, headed=False, **options):
    """The browser called NAME; WebKitGTK in the X server and with the
    accessibility bus of ENV, the others too where HEADED; OPTIONS for
    WebKitGTK or Firefox."""
    if name == "chromium":
        return Chromium(processes.log_dir, env=env if headed else None)
    if name == "webkitgtk":
        return WebKitGTK(processes, env, **options)
    return Firefox(processes, env=env if headed else None, **options)
