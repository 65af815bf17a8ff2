# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser's folder served as a web server must serve it, and browsers
driven by Selenium."""
import functools
import http.server
import threading

from support.waits import wait_until

# The policy the page runs under (README, "Im Browser"): nothing but the
# page's own files, no inline script, no eval.
POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
          "img-src 'self' data: blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
          "frame-ancestors 'none'")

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


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = TYPES

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        self.server.requests.append(self.path)


class WebServer:
    """Serves FOLDER on 127.0.0.1, on a port of its own, until stopped; every
    path asked for is kept in requests."""

    def __init__(self, folder):
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                      functools.partial(_Handler, directory=str(folder)))
        self._httpd.requests = []
        self.requests = self._httpd.requests
        self.url = f"http://127.0.0.1:{self._httpd.server_address[1]}/"
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        self._httpd.shutdown()
        self._httpd.server_close()


def chromium(log_dir, width=1024, height=768, language="en-US"):
    """Headless Chromium with its console kept, in a language other than the
    page's, so that whatever English Qt might show would show."""
    from selenium import webdriver

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     f"--window-size={width},{height}", f"--lang={language}", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver",
                                      log_output=str(log_dir / "chromedriver.log"))
    return webdriver.Chrome(options=options, service=service)


def ax_nodes(driver):
    """The page's accessibility tree as Chromium gives it to screen readers:
    (role, name, value, properties) of every node that is not ignored."""
    nodes = []
    for node in driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]:
        if node.get("ignored"):
            continue
        properties = {p["name"]: p["value"].get("value") for p in node.get("properties", [])}
        nodes.append((node.get("role", {}).get("value"), node.get("name", {}).get("value", ""),
                      node.get("value", {}).get("value", ""), properties))
    return nodes


def ax_value(driver, name):
    """The value of the node named NAME, or None where there is none."""
    for _, node_name, value, _ in ax_nodes(driver):
        if node_name == name:
            return value
    return None


def wait_for_program(driver, url, timeout=60):
    """Loads the page and waits until the program's first box is in the
    accessibility tree."""
    driver.get(url)
    wait_until("the program's window in the accessibility tree",
               lambda: ax_value(driver, "Zahl 1, Zähler") is not None, timeout)
